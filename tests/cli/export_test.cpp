#include "cli/export_command.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_test_support.h"
#include "poker/hand_export.h"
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

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The worked hand's deal played another way: seat 0 folds its small blind. Same deal, same id.
json folded_branch() {
  Table table({1000, 1000}, 5, 10, 1);
  std::vector<int> deck(DECK_SIZE);
  std::iota(deck.begin(), deck.end(), 0);
  EXPECT_EQ(table.start_hand(0, deck), "");
  EXPECT_EQ(table.act(0, "fold"), "");
  return table.completed_record();
}

class CliExport : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("qm_cli_export_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "hands");
    // Two played hands of one table, a tampered copy of one of them, a file that is no JSON
    // record, and a name with no file behind it.
    const Outcome played = run_line({"selfplay", "--seats", "3", "--hands", "2", "--seed", "5", "--out", (dir / "hands").string()});
    ASSERT_EQ(played.code, 0) << played.err;
    for (const std::string& line : lines(played.out)) good.push_back(line.substr(0, line.find('\t')));
    ASSERT_EQ(good.size(), 2u);
    json tampered = History::read_record(good[0])["record"];
    for (json& event : tampered["events"]) {
      if (event["kind"] == "action" && event["action"] == "fold") event["action"] = "call";
    }
    ASSERT_NE(History::verify(tampered), "");
    ASSERT_FALSE(History::save(tampered, "tampered.json", dir / "hands"));
    std::ofstream(dir / "hands" / "broken.json") << "{\"schema_version\":";
    bad = {(dir / "hands" / "tampered.json").string(), (dir / "hands" / "broken.json").string(),
           (dir / "hands" / "missing.json").string()};
    bad_lines = {bad[0] + "\t" + History::hand_id(tampered) + "\t" + History::verify(tampered),
                 bad[1] + "\t待校验\t记录格式损坏", bad[2] + "\t待校验\t无法读取牌局文件"};
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  json record(std::size_t i) const { return History::read_record(good[i])["record"]; }

  fs::path dir;
  std::vector<std::string> good, bad, bad_lines;
};

TEST_F(CliExport, WritesEveryAcceptedHandToStandardOutputAndNamesEveryRefusedFile) {
  struct Case {
    const char* format;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // PokerStars files hold hands one after another with blank lines between them.
      {"pokerstars", hand_export::pokerstars(record(0)).text + "\n\n" + hand_export::pokerstars(record(1)).text},
      // A bulk PHH file holds each hand as a numbered table.
      {"phh", "[1]\n" + hand_export::phh(record(0)).text + "\n[2]\n" + hand_export::phh(record(1)).text},
  };
  for (const Case& c : cases) {
    const Outcome result = run_line({"export", "--format", c.format, good[0], bad[0], bad[1], good[1], bad[2]});
    EXPECT_EQ(result.code, 1) << c.format;
    EXPECT_EQ(result.out, c.expected) << c.format;
    EXPECT_EQ(lines(result.err), bad_lines) << c.format;
    // Refusals read exactly as verify reports them.
    const Outcome verified = run_line({"verify", bad[0], bad[1], bad[2]});
    EXPECT_EQ(lines(verified.out), bad_lines);

    const Outcome clean = run_line({"export", good[1], "--format", c.format});
    EXPECT_EQ(clean.code, 0) << clean.err;
    EXPECT_EQ(clean.err, "");
  }
}

TEST_F(CliExport, WritesOneFilePerHandNamedByItsIdAndKeepsBranchesOfOneDealApart) {
  const json worked = qm::test::worked_hand();
  const json branch = folded_branch();
  ASSERT_EQ(History::hand_id(worked), History::hand_id(branch));
  ASSERT_FALSE(History::save(worked, "worked.json", dir / "hands"));
  ASSERT_FALSE(History::save(branch, "branch.json", dir / "hands"));
  const std::string worked_file = (dir / "hands" / "worked.json").string();
  const std::string branch_file = (dir / "hands" / "branch.json").string();
  const std::string id = History::hand_id(worked);

  for (const std::string format : {"pokerstars", "phh"}) {
    const fs::path out = dir / ("out-" + format);  // created by the command
    const std::string ext = format == "phh" ? ".phh" : ".txt";
    const auto text = [&](const json& r) { return format == "phh" ? hand_export::phh(r).text : hand_export::pokerstars(r).text; };
    // The same hand twice is one file; the branch of its deal gets a file of its own.
    const Outcome result =
        run_line({"export", "--format", format, "--out", out.string(), good[0], worked_file, bad[0], worked_file, branch_file});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(lines(result.err), std::vector<std::string>{bad_lines[0]});
    const std::string first = (out / (History::hand_id(record(0)) + ext)).string();
    const std::string once = (out / (id + ext)).string();
    const std::string second = (out / (id + "-2" + ext)).string();
    EXPECT_EQ(lines(result.out), (std::vector<std::string>{good[0] + "\t" + History::hand_id(record(0)) + "\t" + first,
                                                           worked_file + "\t" + id + "\t" + once,
                                                           worked_file + "\t" + id + "\t" + once,
                                                           branch_file + "\t" + id + "\t" + second}));
    EXPECT_EQ(read_bytes(first), text(record(0)));
    EXPECT_EQ(read_bytes(once), text(worked));
    EXPECT_EQ(read_bytes(second), text(branch));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 3u) << "only the three hands, no temporary files";
  }
}

TEST_F(CliExport, AHandThatCannotBeWrittenIsReportedAndLeavesNothingBehind) {
  // A directory already holds the first hand's name, so that hand cannot be renamed into place;
  // the second hand is still written.
  const fs::path out = dir / "out";
  const std::string blocked = History::hand_id(record(0)) + ".txt";
  fs::create_directories(out / blocked);
  const Outcome result = run_line({"export", "--format", "pokerstars", "--out", out.string(), good[0], good[1]});
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("写入失败：" + (out / blocked).string()), std::string::npos) << result.err;
  const std::string written = (out / (History::hand_id(record(1)) + ".txt")).string();
  EXPECT_EQ(lines(result.out), std::vector<std::string>{good[1] + "\t" + History::hand_id(record(1)) + "\t" + written});
  EXPECT_EQ(read_bytes(written), hand_export::pokerstars(record(1)).text);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), 2u) << "the blocking directory and the second hand, no temporary file";
  EXPECT_TRUE(fs::is_empty(out / blocked));
}

TEST_F(CliExport, RefusesABadCommandLineAndReportsAnOutputDirectoryItCannotMake) {
  const std::vector<std::vector<std::string>> bad_lines_of_args = {
      {"export"},
      {"export", good[0]},
      {"export", "--format", "json", good[0]},
      {"export", "--format"},
      {"export", "--format", "phh"},
      {"export", "--format", "phh", good[0], "--out"},
      {"export", "--format", "phh", good[0], "--out", ""},
      {"export", "--format", "phh", "--verbose", good[0]},
      {"export", "--format", "phh", "--format", "pokerstars", good[0]},
      {"export", "--format", "phh", "--out", "a", "--out", "b", good[0]},
  };
  for (const auto& args : bad_lines_of_args) {
    const Outcome result = run_line(args);
    EXPECT_EQ(result.code, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("quillmere-cli export --format pokerstars|phh"), std::string::npos);
  }
  // A regular file where the output directory should be: nothing is exported.
  std::ofstream(dir / "occupied") << "x";
  const Outcome blocked = run_line({"export", "--format", "phh", "--out", (dir / "occupied").string(), good[0]});
  EXPECT_EQ(blocked.code, 1);
  EXPECT_EQ(blocked.out, "");
  EXPECT_NE(blocked.err.find("无法创建目录"), std::string::npos);
  EXPECT_EQ(read_bytes(dir / "occupied"), "x");
}

}  // namespace
}  // namespace qm::cli
