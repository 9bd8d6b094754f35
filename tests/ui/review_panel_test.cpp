// The review's analysis panel and tools sheet on real replayed hands, with the real advisor
// stepped frame by frame through the screen's process() on a fake clock: the advice and its
// forms, the cache on moving away and back, verdicts in a real store file and the feedback line
// (never in live mode), the teaching switch, the river strategy table and the fine analysis that
// runs out of time and is continued, the ranges on the range grid, the tools (notes, practice,
// the decision list, copying the hand as PokerStars text, the comparison switch) and the back
// order. Screenshots go to $QM_SCREENSHOT_DIR when it is set.
#include "ui/review_panel.h"

#include <filesystem>

#include <unistd.h>

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "../poker/table_test_support.h"
#include "poker/history.h"
#include "poker/training_store.h"
#include "qt_app.h"
#include "ui/column_view.h"
#include "ui/hand_notes.h"
#include "ui/range_grid.h"
#include "ui/replay_rules.h"
#include "ui/replay_viewer.h"
#include "ui/review_rules.h"
#include "ui/touch_scroll.h"

namespace qm {
namespace {

using nlohmann::json;
using test::card;
namespace fs = std::filesystem;

using test::Step;

json play(Table& table, const std::vector<Step>& steps, std::vector<std::string> names) {
  return test::play_to_record(table, steps, std::move(names));
}

// Heads-up, seat 0 on the button with K♥ Q♦ on K♠ 7♥ 4♣ 2♠ J♦; checked to the river, where 阿杰
// bets 40 and seat 0 calls; 阿杰 shows 9♣ 9♦ and loses. The river decision is one the solver takes.
json river_hand() {
  Table table({1000, 1000}, 5, 10, 3);
  EXPECT_EQ(table.start_hand(0, test::stacked_deck({{card("9c"), card("9d")}, {card("Kh"), card("Qd")}},
                                                    {card("Ks"), card("7h"), card("4c"), card("2s"), card("Jd")})),
            "");
  return play(table, {{0, "call"}, {1, "check"}, {1, "check"}, {0, "check"}, {1, "check"}, {0, "check"},
                      {1, "raise", 40}, {0, "call"}},
              {"你", "阿杰"});
}

// Three seats, seat 0 on the button with two aces limps, 阿杰 raises to 60, 小林 folds and seat 0
// folds its aces.
json aces_fold_hand() {
  Table table({1000, 1000, 1000}, 5, 10, 4);
  EXPECT_EQ(table.start_hand(0, test::stacked_deck({{card("7c"), card("2d")}, {card("9h"), card("4s")},
                                                     {card("As"), card("Ah")}},
                                                    {})),
            "");
  return play(table, {{0, "call"}, {1, "raise", 60}, {2, "fold"}, {0, "fold"}}, {"你", "阿杰", "小林"});
}

// Four seats, everyone limps; on the flop 阿杰 bets 20 and both others call, so seat 0 decides
// against three opponents; it calls and the hand is checked down.
json three_way_flop_hand() {
  Table table({1000, 1000, 1000, 1000}, 5, 10, 5);
  EXPECT_EQ(table.start_hand(0), "");
  return play(table, {{3, "call"}, {0, "call"}, {1, "call"}, {2, "check"},
                      {1, "raise", 20}, {2, "call"}, {3, "call"}, {0, "call"},
                      {1, "check"}, {2, "check"}, {3, "check"}, {0, "check"},
                      {1, "check"}, {2, "check"}, {3, "check"}, {0, "check"}},
              {"你", "阿杰", "小林", "老王"});
}

History::ReplayResult replayed(const json& record) {
  History::ReplayResult replay = History::replay(record);
  EXPECT_TRUE(replay.ok()) << replay.error;
  return replay;
}

// ---- Rules ------------------------------------------------------------------------------------

TEST(ReviewRules, TheFineButtonShowsOnlyAfterAStandardOrCutShortRiverSolveAndSaysWhetherItContinues) {
  struct Case {
    const char* name;
    bool teaching, hero;
    Phase phase;
    bool running, supported, preparing;
    int precision;
    bool budget_limited, pending;
    bool visible;
    const char* label;
  };
  const Case cases[] = {
      {"standard solve", true, true, Phase::River, false, true, false, 0, false, false, true, ReviewRules::FINE},
      {"solver still preparing", true, true, Phase::River, false, false, true, 0, false, false, true, ReviewRules::FINE},
      {"fine run cut short, pending", true, true, Phase::River, false, true, false, 1, true, true, true,
       ReviewRules::FINE_CONTINUE},
      {"fine run cut short, slot taken", true, true, Phase::River, false, true, false, 1, true, false, true,
       ReviewRules::FINE},
      {"fine run finished", true, true, Phase::River, false, true, false, 1, false, false, false, ""},
      {"no solver here", true, true, Phase::River, false, false, false, 0, false, false, false, ""},
      {"before the river", true, true, Phase::Turn, false, true, false, 0, false, false, false, ""},
      {"a job runs", true, true, Phase::River, true, true, false, 0, false, false, false, ""},
      {"teaching off", false, true, Phase::River, false, true, false, 0, false, false, false, ""},
      {"not seat 0's decision", true, false, Phase::River, false, true, false, 0, false, false, false, ""},
  };
  for (const Case& c : cases) {
    Analysis shown;
    shown.empty = false;
    shown.strategy.supported = c.supported;
    shown.strategy.preparing = c.preparing;
    shown.strategy.precision = c.precision;
    shown.strategy.budget_limited = c.budget_limited;
    const ReviewRules::FineButton button =
        ReviewRules::fine_button(c.teaching, c.hero, c.phase, c.running, shown, c.pending);
    EXPECT_EQ(button.visible, c.visible) << c.name;
    if (c.visible) {
      EXPECT_EQ(button.label, c.label) << c.name;
    }
  }
}

TEST(ReviewRules, TheFirstDetailCaseThatAppliesWins) {
  using D = ReviewRules::Detail;
  struct Case {
    const char* name;
    ReviewRules::DetailState state;
    D expected;
  };
  const Case cases[] = {
      {"a job runs, even with teaching off", {true, false, true, false, true, true}, D::Progress},
      {"an error", {false, true, true, true, false, true}, D::Error},
      {"an analysis", {false, true, true, false, false, true}, D::Advice},
      {"settlement with teaching on", {false, true, false, false, true, false}, D::Settlement},
      {"settlement with teaching off", {false, false, false, false, true, false}, D::Settlement},
      {"teaching off keeps an old analysis hidden", {false, false, true, false, false, true}, D::TeachingOff},
      {"a decision not analysed yet", {false, true, false, false, false, true}, D::HeroIdle},
      {"any other frame", {false, true, false, false, false, false}, D::StepIdle},
  };
  for (const Case& c : cases) EXPECT_EQ(ReviewRules::detail_case(c.state), c.expected) << c.name;
  PlayerView view;
  view.big_blind = 20;
  EXPECT_EQ(ReviewRules::detail_text(D::Progress, "正在估算范围权益 · 8 / 1600", "", view, true),
            "正在估算范围权益 · 8 / 1600\n可随时停止、切换步骤或返回。");
  EXPECT_TRUE(ReviewRules::detail_text(D::StepIdle, "", "", view, true)
                  .ends_with("\n\n右上角可随时切换 BB / 筹码；1 BB = 20 筹码。"));
}

// Seat 0 (A♠ A♥) raises to 300, 阿杰 calls all-in for his 300 and 小林 calls; on the flop 小林
// bets 200 and seat 0 calls, which makes a side pot; checked down, the aces win both pots.
TEST(ReviewRules, TheSettlementSummaryListsNetChangesPotsSharesAndShownHands) {
  Table table({1000, 300, 1000}, 5, 10, 6);
  ASSERT_EQ(table.start_hand(0, test::stacked_deck({{card("Ks"), card("Kd")}, {card("Qs"), card("Qd")},
                                                     {card("As"), card("Ah")}},
                                                    {card("2c"), card("7d"), card("9h"), card("Js"), card("3c")})),
            "");
  const json record = play(table, {{0, "raise", 300}, {1, "call"}, {2, "call"}, {2, "raise", 200}, {0, "call"},
                                    {2, "check"}, {0, "check"}, {2, "check"}, {0, "check"}},
                           {"你", "阿杰", "小林"});
  const History::ReplayResult replay = replayed(record);
  const PlayerView& view = replay.final_view;
  const std::string bb = ReviewRules::settlement_summary(view, true);
  EXPECT_TRUE(bb.starts_with("本手净变化（已扣投入）\n你  80 BB\n阿杰  -30 BB\n小林  -50 BB\n主池 90 BB\n你 分得 90 BB\n"
                             "边池 1 40 BB\n你 分得 40 BB\n"))
      << bb;
  const std::string chips = ReviewRules::settlement_summary(view, false);
  EXPECT_TRUE(chips.starts_with("本手净变化（已扣投入）\n你  800\n阿杰  -300\n小林  -500\n主池 900\n")) << chips;
  // Every seat at the showdown with its hand's name and five cards.
  ASSERT_EQ(view.result.ranks.size(), 3u);
  EXPECT_NE(bb.find("\n你 · " + view.result.ranks.at(0).name + "\n"), std::string::npos);
  EXPECT_NE(bb.find("\n阿杰 · " + view.result.ranks.at(1).name + "\n"), std::string::npos);
  EXPECT_NE(bb.find("A♠ A♥"), std::string::npos);
}

TEST(ReviewRules, StrategyLinesAndRowsFollowSupportAndTheUnit) {
  RiverStrategy strategy;
  EXPECT_EQ(ReviewRules::strategy_line(strategy, 10, true), "当前仅提供经验建议。");
  EXPECT_TRUE(ReviewRules::strategy_rows(strategy, 10, true).empty());
  strategy.reason = "仍有多名玩家：本求解器只覆盖剩两人的河牌。";
  EXPECT_EQ(ReviewRules::strategy_line(strategy, 10, true), strategy.reason);
  strategy.supported = true;
  strategy.exploitability = 1.25;
  strategy.tolerance = 0.6;
  strategy.reason = "8 档牌力";
  strategy.frequencies = {{"check", 0, 0.25, 3.5}, {"raise", 40, 0.75, -12.34}};
  EXPECT_EQ(ReviewRules::strategy_line(strategy, 10, true),
            "模型内可利用度 ε：0.125 BB / 目标 0.060 BB\n8 档牌力\n表中 EV 是当前牌力档位的未来净值，不是精确底牌的收益；未达目标时频率只供观察。");
  const auto bb = ReviewRules::strategy_rows(strategy, 10, true);
  ASSERT_EQ(bb.size(), 3u);
  EXPECT_EQ(bb[0], (std::array<std::string, 3>{"可选打法", "参考比例", "模型 EV"}));
  EXPECT_EQ(bb[1], (std::array<std::string, 3>{"过牌", "25.0%", "0.350 BB"}));
  EXPECT_EQ(bb[2], (std::array<std::string, 3>{"加注到 4 BB", "75.0%", "-1.234 BB"}));
  const auto chips = ReviewRules::strategy_rows(strategy, 10, false);
  EXPECT_EQ(chips[2], (std::array<std::string, 3>{"加注到 40", "75.0%", "-12.34 筹码"}));
  EXPECT_NE(ReviewRules::strategy_rows_key(strategy, true), ReviewRules::strategy_rows_key(strategy, false));
}

TEST(ReviewRules, PriceRecommendationAndDecisionItems) {
  Analysis a;
  a.empty = false;
  a.action = "raise";
  a.amount = 65;
  a.cost = 20;
  a.odds = 0.25;
  a.pot_equity = 0.4567;
  EXPECT_EQ(ReviewRules::recommendation(a, 10, true), "建议你加注到 6.5 BB");
  EXPECT_EQ(ReviewRules::equity_line(a), "预计分池份额 45.7%");
  EXPECT_EQ(ReviewRules::price_line(a, 10, true), "跟注 2 BB · 回本门槛 25.0%");
  EXPECT_EQ(ReviewRules::price_line(a, 10, false), "跟注 20 · 回本门槛 25.0%");
  a.cost = 0;
  a.action = "check";
  EXPECT_EQ(ReviewRules::price_line(a, 10, true), "现在可以免费过牌");
  EXPECT_EQ(ReviewRules::recommendation(a, 10, true), "建议你过牌");
  Practice::DecisionPoint point;
  point.view.phase = Phase::Turn;
  point.topic = "面对下注";
  EXPECT_EQ(ReviewRules::decision_item(point), "转牌 · 面对下注");
  point.tags = {"全押", "大额投入"};
  EXPECT_EQ(ReviewRules::decision_item(point), "转牌 · 全押 / 大额投入");
  RangeSummary summary;
  summary.actions = 2;
  summary.top = {{"AKs", 0.1}, {"QQ", 0.08}, {"JTs", 0.05}, {"72o", 0.01}};
  EXPECT_EQ(ReviewRules::range_note(summary),
            "已观察到 2 次行动，候选手牌中包括 AKs、QQ、JTs。\n这是当时可能持牌的估计，不是对手实际底牌。");
  EXPECT_EQ(ReviewRules::cell_hint("阿杰", "AKs", 0.01234), "阿杰 · AKs · 1.23%\n手牌类别占比，不是胜率 · s 同花 / o 不同花");
}

class ReviewPanelScreen : public testing::Test {
 protected:
  void SetUp() override {
    test::app();
    dir = fs::temp_directory_path() / ("qm_review_panel_" + std::to_string(::getpid()) + "_" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    store = std::make_unique<TrainingStore>(dir / "training" / "profile.json");
    viewer = std::make_unique<ReplayViewer>(nullptr);
    viewer->set_store(store.get());
    viewer->set_table_preferences(0, false, false);
    viewer->resize(540, 960);
    panel = viewer->review_panel();
    // 20 µs per reading: budgets pass after a known amount of work, and a test can jump ahead.
    panel->state().clock = [this] { return now += 20; };
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
  }
  void TearDown() override {
    viewer.reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  void open(const json& record, bool bb = true) { viewer->open_replay(replayed(record), bb); }
  static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
  // Seat 0's decision frame on `phase`.
  int decision_on(Phase phase) const {
    for (const Practice::DecisionPoint& point : panel->decision_points()) {
      if (point.view.phase == phase) return point.frame;
    }
    ADD_FAILURE() << "no decision on that street";
    return 0;
  }
  // The screen's frames until the job is done; the number of frames it took.
  int run_frames() {
    int frames = 0;
    while (panel->state().running() && frames < 100000) {
      EXPECT_EQ(viewer->frame_budget_us(), ReviewAnalysis::FRAME_BUDGET_US);
      viewer->process(now, viewer->frame_budget_us());
      ++frames;
    }
    EXPECT_FALSE(panel->state().running());
    EXPECT_EQ(viewer->frame_budget_us(), 0);
    return frames;
  }
  QString text(const QLabel* label) const { return label->text(); }

  std::int64_t now = 0;
  fs::path dir;
  std::unique_ptr<TrainingStore> store;
  std::unique_ptr<ReplayViewer> viewer;
  ReviewPanel* panel = nullptr;
};

TEST_F(ReviewPanelScreen, AnalysingADecisionShowsTheAdviceInBothFormsAndComingBackShowsItWithoutANewJob) {
  open(three_way_flop_hand());
  const int flop = decision_on(Phase::Flop);
  viewer->seek(flop);
  // The coach portrait opens the panel, and at a decision the analysis starts.
  click(viewer->coach_portrait());
  EXPECT_TRUE(viewer->analysis_selected());
  EXPECT_TRUE(panel->state().running());
  // Stopped: the question to think about, and the button.
  panel->stop();
  EXPECT_FALSE(panel->state().running());
  EXPECT_TRUE(text(panel->detail_text()).startsWith(QString::fromUtf8(ReviewRules::HERO_IDLE)));
  EXPECT_TRUE(text(panel->detail_text()).endsWith(QStringLiteral("1 BB = 10 筹码。")));
  ASSERT_TRUE(panel->analyse_button()->isVisible());

  click(panel->analyse_button());
  ASSERT_TRUE(panel->state().running());
  EXPECT_TRUE(panel->stop_button()->isVisible());
  EXPECT_FALSE(panel->analyse_button()->isVisible());
  EXPECT_FALSE(panel->summary_block()->isVisible());
  EXPECT_TRUE(text(panel->detail_text()).endsWith(QString::fromUtf8(ReviewRules::RUNNING_TAIL)));
  const QString before = text(panel->detail_text());
  viewer->process(now, viewer->frame_budget_us());
  EXPECT_NE(text(panel->detail_text()), before);  // the progress moves every frame
  run_frames();

  // The short form: the recommendation beside the cards, the summary, no details.
  const Analysis& shown = panel->state().shown();
  ASSERT_TRUE(shown.error.empty());
  EXPECT_TRUE(panel->summary_block()->isVisible());
  EXPECT_TRUE(text(panel->recommendation()).startsWith(QStringLiteral("建议你")));
  EXPECT_EQ(text(panel->equity_line()), QString::asprintf("预计分池份额 %.1f%%", shown.pot_equity * 100));
  EXPECT_EQ(text(panel->price_line()), QString::asprintf("跟注 2 BB · 回本门槛 %.1f%%", shown.odds * 100));
  EXPECT_EQ(text(panel->method_line()), QStringLiteral("经验建议 · 此局面未运行 GTO 求解"));
  EXPECT_FALSE(panel->detail_text()->isVisible());
  EXPECT_FALSE(panel->ranges_button()->isVisible());
  EXPECT_EQ(panel->details_toggle()->text(), QStringLiteral("详解"));
  // The long form: the details with their five gold headings, the strategy line, the ranges.
  click(panel->details_toggle());
  EXPECT_TRUE(viewer->expanded_details());
  EXPECT_EQ(panel->details_toggle()->text(), QStringLiteral("简览"));
  EXPECT_TRUE(panel->detail_text()->isVisible());
  for (std::string_view heading : ReviewRules::HEADINGS) {
    EXPECT_TRUE(text(panel->detail_text())
                    .contains(QStringLiteral("<b style=\"color:%1\">%2</b>")
                                  .arg(UI::GOLD.name(), QString::fromUtf8(heading.data(), static_cast<int>(heading.size())))))
        << heading;
  }
  EXPECT_TRUE(text(panel->detail_text()).endsWith(QString::fromStdString(Practice::reliability(shown))));
  EXPECT_TRUE(panel->strategy_line()->isVisible());
  EXPECT_FALSE(panel->strategy_table()->isVisible());  // no solver before the river
  EXPECT_TRUE(panel->ranges_button()->isVisible());
  EXPECT_FALSE(panel->fine_button()->isVisible());

  // Away and back: shown at once from the cache, no job.
  viewer->seek(flop + 1);
  EXPECT_FALSE(panel->state().has_shown());
  viewer->seek(flop);
  EXPECT_FALSE(panel->state().running());
  EXPECT_TRUE(panel->state().has_shown());
  EXPECT_TRUE(panel->summary_block()->isVisible());
}

TEST_F(ReviewPanelScreen, AStoredHandsVerdictIsRememberedOnceAndTheLiveModeRecordsNothing) {
  const json record = aces_fold_hand();
  open(record);
  ASSERT_EQ(panel->decision_points().size(), 2u);
  const Practice::DecisionPoint fold = panel->decision_points()[1];
  viewer->seek(fold.frame);
  viewer->_analyze();
  EXPECT_TRUE(viewer->analysis_selected());
  run_frames();
  // The reason ends with the action taken and its verdict.
  EXPECT_TRUE(text(panel->reason_line()).contains(QStringLiteral("\n\n当时选择：弃牌 · 不同选择\n")));
  const std::string id = History::hand_id(record);
  const std::string key = id + ":" + std::to_string(fold.point);
  EXPECT_EQ(TrainingStore(dir / "training" / "profile.json").data["decisions"][key]["verdict"], "不同选择");
  // The item of that decision carries the verdict once, however often it is analysed.
  QComboBox* picker = panel->tools()->decision_picker();
  ASSERT_EQ(picker->count(), 3);
  const QString flagged = picker->itemText(2);
  EXPECT_TRUE(flagged.endsWith(QStringLiteral(" · 不同选择")));
  viewer->seek(0);
  viewer->seek(fold.frame);
  viewer->_analyze();
  EXPECT_EQ(picker->itemText(2), flagged);
  EXPECT_EQ(picker->itemText(2).count(QStringLiteral("不同选择")), 1);

  // Live mode (the hand's first decision, not analysed yet): no feedback line, nothing stored.
  TrainingStore live_store(dir / "live" / "profile.json");
  viewer->set_store(&live_store);
  viewer->open_live(panel->decision_points()[0].view, true);
  EXPECT_TRUE(panel->state().running());
  run_frames();
  EXPECT_TRUE(panel->summary_block()->isVisible());
  EXPECT_FALSE(text(panel->reason_line()).contains(QStringLiteral("当时选择")));
  EXPECT_FALSE(live_store.data.contains("decisions") && !live_store.data["decisions"].empty());
  viewer->set_store(store.get());
}

TEST_F(ReviewPanelScreen, TeachingOffDropsTheJobAndKeepsTheSettlementSummary) {
  open(aces_fold_hand());
  QSignalSpy changed(viewer.get(), &ReplayViewer::teaching_changed);
  viewer->seek(decision_on(Phase::Preflop));
  viewer->_analyze();
  ASSERT_TRUE(panel->state().running());
  EXPECT_EQ(panel->teaching_button()->text(), QStringLiteral("教学 · 开"));
  // The root's switch: review teaching off drops the job at once.
  viewer->set_teaching(true, false);
  EXPECT_FALSE(panel->state().running());
  EXPECT_FALSE(viewer->teaching_enabled());
  EXPECT_EQ(text(panel->detail_text()), QString::fromUtf8(ReviewRules::TEACHING_OFF_TEXT));
  EXPECT_EQ(panel->teaching_button()->text(), QStringLiteral("教学 · 关"));
  EXPECT_FALSE(panel->analyse_button()->isVisible());
  viewer->_analyze();
  EXPECT_FALSE(panel->state().running());
  // The settlement shows its summary whatever the switch.
  viewer->seek(static_cast<int>(viewer->frames().size()) - 1);
  EXPECT_TRUE(text(panel->detail_text()).startsWith(QStringLiteral("本手净变化（已扣投入）\n你  -1 BB\n阿杰  2 BB\n小林  -1 BB")));
  EXPECT_TRUE(text(panel->detail_text()).contains(QStringLiteral("\n主池 ")));
  EXPECT_TRUE(changed.isEmpty());
  // The panel's own button flips the mode's switch and tells which one.
  viewer->seek(decision_on(Phase::Preflop));
  click(panel->teaching_button());
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toBool(), false);
  EXPECT_EQ(changed[0][1].toBool(), true);
  EXPECT_TRUE(viewer->teaching_enabled());
  EXPECT_TRUE(panel->analyse_button()->isVisible());
  // In live mode the live switch is the current one.
  viewer->open_live(viewer->frames().view(static_cast<std::size_t>(viewer->index())), true);
  EXPECT_TRUE(panel->state().running());
  click(panel->teaching_button());
  EXPECT_FALSE(panel->state().running());
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed[1][0].toBool(), true);
  EXPECT_EQ(changed[1][1].toBool(), false);
  EXPECT_TRUE(panel->review_teaching());
  EXPECT_FALSE(panel->live_teaching());
}

TEST_F(ReviewPanelScreen, TheRiverStrategyTableAndAFineAnalysisThatRunsOutOfTimeAndIsContinued) {
  open(river_hand());
  viewer->set_expanded_details(true);
  viewer->seek(decision_on(Phase::River));
  viewer->_analyze();
  run_frames();
  const Analysis& shown = panel->state().shown();
  ASSERT_TRUE(shown.strategy.supported);
  // The table: a header and one row per frequency, the strategy line above it.
  ASSERT_TRUE(panel->strategy_table()->isVisible());
  auto* grid = qobject_cast<QGridLayout*>(panel->strategy_table()->layout());
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->rowCount(), static_cast<int>(shown.strategy.frequencies.size()) + 1);
  EXPECT_EQ(static_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget())->text(), QStringLiteral("可选打法"));
  EXPECT_EQ(static_cast<QLabel*>(grid->itemAtPosition(1, 1)->widget())->text(),
            QString::asprintf("%.1f%%", shown.strategy.frequencies[0].frequency * 100));
  EXPECT_TRUE(text(panel->strategy_line()).startsWith(QStringLiteral("模型内可利用度 ε：")));
  // Rebuilt only when its content or the unit changes.
  const int builds = panel->strategy_builds();
  panel->render();
  viewer->set_units(true);
  EXPECT_EQ(panel->strategy_builds(), builds);
  viewer->set_units(false);
  EXPECT_EQ(panel->strategy_builds(), builds + 1);
  EXPECT_TRUE(static_cast<QLabel*>(grid->itemAtPosition(1, 2)->widget())->text().endsWith(QStringLiteral(" 筹码")));
  viewer->set_units(true);

  // The fine analysis: offered after the standard one, cut short by its budget.
  ASSERT_TRUE(panel->fine_button()->isVisible());
  EXPECT_EQ(panel->fine_button()->text(), QString::fromUtf8(ReviewRules::FINE));
  click(panel->fine_button());
  ASSERT_TRUE(panel->state().running_fine());
  EXPECT_FALSE(panel->fine_button()->isVisible());
  for (int frame = 0; frame < 100000 && !panel->state().job()->solver(); ++frame) viewer->process(now, 4500);
  ASSERT_NE(panel->state().job()->solver(), nullptr);
  now += (ReviewAnalysis::FINE_BUDGET_MS + 1) * 1000;
  run_frames();
  EXPECT_TRUE(panel->state().shown().strategy.budget_limited);
  ASSERT_TRUE(panel->fine_button()->isVisible());
  EXPECT_EQ(panel->fine_button()->text(), QString::fromUtf8(ReviewRules::FINE_CONTINUE));
  EXPECT_EQ(text(panel->method_line()), QStringLiteral("计算达到时间预算 · 先采用经验建议"));
  // Continuing runs the same job on.
  const Advisor* pending = panel->state().pending();
  click(panel->fine_button());
  EXPECT_EQ(panel->state().job(), pending);
  run_frames();
  EXPECT_FALSE(panel->state().shown().strategy.budget_limited);
  EXPECT_EQ(panel->state().shown().strategy.precision, 1);
  EXPECT_FALSE(panel->fine_button()->isVisible());  // a fine, finished analysis needs no more
}

TEST_F(ReviewPanelScreen, TheRangesFillThePickerAndTheHintFollowsTheSelectionAndATappedCell) {
  open(three_way_flop_hand());
  viewer->set_expanded_details(true);
  viewer->seek(decision_on(Phase::Flop));
  viewer->_analyze();
  run_frames();
  EXPECT_FALSE(panel->range_section()->isVisible());
  EXPECT_FALSE(panel->range_hint()->isVisible());
  ASSERT_TRUE(panel->ranges_button()->isVisible());
  EXPECT_EQ(panel->ranges_button()->text(), QStringLiteral("展开对手范围 ▾"));
  click(panel->ranges_button());
  ASSERT_TRUE(panel->ranges_open());
  EXPECT_TRUE(panel->range_hint()->isVisible());
  EXPECT_EQ(panel->ranges_button()->text(), QStringLiteral("收起对手范围 ▴"));
  // One item per opponent, the first selected.
  const std::vector<RangeSummary>& ranges = panel->state().shown().ranges;
  ASSERT_EQ(ranges.size(), 3u);
  QComboBox* picker = panel->range_picker();
  ASSERT_EQ(picker->count(), 3);
  EXPECT_EQ(picker->itemText(0), QStringLiteral("阿杰 · ") + QString::fromStdString(ranges[0].position));
  EXPECT_EQ(picker->currentIndex(), 0);
  EXPECT_EQ(text(panel->range_hint()), QStringLiteral("阿杰 · 轻点格子查看占比\n滑动仅滚动，不改变选择"));
  EXPECT_TRUE(text(panel->range_note()).startsWith(QStringLiteral("已观察到 %1 次行动，候选手牌中包括 ").arg(ranges[0].actions)));
  EXPECT_EQ(text(panel->range_legend()), QString::fromUtf8(ReviewRules::RANGE_LEGEND));
  // Another opponent.
  panel->select_range(2);
  EXPECT_TRUE(text(panel->range_hint()).startsWith(QStringLiteral("老王 · ")));
  // A real tap on the top-left cell (AA) of the grid, scrolled into view.
  RangeGrid* grid = panel->range_grid();
  QApplication::processEvents();
  panel->scroll()->reset_scroll(grid->mapTo(panel->scroll()->widget(), QPoint(0, 0)).y());
  QApplication::processEvents();
  const QPoint aa = RangeGridRules::cell_rect(QSizeF(grid->size()), {0, 0}).center().toPoint();
  QTest::mousePress(grid, Qt::LeftButton, {}, aa);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, aa);
  EXPECT_EQ(grid->selected_hand(), "AA");
  const double share = ranges[2].classes.count("AA") ? ranges[2].classes.at("AA") : 0.0;
  EXPECT_EQ(text(panel->range_hint()),
            QString::asprintf("老王 · AA · %.2f%%\n手牌类别占比，不是胜率 · s 同花 / o 不同花", share * 100));
  // Moving to another frame collapses the section.
  viewer->seek(viewer->index() + 1);
  EXPECT_FALSE(panel->ranges_open());
  EXPECT_EQ(panel->ranges_button()->text(), QStringLiteral("展开对手范围 ▾"));
  EXPECT_EQ(picker->count(), 0);  // no analysis there
}

TEST_F(ReviewPanelScreen, TheToolsSheetMarksPracticesJumpsCopiesAndClosesFirstOnBack) {
  const json record = aces_fold_hand();
  open(record);
  ASSERT_TRUE(viewer->tools_button()->isVisible());
  click(viewer->tools_button());
  ReviewTools* tools = panel->tools();
  ASSERT_TRUE(tools->isVisible());
  EXPECT_EQ(tools->heading(), QStringLiteral("收藏、练习与关键决策"));
  // Practice stays off until the training room is there, with a note why.
  EXPECT_FALSE(tools->practice_button()->isEnabled());
  EXPECT_EQ(tools->practice_note()->text(), QString::fromUtf8(ReviewRules::PRACTICE_UNAVAILABLE));
  EXPECT_FALSE(tools->switch_button()->isVisible());
  // The decision list.
  QComboBox* picker = tools->decision_picker();
  ASSERT_EQ(picker->count(), 3);
  EXPECT_EQ(picker->itemText(0), QStringLiteral("关键决策"));
  EXPECT_EQ(picker->itemText(1), QStringLiteral("翻牌前 · 翻前入池"));
  // Copy: the PokerStars text of this hand on the clipboard, confirmed in the sheet.
  click(tools->copy_button());
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith(QStringLiteral("PokerStars Hand #")));
  EXPECT_TRUE(copied.contains(QStringLiteral("\nDealt to 你 [As Ah]\n")));
  EXPECT_EQ(tools->status()->text(), QStringLiteral("已复制牌局文本"));
  // Back closes the sheet before anything else.
  viewer->back_action();
  EXPECT_FALSE(tools->isVisible());
  EXPECT_TRUE(viewer->isVisible());

  // Choosing a decision: the sheet closes, the frame is that decision's, the panel opens and
  // the analysis starts.
  click(viewer->tools_button());
  emit picker->activated(2);
  EXPECT_FALSE(tools->isVisible());
  EXPECT_EQ(viewer->index(), panel->decision_points()[1].frame);
  EXPECT_TRUE(viewer->analysis_selected());
  EXPECT_TRUE(panel->state().running());
  run_frames();

  // Practice, once available: only at seat 0's decisions, with the record and the point.
  viewer->set_practice_available(true);
  QSignalSpy practice(viewer.get(), &ReplayViewer::practice_requested);
  click(viewer->tools_button());
  ASSERT_TRUE(tools->practice_button()->isEnabled());
  click(tools->practice_button());
  ASSERT_EQ(practice.count(), 1);
  EXPECT_EQ(practice[0][1].toInt(), panel->decision_points()[1].point);
  EXPECT_EQ(practice[0][0].value<json>(), record);
  EXPECT_FALSE(tools->isVisible());
  viewer->seek(0);
  click(viewer->tools_button());
  EXPECT_FALSE(tools->practice_button()->isEnabled());
  EXPECT_EQ(tools->practice_note()->text(), QString::fromUtf8(ReviewRules::PRACTICE_NOT_HERE));

  // "标记": the notes sheet for this hand; back closes it, then the screen's own steps.
  click(tools->mark_button());
  EXPECT_FALSE(tools->isVisible());
  ASSERT_NE(panel->notes(), nullptr);
  EXPECT_TRUE(panel->notes()->isVisible());
  EXPECT_EQ(panel->notes()->hand_id(), History::hand_id(record));
  viewer->back_action();
  EXPECT_FALSE(panel->notes()->isVisible());
  EXPECT_TRUE(viewer->isVisible());
}

TEST_F(ReviewPanelScreen, AComparisonShowsOneVersionAndSwitchesToTheOther) {
  const json original = aces_fold_hand();
  const json branch = river_hand();
  const json versions = json::array({{{"record", original}, {"label", "原牌局"}},
                                     {{"record", branch}, {"label", "重打分支 · 保留原牌"}}});
  viewer->open_comparison(versions, 1, true);
  EXPECT_EQ(viewer->title()->text(), QStringLiteral("重打分支 · 保留原牌"));
  EXPECT_EQ(*viewer->frames().record(), branch);
  click(viewer->tools_button());
  ASSERT_TRUE(panel->tools()->switch_button()->isVisible());
  EXPECT_EQ(panel->tools()->switch_button()->text(), QStringLiteral("切换到原牌局"));
  click(panel->tools()->switch_button());
  EXPECT_FALSE(panel->tools()->isVisible());
  EXPECT_EQ(*viewer->frames().record(), original);
  EXPECT_EQ(viewer->title()->text(), QStringLiteral("原牌局"));
  EXPECT_EQ(panel->comparison_index(), 0);
  // A version that fails the rules check leaves the screen as it was.
  json broken = versions;
  broken[1]["record"]["events"] = json::array();
  viewer->open_comparison(broken, 1, true);
  EXPECT_EQ(*viewer->frames().record(), original);
  EXPECT_EQ(viewer->title()->text(), QStringLiteral("原牌局"));
  // A plain opening forgets the comparison.
  viewer->open_replay(replayed(branch), true);
  click(viewer->tools_button());
  EXPECT_FALSE(panel->tools()->switch_button()->isVisible());
}

// The river decision with its strategy table and the range grid open, at 540 × 960 and in a
// 1280 × 800 window; the layout facts are checked always, PNGs written when asked for.
TEST_F(ReviewPanelScreen, ScreenshotsOfTheRiverAnalysisWithItsTableAndRanges) {
  const QString out = qEnvironmentVariable("QM_SCREENSHOT_DIR");
  if (!out.isEmpty()) QDir().mkpath(out);
  open(river_hand());
  viewer->set_expanded_details(true);
  viewer->seek(decision_on(Phase::River));
  viewer->_analyze();
  run_frames();
  panel->set_ranges_open(true);
  QApplication::processEvents();
  ASSERT_TRUE(panel->strategy_table()->isVisible());
  ASSERT_TRUE(panel->range_grid()->isVisible());
  // The panel stays on the screen, and the strategy table fits the panel's width.
  EXPECT_TRUE(viewer->rect().contains(viewer->analysis_panel()->geometry()));
  EXPECT_LE(panel->strategy_table()->width(), panel->scroll()->viewport()->width());
  // Scrolled to the strategy table.
  panel->scroll()->reset_scroll(panel->strategy_line()->mapTo(panel->scroll()->widget(), QPoint(0, 0)).y());
  QApplication::processEvents();
  const QImage narrow = viewer->grab().toImage();
  EXPECT_EQ(narrow.size(), QSize(540, 960));
  if (!out.isEmpty()) narrow.save(out + "/review-analysis-540x960.png");
  // The top of the panel (advice and summary), and the table above the open grid.
  panel->scroll()->reset_scroll(0);
  QApplication::processEvents();
  if (!out.isEmpty()) viewer->grab().save(out + "/review-analysis-top-540x960.png");
  panel->scroll()->reset_scroll(panel->strategy_table()->mapTo(panel->scroll()->widget(), QPoint(0, 0)).y());
  QApplication::processEvents();
  if (!out.isEmpty()) viewer->grab().save(out + "/review-analysis-table-540x960.png");
  // After the fine analysis (which needs no more button): the table's last rows above the open
  // range section with its picker, hint and grid.
  panel->refine();
  run_frames();
  ASSERT_EQ(panel->state().shown().strategy.precision, 1);
  panel->set_ranges_open(true);
  QApplication::processEvents();
  EXPECT_FALSE(panel->fine_button()->isVisible());
  panel->scroll()->widget()->layout()->activate();
  panel->strategy_table()->layout()->activate();
  auto* rows = qobject_cast<QGridLayout*>(panel->strategy_table()->layout());
  ASSERT_NE(rows, nullptr);
  QWidget* second_last = rows->itemAtPosition(rows->rowCount() - 2, 0)->widget();
  panel->scroll()->reset_scroll(second_last->mapTo(panel->scroll()->widget(), QPoint(0, 0)).y() - 4);
  QApplication::processEvents();
  if (!out.isEmpty()) viewer->grab().save(out + "/review-analysis-ranges-540x960.png");

  // The same column scaled into a wide window.
  QWidget window;
  window.resize(1280, 800);
  auto* column = new QWidget;
  column->resize(540, 960);
  viewer->setParent(column);
  viewer->setGeometry(0, 0, 540, 960);
  viewer->show();
  auto* view = new ColumnView(column, QSize(540, 960), &window);
  view->setGeometry(window.rect());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();
  panel->scroll()->reset_scroll(panel->strategy_line()->mapTo(panel->scroll()->widget(), QPoint(0, 0)).y());
  QApplication::processEvents();
  const QImage wide = window.grab().toImage();
  EXPECT_EQ(wide.size(), QSize(1280, 800));
  if (!out.isEmpty()) wide.save(out + "/review-analysis-1280x800.png");
  // The viewer goes back to its own window before the window is destroyed.
  viewer->setParent(nullptr);
  viewer->resize(540, 960);
}

}  // namespace
}  // namespace qm
