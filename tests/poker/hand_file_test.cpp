/*
 * Checks how a finished hand's record and the caller's extras are merged into the JSON that gets
 * saved. Both tests play a scripted heads-up hand to showdown, pass its completed record through
 * hand_file_record and inspect the keys. The second also feeds the result to History::verify,
 * tying what is written to what can be read back.
 */
#include "poker/hand_file.h"

#include <gtest/gtest.h>

#include "poker/history.h"
#include "table_test_support.h"

namespace qm {
namespace {

using nlohmann::json;
using test::card;
using test::stacked_deck;

using test::heads_up_showdown;

TEST(HandFile, AddsEverySaverKeyToTheCompletedRecord) {
  const Table table = heads_up_showdown();
  HandFile::RecordExtras extras;
  extras.seat_names = {"你", "小夏"};
  extras.online_seats = {false};
  extras.id = "QM-0123456789ABCDEF";
  extras.difficulty = 2;
  extras.opponents = json::parse(R"([{"difficulty":2,"aggression":0}])");
  // The nested braces build a one-element array holding an object with the keys event and
  // profiles, which is why the check below indexes [0] first.
  extras.opponent_changes = json::array({{{"event", 0}, {"profiles", extras.opponents}}});
  extras.table_size = 2;
  extras.saved_at = "2025-01-02 03:04:05";
  const json record = HandFile::hand_file_record(table.completed_record(), extras);
  EXPECT_EQ(record["events"], table.completed_record()["events"]);
  EXPECT_EQ(record["seat_names"], json({"你", "小夏"}));
  EXPECT_EQ(record["ai_dialogue"], json::array());
  EXPECT_EQ(record["online_seats"], json({false}));
  EXPECT_EQ(record["id"], "QM-0123456789ABCDEF");
  EXPECT_EQ(record["difficulty"], 2);
  // No extra supplies this value, so a change to the version string must be matched here.
  EXPECT_EQ(record["bot_version"], "opponent-2");
  EXPECT_EQ(record["opponents"], json::parse(R"([{"difficulty":2,"aggression":0}])"));
  EXPECT_EQ(record["opponent_changes"][0]["event"], 0);
  EXPECT_EQ(record["table_size"], 2);
  EXPECT_EQ(record["saved_at"], "2025-01-02 03:04:05");

  // A hand that has only been dealt must give an empty result, as must a record that is not an
  // object, such as [1].
  Table running({1000, 1000}, 5, 10, 1);
  running.start_hand(0);
  EXPECT_TRUE(HandFile::hand_file_record(running.completed_record(), extras).empty());
  EXPECT_TRUE(HandFile::hand_file_record(json::array({1}), extras).empty());
}

// A file built without an id names its deal itself, and the file is one the history accepts.
TEST(HandFile, WithoutAnIdTheRecordsOwnHandIdIsWrittenAndTheFileReplays) {
  const Table table = heads_up_showdown();
  HandFile::RecordExtras extras;
  extras.seat_names = {"你", "小夏"};
  extras.online_seats = {false};
  extras.ai_dialogue = "not a list";  // anything but a list is written as an empty one
  const json record = HandFile::hand_file_record(table.completed_record(), extras);
  EXPECT_EQ(record["id"], History::hand_id(table.completed_record()));
  EXPECT_EQ(record["ai_dialogue"], json::array());
  EXPECT_EQ(History::verify(record), "");
  // Dumping and parsing again repeats the check on the record after a trip through text.
  EXPECT_EQ(History::verify(json::parse(record.dump())), "");
}

}  // namespace
}  // namespace qm
