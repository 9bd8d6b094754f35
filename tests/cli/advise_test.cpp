#include "cli/advise_command.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_test_support.h"
#include "poker/table.h"

namespace qm::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test::lines;
using test::Outcome;

// The words after "advise", through the same dispatcher as the program.
Outcome advise(std::vector<std::string> args) {
  args.insert(args.begin(), "advise");
  return test::run_line(args);
}

class AdviseCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qm_advise_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A heads-up hand to showdown in which seat 0 decides four times, once per street.
  json played_record() {
    Table table({1000, 1000}, 5, 10, 99);
    EXPECT_EQ(table.start_hand(0), "");
    const std::vector<std::tuple<int, std::string, int>> moves = {
        {0, "raise", 30}, {1, "call", 0}, {1, "check", 0}, {0, "raise", 30}, {1, "call", 0},
        {1, "check", 0},  {0, "check", 0}, {1, "raise", 50}, {0, "call", 0}};
    for (const auto& [seat, action, amount] : moves) EXPECT_EQ(table.act(seat, action, amount), "");
    EXPECT_EQ(table.phase, Phase::Complete);
    return table.completed_record();
  }

  std::string write(const std::string& name, const std::string& text) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  fs::path dir;
};

TEST_F(AdviseCommand, PrintsOneAnalysisLinePerDecisionOfSeatZeroAndRepeatsItself) {
  const std::string file = write("hand.json", played_record().dump());
  const Outcome first = advise({file});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.err, "");
  const std::vector<std::string> printed = lines(first.out);
  ASSERT_EQ(printed.size(), 4u);
  for (std::size_t n = 0; n < printed.size(); ++n) {
    const json line = json::parse(printed[n], nullptr, false);
    ASSERT_TRUE(line.is_object()) << printed[n];
    EXPECT_EQ(printed[n].rfind("{\"decision\":" + std::to_string(n) + ",\"analysis\":{", 0), 0u) << printed[n];
    const json& analysis = line["analysis"];
    EXPECT_EQ(analysis["samples"], 1600);
    EXPECT_EQ(analysis["opponents"], 1);
    EXPECT_EQ(analysis["model"], "range-1");
  }
  // The river decision faces a bet heads-up: the solver has run its full 1200 iterations.
  const json river = json::parse(printed[3])["analysis"];
  EXPECT_EQ(river["cost"], 50);
  EXPECT_EQ(river["strategy"]["supported"], true);
  EXPECT_EQ(river["strategy"]["iterations"], 1200);
  EXPECT_EQ(json::parse(printed[0])["analysis"]["strategy"]["supported"], false);

  EXPECT_EQ(advise({file}).out, first.out);
}

struct RefusedCase {
  const char* name;
  int code;
  std::string err;
};

TEST_F(AdviseCommand, RefusesBadArgumentsAndFilesWithTheirMessage) {
  json tampered = played_record();
  for (json& event : tampered["events"]) {
    if (event["kind"] == "action" && event["action"] == "raise") {
      event["to"] = 40;  // the first raise, edited: the rules no longer reproduce the hand
      break;
    }
  }
  const std::string tampered_file = write("tampered.json", tampered.dump());
  const std::string broken_file = write("broken.json", "{\"schema_version\": 1,");
  const std::vector<std::pair<std::vector<std::string>, RefusedCase>> cases = {
      {{}, {"no_file", 2, "用法：quillmere-cli advise 文件\n"}},
      {{"a.json", "b.json"}, {"two_files", 2, "用法：quillmere-cli advise 文件\n"}},
      {{(dir / "missing.json").string()}, {"missing", 1, "无法读取牌局文件\n"}},
      {{broken_file}, {"broken", 1, "记录格式损坏\n"}},
      {{tampered_file}, {"tampered", 1, "记录与规则重算结果不一致\n"}},
  };
  for (const auto& [args, expected] : cases) {
    const Outcome outcome = advise(args);
    EXPECT_EQ(outcome.code, expected.code) << expected.name;
    EXPECT_EQ(outcome.err, expected.err) << expected.name;
    EXPECT_EQ(outcome.out, "") << expected.name;
  }
}

}  // namespace
}  // namespace qm::cli
