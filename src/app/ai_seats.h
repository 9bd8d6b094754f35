// AiSeats: the model-driven seats of the current table. It owns everything a seat played by a
// language model needs beside the table itself: the profile bank and the in-memory keys, the
// eight seat settings and the coach choices, the decision and table-talk clients with the stamps
// of their pending requests, the AI error that stops the table, the seats handed to the local bot
// for this hand, the hand's table talk and who already spoke, every seat's memory of the user,
// the companion store and the table's exchange trace.
//
// The hand session asks it instead of the seat's bot whenever the acting seat drives() (a model
// seat not taken over); AiSeats applies a reply through the session only while the action stamp,
// the pause, the open overlays and the actor are what they were when it asked, so a late or stale
// reply never reaches the table. A failed decision is a value: error() holds its message, the
// table waits, and only "重试", "本手本地接管" or new settings move it on; no decision is ever
// invented. Table talk is at most one request per seat per hand and fails silently (the trace
// shows why).
//
// Keys live here in memory only. They go into the request header (inside the client) and into
// the list of secrets the trace hides; they are in no saved state, result or file.
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include "ai/config.h"
#include "ai/services.h"
#include "ai/trace_log.h"
#include "poker/table.h"

namespace qm {

namespace ai {
class AIMemory;
class Client;
}  // namespace ai

class HandSession;

namespace AiTexts {
inline constexpr const char* THINKING = " · 在线思考中…";
inline constexpr const char* LENGTH_RETRY = " · 回复未完成，扩大额度重试中…";
inline constexpr const char* FORMAT_RETRY = " · 正在调整接口兼容格式…";
inline constexpr const char* ENGINE_REFUSED = "规则校验未通过，请重试或本地接管";
inline constexpr const char* MEMORY_SAVE_FAILED = "陪练记忆保存失败，请检查存储空间";
inline constexpr const char* COMPANION_SAVE_FAILED = "陪练档案保存失败，请检查存储空间。";
inline constexpr const char* LIBRARY_SAVE_FAILED = "档案操作保存失败，请检查存储空间。";
inline constexpr const char* PROFILE_MISSING = "：请在 AI 服务中配置所选模型档案。";
inline constexpr const char* COACH_MISSING = "请先选择可用的教练模型档案。";
inline constexpr const char* DUPLICATE_COMPANION = "同一陪练只能占一个座位，请选择不同身份。";
inline constexpr const char* TOO_MANY_COMPANIONS = "最多保存 32 位陪练，请先删除不用的档案。";
inline constexpr const char* STALE_SPEECH = "未展示：牌局已推进，原发言对应的动作已过时";
inline constexpr const char* SILENT = "本次保持沉默";
inline constexpr const char* SPOKEN = "已展示桌边发言";
}  // namespace AiTexts

class AiSeats final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t DIALOGUE_LIMIT = 8;
  static constexpr int REQUEST_CAP = 4;

  // `companions` is the companion file (its directory is created on the first save).
  AiSeats(HandSession& session, std::filesystem::path companions, QObject* parent = nullptr);
  ~AiSeats() override;

  // ---- What the hand loop asks -------------------------------------------------------------
  // Seat 1..8 configured as a model seat (whether or not taken over this hand).
  bool model_seat(int seat) const;
  // A model seat the local bot has not taken over: the loop asks the model for it.
  bool drives(int seat) const;
  bool busy() const;          // a decision request is in flight
  bool speaking() const;      // a table-talk request is in flight
  const std::string& error() const { return error_; }
  // The loop must not start its timer for a driven seat: a request is in flight or an error waits.
  bool waiting() const { return busy() || !error_.empty(); }
  // While a decision request is in flight the turn line reads the seat's name + THINKING; when
  // the client retries, LENGTH_RETRY or FORMAT_RETRY replaces THINKING (else this is "").
  const std::string& thinking_note() const { return thinking_note_; }
  // "陪练记忆保存失败，请检查存储空间" until the companion store saves again, else "".
  const std::string& memory_status() const { return memory_status_; }

  // ---- The hand loop's entry points ---------------------------------------------------------
  // A new table: requests cancelled, the trace cleared, memories reloaded, the hand's state
  // cleared, names applied.
  void table_started();
  // Before every new hand: requests cancelled; dialogue, spoken set, take-over set and error cleared.
  void hand_starting();
  // Asks the model for the acting seat's decision (nothing while busy or with an error set).
  void _request_ai();
  void _ai_received(const nlohmann::json& result);
  void _speech_received(const nlohmann::json& result);
  void _ai_exchange(const nlohmann::ordered_json& entry);
  // Cancels both clients (their attempts end "cancelled" in the trace) and clears both stamps.
  void _cancel_ai();
  void _reset_ai_memory();
  // Seat names from the seat settings; model seats' style reads "在线 AI · " + level · style.
  void _apply_ai_names();
  // "重试": false (nothing done) while paused or an overlay is open.
  bool _retry_ai();
  // "本手本地接管": the acting model seat plays on with the local bot until the hand ends.
  bool _take_over_ai();
  // The completed hand updates every model seat's memory once; companions are written back.
  void _finish_ai_hand();
  nlohmann::json _ai_session_state() const;
  // After the table itself was restored.
  void _restore_ai_state(const nlohmann::json& state);

  // The AI part of new settings: "" when applied (committed), else the message and nothing changed.
  std::string apply_settings(const nlohmann::json& values);
  // A companion library action ("clear", "delete", "rename"), already confirmed: "" when done (or
  // ignored for an unknown id or an empty new name), else the message and the store as before.
  // Seats bound to the companion are unbound (delete) or renamed, and lose their memory (delete,
  // clear).
  std::string library_action(const std::string& action, const std::string& id, const std::string& name);

  ai::ServiceSettings _seat_service(int seat) const;
  std::string _seat_key(int seat) const;
  // The service of a profile id and whether it validates.
  ai::ServiceSettings service_of(const std::string& id) const;

  // ---- State, for the root and for tests ---------------------------------------------------
  const std::vector<ai::SeatSettings>& seats() const { return seats_; }
  const std::vector<ai::ServiceProfile>& bank() const { return bank_; }
  const ai::ServiceSettings& default_service() const { return default_service_; }
  const std::string& coach_profile_id() const { return coach_profile_id_; }
  const nlohmann::json& keys() const { return keys_; }
  const nlohmann::json& memories() const { return memories_; }
  const nlohmann::json& dialogue() const { return dialogue_; }
  const std::set<int>& taken_over() const { return local_hand_; }
  const std::set<int>& spoken() const { return spoken_; }
  const std::string& recorded() const { return recorded_; }
  const std::string& request_stamp() const { return request_stamp_; }
  int requested_actor() const { return requested_actor_; }
  ai::AIMemory& store() const { return *store_; }
  ai::Trace& trace() { return trace_; }
  const ai::Trace& trace() const { return trace_; }
  ai::Client& decision_client() const { return *decision_; }
  ai::Client& speech_client() const { return *speech_; }
  // "ai_service", "ai_profiles", "ai_seats" and "coach_service_id" as the preferences store them.
  nlohmann::json stored_values() const;
  // Takes the stored settings (preferences at start-up): no key, no companion created.
  void load_values(const nlohmann::json& values);
  // Every key this table knows, for the trace's redaction.
  std::vector<std::string> secrets() const;
  // "session id:hand number" of the current hand, "" without a table.
  std::string hand_identity() const;

 signals:
  // Something the displays show changed without a table change (request started, error, talk).
  void changed();

 private:
  int seat_count() const;
  nlohmann::json seat_memory(int seat) const;
  void set_error(const std::string& message);
  void request_speech(int seat);
  void commit_names_to_session();

  HandSession& session_;
  std::unique_ptr<ai::AIMemory> store_;
  ai::Client* decision_ = nullptr;
  ai::Client* speech_ = nullptr;

  std::vector<ai::ServiceProfile> bank_;
  nlohmann::json keys_ = nlohmann::json::object();  // profile id -> key, memory only
  ai::ServiceSettings default_service_;
  std::string default_key_;
  std::vector<ai::SeatSettings> seats_;
  bool live_coach_ = false;
  bool review_coach_ = false;
  std::string coach_profile_id_ = "default";

  nlohmann::json memories_ = nlohmann::json::object();  // "1".."8" -> memory
  std::string request_stamp_;
  int requested_actor_ = -1;
  std::string thinking_note_;  // a retry's turn-line text, "" = the plain thinking text
  std::string error_;
  std::set<int> local_hand_;
  nlohmann::json dialogue_ = nlohmann::json::array();
  std::set<int> spoken_;
  std::string speech_stamp_;  // the hand identity of the pending talk request
  int speech_actor_ = -1;
  Phase speech_phase_ = Phase::Idle;
  int speech_event_ = 0;
  std::string recorded_;
  std::string memory_status_;
  ai::Trace trace_;
};

}  // namespace qm
