// ModelSeat: one table seat of a headless run played by a model service, the way the app plays a
// model seat: the seat decision protocol builds the request from the seat's own player view, the
// Qt Network client sends it (with its retries and compatibility adjustments) inside a local event
// loop, and the reply must pass the protocol's check against the legal action set. A failed
// request or a refused reply is returned as the app's message: a decision is never made up.
// The seat remembers the user's (seat 0's) public habits over the run, as a temporary opponent's
// memory does at the app's table; nothing of it is written anywhere.
// The key is used for the request header only. Qt stays inside the implementation, so a build
// without Qt keeps the class, which then only reports that it is not available.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ai/config.h"
#include "poker/opponent_profiles.h"
#include "poker/table.h"

namespace qm::cli {

// What a build without the network client says when a model service is asked for.
inline constexpr std::string_view MODEL_CLIENT_MISSING = "此版本未包含模型服务功能（构建时未启用 Qt Network）";

class ModelSeat {
 public:
  // Whether this build has the network client.
  static bool available();

  // `service` must already be normalised (Config::service) and valid.
  ModelSeat(ai::ServiceSettings service, std::string key, ai::SeatSettings seat, OpponentProfile profile);
  ~ModelSeat();
  ModelSeat(const ModelSeat&) = delete;
  ModelSeat& operator=(const ModelSeat&) = delete;

  struct Choice {
    Decision decision;  // valid for view.legal when error is empty
    std::string error;  // the client's or the protocol's message

    bool ok() const { return error.empty(); }
  };
  // Asks the service for the acting seat's decision in `view` (that seat's own view); blocks in a
  // local event loop until the client's task ends (each attempt has the client's deadline).
  Choice decide(const PlayerView& view);

  // Updates the seat's memory from its view of a completed hand.
  void hand_finished(const PlayerView& view, const std::string& hand_identity);
  const nlohmann::json& memory() const { return memory_; }

 private:
  struct Transport;

  ai::ServiceSettings service_;
  std::string key_;
  ai::SeatSettings seat_;
  OpponentProfile profile_;
  nlohmann::json memory_;
  std::unique_ptr<Transport> transport_;
};

}  // namespace qm::cli
