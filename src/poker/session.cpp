#include "poker/session.h"

#include <algorithm>

#include "poker/opponent_profiles.h"
#include "poker/store_io.h"

namespace qm::Session {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using Store::field;

// Digits and "-" only, 1 to 80 characters: the form session ids are made in, and safe inside a
// hand file's name.
bool valid_session_id(const json& value) {
  const auto* text = value.get_ptr<const json::string_t*>();
  if (text == nullptr || text->empty() || text->size() > SESSION_ID_LIMIT) return false;
  return std::all_of(text->begin(), text->end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

bool valid_depth(const json& value) {
  if (!Store::is_integer(value, 0, 1000)) return false;
  const std::int64_t depth = Store::integer_value(value);
  return std::find(std::begin(DEPTHS), std::end(DEPTHS), depth) != std::end(DEPTHS);
}

json normalized_changes(const json& raw) {
  json out = json::array();
  if (!raw.is_array()) return out;
  for (const json& change : raw) {
    if (!change.is_object()) continue;
    const json& event = field(change, "event");
    const json& profiles = field(change, "profiles");
    if (!Store::is_integer(event, 0, MAX_CHANGE_EVENT) || !profiles.is_array()) continue;
    out.push_back(change);
  }
  return out;
}

}  // namespace

json document(const Table& table, const Extras& extras) {
  json doc = table.record_state();
  if (!extras.seat_names.empty()) doc["seat_names"] = extras.seat_names;
  doc["ai_state"] = extras.ai_state.is_object() ? extras.ai_state : json::object();
  if (!extras.configured.is_null()) {
    doc["opponent_settings"] = {{"profiles", Profiles::to_json_value(Profiles::normalize(extras.configured))},
                                {"difficulty", std::clamp(extras.default_level, 0, 2)}};
  }
  doc["opponents"] = extras.opponents.is_array() ? extras.opponents : json::array();
  doc["opponent_changes"] = extras.opponent_changes.is_array() ? extras.opponent_changes : json::array();
  doc["session_id"] = extras.session_id;
  doc["starting_bb"] = extras.starting_bb;
  doc["saved_hand"] = extras.saved_hand;
  return doc;
}

std::error_code write(const json& document, const fs::path& directory) {
  std::error_code error;
  if (!directory.empty()) {
    fs::create_directories(directory, error);
    if (error) return error;
  }
  // Texts that are not UTF-8 are written with replacement characters rather than raising.
  const std::string bytes = document.dump(-1, ' ', false, json::error_handler_t::replace);
  return Store::write_atomically(directory / FILE_NAME, bytes);
}

std::string check(const json& document) {
  if (!valid_session_id(field(document, "session_id"))) return "存档标识无效";
  if (!valid_depth(field(document, "starting_bb"))) return "初始筹码无效";
  if (!Store::is_integer(field(document, "saved_hand"), -1, MAX_SAVED_HAND)) return "保存进度无效";
  return "";
}

json normalize(json document) {
  if (!document.is_object()) return document;
  if (const auto settings = document.find("opponent_settings"); settings != document.end()) {
    if (settings->is_object()) {
      const json& profiles = field(*settings, "profiles");
      const json& level = field(*settings, "difficulty");
      json shaped = {{"profiles", profiles.is_null() ? json::array()
                                                     : Profiles::to_json_value(Profiles::normalize(profiles))},
                     {"difficulty", Store::is_integer(level, 0, 2) ? Store::integer_value(level) : 1}};
      *settings = std::move(shaped);
    } else {
      document.erase(settings);
    }
  }
  if (const auto opponents = document.find("opponents"); opponents != document.end()) {
    *opponents = Profiles::to_json_value(Profiles::normalize(*opponents));
  }
  document["opponent_changes"] = normalized_changes(field(document, "opponent_changes"));
  if (!field(document, "ai_state").is_object()) document["ai_state"] = json::object();
  return document;
}

bool completed_by(const json& document, const json& hand_file) {
  if (!document.is_object() || !hand_file.is_object()) return false;
  for (const char* key : {"hand", "button", "small_blind", "big_blind", "starting_stacks", "deck"}) {
    const json& ours = field(document, key);
    if (ours.is_null() || ours != field(hand_file, key)) return false;
  }
  const json& ours = field(document, "events");
  const json& theirs = field(hand_file, "events");
  if (!ours.is_array() || !theirs.is_array() || ours.size() > theirs.size()) return false;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] != theirs[i]) return false;
  }
  return History::verify(hand_file, true).empty();
}

json adopt_completed(json document, const json& hand_file) {
  document["events"] = field(hand_file, "events");
  document["result"] = field(hand_file, "result");
  if (field(hand_file, "opponent_changes").is_array()) document["opponent_changes"] = hand_file["opponent_changes"];
  document["saved_hand"] = field(hand_file, "hand");
  return normalize(std::move(document));
}

History::ReplayResult restore_document(json document, const FinishedHand& finished) {
  const auto refuse = [](std::string message) {
    History::ReplayResult refused;
    refused.error = std::move(message);
    return refused;
  };
  if (!document.is_object()) return refuse("记录格式损坏");
  if (std::string message = check(document); !message.empty()) return refuse(std::move(message));
  document = normalize(std::move(document));
  // A hand file of this very hand means the hand ended and was stored before the session could
  // follow; the table continues from that end, never from before it.
  const json& hand = field(document, "hand");
  if (finished && Store::is_integer(hand, 1, MAX_SAVED_HAND)) {
    const std::optional<json> stored =
        finished(document["session_id"].get<std::string>(), static_cast<int>(Store::integer_value(hand)));
    if (stored && completed_by(document, *stored)) document = adopt_completed(std::move(document), *stored);
  }
  return History::replay(std::move(document), false);
}

History::ReplayResult restore(const fs::path& path, const FinishedHand& finished) {
  json read = History::read_record(path);
  if (const json& error = field(read, "error"); error.is_string()) {
    History::ReplayResult refused;
    refused.error = error.get<std::string>();
    return refused;
  }
  return restore_document(std::move(read["record"]), finished);
}

}  // namespace qm::Session
