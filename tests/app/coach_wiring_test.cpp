// The live coach in the root: it follows the refreshed view, the preferences, the overlays and the
// table changes, and its analysis never holds up the dock.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/root_window.h"
#include "app_test_support.h"
#include "poker/advisor.h"
#include "ui/action_dock.h"
#include "ui/coach_panel.h"
#include "ui/frame_driver.h"
#include "ui/touch_scroll.h"
#include "ui/replay_viewer.h"
#include "ui/settings_screen.h"
#include "ui/table_menu.h"
#include "ui/table_view.h"

namespace qm {
namespace {

class CoachWiringTest : public testing::Test {
 protected:
  void SetUp() override {
    test::app();
    ASSERT_TRUE(data_.isValid());
  }

  std::unique_ptr<RootWindow> make_root() {
    RootOptions options;
    options.seed = 7;
    options.bot_seed = 11;
    options.data_dir = data_.path();
    auto root = std::make_unique<RootWindow>(options);
    root->quit_handler = [] {};
    root->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    return root;
  }

  static bool advance_to_user(RootWindow& root) {
    for (int step = 0; step < 200 && root.table()->actor > 0; ++step) root._bot_step();
    return root.table()->actor == 0;
  }

  // Applies the settings as the settings screen would, with `edit` changing the values.
  static void apply(RootWindow& root, const std::function<void(nlohmann::json&)>& edit) {
    nlohmann::json values = root._settings_values();
    edit(values);
    root._apply_settings(values);
  }

  QTemporaryDir data_;
};

TEST_F(CoachWiringTest, TheAvatarOpensAnAnalysisThatNeverHoldsUpTheDock) {
  auto root = make_root();
  root->_start_table(6);
  ASSERT_TRUE(advance_to_user(*root));
  CoachPanel* coach = root->coach();
  ASSERT_TRUE(coach->coach_shown());
  EXPECT_FALSE(coach->avatar()->isHidden());
  EXPECT_FALSE(coach->expanded());
  EXPECT_EQ(coach->key(), root->session_id() + ":1:" + std::to_string(root->table()->events.size()));

  // A clock that moves 250 µs per reading, so two frames cover a known part of the work.
  std::int64_t now = 0;
  coach->clock = [&now] { return now += 250; };
  QTest::mouseClick(coach->avatar(), Qt::LeftButton);
  ASSERT_TRUE(coach->expanded());
  ASSERT_NE(coach->job(), nullptr);
  EXPECT_TRUE(coach->subscribed());
  // The panel stands 8 above the dock, inside the column.
  EXPECT_EQ(coach->geometry().bottom() + 1 + 8, root->dock()->geometry().top());
  EXPECT_EQ(coach->geometry().left(), 12);
  root->frame_driver()->tick();
  root->frame_driver()->tick();
  ASSERT_NE(coach->job(), nullptr);  // still analysing

  // The dock acts at once; the decision is gone, so is the job.
  const int events = static_cast<int>(root->table()->events.size());
  QTest::mouseClick(root->dock()->check_call_button(), Qt::LeftButton);
  EXPECT_GT(static_cast<int>(root->table()->events.size()), events);
  EXPECT_NE(root->table()->actor, 0);
  EXPECT_FALSE(coach->expanded());
  EXPECT_EQ(coach->job(), nullptr);
  EXPECT_FALSE(coach->subscribed());
}

TEST_F(CoachWiringTest, BackCollapsesTheOpenPanelBeforeLeavingTheTable) {
  auto root = make_root();
  root->_start_table(2);
  ASSERT_TRUE(advance_to_user(*root));
  root->coach()->expand();
  root->_back();
  EXPECT_FALSE(root->coach()->expanded());
  EXPECT_FALSE(root->shown()[Navigation::Overlay::Home]);
  root->_back();
  EXPECT_TRUE(root->shown()[Navigation::Overlay::Home]);
  // Home stands above the table: the coach is out of reach meanwhile.
  EXPECT_FALSE(root->coach()->coach_shown());
}

TEST_F(CoachWiringTest, OverlaysAndPauseHideTheCoachAndItReturnsAfterwards) {
  auto root = make_root();
  root->_start_table(6);
  ASSERT_TRUE(advance_to_user(*root));
  root->coach()->expand();
  root->_open_menu();
  EXPECT_FALSE(root->coach()->coach_shown());
  EXPECT_EQ(root->coach()->job(), nullptr);
  root->menu()->close_sheet();
  EXPECT_TRUE(root->coach()->coach_shown());
  root->_toggle_pause();
  EXPECT_FALSE(root->coach()->coach_shown());
  root->_toggle_pause();
  EXPECT_TRUE(root->coach()->coach_shown());
}

TEST_F(CoachWiringTest, LiveTeachingOffHidesTheCoachAndTheOtherPreferencesReachIt) {
  auto root = make_root();
  root->_start_table(6);
  ASSERT_TRUE(advance_to_user(*root));
  root->coach()->expand();
  apply(*root, [](nlohmann::json& v) { v["live_teaching"] = false; });
  EXPECT_FALSE(root->coach()->expanded());
  EXPECT_FALSE(root->coach()->coach_shown());
  EXPECT_TRUE(root->coach()->avatar()->isHidden());

  apply(*root, [](nlohmann::json& v) {
    v["live_teaching"] = true;
    v["coach_detail"] = 1;
    v["coach_side"] = 0;
    v["coach_auto"] = true;
  });
  const CoachPanel::Settings& s = root->coach()->settings();
  EXPECT_TRUE(s.detailed && s.left_side && s.automatic && s.live_teaching);
  EXPECT_TRUE(root->coach()->coach_shown());
  // Left side: the avatar at the table's bottom-left corner.
  EXPECT_EQ(root->coach()->avatar()->geometry().left(), root->table_view()->geometry().left() + 8);
  // Automatic: the user's next decision opens the panel by itself.
  root->_human_action("check_call");
  ASSERT_TRUE(advance_to_user(*root));  // the seeded hand comes back to the user on the flop
  EXPECT_TRUE(root->coach()->expanded());
  EXPECT_NE(root->coach()->job(), nullptr);
}

TEST_F(CoachWiringTest, ANewTableAtTheSameHandAndEventCountStartsWithNoAnalysis) {
  auto root = make_root();
  root->_start_table(2);
  ASSERT_TRUE(advance_to_user(*root));
  root->coach()->expand();
  for (int i = 0; i < 100000 && root->coach()->job(); ++i) root->frame_driver()->tick();
  ASSERT_FALSE(root->coach()->analysis().empty);
  const std::string old_key = root->coach()->key();
  const std::size_t events = root->table()->events.size();
  // The same seeds deal the same first hand: hand 1 with as many events.
  root->_start_table(2);
  ASSERT_TRUE(advance_to_user(*root));
  ASSERT_EQ(root->table()->events.size(), events);
  EXPECT_NE(root->coach()->key(), old_key);
  EXPECT_TRUE(root->coach()->analysis().empty);
  EXPECT_FALSE(root->coach()->expanded());
}

TEST_F(CoachWiringTest, CoachingAfterActingShowsTheDecisionOnceActedAndTheHandWaits) {
  auto root = make_root();
  apply(*root, [](nlohmann::json& v) { v["coach_after"] = true; });
  root->_start_table(2);
  ASSERT_TRUE(advance_to_user(*root));
  // During the hand the coach stays out of the way.
  EXPECT_FALSE(root->coach()->coach_shown());
  const PlayerView before = root->table()->view_for(0);
  root->_human_action("check_call");
  ASSERT_TRUE(root->shown()[Navigation::Overlay::Review]);
  EXPECT_TRUE(root->review()->live_mode());
  EXPECT_EQ(root->review()->title()->text(), "刚才的决策 · 行动后讲解");
  EXPECT_EQ(root->review()->close_button()->text(), "继续对局");
  EXPECT_EQ(root->review()->frames().size(), 1u);
  EXPECT_FALSE(root->bot_timer_active());  // the computer seats wait
  root->review()->close();
  ASSERT_GT(root->table()->actor, 0);
  EXPECT_TRUE(root->bot_timer_active());  // closing lets them go on

  // Once the hand is over the coach returns, and its tap asks for the hand's review.
  for (int step = 0; step < 400 && root->table()->phase != Phase::Complete; ++step) {
    if (root->table()->actor == 0) {
      root->_human_action("check_call");
      if (!root->review()->isHidden()) root->review()->close();
    } else {
      root->_bot_step();
    }
  }
  ASSERT_EQ(root->table()->phase, Phase::Complete);
  ASSERT_TRUE(root->coach()->coach_shown());
  EXPECT_EQ(root->coach()->avatar()->toolTip(), "复盘刚结束的牌局");
  QTest::mouseClick(root->coach()->avatar(), Qt::LeftButton);
  EXPECT_TRUE(root->shown()[Navigation::Overlay::Review]);
  EXPECT_FALSE(root->review()->live_mode());
}

TEST_F(CoachWiringTest, SettingsAndDetailsOpenTheirScreens) {
  auto root = make_root();
  root->_start_table(6);
  ASSERT_TRUE(advance_to_user(*root));
  root->coach()->expand();
  QTest::mouseClick(root->coach()->settings_button(), Qt::LeftButton);
  ASSERT_TRUE(root->shown()[Navigation::Overlay::Settings]);
  EXPECT_EQ(root->settings()->page(), SettingsRules::COACH_PAGE);
  root->settings()->hide();
  ASSERT_TRUE(advance_to_user(*root));
  root->coach()->expand();
  QTest::mouseClick(root->coach()->details_button(), Qt::LeftButton);
  ASSERT_TRUE(root->shown()[Navigation::Overlay::Review]);
  EXPECT_TRUE(root->review()->live_mode());
}

// ---- How the panel looks ------------------------------------------------------------------------

enum class Spot { Preflop, MultiwayFlop, HeadsUpRiver };

const char* spot_name(Spot spot) {
  switch (spot) {
    case Spot::Preflop: return "preflop";
    case Spot::MultiwayFlop: return "flop-multiway";
    case Spot::HeadsUpRiver: return "river-heads-up";
  }
  return "";
}

// Plays seeded hands, the user checking or calling, until seat 0 faces the spot asked for.
bool reach(RootWindow& root, Spot spot) {
  root._start_table(spot == Spot::HeadsUpRiver ? 2 : 6);
  for (int hand = 0; hand < 60; ++hand) {
    for (int step = 0; step < 400 && root.table()->phase != Phase::Complete; ++step) {
      Table& t = *root.table();
      if (t.actor != 0) {
        root._bot_step();
        continue;
      }
      int live = 0;
      for (const Seat& s : t.seats) live += s.live() && s.id != 0 ? 1 : 0;
      const LegalActions legal = t.legal_actions(0);
      if (spot == Spot::Preflop && t.phase == Phase::Preflop) return true;
      if (spot == Spot::MultiwayFlop && t.phase == Phase::Flop && live >= 2) return true;
      if (spot == Spot::HeadsUpRiver && t.phase == Phase::River && legal.call_amount > 0) {
        // Only a spot the solver takes: everything in evenly before the river.
        Advisor probe(t.view_for(0), 1, true);
        while (!probe.done() && !probe.solver()) probe.step();
        if (probe.solver() && probe.solver()->supported()) return true;
      }
      root._human_action("check_call");
    }
    root._next_hand();
  }
  return false;
}

struct CoachShot {
  Spot spot;
  bool bb;
  QSize size;
};
void PrintTo(const CoachShot& s, std::ostream* os) {
  *os << spot_name(s.spot) << (s.bb ? " BB " : " chips ") << s.size.width() << "x" << s.size.height();
}

std::vector<CoachShot> coach_shots() {
  std::vector<CoachShot> out;
  for (QSize size : {QSize(540, 960), QSize(1280, 800)})
    for (Spot spot : {Spot::Preflop, Spot::MultiwayFlop, Spot::HeadsUpRiver})
      for (bool bb : {true, false}) out.push_back({spot, bb, size});
  return out;
}

class CoachScreens : public testing::TestWithParam<CoachShot> {};

// Every number of the finished panel is on screen without scrolling and no text is cut; the PNGs
// go to $QM_SCREENSHOT_DIR when set.
TEST_P(CoachScreens, TheFinishedPanelShowsEveryNumberUnclipped) {
  test::app();
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  const CoachShot shot = GetParam();
  RootOptions options;
  options.smoke = true;
  options.seed = 7;
  options.bot_seed = 11;
  options.data_dir = data.path();
  RootWindow root(options);
  root.quit_handler = [] {};
  root.resize(shot.size);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  ASSERT_TRUE(reach(root, shot.spot));
  root._unit_changed(shot.bb ? 1 : 0);
  CoachPanel* coach = root.coach();
  coach->expand();
  for (int i = 0; i < 1000000 && coach->job(); ++i) root.frame_driver()->tick();
  ASSERT_FALSE(coach->analysis().empty);
  QApplication::processEvents();

  // Placed above the dock, inside the column.
  const QRect panel = coach->geometry();
  EXPECT_TRUE(root.column()->rect().contains(panel));
  EXPECT_EQ(panel.bottom() + 1 + 8, root.dock()->geometry().top());
  if (shot.spot == Spot::HeadsUpRiver) {
    EXPECT_FALSE(coach->content().strategy.empty());
    EXPECT_FALSE(coach->strategy_table()->isHidden());
  }
  // The headline, the numbers and the solver's rows lie inside the visible part of the list,
  // and one-line texts fit their width.
  const QWidget* viewport = coach->scroll()->viewport();
  std::vector<QLabel*> key_labels = {coach->headline(), coach->metrics(), coach->numbers()};
  for (QLabel* l : coach->strategy_table()->findChildren<QLabel*>()) key_labels.push_back(l);
  for (QLabel* label : key_labels) {
    if (label->isHidden()) continue;
    SCOPED_TRACE(label->text().toStdString());
    const QRect at(label->mapTo(viewport, QPoint(0, 0)), label->size());
    EXPECT_TRUE(viewport->rect().contains(at)) << at.y() << "+" << at.height() << " in " << viewport->height();
    if (label->wordWrap()) {
      EXPECT_LE(label->heightForWidth(label->width()), label->height());
    } else {
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    }
  }
  EXPECT_LE(coach->title()->fontMetrics().horizontalAdvance(coach->title()->text()), coach->title()->width());
  for (QPushButton* b : {coach->settings_button(), coach->details_button(), coach->collapse_button()}) {
    EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width());
  }

  const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    root.grab().save(dir + QStringLiteral("/coach-%1-%2-%3x%4.png")
                               .arg(spot_name(shot.spot))
                               .arg(shot.bb ? "bb" : "chips")
                               .arg(shot.size.width())
                               .arg(shot.size.height()));
  }
}

INSTANTIATE_TEST_SUITE_P(Shots, CoachScreens, testing::ValuesIn(coach_shots()),
                         [](const testing::TestParamInfo<CoachShot>& info) {
                           std::string name = spot_name(info.param.spot);
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name + (info.param.bb ? "_bb_" : "_chips_") + std::to_string(info.param.size.width()) +
                                  "x" + std::to_string(info.param.size.height());
                         });

}  // namespace
}  // namespace qm
