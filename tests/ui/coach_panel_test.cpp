#include "ui/coach_panel.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "../poker/spot_helpers.h"
#include "poker/teaching.h"
#include "qt_app.h"
#include "ui/frame_driver.h"

namespace qm {
namespace {

using spots::cards;

// ---- Rules --------------------------------------------------------------------------------------

TEST(CoachRules, TheDecisionKeyNamesTheSessionTheHandAndTheEvents) {
  PlayerView view;
  view.hand = 7;
  view.events.resize(12);
  EXPECT_EQ(CoachRules::decision_key("1700000000-42", view), "1700000000-42:7:12");
  // A new table at the same hand and event count is another decision point.
  EXPECT_NE(CoachRules::decision_key("a", view), CoachRules::decision_key("b", view));
}

TEST(CoachRules, PlacementFollowsTheSideTheModeAndTheRoomAboveTheDock) {
  const QRect table(0, 80, 540, 560);  // rows 80..639
  struct Case {
    const char* name;
    int dock_top;
    int board_bottom;
    bool detailed;
    bool left;
    QRect avatar;
    QRect panel;
  };
  const Case cases[] = {
      // Room enough: the brief and the detailed heights, 8 above the dock.
      {"brief_right", 700, 380, false, false, {460, 554, 72, 78}, {12, 476, 516, 216}},
      {"detailed_left", 700, 380, true, true, {8, 554, 72, 78}, {12, 392, 516, 300}},
      // Little room between board and dock: never under 180.
      {"cramped", 640, 560, false, false, {460, 554, 72, 78}, {12, 452, 516, 180}},
      // Some room: dock top − board bottom − 16.
      {"fitted", 700, 500, true, false, {460, 554, 72, 78}, {12, 508, 516, 184}},
      // A short table: the panel never rises above the table's top.
      {"short_table", 240, 150, true, false, {460, 554, 72, 78}, {12, 80, 516, 180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CoachRules::Placement at = CoachRules::placement(table, c.dock_top, c.board_bottom, 540, c.detailed, c.left);
    EXPECT_EQ(at.avatar, c.avatar);
    EXPECT_EQ(at.panel, c.panel);
  }
}

Analysis advice(std::string action, int amount, int cost) {
  Analysis a;
  a.empty = false;
  a.action = std::move(action);
  a.amount = amount;
  a.cost = cost;
  return a;
}

TEST(CoachRules, TheHeadlineNamesTheAdviceInTheChosenUnit) {
  EXPECT_EQ(CoachRules::advice_headline(advice("fold", 0, 20), 10, true), "建议弃牌");
  EXPECT_EQ(CoachRules::advice_headline(advice("check", 0, 0), 10, true), "建议过牌");
  EXPECT_EQ(CoachRules::advice_headline(advice("call", 0, 25), 10, true), "建议跟注 2.5 BB");
  EXPECT_EQ(CoachRules::advice_headline(advice("call", 0, 25), 10, false), "建议跟注 25");
  EXPECT_EQ(CoachRules::advice_headline(advice("raise", 60, 20), 10, true), "建议加注到 6 BB");
  EXPECT_EQ(CoachRules::advice_headline(advice("raise", 60, 20), 10, false), "建议加注到 60");
}

TEST(CoachRules, WithoutAFinishedAnalysisThePanelWaitsOrNamesTheError) {
  const PlayerView view;
  const CoachRules::Content idle = CoachRules::finished(view, Analysis(), true, false);
  EXPECT_EQ(idle.headline, "轮到你时提供建议");
  EXPECT_EQ(idle.reason, "你也可以随时在设置中关闭教练或调整提示方式。");
  EXPECT_TRUE(idle.metrics.isEmpty());
  EXPECT_EQ(idle.progress, -1);
  Analysis failed;
  failed.error = "范围冲突过多，未得到足够有效样本；本次不提供建议。";
  const CoachRules::Content error = CoachRules::finished(view, failed, true, false);
  EXPECT_EQ(error.headline, "轮到你时提供建议");
  EXPECT_EQ(error.reason, QString::fromStdString(failed.error));
  EXPECT_TRUE(error.metrics.isEmpty() && error.numbers.isEmpty() && error.strategy.empty());
}

TEST(CoachRules, TheSolversTableNamesEveryRootActionWithItsShareAndValue) {
  Analysis a = advice("raise", 40, 0);
  a.strategy.shape = RiverStrategy::Shape::Solved;
  a.strategy.supported = true;
  a.strategy.converged = true;
  a.strategy.frequencies = {{"check", 0, 0.449, 12.0}, {"raise", 20, 0.0, 9.5}, {"raise", 40, 0.551, 21.0}};
  const std::vector<CoachRules::StrategyRow> bb = {
      {"过牌", "45%", "+1.20 BB", false}, {"加到 2 BB", "0%", "+0.95 BB", false}, {"加到 4 BB", "55%", "+2.10 BB", true}};
  EXPECT_EQ(CoachRules::strategy_rows(a, 10, true), bb);
  EXPECT_EQ(CoachRules::strategy_rows(a, 10, false)[2], (CoachRules::StrategyRow{"加到 40", "55%", "+21.00 筹码", true}));
  // Anything but a solved table shows no rows.
  a.strategy.shape = RiverStrategy::Shape::Refused;
  EXPECT_TRUE(CoachRules::strategy_rows(a, 10, true).empty());
}

// ---- Spots --------------------------------------------------------------------------------------

// Three seats, button 0: everyone calls before the flop, seat 1 bets the flop, seat 2 calls;
// seat 0 is to act with 9♠8♠ on J♠ T♦ 2♠.
Table three_way_flop_table() {
  Table table({1000, 1000, 1000}, 5, 10, 1);
  EXPECT_EQ(table.start_hand(0, spots::deck_for(3, 0, {cards({"9s", "8s"}), cards({"Ac", "Kc"}), cards({"7h", "7d"})},
                                                cards({"Js", "Td", "2s"}))),
            "");
  spots::play(table, {{0, "call"}, {1, "call"}, {2, "check"}, {1, "raise", 20}, {2, "call"}});
  return table;
}

// Heads-up river, checked down; seat 1 bets 20 into 20 and seat 0 holds A♥ Q♦.
Table heads_up_river_table() {
  Table table({1000, 1000}, 5, 10, 2);
  EXPECT_EQ(table.start_hand(0, spots::deck_for(2, 0, {cards({"Ah", "Qd"}), cards({"Kh", "Kd"})},
                                                cards({"Ks", "9s", "6s", "3s", "2d"}))),
            "");
  spots::play(table, {{0, "call"}, {1, "check"}, {1, "check"}, {0, "check"}, {1, "check"}, {0, "check"}, {1, "raise", 20}});
  return table;
}

// A panel in a column of the phone size, on a driver of its own that the test ticks, with a fake
// clock that moves 250 µs every time it is read.
class CoachPanelTest : public ::testing::Test, public test::AppFirst {
 protected:
  CoachPanelTest() : panel(&column) {
    column.resize(540, 960);
    panel.set_frame_driver(&driver);
    panel.clock = [this] { return now += 250; };
    panel.place(QRect(0, 80, 540, 560), 700, 380);
  }

  void sync(const PlayerView& view, const std::string& session = "s1", bool enabled = true, bool available = true) {
    panel.sync(view, true, enabled, available, session);
  }

  // Frames until the job is done (or a guard), returning how many ran.
  int run_frames(int guard = 200000) {
    int frames = 0;
    while (panel.job() && frames < guard) {
      driver.tick();
      ++frames;
    }
    return frames;
  }

  QWidget column;
  FrameDriver driver;
  CoachPanel panel;
  std::int64_t now = 1'000'000;
};

TEST_F(CoachPanelTest, OpeningWhenItIsNotTheUsersTurnStartsNoJob) {
  Table table = three_way_flop_table();
  table.act(0, "call");  // seat 1 is to act now
  sync(table.view_for(0));
  panel.expand();
  EXPECT_TRUE(panel.expanded());
  EXPECT_EQ(panel.job(), nullptr);
  EXPECT_FALSE(panel.subscribed());
  EXPECT_EQ(panel.headline()->text(), "轮到你时提供建议");
  EXPECT_EQ(panel.reason()->text(), "你也可以随时在设置中关闭教练或调整提示方式。");
  EXPECT_TRUE(panel.progress()->isHidden());
}

TEST_F(CoachPanelTest, AJobRunsOnlyWhileOpenShowsItsProgressAndEndsInTheAdvice) {
  Table table = three_way_flop_table();
  sync(table.view_for(0));
  EXPECT_EQ(panel.job(), nullptr);  // closed: nothing runs
  panel.expand();
  ASSERT_NE(panel.job(), nullptr);
  EXPECT_TRUE(panel.subscribed());
  EXPECT_TRUE(driver.running());
  EXPECT_EQ(panel.headline()->text(), "正在分析你的决策…");
  EXPECT_EQ(panel.reason()->text(), "只使用你的底牌与已公开的信息。可以收起或直接行动。");
  EXPECT_FALSE(panel.progress()->isHidden());
  driver.tick();
  EXPECT_TRUE(panel.metrics()->text().startsWith("正在")) << panel.metrics()->text().toStdString();

  EXPECT_GT(run_frames(), 1);
  ASSERT_EQ(panel.job(), nullptr);
  EXPECT_FALSE(panel.subscribed());
  EXPECT_FALSE(driver.running());
  const Analysis& a = panel.analysis();
  ASSERT_FALSE(a.empty);
  EXPECT_EQ(a.samples, 1600);
  EXPECT_EQ(panel.headline()->text(), CoachRules::advice_headline(a, 10, true));
  EXPECT_EQ(panel.metrics()->text(),
            QString::asprintf("预计分池份额 %.0f%% · 跟注门槛 %.0f%%", a.pot_equity * 100, a.odds * 100));
  EXPECT_TRUE(panel.numbers()->text().startsWith("跟注 EV ")) << panel.numbers()->text().toStdString();
  EXPECT_TRUE(panel.numbers()->text().endsWith(" · 样本 1600"));
  EXPECT_TRUE(panel.progress()->isHidden());
  // Brief mode: the status and the summary; off the river there is no solver table.
  const Explanation e = Teaching::explain(table.view_for(0), a, true);
  EXPECT_EQ(panel.reason()->text().toStdString(), e.status + "\n" + e.summary);
  EXPECT_TRUE(panel.strategy_table()->isHidden());
}

TEST_F(CoachPanelTest, DetailedModeAddsTheContextAndTheFocus) {
  Table table = three_way_flop_table();
  CoachPanel::Settings settings;
  settings.detailed = true;
  panel.configure(settings);
  sync(table.view_for(0));
  panel.expand();
  run_frames();
  const Explanation e = Teaching::explain(table.view_for(0), panel.analysis(), true);
  EXPECT_EQ(panel.reason()->text().toStdString(), e.status + "\n" + e.summary + "\n\n" + e.context + "\n\n" + e.focus);
  // The detailed panel is the taller one.
  EXPECT_EQ(panel.height(), 300);
}

TEST_F(CoachPanelTest, ViewsOfTheSameDecisionKeepTheJobAndANewEventDropsIt) {
  Table table = three_way_flop_table();
  sync(table.view_for(0));
  panel.expand();
  for (int i = 0; i < 20; ++i) driver.tick();
  const Advisor* job = panel.job();
  ASSERT_NE(job, nullptr);
  const int samples = job->samples();
  // The unit switch, a pause toggled off again: the same hand and event count.
  panel.sync(table.view_for(0), false, true, true, "s1");
  EXPECT_EQ(panel.job(), job);
  EXPECT_EQ(panel.job()->samples(), samples);
  run_frames();
  ASSERT_FALSE(panel.analysis().empty);
  const std::string kept = to_json_value(panel.analysis()).dump();
  sync(table.view_for(0));
  EXPECT_EQ(to_json_value(panel.analysis()).dump(), kept);
  EXPECT_EQ(panel.job(), nullptr);
  // The user calls: another seat's decision closes the panel and forgets the analysis.
  ASSERT_EQ(table.act(0, "call"), "");
  sync(table.view_for(0));
  EXPECT_FALSE(panel.expanded());
  EXPECT_TRUE(panel.analysis().empty);
  EXPECT_EQ(panel.job(), nullptr);
}

TEST_F(CoachPanelTest, ANewTableAtTheSameHandAndEventCountNeverShowsTheOldAnalysis) {
  Table table = three_way_flop_table();
  sync(table.view_for(0), "table-a");
  panel.expand();
  run_frames();
  ASSERT_FALSE(panel.analysis().empty);
  // The same view under another session: a fresh job, not the old table's numbers.
  sync(table.view_for(0), "table-b");
  EXPECT_TRUE(panel.analysis().empty);
  ASSERT_NE(panel.job(), nullptr);
  EXPECT_EQ(panel.job()->samples(), 0);
  EXPECT_EQ(panel.headline()->text(), "正在分析你的决策…");
  // reset() is the root's word for a new table: the key is gone even for the same session.
  run_frames();
  panel.reset();
  EXPECT_TRUE(panel.key().empty());
  EXPECT_FALSE(panel.expanded());
  EXPECT_TRUE(panel.analysis().empty);
}

TEST_F(CoachPanelTest, CollapsingDiscardsTheJobAndOpeningAgainStartsAfresh) {
  Table table = three_way_flop_table();
  column.show();
  sync(table.view_for(0));
  panel.expand();
  for (int i = 0; i < 30; ++i) driver.tick();
  ASSERT_NE(panel.job(), nullptr);
  ASSERT_GT(panel.job()->samples(), 0);
  QTest::mouseClick(panel.collapse_button(), Qt::LeftButton);
  EXPECT_FALSE(panel.expanded());
  EXPECT_EQ(panel.job(), nullptr);
  EXPECT_FALSE(panel.subscribed());
  EXPECT_TRUE(panel.isHidden());
  EXPECT_TRUE(panel.analysis().empty);
  // The avatar opens it again: a new job from the first sample.
  QTest::mouseClick(panel.avatar(), Qt::LeftButton);
  EXPECT_TRUE(panel.expanded());
  ASSERT_NE(panel.job(), nullptr);
  EXPECT_EQ(panel.job()->samples(), 0);
  // Once finished, closing and opening shows the kept analysis without a new job.
  run_frames();
  panel.collapse();
  panel.expand();
  EXPECT_EQ(panel.job(), nullptr);
  EXPECT_FALSE(panel.analysis().empty);
}

TEST_F(CoachPanelTest, ATapAfterTheHandEndsAsksForTheReview) {
  Table table({1000, 1000}, 5, 10, 4);
  ASSERT_EQ(table.start_hand(0), "");
  ASSERT_EQ(table.act(0, "fold"), "");
  column.show();
  sync(table.view_for(0));
  EXPECT_EQ(panel.avatar()->toolTip(), "复盘刚结束的牌局");
  QSignalSpy review(&panel, &CoachPanel::review_requested);
  QTest::mouseClick(panel.avatar(), Qt::LeftButton);
  EXPECT_EQ(review.count(), 1);
  EXPECT_FALSE(panel.expanded());
  panel.expand();
  EXPECT_EQ(review.count(), 2);
  EXPECT_FALSE(panel.expanded());
  EXPECT_EQ(panel.job(), nullptr);
}

TEST_F(CoachPanelTest, LiveTeachingOffClosesThePanelAtOnce) {
  Table table = three_way_flop_table();
  sync(table.view_for(0));
  panel.expand();
  driver.tick();
  CoachPanel::Settings off;
  off.live_teaching = false;
  panel.configure(off);
  EXPECT_FALSE(panel.expanded());
  EXPECT_EQ(panel.job(), nullptr);
  // While off, nothing shows and nothing opens by itself.
  sync(table.view_for(0), "s1", false);
  EXPECT_FALSE(panel.coach_shown());
  EXPECT_TRUE(panel.avatar()->isHidden());
}

TEST_F(CoachPanelTest, UnavailableHidesTheCoachAndDropsTheJob) {
  Table table = three_way_flop_table();
  sync(table.view_for(0));
  panel.expand();
  driver.tick();
  // Paused, or a screen opened above the table.
  sync(table.view_for(0), "s1", true, false);
  EXPECT_FALSE(panel.coach_shown());
  EXPECT_FALSE(panel.expanded());
  EXPECT_EQ(panel.job(), nullptr);
  EXPECT_FALSE(panel.subscribed());
}

TEST_F(CoachPanelTest, AutomaticOpensAtEachOfTheUsersDecisions) {
  CoachPanel::Settings settings;
  settings.automatic = true;
  panel.configure(settings);
  Table table = three_way_flop_table();
  sync(table.view_for(0));
  EXPECT_TRUE(panel.expanded());
  EXPECT_NE(panel.job(), nullptr);
  ASSERT_EQ(table.act(0, "call"), "");
  sync(table.view_for(0));
  EXPECT_FALSE(panel.expanded());  // another seat's decision closes it
}

TEST_F(CoachPanelTest, TheButtonsAskTheRootForSettingsAndDetails) {
  Table table = three_way_flop_table();
  column.show();
  sync(table.view_for(0));
  panel.expand();
  QSignalSpy settings(&panel, &CoachPanel::settings_requested);
  QSignalSpy details(&panel, &CoachPanel::details_requested);
  QTest::mouseClick(panel.settings_button(), Qt::LeftButton);
  QTest::mouseClick(panel.details_button(), Qt::LeftButton);
  EXPECT_EQ(settings.count(), 1);
  EXPECT_EQ(details.count(), 1);
  EXPECT_TRUE(panel.ai_button()->isHidden());
  CoachPanel::Settings with_ai;
  with_ai.ai_entry = true;
  panel.configure(with_ai);
  EXPECT_FALSE(panel.ai_button()->isHidden());
}

// The frame budget: with an analysis running no frame spends more than 3.5 ms plus the one step
// that crosses the line, by the panel's clock; sliced over frames the analysis is the one an
// uninterrupted advisor gives.
TEST_F(CoachPanelTest, NoFrameSpendsMoreThanItsBudgetPlusOneStep) {
  for (auto make : {&three_way_flop_table, &heads_up_river_table}) {
    const PlayerView view = make().view_for(0);
    panel.reset();
    sync(view, "budget");
    panel.expand();
    ASSERT_NE(panel.job(), nullptr);
    std::int64_t longest = 0;
    int frames = 0;
    while (panel.job() && frames < 200000) {
      const std::int64_t before = now;
      driver.tick();
      longest = std::max(longest, now - before);
      ++frames;
    }
    ASSERT_EQ(panel.job(), nullptr);
    EXPECT_GT(frames, 10);
    // The frame's first reading and one step's (run_for's check, and the solver's start and
    // budget check): at most four readings, 1000 µs, beyond the budget.
    EXPECT_LE(longest, CoachRules::FRAME_BUDGET_US + 1000);
    EXPECT_GE(longest, CoachRules::FRAME_BUDGET_US);  // frames are filled, not one step each

    Advisor whole(view);
    whole.set_solver_budget_ms(CoachRules::SOLVER_BUDGET_MS);
    while (!whole.done()) whole.step();
    EXPECT_EQ(to_json_value(panel.analysis()).dump(), to_json_value(whole.result()).dump());
  }
  // The heads-up river shows the solver's table, the advised row marked.
  const CoachRules::Content& shown = panel.content();
  ASSERT_FALSE(shown.strategy.empty());
  EXPECT_FALSE(panel.strategy_table()->isHidden());
  int advised = 0;
  for (const CoachRules::StrategyRow& row : shown.strategy) advised += row.advised ? 1 : 0;
  EXPECT_EQ(advised, 1);
}

TEST_F(CoachPanelTest, HiddenCardsNeverChangeWhatThePanelShows) {
  CoachPanel::Settings settings;
  settings.detailed = true;
  settings.automatic = true;
  QWidget other_column;
  other_column.resize(540, 960);
  CoachPanel other(&other_column);
  other.set_frame_driver(&driver);
  std::int64_t other_now = 0;
  other.clock = [&other_now] { return other_now += 250; };
  for (CoachPanel* p : {&panel, &other}) p->configure(settings);
  for (auto make : {&three_way_flop_table, &heads_up_river_table}) {
    PlayerView a = make().view_for(0);
    PlayerView b = a;
    for (std::size_t i = 1; i < a.seats.size(); ++i) {
      a.seats[i].hole = {make_card(12, static_cast<int>(i - 1)), make_card(11, static_cast<int>(i - 1))};
      b.seats[i].hole = {make_card(0, static_cast<int>(i - 1)), make_card(1, static_cast<int>(i))};
    }
    panel.reset();
    other.reset();
    panel.sync(a, true, true, true, "same");
    other.sync(b, true, true, true, "same");
    for (int guard = 0; (panel.job() || other.job()) && guard < 200000; ++guard) driver.tick();
    ASSERT_FALSE(panel.analysis().empty);
    EXPECT_EQ(panel.content(), other.content());
    EXPECT_EQ(panel.reason()->text(), other.reason()->text());
  }
}

}  // namespace
}  // namespace qm
