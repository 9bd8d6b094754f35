// The root's wiring of the replay viewer and the training store: "复盘本手" waits for the saved
// file and opens it, the viewer's unit switch drives the table and back, closing resumes the
// table loop, the live mode takes the caller's title and close text, saved hands seed decisions
// worth discussing, and a damaged profile is never written while the app runs and quits.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/root_window.h"
#include "app_test_support.h"
#include "poker/hand_file.h"
#include "poker/history.h"
#include "poker/practice.h"
#include "poker/training_store.h"
#include "ui/action_dock.h"
#include "ui/column_view.h"
#include "ui/frame_driver.h"
#include "ui/history_page.h"
#include "ui/home.h"
#include "ui/table_menu.h"
#include "ui/replay_rules.h"
#include "ui/replay_viewer.h"
#include "ui/review_panel.h"
#include "ui/preferences.h"
#include "ui/settings_screen.h"
#include "ui/table_view.h"
#include "ui/unit_switch.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

class ReviewWiring : public testing::Test {
 protected:
  void SetUp() override {
    test::app();
    ASSERT_TRUE(data_.isValid());
  }

  std::unique_ptr<RootWindow> make_root(bool capture = false) {
    RootOptions options;
    options.capture = capture;
    options.seed = 7;
    options.bot_seed = 11;
    options.data_dir = data_.path();
    auto root = std::make_unique<RootWindow>(options);
    root->quit_handler = [] {};
    return root;
  }

  fs::path data() const { return fs::path(data_.path().toStdString()); }
  fs::path profile() const { return data() / "training" / "profile.json"; }

  // The user checks or calls, the computer seats act through their bots, until the hand ends.
  static void play_out(RootWindow& root) {
    for (int step = 0; step < 400 && root.table()->phase != Phase::Complete; ++step) {
      if (root.table()->actor == 0) root._human_action("check_call");
      else root._bot_step();
    }
    ASSERT_EQ(root.table()->phase, Phase::Complete);
  }

  QTemporaryDir data_;
};

TEST_F(ReviewWiring, ReviewThisHandWaitsForTheSavedFileAndOpensItAtSeatZerosFirstDecision) {
  auto root = make_root();
  root->_start_table(6);
  ReplayViewer* review = root->review();
  ASSERT_NE(review, nullptr);
  EXPECT_FALSE(root->dock()->review_button()->isVisible() && root->dock()->review_button()->isEnabled());
  play_out(*root);
  ASSERT_EQ(root->saved_hand(), root->table()->hand_number);
  ASSERT_TRUE(root->dock()->review_button()->isEnabled());

  root->dock()->review_button()->click();
  EXPECT_EQ(root->_top_modal(), review);
  EXPECT_FALSE(root->bot_timer_active());
  EXPECT_FALSE(root->dock()->review_button()->isEnabled());  // nothing opens twice
  // The stored file, with the opponents the table had; its id is the table's hand.
  const nlohmann::json* record = review->frames().record();
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->contains("opponents"));
  EXPECT_EQ(History::hand_id(*record), root->session().hand_id());
  EXPECT_EQ(review->title()->text(), QStringLiteral("6 人桌 · 第 1 手 · 复盘"));
  EXPECT_EQ(review->close_button()->text(), QStringLiteral("返回牌桌"));
  const auto first = ReplayRules::next_decision(review->frames(), 0);
  EXPECT_EQ(review->index(), first ? static_cast<int>(*first) : 0);
  // Opening it marked it seen, on disk.
  EXPECT_EQ(TrainingStore(profile()).mark(root->session().hand_id())["seen"], true);
  // Losing the focus stops a running playback.
  review->seek(0);
  review->play_button()->click();
  ASSERT_TRUE(review->playing());
  root->_application_inactive();
  EXPECT_FALSE(review->playing());

  // Closing returns to the finished table.
  review->close_button()->click();
  EXPECT_FALSE(root->_modal_open());
  EXPECT_TRUE(root->dock()->review_button()->isEnabled());
  // Back on the screen goes through the viewer's own back action: the panel, then the screen.
  root->dock()->review_button()->click();
  review->select_panel(true);
  root->_back();
  EXPECT_EQ(root->_top_modal(), review);
  EXPECT_FALSE(review->analysis_selected());
  root->_back();
  EXPECT_FALSE(root->_modal_open());
}

TEST_F(ReviewWiring, AHandThatCouldNotBeSavedCannotBeReviewed) {
  // A file where the hands directory should be: every save fails.
  std::ofstream(data() / "hands") << "x";
  auto root = make_root();
  root->_start_table(2);
  play_out(*root);
  EXPECT_NE(root->saved_hand(), root->table()->hand_number);
  EXPECT_FALSE(root->dock()->review_button()->isHidden());
  EXPECT_FALSE(root->dock()->review_button()->isEnabled());
  // Nothing was offered to the store either.
  EXPECT_TRUE(root->training_store().data["decisions"].empty());
}

TEST_F(ReviewWiring, TheReviewsUnitSwitchDrivesTheTableAndTheTablesDrivesTheReview) {
  auto root = make_root();
  root->_start_table(2);
  play_out(*root);
  root->dock()->review_button()->click();
  ReplayViewer* review = root->review();
  ASSERT_TRUE(review->use_bb());
  const int frame = review->index();
  QTest::mouseClick(review->unit_switch()->button(0), Qt::LeftButton);
  EXPECT_FALSE(root->preferences().use_bb);
  EXPECT_EQ(root->unit_switch()->selected(), 0);
  EXPECT_FALSE(root->table_view()->scene().use_bb);
  EXPECT_EQ(review->index(), frame);
  root->_unit_changed(1);
  EXPECT_TRUE(review->use_bb());
  EXPECT_EQ(review->unit_switch()->selected(), 1);
  EXPECT_TRUE(review->table_view()->scene().use_bb);
}

TEST_F(ReviewWiring, TheLiveModeTakesTheCallersTextsAndClosingLetsTheComputerSeatsGoOn) {
  auto root = make_root();
  root->_start_table(3);
  for (int step = 0; step < 50 && root->table()->actor > 0; ++step) root->_bot_step();
  ASSERT_EQ(root->table()->actor, 0);
  const PlayerView decision = root->table()->view_for(0);
  root->_human_action("check_call");
  ASSERT_GT(root->table()->actor, 0);
  ASSERT_TRUE(root->bot_timer_active());

  root->_open_review_live(decision, QStringLiteral("刚才的决策 · 行动后讲解"), QStringLiteral("继续对局"));
  ReplayViewer* review = root->review();
  EXPECT_EQ(root->_top_modal(), review);
  EXPECT_TRUE(review->live_mode());
  EXPECT_EQ(review->title()->text(), QStringLiteral("刚才的决策 · 行动后讲解"));
  EXPECT_EQ(review->close_button()->text(), QStringLiteral("继续对局"));
  EXPECT_FALSE(root->bot_timer_active());
  EXPECT_EQ(review->table_view()->last_view().legal, decision.legal);
  review->close_button()->click();
  EXPECT_FALSE(root->_modal_open());
  EXPECT_TRUE(root->bot_timer_active());

  // Advice without texts of its own: the advice title and the way back to the table.
  for (int step = 0; step < 50 && root->table()->actor > 0; ++step) root->_bot_step();
  ASSERT_EQ(root->table()->actor, 0);
  root->_open_review_live(root->table()->view_for(0), QString(), QString());
  EXPECT_EQ(review->title()->text(), QStringLiteral("当前决策 · 练习提示"));
  EXPECT_EQ(review->close_button()->text(), QStringLiteral("返回牌桌"));
}

TEST_F(ReviewWiring, EverySavedHandSeedsItsDecisionsWorthDiscussingOnce) {
  auto root = make_root();
  root->_start_table(6);
  std::vector<nlohmann::json> records;
  for (int hand = 0; hand < 3; ++hand) {
    play_out(*root);
    records.push_back(root->table()->completed_record());
    root->_refresh();  // a second refresh of the same hand offers nothing again
    root->_next_hand();
  }
  const TrainingStore stored(profile());
  ASSERT_FALSE(stored.load_failed) << stored.error;
  const nlohmann::ordered_json& decisions = stored.data["decisions"];
  std::size_t expected = 0;
  for (const nlohmann::json& record : records) {
    const std::string id = History::hand_id(record);
    const std::size_t own = Practice::points(History::replay(record)).size();
    std::size_t entries = 0;
    for (auto it = decisions.begin(); it != decisions.end(); ++it) {
      if (it.key().rfind(id + ":", 0) == 0) {
        ++entries;
        EXPECT_EQ(it.value()["verdict"], "待讨论");
      }
    }
    EXPECT_EQ(entries, std::min<std::size_t>(own, 3)) << id;
    expected += entries;
  }
  EXPECT_EQ(decisions.size(), expected);
  EXPECT_GT(expected, 0u);
  EXPECT_EQ(root->training_store().data["decisions"], decisions);
}

TEST_F(ReviewWiring, ADamagedProfileStaysByteForByteWhileTheAppPlaysReviewsAndQuits) {
  const std::string damaged =
      R"({"schema":1,"marks":{"QM-1":{"tags":["好牌"]}},"attempts":[],"branches":{},"session":{}})";
  fs::create_directories(profile().parent_path());
  std::ofstream(profile(), std::ios::binary) << damaged;
  {
    auto root = make_root();
    EXPECT_TRUE(root->training_store().load_failed);
    EXPECT_EQ(root->training_store().error, TrainingStore::DAMAGED);
    root->_start_table(6);
    for (int hand = 0; hand < 2; ++hand) {
      play_out(*root);
      root->dock()->review_button()->click();
      root->review()->next_decision();
      root->review()->close_button()->click();
      root->_next_hand();
    }
    EXPECT_EQ(root->training_store().error, TrainingStore::DAMAGED);
    root->close();
  }
  EXPECT_EQ(read_bytes(profile()), damaged);
  // Only the damaged file and what an interrupted writer could leave: nothing was written beside it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(profile().parent_path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"profile.json"});
}

TEST_F(ReviewWiring, CaptureRunsKeepTheTrainingStoreInMemory) {
  auto root = make_root(true);
  EXPECT_TRUE(root->training_store().path.empty());
  root->_start_table(2);
  play_out(*root);
  root->dock()->review_button()->click();
  EXPECT_EQ(root->_top_modal(), root->review());
  EXPECT_EQ(root->training_store().mark(root->session().hand_id())["seen"], true);
  EXPECT_FALSE(fs::exists(data() / "training"));
}

// Home's "牌局复盘" opens the list of stored hands; the scan runs on the app's frames; a hand opened
// from the second page shows "‹ 列表", which returns to that same page.
TEST_F(ReviewWiring, HomesHistoryOpensAStoredHandAndTheBackButtonReturnsToTheSamePage) {
  const fs::path hands = data() / "hands";
  std::vector<std::string> ids;
  for (int hand = 1; hand <= 30; ++hand) {
    Table table({1000, 1000, 1000}, 5, 10, 500 + hand);
    table.hand_number = hand - 1;
    ASSERT_EQ(table.start_hand(), "");
    while (table.actor >= 0) table.act(table.actor, table.legal_actions(table.actor).check ? "check" : "call");
    HandFile::RecordExtras extras;
    for (const Seat& seat : table.seats) extras.seat_names.push_back(seat.name);
    extras.online_seats = {false, false};
    extras.table_size = 3;
    extras.saved_at = "2024-12-01 10:00:00";
    char name[64];
    std::snprintf(name, sizeof name, "1735000000-1-%04d.json", hand);
    ASSERT_FALSE(History::save(HandFile::hand_file_record(table.completed_record(), extras), name, hands));
    ids.push_back(History::hand_id(table.completed_record()));
  }
  auto root = make_root();
  // A clock that stands still: every scan step handles its full 8 files, however loaded the machine.
  root->review()->history_page()->clock = [] { return std::int64_t{0}; };
  ASSERT_FALSE(root->home()->isHidden());
  EXPECT_TRUE(root->menu()->entry_button(QStringLiteral("历史牌局与复盘"))->isEnabled());
  root->home()->entry_button(1)->click();
  ReplayViewer* review = root->review();
  ASSERT_EQ(root->_top_modal(), review);
  ASSERT_TRUE(review->history_showing());
  EXPECT_EQ(review->close_button()->text(), QStringLiteral("返回主界面"));
  HistoryPage* page = review->history_page();
  EXPECT_EQ(page->scan_cursor(), 8);
  // The host gives the review screen frames until the catalog is complete.
  for (int frame = 0; frame < 20 && page->scanning(); ++frame) FrameDriver::shared()->tick();
  ASSERT_FALSE(page->scanning());
  EXPECT_EQ(page->status_line()->text(), QStringLiteral("找到 30 / 30 手 · 第 1 / 2 页"));
  QTest::mouseClick(page->next_button(), Qt::LeftButton);
  ASSERT_EQ(page->page(), 1);

  // The third card of page 2 is hand 3.
  page->cards()[2]->click();
  ASSERT_FALSE(review->history_showing());
  ASSERT_NE(review->frames().record(), nullptr);
  EXPECT_EQ(History::hand_id(*review->frames().record()), ids[2]);
  EXPECT_EQ(review->close_button()->text(), QStringLiteral("返回主界面"));
  ASSERT_FALSE(review->back_button()->isHidden());

  QTest::mouseClick(review->back_button(), Qt::LeftButton);
  EXPECT_TRUE(review->history_showing());
  EXPECT_TRUE(review->frames().empty());
  for (int frame = 0; frame < 20 && page->scanning(); ++frame) FrameDriver::shared()->tick();
  EXPECT_FALSE(page->scanning());
  EXPECT_EQ(page->page(), 1);
  EXPECT_EQ(page->status_line()->text(), QStringLiteral("找到 30 / 30 手 · 第 2 / 2 页"));
  // Closing goes back to home.
  review->close_button()->click();
  EXPECT_EQ(root->_top_modal(), root->home());

  // The table menu's entry opens the same list over the table.
  root->_start_table(2);
  root->_open_menu();
  ASSERT_EQ(root->_top_modal(), root->menu());
  root->menu()->entry_button(QStringLiteral("历史牌局与复盘"))->click();
  EXPECT_EQ(root->_top_modal(), review);
  EXPECT_TRUE(review->history_showing());
  EXPECT_EQ(review->close_button()->text(), QStringLiteral("返回牌桌"));
}

// The viewer fills the scaled column in a wide window and takes the focus at its close button.
TEST_F(ReviewWiring, TheReviewFillsTheColumnInAWideWindow) {
  auto root = make_root();
  root->resize(1280, 800);
  root->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
  root->_start_table(6);
  play_out(*root);
  root->dock()->review_button()->click();
  QApplication::processEvents();
  ReplayViewer* review = root->review();
  EXPECT_EQ(review->geometry(), root->column()->rect());
  EXPECT_EQ(root->column()->focusWidget(), review->close_button());
  EXPECT_TRUE(review->rect().contains(review->transport_row()->geometry()));
  const QString out = qEnvironmentVariable("QM_SCREENSHOT_DIR");
  if (!out.isEmpty()) {
    QDir().mkpath(out);
    root->grab().save(out + "/root-review-1280x800.png");
  }
}

// "复盘本手" opens seat 0's first decision with the analysis running on the app's frames; the
// review's teaching button is the preference itself (stored and saved), and applied settings
// reach the review's switches.
TEST_F(ReviewWiring, ReviewingAHandAnalysesItsFirstDecisionAndTheTeachingButtonIsSavedAsAPreference) {
  auto root = make_root();
  root->_start_table(6);
  play_out(*root);
  root->dock()->review_button()->click();
  ReplayViewer* review = root->review();
  ReviewPanel* panel = review->review_panel();
  ASSERT_TRUE(ReplayRules::hero_decision(review->frames(), static_cast<std::size_t>(review->index())));
  EXPECT_TRUE(review->analysis_selected());
  ASSERT_TRUE(panel->state().running());
  EXPECT_GT(review->frame_budget_us(), 0);
  // The host gives the screen its frames until the job is done.
  QTRY_VERIFY_WITH_TIMEOUT(!panel->state().running(), 10000);
  EXPECT_TRUE(panel->state().has_shown());
  EXPECT_TRUE(panel->summary_block()->isVisible());

  // Review teaching off from the panel: the preference, on disk.
  const std::filesystem::path file = data() / "preferences.cfg";
  panel->teaching_button()->click();
  EXPECT_FALSE(root->preferences().review_teaching);
  EXPECT_TRUE(root->preferences().live_teaching);
  EXPECT_EQ(Preferences::load_values(file)["review_teaching"], false);
  EXPECT_EQ(Preferences::load_values(file)["live_teaching"], true);
  EXPECT_FALSE(review->teaching_enabled());

  // Settings applied: both switches reach the review.
  root->_open_settings();
  nlohmann::json values = root->settings()->values();
  values["review_teaching"] = true;
  values["live_teaching"] = false;
  root->_apply_settings(values);
  EXPECT_TRUE(panel->review_teaching());
  EXPECT_FALSE(panel->live_teaching());
  EXPECT_TRUE(review->teaching_enabled());
}

}  // namespace
}  // namespace qm
