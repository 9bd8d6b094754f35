#include "ui/action_dock.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "qt_app.h"
#include "ui/bottom_sheet.h"
#include "ui/dock_rules.h"

namespace qm {
namespace {

using DockRules::Context;

// Heads-up, the user on the button (small blind) to act first before the flop.
Table preflop_heads_up(int user_stack = 1000, int other = 1000) {
  Table table({user_stack, other}, 5, 10, 11);
  table.start_hand(0);
  return table;
}

TEST(DockRules, BeforeTheFlopTheSelectionStartsAtTwoBigBlinds) {
  Table table = preflop_heads_up();
  const PlayerView view = table.view_for(0);
  const auto choice = DockRules::choose_total(view, view.legal.min_raise_to);
  EXPECT_EQ(choice.selection, 20);
  const auto amount = DockRules::amount_controls(view, 20, true);
  EXPECT_EQ(amount.raise_text, QStringLiteral("加注到 2 BB"));
  EXPECT_EQ(amount.text, QStringLiteral("2.0 BB"));
  EXPECT_EQ(amount.suffix, QStringLiteral(" BB"));
  EXPECT_DOUBLE_EQ(amount.step, 0.1);
  EXPECT_DOUBLE_EQ(amount.minimum, 2.0);
  EXPECT_DOUBLE_EQ(amount.maximum, 100.0);
  EXPECT_EQ(amount.note, QStringLiteral("本次再投入 1.5 BB"));
  const auto chips = DockRules::amount_controls(view, 20, false);
  EXPECT_EQ(chips.text, QStringLiteral("20"));
  EXPECT_EQ(chips.suffix, QString());
  EXPECT_EQ(chips.raise_text, QStringLiteral("加注到 20"));
  EXPECT_EQ(chips.slider_minimum, 20);
  EXPECT_EQ(chips.slider_maximum, 1000);
  const auto controls = DockRules::controls(view, Context{});
  EXPECT_EQ(controls.check_call_text, QStringLiteral("跟注\n0.5 BB"));
  EXPECT_EQ(controls.all_in_text, QStringLiteral("全押 99.5 BB"));
  ASSERT_EQ(controls.quick.size(), 4u);
  EXPECT_EQ(controls.quick[0].label, QStringLiteral("最小"));
  EXPECT_EQ(controls.quick[1].label, QStringLiteral("2 BB"));
  EXPECT_EQ(controls.quick[2].label, QStringLiteral("2.5 BB"));
  EXPECT_EQ(controls.quick[3].label, QStringLiteral("3 BB"));
}

TEST(DockRules, AfterTheFlopTheFirstBetReadsBetAndPotButtonsSizeOnThePotAfterTheCall) {
  Table table = preflop_heads_up();
  table.act(0, "call");
  table.act(1, "check");
  ASSERT_EQ(table.phase, Phase::Flop);
  table.act(1, "raise", 10);  // the big blind bets 10 into 20
  const PlayerView view = table.view_for(0);
  ASSERT_EQ(view.pot, 30);
  const auto quick = DockRules::quick_buttons(view);
  ASSERT_EQ(quick.size(), 4u);
  EXPECT_EQ(quick[1].label, QStringLiteral("⅓ 底池"));
  EXPECT_EQ(quick[2].label, QStringLiteral("½ 底池"));
  EXPECT_EQ(quick[3].label, QStringLiteral("满池"));
  const auto half = DockRules::choose_quick(view, quick[2]);
  EXPECT_EQ(half.selection, 10 + 20);  // current bet + (30 + 10) / 2
  EXPECT_FALSE(half.adjusted);
  EXPECT_EQ(DockRules::choose_quick(view, quick[3]).selection, 10 + 40);

  Table open = preflop_heads_up();
  open.act(0, "call");
  open.act(1, "check");
  const PlayerView first = open.view_for(1);
  EXPECT_EQ(DockRules::amount_controls(first, 10, true).raise_text, QStringLiteral("下注 1 BB"));
  EXPECT_EQ(DockRules::controls(first, Context{}).check_call_text, QStringLiteral("过牌"));
}

TEST(DockRules, AShortStackCollapsesTheRangeToItsAllInTotal) {
  // The user (25 BB, nothing in yet) faces a raise to 20 BB; the minimum re-raise is 30 BB.
  Table table({250, 1000, 1000}, 5, 10, 5);
  table.start_hand(2);  // seat 0 small blind, seat 1 big blind, seat 2 first to act
  table.act(2, "raise", 200);
  // The blinds have posted; give the user a clean spot by checking the facts instead.
  const PlayerView view = table.view_for(0);
  ASSERT_EQ(view.legal.min_raise_to, 390);
  ASSERT_EQ(view.legal.max_raise_to, 250);
  ASSERT_TRUE(view.legal.raise);
  const auto choice = DockRules::choose_total(view, view.legal.min_raise_to);
  EXPECT_EQ(choice.selection, 250);
  const auto amount = DockRules::amount_controls(view, choice.selection, true);
  EXPECT_DOUBLE_EQ(amount.minimum, 25.0);
  EXPECT_DOUBLE_EQ(amount.maximum, 25.0);
  EXPECT_EQ(amount.note, QStringLiteral("筹码不足最小加注，仅可全押到 25 BB"));
  EXPECT_TRUE(DockRules::commits_stack(view, "raise", 250));
  EXPECT_FALSE(DockRules::commits_stack(view, "raise", 240));
  // "3 BB" style wishes above the stack land on the all-in total and say so.
  const auto three = DockRules::choose_quick(view, {QStringLiteral("3 BB"), DockRules::QuickKind::BigBlinds, 30});
  EXPECT_EQ(three.selection, 250);
  EXPECT_TRUE(three.adjusted);
}

TEST(DockRules, AQuickButtonAboveTheStackSelectsTheStackAndIsMarkedAdjusted) {
  Table table = preflop_heads_up(25, 1000);  // 2.5 BB in all, 0.5 already posted
  const PlayerView view = table.view_for(0);
  const auto three = DockRules::choose_quick(view, DockRules::quick_buttons(view)[3]);
  EXPECT_EQ(three.selection, 25);
  EXPECT_TRUE(three.adjusted);
  const auto two = DockRules::choose_quick(view, DockRules::quick_buttons(view)[1]);
  EXPECT_EQ(two.selection, 20);
  EXPECT_FALSE(two.adjusted);
  EXPECT_EQ(DockRules::choose_field(view, 2.26, true).selection, 23);  // rounded to a chip
}

TEST(DockRules, ACallOfTheWholeStackReadsCallAllInAndAskedForConfirmation) {
  Table table({1000, 150}, 5, 10, 8);
  table.start_hand(1);  // seat 1 (150) is button and small blind
  table.act(1, "all_in");
  const PlayerView view = table.view_for(0);
  ASSERT_TRUE(view.legal.call);
  ASSERT_FALSE(view.legal.raise);  // nobody left to raise against
  const auto controls = DockRules::controls(view, Context{true, false, true});
  EXPECT_FALSE(controls.active);  // paused
  const auto active = DockRules::controls(view, Context{});
  EXPECT_EQ(active.check_call_text, QStringLiteral("跟注\n14 BB"));
  EXPECT_FALSE(active.raise_enabled);
  const auto amount = DockRules::amount_controls(view, 0, true);
  EXPECT_EQ(amount.raise_text, QStringLiteral("不可加注"));
  EXPECT_EQ(amount.note, QStringLiteral("当前不可加注；请跟注、过牌或弃牌。"));
  EXPECT_EQ(DockRules::choose_total(view, 500).selection, 0);

  Table short_call({140, 1000}, 5, 10, 8);
  short_call.start_hand(1);
  short_call.act(1, "raise", 200);
  const PlayerView facing = short_call.view_for(0);
  EXPECT_EQ(DockRules::controls(facing, Context{}).check_call_text, QStringLiteral("跟注全押\n13 BB"));
  EXPECT_TRUE(DockRules::commits_stack(facing, "check_call", 0));
  EXPECT_TRUE(DockRules::commits_stack(facing, "all_in", 0));
  EXPECT_FALSE(DockRules::commits_stack(facing, "fold", 0));
  const auto prompt = DockRules::all_in_prompt(facing, false);
  EXPECT_EQ(prompt.heading, QStringLiteral("投入全部剩余筹码？"));
  EXPECT_EQ(prompt.message, QStringLiteral("本次将投入 130，本轮总额为 140。确认后不能撤回；可在设置中关闭全押确认。"));
  EXPECT_EQ(prompt.action, QStringLiteral("确认全押"));
}

TEST(DockRules, AfterTheHandNextHandAndReviewFollowPauseAndOverlays) {
  Table table = preflop_heads_up();
  table.act(0, "fold");
  const PlayerView view = table.view_for(0);
  struct Case {
    Context context;
    bool next_enabled, review_enabled;
  };
  for (const Case& c : {Case{{}, true, true}, Case{{true, false, true}, false, true}, Case{{false, true, true}, false, false}}) {
    const auto controls = DockRules::controls(view, c.context);
    EXPECT_TRUE(controls.complete);
    EXPECT_FALSE(controls.fold_enabled);
    EXPECT_EQ(controls.next_text, QStringLiteral("下一手 · 保留筹码"));
    EXPECT_EQ(controls.next_enabled, c.next_enabled);
    EXPECT_EQ(controls.review_enabled, c.review_enabled);
  }
}

// Short all-ins until both outcomes were seen: the user busting, and the user left alone with chips.
TEST(DockRules, NextHandBecomesARebuyWhenTheUserOrEveryoneElseIsBroke) {
  int user_broke = 0, others_broke = 0, both_funded = 0;
  for (int seed = 0; seed < 40; ++seed) {
    Table table(seed % 2 ? std::vector<int>{40, 1000} : std::vector<int>{1000, 40}, 5, 10, seed);
    table.start_hand(0);
    while (table.phase != Phase::Complete) {
      const LegalActions legal = table.legal_actions(table.actor);
      ASSERT_EQ(table.act(table.actor, legal.all_in ? "all_in" : legal.check ? "check" : "call"), "");
    }
    const PlayerView view = table.view_for(0);
    const bool rebuy = view.seats[0].stack == 0 || view.seats[1].stack == 0;
    user_broke += view.seats[0].stack == 0;
    others_broke += view.seats[0].stack > 0 && view.seats[1].stack == 0;
    both_funded += !rebuy;
    EXPECT_EQ(DockRules::controls(view, Context{}).next_text,
              rebuy ? QStringLiteral("补码重开本桌") : QStringLiteral("下一手 · 保留筹码"));
  }
  EXPECT_GT(user_broke, 0);
  EXPECT_GT(others_broke, 0);
  EXPECT_GT(both_funded, 0);
}

class DockWidget : public ::testing::Test, protected test::AppFirst {
 protected:
  void SetUp() override {
    host.resize(540, 960);
    dock = new ActionDock(&host);
    dock->setGeometry(0, 760, 540, 200);
    host.show();
  }
  QWidget host;
  ActionDock* dock = nullptr;
};

TEST_F(DockWidget, ButtonsEmitTheUsersIntentAndTheSheetSizesBeforeRaising) {
  Table table = preflop_heads_up();
  QSignalSpy actions(dock, &ActionDock::action_requested);
  QSignalSpy opened(dock, &ActionDock::bet_sheet_opened);
  dock->update_controls(table.view_for(0), Context{});
  EXPECT_TRUE(dock->fold_button()->isEnabled());
  EXPECT_EQ(dock->fold_button()->toolTip(), QStringLiteral("弃牌（快捷键 F）"));
  EXPECT_EQ(dock->check_call_button()->text(), QStringLiteral("跟注\n0.5 BB"));
  EXPECT_EQ(dock->selected_raise(), 20);
  EXPECT_EQ(dock->raise_button()->text(), QStringLiteral("加注到 2 BB"));
  EXPECT_EQ(dock->amount_field()->text(), QStringLiteral("2.0 BB"));
  EXPECT_FALSE(dock->next_button()->isVisible());

  ASSERT_TRUE(dock->open_bet());
  EXPECT_EQ(opened.count(), 1);
  EXPECT_TRUE(dock->sheet_open());
  EXPECT_EQ(dock->bet_sheet()->heading(), QStringLiteral("选择下注金额"));
  EXPECT_EQ(dock->bet_sheet()->parentWidget(), &host);
  // A quick button only fills in the amount; nothing is submitted.
  dock->quick_buttons()[2]->click();  // 2.5 BB
  EXPECT_EQ(dock->selected_raise(), 25);
  EXPECT_EQ(dock->slider()->value(), 25);
  EXPECT_EQ(actions.count(), 0);
  dock->slider()->setValue(47);
  EXPECT_EQ(dock->selected_raise(), 47);
  EXPECT_EQ(dock->amount_note()->text(), QStringLiteral("本次再投入 4.2 BB"));
  // Typed text is committed by the raise button, which closes the sheet first.
  dock->amount_field()->selectAll();
  QTest::keyClicks(dock->amount_field(), "6.3");
  QSignalSpy closed(dock, &ActionDock::bet_sheet_closed);
  dock->raise_button()->click();
  EXPECT_FALSE(dock->sheet_open());
  EXPECT_EQ(closed.count(), 1);
  ASSERT_EQ(actions.count(), 1);
  EXPECT_EQ(actions.at(0).at(0).toString(), QStringLiteral("raise"));
  EXPECT_EQ(actions.at(0).at(1).toInt(), 63);
  dock->fold_button()->click();
  dock->check_call_button()->click();
  dock->all_in_button()->click();
  ASSERT_EQ(actions.count(), 4);
  EXPECT_EQ(actions.at(1).at(0).toString(), QStringLiteral("fold"));
  EXPECT_EQ(actions.at(2).at(0).toString(), QStringLiteral("check_call"));
  EXPECT_EQ(actions.at(3).at(0).toString(), QStringLiteral("all_in"));
}

TEST_F(DockWidget, SwitchingUnitsKeepsTheChipsAndTheSameDecisionKeepsTheSelection) {
  Table table = preflop_heads_up();
  dock->update_controls(table.view_for(0), Context{});
  dock->set_target(37);
  dock->update_controls(table.view_for(0), Context{false, false, false});
  EXPECT_EQ(dock->selected_raise(), 37);
  EXPECT_EQ(dock->amount_field()->text(), QStringLiteral("37"));
  EXPECT_EQ(dock->unit_picker()->currentIndex(), 0);
  EXPECT_EQ(dock->raise_button()->text(), QStringLiteral("加注到 37"));
  dock->update_controls(table.view_for(0), Context{});
  EXPECT_EQ(dock->amount_field()->text(), QStringLiteral("3.7 BB"));
  // An amount outside the range is pulled back and the note says so.
  EXPECT_TRUE(dock->set_target(5000));
  EXPECT_EQ(dock->selected_raise(), 1000);
  EXPECT_TRUE(dock->amount_note()->text().endsWith(DockRules::ADJUSTED));
  // A new decision resets the selection to the minimum raise.
  table.act(0, "raise", 60);
  table.act(1, "raise", 200);
  dock->update_controls(table.view_for(0), Context{});
  EXPECT_EQ(dock->selected_raise(), 340);
}

TEST_F(DockWidget, WaitingPausedAndFinishedStatesDisableOrSwapTheButtons) {
  Table table = preflop_heads_up();
  table.act(0, "call");
  dock->update_controls(table.view_for(0), Context{});
  EXPECT_FALSE(dock->fold_button()->isEnabled());
  EXPECT_FALSE(dock->open_bet_button()->isEnabled());
  EXPECT_EQ(dock->amount_note()->text(), DockRules::WAITING);
  EXPECT_FALSE(dock->open_bet());
  EXPECT_FALSE(dock->handle_key(Qt::Key_F));

  Table paused = preflop_heads_up();
  dock->update_controls(paused.view_for(0), Context{true, false, true});
  EXPECT_FALSE(dock->check_call_button()->isEnabled());
  EXPECT_FALSE(dock->open_bet());

  Table done = preflop_heads_up();
  done.act(0, "fold");
  QSignalSpy next(dock, &ActionDock::next_hand_requested);
  dock->update_controls(done.view_for(0), Context{});
  EXPECT_TRUE(dock->next_button()->isVisible());
  EXPECT_TRUE(dock->review_button()->isVisible());
  EXPECT_FALSE(dock->fold_button()->isVisible());
  EXPECT_FALSE(dock->open_bet_button()->isVisible());
  EXPECT_EQ(dock->next_button()->text(), QStringLiteral("下一手 · 保留筹码"));
  dock->next_button()->click();
  EXPECT_EQ(next.count(), 1);
}

// Typing into the bet sheet's field at 100 BB deep (before the flop, the minimum raise is to
// 2 BB, all-in is to 100 BB): every typed amount reaches the sizing rule whole, out of range or
// not, and the note and the raise button follow it while it is typed.
struct TypedCase {
  const char* name;
  bool use_bb;
  const char* keys;
  QString typed_text;   // the field while typing: every key kept
  int selection;        // chips
  bool adjusted;
  QString raise_text;
  QString field_after;  // after Return: the legal total
};
void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.name; }

class TypedAmount : public DockWidget, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedAmount, ReachesTheSizingRuleWholeAndTheNoteAndButtonFollowIt) {
  const TypedCase& c = GetParam();
  Table table = preflop_heads_up();
  QSignalSpy actions(dock, &ActionDock::action_requested);
  dock->update_controls(table.view_for(0), Context{false, false, c.use_bb});
  ASSERT_TRUE(dock->handle_key(Qt::Key_R));  // opens the sheet and selects the field's number
  QTest::keyClicks(dock->amount_field(), c.keys);
  EXPECT_EQ(dock->amount_field()->text(), c.typed_text);
  EXPECT_EQ(dock->selected_raise(), c.selection);
  EXPECT_EQ(dock->raise_button()->text(), c.raise_text);
  EXPECT_EQ(dock->amount_note()->text().endsWith(DockRules::ADJUSTED), c.adjusted) << dock->amount_note()->text().toStdString();
  EXPECT_EQ(dock->slider()->value(), c.selection);

  QTest::keyClick(dock->amount_field(), Qt::Key_Return);
  EXPECT_EQ(dock->amount_field()->text(), c.field_after);
  EXPECT_EQ(dock->selected_raise(), c.selection);
  EXPECT_EQ(dock->raise_button()->text(), c.raise_text);
  EXPECT_EQ(dock->amount_note()->text().endsWith(DockRules::ADJUSTED), c.adjusted);
  dock->raise_button()->click();
  ASSERT_EQ(actions.count(), 1);
  EXPECT_EQ(actions.at(0).at(1).toInt(), c.selection);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedAmount,
    ::testing::Values(
        TypedCase{"BbAboveTheStack", true, "150", QStringLiteral("150 BB"), 1000, true, QStringLiteral("加注到 100 BB"),
                  QStringLiteral("100.0 BB")},
        TypedCase{"BbFarAboveTheStack", true, "5000", QStringLiteral("5000 BB"), 1000, true,
                  QStringLiteral("加注到 100 BB"), QStringLiteral("100.0 BB")},
        TypedCase{"BbInRange", true, "15", QStringLiteral("15 BB"), 150, false, QStringLiteral("加注到 15 BB"),
                  QStringLiteral("15.0 BB")},
        TypedCase{"BbWithATenth", true, "12.5", QStringLiteral("12.5 BB"), 125, false, QStringLiteral("加注到 12.5 BB"),
                  QStringLiteral("12.5 BB")},
        // A second decimal has no chip to name: the key is refused, the rest stands.
        TypedCase{"BbSecondDecimalRefused", true, "2.55", QStringLiteral("2.5 BB"), 25, false,
                  QStringLiteral("加注到 2.5 BB"), QStringLiteral("2.5 BB")},
        TypedCase{"BbBelowTheMinimum", true, "1", QStringLiteral("1 BB"), 20, true, QStringLiteral("加注到 2 BB"),
                  QStringLiteral("2.0 BB")},
        TypedCase{"ChipsAboveTheStack", false, "1500", QStringLiteral("1500"), 1000, true, QStringLiteral("加注到 1000"),
                  QStringLiteral("1000")},
        TypedCase{"ChipsInRange", false, "150", QStringLiteral("150"), 150, false, QStringLiteral("加注到 150"),
                  QStringLiteral("150")}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST_F(DockWidget, EachKeystrokeMovesTheNoteAndTheRaiseButtonBeforeReturn) {
  Table table = preflop_heads_up();
  dock->update_controls(table.view_for(0), Context{});
  ASSERT_TRUE(dock->handle_key(Qt::Key_R));
  struct Step {
    char key;
    QString raise_text;
    QString note;
  };
  const Step steps[] = {
      {'1', QStringLiteral("加注到 2 BB"), QStringLiteral("本次再投入 1.5 BB") + DockRules::ADJUSTED},
      {'5', QStringLiteral("加注到 15 BB"), QStringLiteral("本次再投入 14.5 BB")},
      {'0', QStringLiteral("加注到 100 BB"), QStringLiteral("本次再投入 99.5 BB") + DockRules::ADJUSTED},
  };
  for (const Step& step : steps) {
    QTest::keyClick(dock->amount_field(), step.key);
    EXPECT_EQ(dock->raise_button()->text(), step.raise_text) << step.key;
    EXPECT_EQ(dock->amount_note()->text(), step.note) << step.key;
  }
  // Emptying the field keeps the last wish; the sheet closing commits it.
  QTest::keyClick(dock->amount_field(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(dock->amount_field(), Qt::Key_Backspace);
  EXPECT_EQ(dock->selected_raise(), 1000);
  dock->close_sheet();
  EXPECT_EQ(dock->amount_field()->text(), QStringLiteral("100.0 BB"));
  // Arrow keys step inside the range from there.
  ASSERT_TRUE(dock->handle_key(Qt::Key_R));
  QTest::keyClick(dock->amount_field(), Qt::Key_Down);
  EXPECT_EQ(dock->selected_raise(), 999);
  EXPECT_EQ(dock->amount_field()->text(), QStringLiteral("99.9 BB"));
}

TEST(DockRules, WhileTheUserIsNotToActTheButtonsReadTheirPlainLabels) {
  Table table = preflop_heads_up();
  table.act(0, "call");
  const auto controls = DockRules::controls(table.view_for(0), Context{});
  EXPECT_EQ(controls.check_call_text, QStringLiteral("过牌"));
  EXPECT_EQ(controls.all_in_text, QStringLiteral("全押"));
  EXPECT_EQ(controls.raise_text, QStringLiteral("加注"));
  EXPECT_EQ(controls.waiting_note, DockRules::WAITING);
}

// The call button of a decision in one table must not carry its amount into the next table,
// where the first hand opens with the computer seats to act.
TEST_F(DockWidget, AFreshTableWaitingForOthersShowsNoAmountOfTheLastDecision) {
  Table first = preflop_heads_up();
  first.act(0, "raise", 60);
  first.act(1, "raise", 200);  // the user faces a raise: "跟注\n14 BB"
  dock->update_controls(first.view_for(0), Context{});
  ASSERT_EQ(dock->check_call_button()->text(), QStringLiteral("跟注\n14 BB"));
  ASSERT_TRUE(dock->raise_button()->text().startsWith(QStringLiteral("加注到 ")));

  Table fresh({1000, 1000, 1000}, 5, 10, 4);
  fresh.start_hand(2);  // seat 0 small blind, seat 1 big blind, seat 2 first to act
  ASSERT_EQ(fresh.actor, 2);
  dock->update_controls(fresh.view_for(0), Context{});
  EXPECT_FALSE(dock->check_call_button()->isEnabled());
  EXPECT_EQ(dock->check_call_button()->text(), QStringLiteral("过牌"));
  EXPECT_EQ(dock->all_in_button()->text(), QStringLiteral("全押"));
  EXPECT_EQ(dock->raise_button()->text(), QStringLiteral("加注"));
  EXPECT_EQ(dock->amount_note()->text(), DockRules::WAITING);
}

TEST_F(DockWidget, KeysFoldCallAndOpenTheSheetWithTheFieldFocused) {
  Table table = preflop_heads_up();
  dock->update_controls(table.view_for(0), Context{});
  QSignalSpy actions(dock, &ActionDock::action_requested);
  EXPECT_TRUE(dock->handle_key(Qt::Key_R));
  EXPECT_TRUE(dock->sheet_open());
  EXPECT_EQ(host.focusWidget(), dock->amount_field());
  dock->close_sheet();
  EXPECT_TRUE(dock->handle_key(Qt::Key_Space));
  EXPECT_TRUE(dock->handle_key(Qt::Key_F));
  EXPECT_FALSE(dock->handle_key(Qt::Key_P));  // pause belongs to the root
  ASSERT_EQ(actions.count(), 2);
  EXPECT_EQ(actions.at(0).at(0).toString(), QStringLiteral("check_call"));
  EXPECT_EQ(actions.at(1).at(0).toString(), QStringLiteral("fold"));
}

}  // namespace
}  // namespace qm
