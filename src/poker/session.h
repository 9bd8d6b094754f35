// Session: the current table kept as one file, session.json in the data directory, so that it
// survives the end of the application, whether it quits or crashes. The file is the hand record
// of the table's current hand (finished or not, "result" empty while it runs) with the table's
// session data added; restoring it replays the hand through the rules engine, so a restored table
// is exactly the table that was saved, in the middle of a hand if need be.
//
// Guarantees: the file is written like a hand file (compact JSON, a temporary file of its own,
// synced and renamed over the target), so a reader sees either the previous file or the new one,
// never a mix; restore refuses a file whole, with one message, unless every field passes its
// check and the replay reproduces the stored events; the file is never deleted here.
// No Qt; nothing throws.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/history.h"
#include "poker/table.h"

namespace qm::Session {

inline constexpr std::string_view FILE_NAME = "session.json";
// Starting depths a table may have, in big blinds per seat.
inline constexpr int DEPTHS[] = {50, 100, 200};
inline constexpr std::size_t SESSION_ID_LIMIT = 80;
inline constexpr std::int64_t MAX_SAVED_HAND = 100000000;
inline constexpr std::int64_t MAX_CHANGE_EVENT = 1000000;

// What the owner of the table adds to its hand record.
struct Extras {
  std::string session_id;
  int starting_bb = 100;
  int saved_hand = -1;                  // the last hand written as a hand file, -1 = none
  std::vector<std::string> seat_names;  // as shown; empty = the table's own names
  nlohmann::json opponents = nlohmann::json::array();         // resolved profiles of seats 1..n-1
  nlohmann::json opponent_changes = nlohmann::json::array();  // {"event", "profiles"} of this hand
  nlohmann::json configured;            // the eight configured profiles; null = none given
  int default_level = 1;
  nlohmann::json ai_state = nlohmann::json::object();
};

// The document: table.record_state() with "seat_names", "ai_state", "opponent_settings" (only
// when configured profiles are given: {"profiles": normalised, "difficulty": level held to
// 0..2}), "opponents", "opponent_changes", "session_id", "starting_bb" and "saved_hand".
nlohmann::json document(const Table& table, const Extras& extras);

// Writes the document as FILE_NAME in `directory` (created when missing). Empty error_code on
// success; on failure the earlier file is untouched.
std::error_code write(const nlohmann::json& document, const std::filesystem::path& directory);
inline std::error_code save(const Table& table, const Extras& extras, const std::filesystem::path& directory) {
  return write(document(table, extras), directory);
}

// The session fields' checks, in order: "" when they pass, else "存档标识无效", "初始筹码无效"
// or "保存进度无效".
std::string check(const nlohmann::json& document);

// The document with its optional parts brought into shape: "opponent_settings" (a dictionary
// becomes {"profiles": normalised or [] when missing, "difficulty": 0..2 else 1}; anything else
// is dropped), "opponents" normalised when present, "opponent_changes" kept as a list of
// dictionaries with an integral "event" 0..1000000 and a list "profiles" ([] when not a list),
// "ai_state" an object.
nlohmann::json normalize(nlohmann::json document);

// Whether `hand_file` records the end of the hand that `document` left unfinished or saw finish:
// the same deal (hand number, button, blinds, starting stacks, deck), every event of the document
// a prefix of the hand file's, and the hand file complete and verified.
bool completed_by(const nlohmann::json& document, const nlohmann::json& hand_file);
// The document taken forward to the end recorded in `hand_file` (events, result and opponent
// changes from it, saved_hand = its hand); call only when completed_by holds.
nlohmann::json adopt_completed(nlohmann::json document, const nlohmann::json& hand_file);

// The stored hand file of (session id, hand number), when there is one.
using FinishedHand = std::function<std::optional<nlohmann::json>(const std::string& session_id, int hand)>;

// Reads, checks, normalises and replays a session document without requiring a complete hand.
// When `finished` knows a hand file that completes the document's hand (a crash came between
// writing the hand file and the session), the table is rebuilt from that end instead, so a hand
// already stored can never be played again. The result's record is the normalised document that
// was replayed and `game` the rebuilt table; on refusal only `error` is set: the reading message,
// a check's message or the replay's.
History::ReplayResult restore(const std::filesystem::path& path, const FinishedHand& finished = {});
History::ReplayResult restore_document(nlohmann::json document, const FinishedHand& finished = {});

}  // namespace qm::Session
