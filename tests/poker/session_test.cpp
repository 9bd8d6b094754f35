#include "poker/session.h"

#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

#include <gtest/gtest.h>

#include "poker/history.h"
#include "poker/opponent_profiles.h"
#include "poker/store_io.h"
#include "table_test_support.h"

namespace qm {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class SessionTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qm_session_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file() const { return dir_ / Session::FILE_NAME; }

  // Four seats, button 0, a fixed deck; everybody checks or calls until the turn, where seat 3
  // (the last to act after the button) is to act.
  static std::unique_ptr<Table> table_on_the_turn() {
    auto table = std::make_unique<Table>(std::vector<int>{1000, 1000, 1000, 1000}, 5, 10, 3);
    std::vector<int> deck(DECK_SIZE);
    std::iota(deck.begin(), deck.end(), 0);
    EXPECT_EQ(table->start_hand(0, deck), "");
    for (int step = 0; step < 40 && !(table->phase == Phase::Turn && table->actor == 3); ++step) {
      const int seat = table->actor;
      EXPECT_EQ(table->act(seat, table->legal_actions(seat).check ? "check" : "call"), "");
    }
    return table;
  }

  static Session::Extras extras(const Table& table) {
    Session::Extras extras;
    extras.session_id = "1700000000-42";
    extras.starting_bb = 100;
    extras.saved_hand = 0;
    for (const Seat& seat : table.seats) extras.seat_names.push_back(seat.name);
    extras.opponents = Profiles::to_json_value(Profiles::snapshot(Profiles::normalize(json()), 4, 1));
    extras.opponent_changes = json::array({{{"event", 0}, {"profiles", extras.opponents}}});
    extras.configured = Profiles::to_json_value(Profiles::normalize(json()));
    extras.default_level = 2;
    return extras;
  }

  static json read_back(const fs::path& path) {
    json read = History::read_record(path);
    EXPECT_TRUE(read.contains("record")) << read.dump();
    return read["record"];
  }

  fs::path dir_;
};

TEST_F(SessionTest, AHandCutOffOnTheTurnRestoresWithTheSameBoardStacksActorAndEvents) {
  const auto table = table_on_the_turn();
  ASSERT_EQ(table->phase, Phase::Turn);
  ASSERT_EQ(Session::save(*table, extras(*table), dir_), std::error_code());

  History::ReplayResult restored = Session::restore(file());
  ASSERT_TRUE(restored.ok()) << restored.error;
  const Table& game = *restored.game;
  EXPECT_EQ(game.phase, Phase::Turn);
  EXPECT_EQ(game.actor, 3);
  EXPECT_EQ(game.board, table->board);
  EXPECT_EQ(game.events, table->events);
  EXPECT_EQ(game.hand_number, table->hand_number);
  for (int seat = 0; seat < 4; ++seat) {
    EXPECT_EQ(game.seats[seat].stack, table->seats[seat].stack);
    EXPECT_EQ(game.seats[seat].hole, table->seats[seat].hole);
  }
  EXPECT_EQ(game.legal_actions(3), table->legal_actions(3));
  // The session's own keys travel with the replayed record.
  const json& record = *restored.record;
  EXPECT_EQ(record["session_id"], "1700000000-42");
  EXPECT_EQ(record["starting_bb"], 100);
  EXPECT_EQ(record["opponent_settings"]["difficulty"], 2);
  EXPECT_EQ(record["opponent_settings"]["profiles"].size(), 8u);
  EXPECT_EQ(record["opponents"].size(), 8u);  // normalised to the full list on reading
  EXPECT_TRUE(record["result"].empty());
}

TEST_F(SessionTest, TheRestoredTablePlaysOnExactlyLikeTheOriginal) {
  auto table = table_on_the_turn();
  ASSERT_EQ(Session::save(*table, extras(*table), dir_), std::error_code());
  History::ReplayResult restored = Session::restore(file());
  ASSERT_TRUE(restored.ok()) << restored.error;
  Table& game = *restored.game;
  for (int step = 0; step < 40 && table->phase != Phase::Complete; ++step) {
    const int seat = table->actor;
    const std::string action = table->legal_actions(seat).check ? "check" : "call";
    ASSERT_EQ(table->act(seat, action), "");
    ASSERT_EQ(game.act(seat, action), "");
  }
  EXPECT_EQ(game.phase, Phase::Complete);
  EXPECT_EQ(game.record_state(), table->record_state());
}

TEST_F(SessionTest, WritingReplacesTheFileWholeAndLeavesNoTemporaryBehind) {
  auto table = table_on_the_turn();
  ASSERT_EQ(Session::save(*table, extras(*table), dir_ / "nested"), std::error_code());
  ASSERT_EQ(table->act(3, "check"), "");
  ASSERT_EQ(Session::save(*table, extras(*table), dir_ / "nested"), std::error_code());
  EXPECT_EQ(read_back(dir_ / "nested" / Session::FILE_NAME)["events"].size(), table->events.size());
  for (const auto& entry : fs::directory_iterator(dir_ / "nested")) {
    EXPECT_EQ(entry.path().filename(), Session::FILE_NAME);
  }
  // A target that cannot be replaced reports the failure and leaves what is there.
  fs::create_directories(dir_ / "blocked" / Session::FILE_NAME);
  EXPECT_TRUE(Session::save(*table, extras(*table), dir_ / "blocked"));
  EXPECT_TRUE(fs::is_directory(dir_ / "blocked" / Session::FILE_NAME));
}

struct Refusal {
  const char* name;
  std::function<void(json&)> edit;
  std::string message;  // a prefix for the engine's own refusals
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class SessionRefusalTest : public SessionTest, public testing::WithParamInterface<Refusal> {};

// A hand with a raise that the others call: editing the raise changes what the calls pay.
json raised_record(bool complete) {
  Table table({1000, 1000, 1000, 1000}, 5, 10, 3);
  std::vector<int> deck(DECK_SIZE);
  std::iota(deck.begin(), deck.end(), 0);
  EXPECT_EQ(table.start_hand(0, deck), "");
  EXPECT_EQ(table.act(3, "raise", 40), "");
  EXPECT_EQ(table.act(0, "call"), "");
  EXPECT_EQ(table.act(1, "call"), "");
  EXPECT_EQ(table.act(2, "call"), "");
  while (complete && table.phase != Phase::Complete) {
    const int seat = table.actor;
    EXPECT_EQ(table.act(seat, table.legal_actions(seat).check ? "check" : "call"), "");
  }
  json doc = table.record_state();
  doc["session_id"] = "1-2";
  doc["starting_bb"] = 100;
  doc["saved_hand"] = -1;
  return doc;
}

void edit_raise(json& doc) {
  for (json& event : doc["events"]) {
    if (event["kind"] == "action" && event["action"] == "raise") {
      event["to"] = 50;
      return;
    }
  }
}

TEST_P(SessionRefusalTest, IsRefusedWithItsMessageAndTheFileStays) {
  json doc = raised_record(std::string(GetParam().name).find("complete") != std::string::npos);
  GetParam().edit(doc);
  {
    std::ofstream out(file(), std::ios::binary);
    out << doc.dump();
  }
  const std::uintmax_t size = fs::file_size(file());
  const History::ReplayResult restored = Session::restore(file());
  EXPECT_FALSE(restored.ok());
  EXPECT_EQ(restored.error.rfind(GetParam().message, 0), 0u) << restored.error;
  EXPECT_EQ(restored.game, nullptr);
  EXPECT_EQ(fs::file_size(file()), size);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionRefusalTest,
    testing::Values(
        Refusal{"LettersInTheSessionId", [](json& d) { d["session_id"] = "abc"; }, "存档标识无效"},
        Refusal{"EmptySessionId", [](json& d) { d["session_id"] = ""; }, "存档标识无效"},
        Refusal{"OverlongSessionId", [](json& d) { d["session_id"] = std::string(81, '1'); }, "存档标识无效"},
        Refusal{"NumericSessionId", [](json& d) { d["session_id"] = 12; }, "存档标识无效"},
        Refusal{"MissingSessionId", [](json& d) { d.erase("session_id"); }, "存档标识无效"},
        Refusal{"DepthOf75", [](json& d) { d["starting_bb"] = 75; }, "初始筹码无效"},
        Refusal{"DepthAsText", [](json& d) { d["starting_bb"] = "100"; }, "初始筹码无效"},
        Refusal{"FractionalDepth", [](json& d) { d["starting_bb"] = 100.5; }, "初始筹码无效"},
        Refusal{"SavedHandMinusTwo", [](json& d) { d["saved_hand"] = -2; }, "保存进度无效"},
        Refusal{"SavedHandTooLarge", [](json& d) { d["saved_hand"] = 100000001; }, "保存进度无效"},
        Refusal{"SavedHandAsBoolean", [](json& d) { d["saved_hand"] = true; }, "保存进度无效"},
        Refusal{"EditedRaiseInAcompleteHand", edit_raise, "记录与规则重算结果不一致"},
        Refusal{"EditedRaiseMidHand", edit_raise, "记录与规则重算结果不一致"},
        Refusal{"ActionOutOfTurn", [](json& d) { d["events"][3]["seat"] = 1; }, "无法重建牌局："},
        Refusal{"ForeignSchema", [](json& d) { d["schema_version"] = 2; }, "暂不支持此版本的记录"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(SessionTest, UnreadableFilesAreRefusedWithTheReadingMessages) {
  EXPECT_EQ(Session::restore(dir_ / "missing.json").error, "无法读取牌局文件");
  {
    std::ofstream out(file(), std::ios::binary);
    out << "{\"session_id\": \"1-2\", ";  // cut off mid-write by something else
  }
  EXPECT_EQ(Session::restore(file()).error, "记录格式损坏");
  {
    std::ofstream out(file(), std::ios::binary);
    out << "[1, 2, 3]";
  }
  EXPECT_EQ(Session::restore(file()).error, "记录格式损坏");
  {
    std::ofstream out(file(), std::ios::binary);
    out << std::string(History::MAX_BYTES + 1, ' ');
  }
  EXPECT_EQ(Session::restore(file()).error, "牌局文件过大");
}

TEST(SessionNormalize, OptionalPartsAreBroughtIntoShape) {
  struct Case {
    const char* name;
    json settings;
    json expected;  // null = the key is dropped
  };
  const json defaults = Profiles::to_json_value(Profiles::normalize(json()));
  const std::vector<Case> cases = {
      {"level out of range", {{"profiles", json::array()}, {"difficulty", 5}}, {{"profiles", defaults}, {"difficulty", 1}}},
      {"level as text", {{"difficulty", "2"}}, {{"profiles", json::array()}, {"difficulty", 1}}},
      {"level kept", {{"difficulty", 2.0}}, {{"profiles", json::array()}, {"difficulty", 2}}},
      {"bad entries", {{"profiles", json::array({{{"difficulty", 9}, {"aggression", 2}}})}, {"difficulty", 0}},
       {{"profiles", Profiles::to_json_value(Profiles::normalize(json::array({{{"difficulty", -1}, {"aggression", 2}}})))},
        {"difficulty", 0}}},
      {"not a dictionary", json::array({1, 2}), json()},
  };
  for (const Case& c : cases) {
    const json doc = Session::normalize({{"opponent_settings", c.settings}});
    if (c.expected.is_null()) {
      EXPECT_FALSE(doc.contains("opponent_settings")) << c.name;
    } else {
      EXPECT_EQ(doc["opponent_settings"], c.expected) << c.name;
    }
  }
  const json changes = Session::normalize({{"opponent_changes",
                                           json::array({{{"event", 3}, {"profiles", json::array()}},
                                                        {{"event", -1}, {"profiles", json::array()}},
                                                        {{"event", 1000001}, {"profiles", json::array()}},
                                                        {{"event", 4.5}, {"profiles", json::array()}},
                                                        {{"event", 5}, {"profiles", "none"}},
                                                        "junk"})}})["opponent_changes"];
  EXPECT_EQ(changes, json::array({{{"event", 3}, {"profiles", json::array()}}}));
  EXPECT_EQ(Session::normalize({{"opponent_changes", "x"}})["opponent_changes"], json::array());
  EXPECT_EQ(Session::normalize(json::object())["ai_state"], json::object());
}

// The crash between writing a hand's file and the session: the session still shows the hand
// before its last action, but the hand file already holds its end.
TEST_F(SessionTest, AHandFileOfTheSameHandTakesTheTableToItsStoredEnd) {
  auto table = table_on_the_turn();
  Session::Extras before = extras(*table);
  const json cut = Session::document(*table, before);
  while (table->phase != Phase::Complete) {
    const int seat = table->actor;
    ASSERT_EQ(table->act(seat, table->legal_actions(seat).check ? "check" : "call"), "");
  }
  json hand_file = table->completed_record();
  hand_file["opponent_changes"] = json::array({{{"event", 0}, {"profiles", json::array()}}});

  int asked = 0;
  const auto finished = [&](const std::string& session_id, int hand) -> std::optional<json> {
    ++asked;
    EXPECT_EQ(session_id, "1700000000-42");
    EXPECT_EQ(hand, 1);
    return hand_file;
  };
  History::ReplayResult restored = Session::restore_document(cut, finished);
  ASSERT_TRUE(restored.ok()) << restored.error;
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(restored.game->phase, Phase::Complete);
  EXPECT_EQ(restored.game->record_state(), table->record_state());
  EXPECT_EQ((*restored.record)["saved_hand"], 1);
  EXPECT_EQ((*restored.record)["opponent_changes"], hand_file["opponent_changes"]);

  // Hand files that do not continue this very hand leave the session as it is.
  struct Foreign {
    const char* name;
    std::function<void(json&)> edit;
  };
  const std::vector<Foreign> foreign = {
      {"another deck", [](json& f) { std::swap(f["deck"][0], f["deck"][51]); }},
      {"another hand number", [](json& f) { f["hand"] = 2; }},
      {"other actions", [](json& f) { f["events"][4]["action"] = "fold"; }},
      {"a tampered result", [](json& f) { f["result"]["pot"] = 1; }},
      {"not a record", [](json& f) { f = json::array(); }},
  };
  for (const Foreign& f : foreign) {
    json other = hand_file;
    f.edit(other);
    const History::ReplayResult kept =
        Session::restore_document(cut, [&](const std::string&, int) -> std::optional<json> { return other; });
    ASSERT_TRUE(kept.ok()) << f.name << ": " << kept.error;
    EXPECT_EQ(kept.game->phase, Phase::Turn) << f.name;
    EXPECT_EQ((*kept.record)["saved_hand"], 0) << f.name;
  }
}

}  // namespace
}  // namespace qm
