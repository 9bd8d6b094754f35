#include "app/ai_seats.h"

#include <algorithm>

#include "ai/client.h"
#include "ai/memory.h"
#include "ai/protocol.h"
#include "ai/text.h"
#include "app/hand_session.h"
#include "poker/opponent_profiles.h"
#include "poker/store_io.h"

namespace qm {

using nlohmann::json;

namespace {

constexpr std::size_t RECORDED_LIMIT = 100;
constexpr std::size_t DIALOGUE_NAME_LIMIT = 12;
constexpr std::size_t DIALOGUE_TEXT_LIMIT = 48;
constexpr std::size_t PERSONA_LIMIT = 120;

std::string seat_key_text(int seat) { return std::to_string(seat); }

// "执行：" and what the table did, in the words of the hand log.
std::string executed_text(const Decision& decision) {
  if (decision.action == "check") return "执行：过牌";
  if (decision.action == "fold") return "执行：弃牌";
  if (decision.action == "call") return "执行：跟注";
  if (decision.action == "raise") return "执行：加注到 " + std::to_string(decision.amount) + " 筹码";
  return "执行：全押";
}

const json& member(const json& values, const char* key) { return Store::field(values, key); }

std::string trimmed(const std::string& text) { return std::string(ai::text::strip(text)); }

// A member of a stored companion, as a plain value (null when absent).
json companion_field(const ai::AIMemory& store, const std::string& id, const char* key) {
  if (!store.has(id)) return json();
  const nlohmann::ordered_json& companion = store.companions()[id];
  const auto found = companion.find(key);
  return found == companion.end() ? json() : json(*found);
}

}  // namespace

AiSeats::AiSeats(HandSession& session, std::filesystem::path companions, QObject* parent)
    : QObject(parent),
      session_(session),
      store_(std::make_unique<ai::AIMemory>(std::move(companions))),
      decision_(new ai::Client(this)),
      speech_(new ai::Client(this)),
      bank_(ai::Services::normalize(json())),
      seats_(ai::Config::seats(json())) {
  connect(decision_, &ai::Client::finished, this, &AiSeats::_ai_received);
  connect(decision_, &ai::Client::exchange, this, &AiSeats::_ai_exchange);
  connect(speech_, &ai::Client::finished, this, &AiSeats::_speech_received);
  connect(speech_, &ai::Client::exchange, this, &AiSeats::_ai_exchange);
  _reset_ai_memory();
}

AiSeats::~AiSeats() {
  // Abandoned without trace entries: nothing may call back into a session being torn down.
  decision_->cancel(false);
  speech_->cancel(false);
}

int AiSeats::seat_count() const { return session_.table() ? session_.player_count() : 0; }

bool AiSeats::model_seat(int seat) const {
  return seat >= 1 && seat <= ai::Config::SEAT_COUNT && seats_[static_cast<std::size_t>(seat - 1)].enabled;
}

bool AiSeats::drives(int seat) const { return model_seat(seat) && !local_hand_.contains(seat); }

bool AiSeats::busy() const { return decision_->busy(); }
bool AiSeats::speaking() const { return speech_->busy(); }

std::string AiSeats::hand_identity() const {
  const Table* table = session_.table();
  if (!table) return "";
  return session_.session_id() + ":" + std::to_string(table->hand_number);
}

json AiSeats::seat_memory(int seat) const {
  return ai::AIMemory::normalize(Store::field(memories_, seat_key_text(seat)));
}

ai::ServiceSettings AiSeats::service_of(const std::string& id) const {
  return ai::Services::resolve(bank_, id, default_service_);
}

ai::ServiceSettings AiSeats::_seat_service(int seat) const {
  if (seat < 1 || seat > ai::Config::SEAT_COUNT) return service_of("default");
  return service_of(seats_[static_cast<std::size_t>(seat - 1)].service_id);
}

std::string AiSeats::_seat_key(int seat) const {
  const std::string id = seat >= 1 && seat <= ai::Config::SEAT_COUNT
                             ? seats_[static_cast<std::size_t>(seat - 1)].service_id
                             : std::string(ai::Services::DEFAULT_ID);
  // An entry counts even when it is empty; without one only "default" falls back to the default key.
  if (const auto found = keys_.find(id); found != keys_.end() && found->is_string()) return found->get<std::string>();
  return id == ai::Services::DEFAULT_ID || id.empty() ? default_key_ : std::string();
}

std::vector<std::string> AiSeats::secrets() const {
  std::vector<std::string> out;
  for (const auto& [id, key] : keys_.items()) {
    if (key.is_string() && !key.get<std::string>().empty()) out.push_back(key.get<std::string>());
  }
  if (!default_key_.empty()) out.push_back(default_key_);
  return out;
}

// ---- Tables and hands --------------------------------------------------------------------------

void AiSeats::table_started() {
  _cancel_ai();
  trace_.clear();
  _reset_ai_memory();
  hand_starting();
  _apply_ai_names();
}

void AiSeats::hand_starting() {
  _cancel_ai();
  dialogue_ = json::array();
  spoken_.clear();
  local_hand_.clear();
  error_.clear();
}

void AiSeats::_cancel_ai() {
  if (decision_->busy()) decision_->cancel(true);
  if (speech_->busy()) speech_->cancel(true);
  request_stamp_.clear();
  requested_actor_ = -1;
  thinking_note_.clear();
  speech_stamp_.clear();
  speech_actor_ = -1;
}

void AiSeats::_reset_ai_memory() {
  recorded_.clear();
  memories_ = json::object();
  for (int seat = 1; seat <= ai::Config::SEAT_COUNT; ++seat) {
    const std::string& id = seats_[static_cast<std::size_t>(seat - 1)].companion_id;
    memories_[seat_key_text(seat)] = ai::AIMemory::normalize(companion_field(*store_, id, "memory"));
  }
}

void AiSeats::commit_names_to_session() {
  std::vector<std::string> names;
  for (const ai::SeatSettings& seat : seats_) names.push_back(seat.name);
  session_.set_seat_names(names);
}

void AiSeats::_apply_ai_names() {
  commit_names_to_session();
  Table* table = session_.table();
  if (!table) return;
  for (int seat = 1; seat < table->seat_count(); ++seat) {
    if (model_seat(seat)) {
      const OpponentProfile profile = Profiles::resolve(session_.profiles(), seat, session_.preferences().difficulty);
      table->seats[static_cast<std::size_t>(seat)].style = "在线 AI · " + Profiles::label(profile);
    } else if (const SeatBot* bot = session_.bot(seat)) {
      table->seats[static_cast<std::size_t>(seat)].style = bot->style_name();
    }
  }
}

// ---- Decisions ---------------------------------------------------------------------------------

void AiSeats::_request_ai() {
  Table* table = session_.table();
  if (!table || waiting()) return;
  const int actor = table->actor;
  if (!drives(actor)) return;
  request_stamp_ = session_.action_stamp();
  requested_actor_ = actor;
  thinking_note_.clear();
  const PlayerView view = table->view_for(actor);
  const OpponentProfile profile = Profiles::resolve(session_.profiles(), actor, session_.preferences().difficulty);
  const std::vector<ai::Message> messages =
      ai::Protocol::messages(view, actor, seats_[static_cast<std::size_t>(actor - 1)], profile, seat_memory(actor));
  nlohmann::ordered_json context = nlohmann::ordered_json::object();
  context["seat"] = actor;
  context["hand"] = table->hand_number;
  context["phase"] = std::string(phase_name(table->phase));
  context["event"] = static_cast<int>(table->events.size());
  context["purpose"] = "decision";
  // A start-check failure finishes inside send(); the stamp is already set for it.
  decision_->send(_seat_service(actor), _seat_key(actor), messages, REQUEST_CAP, context);
  emit changed();
}

void AiSeats::set_error(const std::string& message) {
  error_ = message;
  session_.stop_bot();
  emit changed();
}

void AiSeats::_ai_received(const json& result) {
  Table* table = session_.table();
  const bool current = table && !request_stamp_.empty() && request_stamp_ == session_.action_stamp() &&
                       !session_.paused() && !session_.blocked_now() && requested_actor_ == table->actor;
  const int seat = requested_actor_;
  request_stamp_.clear();
  requested_actor_ = -1;
  thinking_note_.clear();
  if (!current) return;
  const std::string trace_id = result.value("trace_id", std::string());
  std::string failure;
  if (const auto error = result.find("error"); error != result.end() && error->is_string()) {
    failure = error->get<std::string>();
  }
  ai::Protocol::DecisionReply reply;
  if (failure.empty()) {
    reply = ai::Protocol::decision(result.value("content", std::string()), table->legal_actions(seat));
    failure = reply.error;
  }
  if (!failure.empty()) {
    trace_.resolve(trace_id, "未执行：" + failure);
    set_error(failure);
    return;
  }
  const std::string refused = session_.act_for_model(seat, reply.decision);
  if (!refused.empty()) {
    trace_.resolve(trace_id, "未执行：" + refused);
    set_error(AiTexts::ENGINE_REFUSED);
    return;
  }
  trace_.resolve(trace_id, executed_text(reply.decision));
  // act_for_model has refreshed the displays; table talk follows the action, then the loop.
  table = session_.table();
  if (table && table->phase != Phase::Complete && _seat_service(seat).speech && !spoken_.contains(seat) &&
      !speech_->busy()) {
    request_speech(seat);
  }
  session_.schedule_bot();
}

void AiSeats::_ai_exchange(const nlohmann::ordered_json& entry) {
  const auto context = entry.find("context");
  // Connection tests, model lists and names use clients of their own; an entry without a
  // context is not the table's.
  if (context == entry.end() || !context->is_object() || context->empty()) return;
  trace_.append(entry, secrets());
  if (entry.value("state", std::string()) != "retrying" || context->value("purpose", std::string()) != "decision") {
    return;
  }
  const std::string reason = entry.value("finish_reason", std::string());
  thinking_note_ = reason == "length" || reason == "max_tokens" ? AiTexts::LENGTH_RETRY : AiTexts::FORMAT_RETRY;
  emit changed();
}

bool AiSeats::_retry_ai() {
  if (session_.paused() || session_.blocked_now()) return false;
  error_.clear();
  const Table* table = session_.table();
  if (table && drives(table->actor)) {
    _request_ai();
  } else {
    emit changed();
    session_.schedule_bot();
  }
  return true;
}

bool AiSeats::_take_over_ai() {
  const Table* table = session_.table();
  if (!table || table->actor < 1 || session_.paused() || session_.blocked_now()) return false;
  local_hand_.insert(table->actor);
  error_.clear();
  _cancel_ai();
  session_.clear_session_stamp();
  emit changed();
  session_.schedule_bot();
  return true;
}

// ---- Table talk --------------------------------------------------------------------------------

void AiSeats::request_speech(int seat) {
  Table* table = session_.table();
  if (!table) return;
  spoken_.insert(seat);
  speech_actor_ = seat;
  speech_phase_ = table->phase;
  speech_event_ = static_cast<int>(table->events.size());
  speech_stamp_ = hand_identity();
  const OpponentProfile profile = Profiles::resolve(session_.profiles(), seat, session_.preferences().difficulty);
  const std::vector<ai::Message> messages = ai::Protocol::messages(
      table->view_for(seat), seat, seats_[static_cast<std::size_t>(seat - 1)], profile, seat_memory(seat), true, dialogue_);
  nlohmann::ordered_json context = nlohmann::ordered_json::object();
  context["seat"] = seat;
  context["hand"] = table->hand_number;
  context["phase"] = std::string(phase_name(table->phase));
  context["event"] = speech_event_;
  context["purpose"] = "speech";
  session_.clear_session_stamp();  // the spoken set is part of the saved state
  speech_->send(_seat_service(seat), _seat_key(seat), messages, REQUEST_CAP, context);
}

void AiSeats::_speech_received(const json& result) {
  Table* table = session_.table();
  const std::string stamp = speech_stamp_;
  const int seat = speech_actor_;
  speech_stamp_.clear();
  speech_actor_ = -1;
  if (!table || stamp.empty() || stamp != hand_identity() || result.contains("error")) return;
  const std::string trace_id = result.value("trace_id", std::string());
  if (!ai::Protocol::speech_current(table->view_for(seat), seat, speech_event_, speech_phase_)) {
    trace_.resolve(trace_id, AiTexts::STALE_SPEECH);
    return;
  }
  std::vector<std::string> previous;
  for (const json& line : dialogue_) previous.push_back(line.value("text", std::string()));
  const ai::Protocol::TalkReply reply = ai::Protocol::table_talk(result.value("content", std::string()), previous);
  if (!reply.ok()) {
    trace_.resolve(trace_id, "未展示：" + reply.error);
    return;
  }
  if (reply.text.empty()) {
    trace_.resolve(trace_id, AiTexts::SILENT);
    return;
  }
  trace_.resolve(trace_id, AiTexts::SPOKEN);
  dialogue_.push_back({{"seat", seat},
                       {"name", table->seats[static_cast<std::size_t>(seat)].name},
                       {"text", reply.text},
                       {"event", speech_event_}});
  while (dialogue_.size() > DIALOGUE_LIMIT) dialogue_.erase(dialogue_.begin());
  session_.clear_session_stamp();
  emit changed();  // the refresh shows the bubble, updates the bar and saves the session
}

// ---- Memories ----------------------------------------------------------------------------------

void AiSeats::_finish_ai_hand() {
  if (speech_->busy()) speech_->cancel(true);
  speech_stamp_.clear();
  const Table* table = session_.table();
  if (!table || table->phase != Phase::Complete) return;
  const std::string identity = hand_identity();
  if (identity == recorded_) return;
  recorded_ = identity;
  bool companions_changed = false;
  for (int seat = 1; seat < table->seat_count(); ++seat) {
    if (!model_seat(seat)) continue;
    const json before = seat_memory(seat);
    const json after = ai::AIMemory::observe(before, table->view_for(seat), seat, identity);
    memories_[seat_key_text(seat)] = after;
    const std::string& id = seats_[static_cast<std::size_t>(seat - 1)].companion_id;
    if (!id.empty() && store_->has(id) && after != before) {
      store_->set_memory(id, after);
      companions_changed = true;
    }
  }
  session_.clear_session_stamp();
  if (companions_changed) memory_status_ = store_->save().empty() ? "" : AiTexts::MEMORY_SAVE_FAILED;
}

// ---- Session state -----------------------------------------------------------------------------

json AiSeats::_ai_session_state() const {
  json local = json::array();
  for (int seat : local_hand_) local.push_back(seat);
  json spoken = json::array();
  for (int seat : spoken_) spoken.push_back(seat);
  return {{"seats", ai::to_json_value(seats_)}, {"memories", memories_}, {"dialogue", dialogue_},
          {"local_hand", local},                {"recorded", recorded_}, {"spoken", spoken}};
}

void AiSeats::_restore_ai_state(const json& raw) {
  _cancel_ai();
  const json state = raw.is_object() ? raw : json::object();
  const Table* table = session_.table();
  const int n = table ? table->seat_count() : 0;
  const long long events = table ? static_cast<long long>(table->events.size()) : 0;
  // A file written before model seats existed keeps the configured seats.
  if (state.contains("seats")) seats_ = ai::Config::seats(state["seats"]);
  _reset_ai_memory();
  const json& saved = member(state, "memories");
  for (int seat = 1; seat <= ai::Config::SEAT_COUNT; ++seat) {
    ai::SeatSettings& settings = seats_[static_cast<std::size_t>(seat - 1)];
    if (settings.companion_id.empty()) {
      memories_[seat_key_text(seat)] = ai::AIMemory::normalize(Store::field(saved, seat_key_text(seat)));
    } else if (store_->has(settings.companion_id)) {
      const std::string& id = settings.companion_id;
      const std::string name = ai::Config::clean(companion_field(*store_, id, "name"), ai::AIMemory::NAME_LIMIT);
      if (!name.empty()) settings.name = name;
      settings.persona = ai::Config::clean(companion_field(*store_, id, "persona"), PERSONA_LIMIT);
    } else {
      // The companion was deleted meanwhile: a temporary opponent with an empty memory.
      settings.companion_id.clear();
      memories_[seat_key_text(seat)] = ai::AIMemory::normalize(json::object());
    }
  }
  recorded_ = ai::Config::clean(member(state, "recorded"), RECORDED_LIMIT);
  const auto seat_list = [n](const json& list) {
    std::set<int> out;
    if (!list.is_array()) return out;
    for (const json& item : list) {
      if (Store::is_integer(item, 1, n - 1)) out.insert(static_cast<int>(Store::integer_value(item)));
    }
    return out;
  };
  spoken_ = seat_list(member(state, "spoken"));
  dialogue_ = json::array();
  if (const json& lines = member(state, "dialogue"); lines.is_array()) {
    for (std::size_t i = 0; i < lines.size() && i < DIALOGUE_LIMIT; ++i) {
      const json& line = lines[i];
      if (!line.is_object()) continue;
      const json& seat = Store::field(line, "seat");
      const json& event = Store::field(line, "event");
      if (!Store::is_integer(seat, 1, n - 1) || !Store::is_integer(event, 0, events)) continue;
      const int id = static_cast<int>(Store::integer_value(seat));
      dialogue_.push_back({{"seat", id},
                           {"event", Store::integer_value(event)},
                           {"name", ai::Config::clean(Store::field(line, "name"), DIALOGUE_NAME_LIMIT)},
                           {"text", ai::Config::clean(Store::field(line, "text"), DIALOGUE_TEXT_LIMIT)}});
      spoken_.insert(id);
    }
  }
  local_hand_ = seat_list(member(state, "local_hand"));
  error_.clear();
  _apply_ai_names();
}

// ---- Settings ----------------------------------------------------------------------------------

json AiSeats::stored_values() const {
  return {{"ai_service", ai::to_json_value(default_service_)},
          {"ai_profiles", ai::to_json_value(bank_)},
          {"ai_seats", ai::to_json_value(seats_)},
          {"coach_service_id", coach_profile_id_}};
}

void AiSeats::load_values(const json& values) {
  default_service_ = ai::Config::service(member(values, "ai_service"));
  bank_ = ai::Services::normalize(member(values, "ai_profiles"), default_service_);
  seats_ = ai::Config::seats(member(values, "ai_seats"));
  coach_profile_id_ = ai::Config::clean(member(values, "coach_service_id"), 48);
  if (coach_profile_id_.empty()) coach_profile_id_ = ai::Services::DEFAULT_ID;
  live_coach_ = member(values, "ai_live_coach") == true;
  review_coach_ = member(values, "ai_review_coach") == true;
  _reset_ai_memory();
}

std::string AiSeats::apply_settings(const json& values) {
  // 1. The new values, each defaulting to what is in force.
  const std::vector<ai::SeatSettings> seats =
      values.contains("ai_seats") ? ai::Config::seats(values["ai_seats"]) : seats_;
  const ai::ServiceSettings service =
      values.contains("ai_service") ? ai::Config::service(values["ai_service"]) : default_service_;
  const std::vector<ai::ServiceProfile> bank =
      values.contains("ai_profiles") ? ai::Services::normalize(values["ai_profiles"], service) : bank_;
  json keys = keys_;
  if (const json& given = member(values, "ai_keys"); given.is_object()) {
    keys = json::object();
    for (const auto& [id, key] : given.items()) {
      if (key.is_string()) keys[id] = key;
    }
  } else if (const json& key = member(values, "ai_key"); key.is_string()) {
    keys = {{std::string(ai::Services::DEFAULT_ID), key}};
  }
  const bool live = values.contains("ai_live_coach") ? member(values, "ai_live_coach") == true : live_coach_;
  const bool review = values.contains("ai_review_coach") ? member(values, "ai_review_coach") == true : review_coach_;
  std::string coach = values.contains("coach_service_id") ? ai::Config::clean(member(values, "coach_service_id"), 48)
                                                           : coach_profile_id_;
  if (coach.empty()) coach = ai::Services::DEFAULT_ID;

  // 2. Every enabled seat needs a usable profile; 3. so does a coach that is switched on.
  for (const ai::SeatSettings& seat : seats) {
    if (seat.enabled && !ai::Config::validate(ai::Services::resolve(bank, seat.service_id, service)).empty()) {
      return seat.name + AiTexts::PROFILE_MISSING;
    }
  }
  if ((live || review) && !ai::Config::validate(ai::Services::resolve(bank, coach, service)).empty()) {
    return AiTexts::COACH_MISSING;
  }
  // 4. Companions: "new:" asks for one to be created; a saved companion sits at one seat only.
  std::size_t pending = 0;
  std::set<std::string> bound;
  for (const ai::SeatSettings& seat : seats) {
    if (ai::text::starts_with(seat.companion_id, "new:")) {
      ++pending;
    } else if (seat.enabled && !seat.companion_id.empty() && !bound.insert(seat.companion_id).second) {
      return AiTexts::DUPLICATE_COMPANION;
    }
  }
  // 5.
  if (store_->companions().size() + pending > ai::AIMemory::MAX_COMPANIONS) return AiTexts::TOO_MANY_COMPANIONS;

  // 6. Companions created and updated on a snapshot of the store.
  const nlohmann::ordered_json snapshot = store_->snapshot();
  const auto fail = [this, &snapshot]() -> std::string {
    store_->restore(snapshot);
    store_->save();
    return AiTexts::COMPANION_SAVE_FAILED;
  };
  const std::vector<OpponentProfile> profiles =
      values.contains("opponents") ? Profiles::normalize(values["opponents"]) : session_.profiles();
  const int level = Store::is_integer(member(values, "difficulty"), 0, 2)
                        ? static_cast<int>(Store::integer_value(values["difficulty"]))
                        : session_.preferences().difficulty;
  std::vector<ai::SeatSettings> committed = seats;
  json memories = memories_;
  for (int seat = 1; seat <= ai::Config::SEAT_COUNT; ++seat) {
    ai::SeatSettings& entry = committed[static_cast<std::size_t>(seat - 1)];
    const OpponentProfile profile = Profiles::resolve(profiles, seat, level);
    if (ai::text::starts_with(entry.companion_id, "new:")) {
      ai::SeatSettings copy = entry;
      copy.companion_id.clear();
      const std::string id = store_->create(copy, profile, seat_memory(seat));
      if (id.empty()) return fail();
      entry.companion_id = id;
    } else if (entry.companion_id != seats_[static_cast<std::size_t>(seat - 1)].companion_id) {
      memories[seat_key_text(seat)] = ai::AIMemory::normalize(companion_field(*store_, entry.companion_id, "memory"));
    }
    if (!entry.companion_id.empty() && store_->has(entry.companion_id)) {
      store_->update(entry.companion_id, entry, profile.difficulty, profile.aggression);
    }
  }
  // 7.
  if (store_->snapshot() != snapshot && !store_->save().empty()) return fail();
  // 8. Remembered keys go to the credential vault once there is one; until then keys stay in memory.

  // 9. Commit.
  bank_ = bank;
  keys_ = std::move(keys);
  live_coach_ = live;
  review_coach_ = review;
  coach_profile_id_ = coach;
  seats_ = std::move(committed);
  memories_ = std::move(memories);
  default_service_ = service;
  default_key_ = keys_.contains("default") && keys_["default"].is_string() ? trimmed(keys_["default"].get<std::string>())
                                                                           : std::string();
  error_.clear();
  _cancel_ai();
  _apply_ai_names();
  session_.clear_session_stamp();
  return "";
}

std::string AiSeats::library_action(const std::string& action, const std::string& id, const std::string& name) {
  if (!store_->has(id)) return "";
  const nlohmann::ordered_json snapshot = store_->snapshot();
  const std::string new_name = ai::Config::clean(name, ai::AIMemory::NAME_LIMIT);
  if (action == "delete") {
    store_->remove(id);
  } else if (action == "clear") {
    store_->set_memory(id, json::object());
  } else if (action == "rename") {
    if (new_name.empty()) return "";
    store_->rename(id, new_name);
  } else {
    return "";
  }
  if (!store_->save().empty()) {
    store_->restore(snapshot);
    return AiTexts::LIBRARY_SAVE_FAILED;
  }
  const auto follow = [&](ai::SeatSettings& seat) {
    if (seat.companion_id != id) return false;
    if (action == "delete") seat.companion_id.clear();
    if (action == "rename") seat.name = new_name;
    return true;
  };
  for (int seat = 1; seat <= ai::Config::SEAT_COUNT; ++seat) {
    if (follow(seats_[static_cast<std::size_t>(seat - 1)]) && action != "rename") {
      memories_[seat_key_text(seat)] = ai::AIMemory::normalize(json::object());
    }
  }
  _apply_ai_names();
  session_.clear_session_stamp();
  return "";
}

}  // namespace qm
