// Hand file: the record a saved hand is written as. The completed hand record plus the keys the
// saver adds (names as shown, model table talk, which seats were model seats, the hand id, the
// opponent settings in force and when they changed, the table size and the time of saving).
// The app's hand loop and the command line's self-play both build their files here, so the two
// cannot drift apart. Pure: no clock, no files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/local_bot.h"

namespace qm::HandFile {

// The bot version text every saved hand carries: the local bot's own.
inline constexpr std::string_view BOT_VERSION = LocalBot::VERSION;

// What the saver adds to a completed hand record before it is written as a hand file.
struct RecordExtras {
  std::vector<std::string> seat_names;  // as shown at the table
  nlohmann::json ai_dialogue = nlohmann::json::array();
  std::vector<bool> online_seats;       // seats 1 .. n-1
  std::string id;                       // the hand id; empty = History::hand_id of the record
  int difficulty = 1;
  nlohmann::json opponents = nlohmann::json::array();
  nlohmann::json opponent_changes = nlohmann::json::array();
  int table_size = 2;
  std::string saved_at;                 // "yyyy-MM-dd HH:mm:ss"
};

// The completed record with the extras ("bot_version" = BOT_VERSION); an empty object when the
// record is empty (hand unfinished) or not an object.
nlohmann::json hand_file_record(const nlohmann::json& completed, const RecordExtras& extras);

}  // namespace qm::HandFile
