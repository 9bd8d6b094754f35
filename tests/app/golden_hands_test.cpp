// The hand files a fixed script of window presses produces, compared with the files kept in
// tests/data/golden_hands (every field but "saved_at"). The script plays through the dock's
// buttons and the bet sheet exactly as a user would, the computer seats acting as the timer would
// make them. Run with QM_WRITE_GOLDEN=1 to write the files again after a deliberate change of the
// hand file or of the bots.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/root_window.h"
#include "app_test_support.h"
#include "poker/history.h"
#include "poker/table.h"
#include "ui/action_dock.h"
#include "ui/bottom_sheet.h"
#include "ui/confirm_dialog.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

const fs::path GOLDEN = fs::path(QM_TEST_DATA_DIR) / "golden_hands";
constexpr int HANDS = 6;

// Seat 0's k-th decision: call or check, raise through the bet sheet's second quick size, call
// again, then fold to a bet (check when free), round and round.
void decide(RootWindow& root, int k) {
  ActionDock& dock = *root.dock();
  const LegalActions legal = root.table()->legal_actions(0);
  switch (k % 4) {
    case 1:
      if (dock.open_bet_button()->isEnabled()) {
        dock.open_bet_button()->click();
        dock.quick_buttons()[1]->click();
        if (dock.raise_button()->isEnabled()) {
          dock.raise_button()->click();
          return;
        }
        dock.bet_sheet()->close_sheet();
      }
      break;
    case 3:
      if (!legal.check) {
        dock.fold_button()->click();
        return;
      }
      break;
    default: break;
  }
  dock.check_call_button()->click();
}

std::vector<nlohmann::json> play_script(const QString& data_dir) {
  RootOptions options;
  options.seed = 7;
  options.bot_seed = 11;
  options.data_dir = data_dir;
  RootWindow root(options);
  root.quit_handler = [] {};
  // Shown, as the dock's sheet closes itself only when it is really on screen.
  root.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
  root.preferences().confirm_all_in = false;
  root._apply_new_table(6, 100);
  int decisions = 0;
  for (int hand = 0; hand < HANDS; ++hand) {
    for (int step = 0; step < 400 && root.table()->phase != Phase::Complete; ++step) {
      if (root.table()->actor == 0) decide(root, decisions++);
      else root._bot_step();
    }
    EXPECT_EQ(root.table()->phase, Phase::Complete) << "hand " << hand;
    root.dock()->next_button()->click();
    // A table that cannot go on asks for the rebuy; the script accepts it.
    if (root._top_modal() == root.confirmation()) root.confirmation()->accept_button()->click();
  }
  std::vector<nlohmann::json> records;
  const fs::path hands = fs::path(data_dir.toStdString()) / "hands";
  std::vector<std::string> names = History::files(hands);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    nlohmann::json read = History::read_record(hands / name);
    EXPECT_TRUE(read.contains("record")) << name;
    nlohmann::json record = read.value("record", nlohmann::json::object());
    record.erase("saved_at");
    records.push_back(record);
  }
  return records;
}

TEST(GoldenHands, AScriptedSessionThroughTheDockWritesTheKeptHandFiles) {
  test::app();
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  const std::vector<nlohmann::json> records = play_script(data.path());
  ASSERT_EQ(records.size(), static_cast<std::size_t>(HANDS));
  if (qEnvironmentVariableIsSet("QM_WRITE_GOLDEN")) {
    fs::create_directories(GOLDEN);
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::ofstream(GOLDEN / ("hand-" + std::to_string(i + 1) + ".json")) << records[i].dump(1) << '\n';
    }
    GTEST_SKIP() << "golden hand files written to " << GOLDEN;
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::ifstream in(GOLDEN / ("hand-" + std::to_string(i + 1) + ".json"));
    ASSERT_TRUE(in.good()) << "missing golden hand " << i + 1;
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json kept = nlohmann::json::parse(text.str(), nullptr, false);
    ASSERT_FALSE(kept.is_discarded());
    EXPECT_EQ(records[i], kept) << "hand " << i + 1 << " differs:\n" << nlohmann::json::diff(kept, records[i]).dump(1);
  }
}

}  // namespace
}  // namespace qm
