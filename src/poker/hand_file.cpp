#include "poker/hand_file.h"

#include "poker/history.h"

namespace qm::HandFile {

nlohmann::json hand_file_record(const nlohmann::json& completed, const RecordExtras& extras) {
  if (!completed.is_object() || completed.empty()) return nlohmann::json::object();
  nlohmann::json record = completed;
  record["seat_names"] = extras.seat_names;
  record["ai_dialogue"] = extras.ai_dialogue.is_array() ? extras.ai_dialogue : nlohmann::json::array();
  record["online_seats"] = extras.online_seats;
  record["id"] = extras.id.empty() ? History::hand_id(completed) : extras.id;
  record["difficulty"] = extras.difficulty;
  record["bot_version"] = BOT_VERSION;
  record["opponents"] = extras.opponents;
  record["opponent_changes"] = extras.opponent_changes;
  record["table_size"] = extras.table_size;
  record["saved_at"] = extras.saved_at;
  return record;
}

}  // namespace qm::HandFile
