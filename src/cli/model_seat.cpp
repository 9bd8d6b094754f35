#include "cli/model_seat.h"

#include <utility>

#include "ai/memory.h"
#include "ai/protocol.h"

#if QM_HAVE_MODEL_CLIENT
#include "cli/client_loop.h"
#endif

namespace qm::cli {

using nlohmann::json;
using nlohmann::ordered_json;

#if QM_HAVE_MODEL_CLIENT

struct ModelSeat::Transport {
  ai::Client client;
};

bool ModelSeat::available() { return true; }

ModelSeat::ModelSeat(ai::ServiceSettings service, std::string key, ai::SeatSettings seat, OpponentProfile profile)
    : service_(std::move(service)),
      key_(std::move(key)),
      seat_(std::move(seat)),
      profile_(profile),
      memory_(ai::AIMemory::normalize(json::object())) {
  ensure_application();
  transport_ = std::make_unique<Transport>();
}

ModelSeat::Choice ModelSeat::decide(const PlayerView& view) {
  const int actor = view.actor;
  const ordered_json context = {{"seat", actor},
                                {"hand", view.hand},
                                {"phase", phase_name(view.phase)},
                                {"event", static_cast<int>(view.events.size())},
                                {"purpose", "decision"}};
  const json result = wait_for_task(transport_->client, [&](ai::Client& client) {
    client.send(service_, key_, ai::Protocol::messages(view, actor, seat_, profile_, memory_),
                ai::Client::MAX_REQUESTS, context);
  });

  // The client's results always carry a text error or a text content; anything else is no reply.
  constexpr std::string_view NO_REPLY = "模型未返回可用回复，请重试或选择其他模型";
  if (!result.is_object()) return {{}, std::string(NO_REPLY)};
  const json error = result.value("error", json());
  if (!error.is_null()) return {{}, error.is_string() ? error.get<std::string>() : std::string(NO_REPLY)};
  const json content = result.value("content", json());
  if (!content.is_string()) return {{}, std::string(NO_REPLY)};
  const ai::Protocol::DecisionReply reply = ai::Protocol::decision(content.get<std::string>(), view.legal);
  if (!reply.ok()) return {{}, reply.error};
  return {reply.decision, ""};
}

#else

struct ModelSeat::Transport {};

bool ModelSeat::available() { return false; }

ModelSeat::ModelSeat(ai::ServiceSettings service, std::string key, ai::SeatSettings seat, OpponentProfile profile)
    : service_(std::move(service)),
      key_(std::move(key)),
      seat_(std::move(seat)),
      profile_(profile),
      memory_(ai::AIMemory::normalize(json::object())) {}

ModelSeat::Choice ModelSeat::decide(const PlayerView&) { return {{}, std::string(MODEL_CLIENT_MISSING)}; }

#endif

ModelSeat::~ModelSeat() = default;

void ModelSeat::hand_finished(const PlayerView& view, const std::string& hand_identity) {
  memory_ = ai::AIMemory::observe(memory_, view, view.viewer, hand_identity);
}

}  // namespace qm::cli
