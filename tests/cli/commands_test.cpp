#include "cli/commands.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_test_support.h"
#include "poker/history.h"
#include "poker/table.h"
#include "../poker/table_test_support.h"

namespace qm::cli {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

using test::lines;
using test::Outcome;
using test::run_line;

class CliDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("qm_cli_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

// ---------------------------------------------------------------------------------------------
// eval

TEST(CliEval, PrintsScoreNameAndBestFiveForEveryCardSpelling) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"A♠", "K♠", "Q♠", "J♠", "10♠"}, "6783750\t同花顺\tA♠ K♠ Q♠ J♠ 10♠"},
      {{"As", "Ks", "Qs", "Js", "Ts"}, "6783750\t同花顺\tA♠ K♠ Q♠ J♠ 10♠"},
      {{"as", "ks", "qs", "js", "10s"}, "6783750\t同花顺\tA♠ K♠ Q♠ J♠ 10♠"},
      // Seven cards: the best five, in the order they were given.
      {{"2h", "Ad", "Kc", "3s", "4h", "5d", "9c"}, std::to_string(4 * 759375 + 5 * 50625) + "\t顺子\t2♥ A♦ 3♠ 4♥ 5♦"},
      {{"Ah Ad 7c 7d 7s"}, std::to_string(6 * 759375 + 7 * 50625 + 14 * 3375) + "\t葫芦\tA♥ A♦ 7♣ 7♦ 7♠"},  // one argument holding the whole hand
      {{"10h,9h,2c,3d,Kh"}, std::to_string(13 * 50625 + 10 * 3375 + 9 * 225 + 3 * 15 + 2) + "\t高牌\t10♥ 9♥ 2♣ 3♦ K♥"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"eval"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome result = run_line(args);
    EXPECT_EQ(result.code, 0) << c.expected;
    EXPECT_EQ(result.out, c.expected + "\n");
  }
}

TEST(CliEval, BadHandsGiveAnErrorLineAndExitCodeOne) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"As", "Ks", "Qs", "Js"}, "error\t需要 5 到 7 张牌，实际 4 张"},
      {{"As", "Ks", "Qs", "Js", "Ts", "9s", "8s", "7s"}, "error\t需要 5 到 7 张牌，实际 8 张"},
      {{"As", "Ks", "Xs", "Js", "Ts"}, "error\t无法识别的牌：Xs"},
      {{"As", "Ks", "1s", "Js", "Ts"}, "error\t无法识别的牌：1s"},
      {{"As", "Ks", "A♠", "Js", "Ts"}, "error\t重复的牌：A♠"},
      // What was typed comes back escaped: it can neither break the line nor garble a terminal.
      {{"As", "Ks", "Q\x01\xffs", "Js", "Ts"}, "error\t无法识别的牌：Q\\x01\\xFFs"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"eval"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome result = run_line(args);
    EXPECT_EQ(result.code, 1) << c.expected;
    EXPECT_EQ(result.out, c.expected + "\n");
  }
}

TEST(CliEval, ReadsOneHandPerLineAndKeepsGoingPastBadLines) {
  const std::string input = "As Ks Qs Js Ts\n\n2c 2d\r\n  7h 7d 7s 7c 2h  \nAs As Ks Qs Js\n9c 8c 7c 6c 5c 4c 3c\r\n";
  const Outcome result = run_line({"eval"}, input);
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(lines(result.out), (std::vector<std::string>{
                                   "6783750\t同花顺\tA♠ K♠ Q♠ J♠ 10♠",
                                   "error\t需要 5 到 7 张牌，实际 2 张",
                                   std::to_string(7 * 759375 + 7 * 50625 + 2 * 3375) + "\t四条\t7♥ 7♦ 7♠ 7♣ 2♥",
                                   "error\t重复的牌：A♠",
                                   std::to_string(8 * 759375 + 9 * 50625) + "\t同花顺\t9♣ 8♣ 7♣ 6♣ 5♣",
                               }));
  const Outcome clean = run_line({"eval"}, "As Ks Qs Js Ts\n2h 3h 4h 5h 7d\n");
  EXPECT_EQ(clean.code, 0);
  EXPECT_EQ(lines(clean.out).size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// verify

using ::qm::test::worked_hand;

using CliVerify = CliDisk;

TEST_F(CliVerify, OneLinePerFileInArgumentOrderWithIdAndVerdict) {
  json good = worked_hand();
  json edited = good;
  for (json& event : edited["events"]) {
    if (event["kind"] == "action" && event["action"] == "raise") event["to"] = 30;
  }
  json old_schema = good;
  old_schema["schema_version"] = 2;
  ASSERT_FALSE(History::save(good, "good.json", dir));
  ASSERT_FALSE(History::save(edited, "edited.json", dir));
  ASSERT_FALSE(History::save(old_schema, "old.json", dir));
  std::ofstream(dir / "broken.json") << "{\"schema_version\":";

  const std::string id = "QM-B447B2F7475D1708";
  const std::vector<std::string> files = {(dir / "good.json").string(), (dir / "edited.json").string(),
                                          (dir / "old.json").string(), (dir / "broken.json").string(),
                                          (dir / "missing.json").string()};
  std::vector<std::string> args = {"verify"};
  args.insert(args.end(), files.begin(), files.end());
  const Outcome result = run_line(args);
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(lines(result.out), (std::vector<std::string>{
                                   files[0] + "\t" + id + "\tok",
                                   files[1] + "\t" + id + "\t记录与规则重算结果不一致",
                                   files[2] + "\t" + id + "\t暂不支持此版本的记录",
                                   files[3] + "\t待校验\t记录格式损坏",
                                   files[4] + "\t待校验\t无法读取牌局文件",
                               }));

  const Outcome only_good = run_line({"verify", files[0], files[0]});
  EXPECT_EQ(only_good.code, 0);
  EXPECT_EQ(lines(only_good.out).size(), 2u);
}

TEST_F(CliVerify, PrintsTheStoredIdAndEscapesSoEveryFileKeepsOneLine) {
  json good = worked_hand();
  good["id"] = History::hand_id(good);
  json tampered = good;
  tampered["starting_stacks"][1] = 99999999;  // the folded seat: the hand itself replays alike
  json claimed = good;
  claimed["id"] = "QM-\t0\n";
  // Names that hold a tab, a newline and a backslash, as the file system allows (the app's own
  // save refuses a backslash, which is a directory separator elsewhere; a user's file may hold one).
  const std::vector<std::string> names = {"tab\there.json", "new\nline.json", "back\\slash.json"};
  std::ofstream(dir / names[0]) << good.dump();
  std::ofstream(dir / names[1]) << tampered.dump();
  std::ofstream(dir / names[2]) << claimed.dump();
  std::vector<std::string> args = {"verify"};
  for (const std::string& name : names) args.push_back((dir / name).string());
  const Outcome result = run_line(args);
  EXPECT_EQ(result.code, 1);
  const std::string id = good["id"];
  const std::string shown_dir = escaped(dir.string());
  EXPECT_EQ(lines(result.out), (std::vector<std::string>{
                                   shown_dir + "/tab\\there.json\t" + id + "\tok",
                                   shown_dir + "/new\\nline.json\t" + id + "\t记录与规则重算结果不一致",
                                   shown_dir + "/back\\\\slash.json\tQM-\\t0\\n\t记录与规则重算结果不一致",
                               }));
}

TEST(CliEscape, KeepsTextAndEscapesWhatWouldBreakALineOrIsNotUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hands/1700000000-1-0002.json", "hands/1700000000-1-0002.json"},
      {"同花顺 A♠ 😀", "同花顺 A♠ 😀"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"C:\\hands", "C:\\\\hands"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x1b[31m\x7f", "\\x1B[31m\\x7F"},
      {"next\xc2\x85line", "next\\u0085line"},             // C1 control character
      {"\xff\xfe", "\\xFF\\xFE"},                           // never valid
      {"\xc0\x80", "\\xC0\\x80"},                           // overlong NUL
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                 // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},        // past U+10FFFF
      {"cut \xe5\x90", "cut \\xE5\\x90"},                     // a sequence cut short
      {"\xe5\x90x\xe5\x90\x8c", "\\xE5\\x90x同"},               // the bad bytes alone are escaped
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(escaped(text), expected) << expected;
}

// ---------------------------------------------------------------------------------------------
// selfplay

using CliSelfplay = CliDisk;

std::vector<json> read_all(const fs::path& dir) {
  std::vector<json> records;
  for (const std::string& name : History::files(dir)) {
    json read = History::read_record(dir / name);
    EXPECT_TRUE(read.contains("record")) << name << ": " << read.dump();
    records.push_back(read["record"]);
  }
  return records;
}

TEST_F(CliSelfplay, WritesHandFilesThatTheHistoryReplays) {
  const Outcome result = run_line({"selfplay", "--seats", "6", "--hands", "40", "--seed", "7", "--out", dir.string(),
                               "--depth", "50", "--level", "1", "--style", "2"});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::vector<std::string> printed = lines(result.out);
  ASSERT_EQ(printed.size(), 40u);
  const std::vector<std::string> names = History::files(dir);
  ASSERT_EQ(names.size(), 40u);
  EXPECT_EQ(names.back(), "selfplay-7-0001.json");
  EXPECT_EQ(names.front(), "selfplay-7-0040.json");
  EXPECT_EQ(printed.front().substr(0, printed.front().find('\t')), (dir / "selfplay-7-0001.json").string());

  std::set<std::string> ids;
  bool saw_raise = false;
  for (const json& record : read_all(dir)) {
    const History::ReplayResult replayed = History::replay(record);
    ASSERT_TRUE(replayed.ok()) << replayed.error;
    EXPECT_EQ(record["id"], History::hand_id(record));
    ids.insert(record["id"].get<std::string>());
    EXPECT_EQ(record["table_size"], 6);
    EXPECT_EQ(record["difficulty"], 1);
    EXPECT_EQ(record["opponents"].size(), 5u);
    EXPECT_EQ(record["opponents"][0], json({{"difficulty", 1}, {"aggression", 2}}));
    EXPECT_EQ(record["online_seats"], json(std::vector<bool>(5, false)));
    ASSERT_TRUE(record["saved_at"].is_string());
    EXPECT_EQ(record["saved_at"].get<std::string>().size(), 19u);
    // Every hand is played at the full table, the busted seats bought back in.
    for (const json& stack : record["starting_stacks"]) EXPECT_GT(stack.get<int>(), 0);
    // Deal and street events have no "action": a const lookup of a missing key is undefined, so ask with a default.
    for (const json& event : record["events"]) saw_raise |= event.value("action", "") == "raise";
  }
  EXPECT_EQ(ids.size(), 40u);
  EXPECT_TRUE(saw_raise) << "the bot should do more than check and call";
}

TEST_F(CliSelfplay, AFolderNameWithATabOrANewlineIsListedEscapedInTwoColumns) {
  const fs::path odd = dir / "a\tb\nc";
  const Outcome result = run_line({"selfplay", "--seats", "2", "--hands", "2", "--seed", "3", "--out", odd.string()});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::vector<std::string> printed = lines(result.out);
  ASSERT_EQ(printed.size(), 2u);
  for (const std::string& line : printed) {
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 1) << line;
    EXPECT_EQ(line.rfind((dir / "a\\tb\\nc").string() + "/selfplay-3-", 0), 0u) << line;
  }
  EXPECT_EQ(History::files(odd).size(), 2u);
}

TEST_F(CliSelfplay, SameSeedSameDealsAndActionsOtherSeedOthers) {
  const auto play = [&](const std::string& seed, const std::string& sub) {
    const Outcome result = run_line({"selfplay", "--seats", "3", "--hands", "25", "--seed", seed, "--out",
                                 (dir / sub).string(), "--level", "2"});
    EXPECT_EQ(result.code, 0) << result.err;
    std::vector<json> records = read_all(dir / sub);
    for (json& record : records) record.erase("saved_at");
    return records;
  };
  const std::vector<json> first = play("99", "a");
  const std::vector<json> again = play("99", "b");
  const std::vector<json> other = play("100", "c");
  ASSERT_EQ(first.size(), 25u);
  EXPECT_EQ(first, again);
  ASSERT_EQ(other.size(), 25u);
  EXPECT_NE(first[0]["deck"], other[0]["deck"]);
}

TEST_F(CliSelfplay, RebuysKeepTheChipsOfEveryTableConsistent) {
  // Short stacks bust often; each hand's starting stacks are either the previous hand's final
  // stacks or, after a bust, the full depth for every seat.
  const Outcome result = run_line({"selfplay", "--seats", "4", "--hands", "60", "--seed", "3", "--out", dir.string(),
                               "--depth", "50", "--style", "2"});
  ASSERT_EQ(result.code, 0) << result.err;
  std::vector<json> records = read_all(dir);
  std::reverse(records.begin(), records.end());  // listing is newest first
  int rebuys = 0;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const History::ReplayResult previous = History::replay(records[i - 1]);
    ASSERT_TRUE(previous.ok());
    std::vector<int> after;
    for (const Seat& seat : previous.game->seats) after.push_back(seat.stack);
    const auto starting = records[i]["starting_stacks"].get<std::vector<int>>();
    EXPECT_EQ(records[i]["hand"].get<int>(), records[i - 1]["hand"].get<int>() + 1);
    if (starting == after) continue;
    EXPECT_EQ(starting, std::vector<int>(4, 500)) << "hand " << i;
    EXPECT_NE(std::find(after.begin(), after.end(), 0), after.end()) << "a rebuy without a bust, hand " << i;
    ++rebuys;
  }
  EXPECT_GT(rebuys, 0);
}

TEST_F(CliSelfplay, RefusesABadCommandLineAndReportsAFailedSave) {
  const std::string out = dir.string();
  const std::vector<std::vector<std::string>> bad = {
      {"--seats", "6", "--hands", "5", "--seed", "1"},
      {"--seats", "1", "--hands", "5", "--seed", "1", "--out", out},
      {"--seats", "10", "--hands", "5", "--seed", "1", "--out", out},
      {"--seats", "six", "--hands", "5", "--seed", "1", "--out", out},
      {"--seats", "6", "--hands", "0", "--seed", "1", "--out", out},
      {"--seats", "6", "--hands", "5", "--seed", "1.5", "--out", out},
      {"--seats", "6", "--hands", "5", "--seed", "1", "--out", out, "--depth", "75"},
      {"--seats", "6", "--hands", "5", "--seed", "1", "--out", out, "--level", "3"},
      {"--seats", "6", "--hands", "5", "--seed", "1", "--out", out, "--style", "-1"},
      {"--seats", "6", "--hands", "5", "--seed", "1", "--out", out, "--fast", "1"},
      {"--seats", "6", "--hands", "5", "--seed", "1", "--out"},
      // A repeated option would let the second value win silently.
      {"--seats", "6", "--hands", "5", "--seed", "1", "--out", out, "--seats", "3"},
      {"--seats", "6", "--hands", "5", "--seed", "1", "--out", out, "--out", out},
  };
  for (const auto& args : bad) {
    std::vector<std::string> line = {"selfplay"};
    line.insert(line.end(), args.begin(), args.end());
    const Outcome result = run_line(line);
    EXPECT_EQ(result.code, 2) << testing::PrintToString(args);
    EXPECT_FALSE(result.err.empty());
    EXPECT_NE(result.err.find("用法：quillmere-cli selfplay"), std::string::npos) << result.err;
  }
  EXPECT_NE(run_line({"selfplay", "--seats", "6", "--seats", "6", "--hands", "5", "--seed", "1", "--out", out})
                .err.find("重复的选项：--seats"),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir));

  std::ofstream(dir / "file") << "x";
  const Outcome blocked = run_line({"selfplay", "--seats", "2", "--hands", "3", "--seed", "1", "--out", (dir / "file" / "hands").string()});
  EXPECT_EQ(blocked.code, 1);
  EXPECT_NE(blocked.err.find("保存失败"), std::string::npos) << blocked.err;
}

// ---------------------------------------------------------------------------------------------
// dispatch

TEST(CliDispatch, UnknownOrMissingCommandIsAUsageError) {
  EXPECT_EQ(run_line({}).code, 2);
  const Outcome unknown = run_line({"replay", "x.json"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("未知命令：replay"), std::string::npos);
  EXPECT_EQ(run_line({"verify"}).code, 2);
  EXPECT_EQ(run_line({"selfplay"}).code, 2);
  EXPECT_EQ(run_line({"advise"}).code, 2);  // reached, and refuses a missing file name
  const Outcome help = run_line({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("quillmere-cli selfplay"), std::string::npos);
}

}  // namespace
}  // namespace qm::cli
