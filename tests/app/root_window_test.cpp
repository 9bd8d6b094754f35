/*
 * Drives real roots through their buttons, keys and internal steps and checks what becomes of the
 * table, the overlays and the files on disk. Roots made by the fixture share its temporary
 * directory and fixed seeds. Tests usually move a hand along by calling the bot step themselves,
 * and one lets the timer run to show that it works alone. Where a test needs a set line of play it
 * acts on the table directly, and the root learns of that at its next refresh. Overlays form a
 * stack whose front one takes the keys and holds the game, so many checks ask which overlay is on
 * top before and after a step. The last test stands apart from the fixture and covers the data
 * directory's environment variable.
 */
#include "app/root_window.h"

#include <filesystem>
#include <fstream>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "poker/history.h"
#include "ui/action_dock.h"
#include "ui/bottom_sheet.h"
#include "ui/confirm_dialog.h"
#include "ui/home.h"
#include "ui/info_sheet.h"
#include "ui/lobby.h"
#include "ui/table_menu.h"
#include "ui/table_view.h"
#include "ui/unit_switch.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The pattern has to cover the whole text, not just a part of it. With the session id pattern,
// "12-34" matches and "12-34x" does not.
bool matches(const std::string& text, const char* pattern) {
  const QRegularExpression whole(QRegularExpression::anchoredPattern(QString::fromUtf8(pattern)));
  return whole.match(QString::fromStdString(text)).hasMatch();
}

class RootWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    test::app();
    ASSERT_TRUE(data_.isValid());
  }

  // A root on a private data directory; table shuffles and bots are seeded so every run plays
  // the same hands.
  std::unique_ptr<RootWindow> make_root(bool smoke = false) {
    RootOptions options;
    options.smoke = smoke;
    options.seed = 7;
    options.bot_seed = 11;
    options.data_dir = data_.path();
    auto root = std::make_unique<RootWindow>(options);
    // The handler counts quit requests instead of ending the process. It captures the fixture,
    // which outlives the roots because they are locals of the test bodies.
    root->quit_handler = [this] { ++quits_; };
    return root;
  }

  // The same root on screen, for what needs real visibility and focus (keys, the bet sheet).
  std::unique_ptr<RootWindow> make_shown_root(bool smoke = false) {
    auto root = make_root(smoke);
    root->show();
    root->activateWindow();
    // A window appears asynchronously, so the helper waits until it is exposed before handing it
    // out. The check is non-fatal because a function that returns a value cannot use gtest's
    // ASSERT macros.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    return root;
  }

  // The control that holds the keyboard inside the scaled column.
  static QWidget* focused(const RootWindow& root) { return root.column()->focusWidget(); }

  fs::path hands() const { return fs::path(data_.path().toStdString()) / "hands"; }

  std::vector<std::string> hand_files() const { return History::files(hands()); }

  // Computer seats act as if the timer had fired until the user is to act; false when the hand
  // ended first.
  static bool advance_to_user(RootWindow& root) {
    // The loop leaves a positive actor alone only after 200 steps, a limit that keeps a stuck hand
    // from hanging the test run. It takes no step if the user is already to act.
    for (int step = 0; step < 200 && root.table()->actor > 0; ++step) root._bot_step();
    return root.table()->actor == 0;
  }

  // The user checks or calls until a computer seat is to act; false when the hand ended first.
  static bool advance_to_computer(RootWindow& root) {
    // The mirror image of advance_to_user. Tests that need a freshly scheduled bot call both in
    // turn, so that the computer seat's turn follows from a move the user made through the root.
    for (int step = 0; step < 200 && root.table()->actor == 0; ++step) root._human_action("check_call");
    return root.table()->actor > 0;
  }

  // Plays the current hand out with the user checking or calling and computer seats acting
  // through their bots.
  static void play_out(RootWindow& root) {
    // Both branches go through the root, so saving and scheduling happen as in real play. The step
    // limit means a caller still has to check that the hand is complete.
    for (int step = 0; step < 200 && root.table()->phase != Phase::Complete; ++step) {
      if (root.table()->actor == 0) root._human_action("check_call");
      else root._bot_step();
    }
  }

  QTemporaryDir data_;
  int quits_ = 0;
};

// ---- Start-up and the smoke test -------------------------------------------------------------

TEST_F(RootWindowTest, SmokeTestPlaysTheScriptedHandAndWritesNothing) {
  auto root = make_root(true);
  // Standard output is redirected until GetCapturedStdout is called, so the call to the smoke test
  // sits between the two and the printed line can be compared exactly.
  testing::internal::CaptureStdout();
  const int code = root->_smoke_test();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(printed, "UI_SMOKE_OK: lobby, four streets, showdown, next hand\n");
  EXPECT_EQ(root->table()->hand_number, 2);
  EXPECT_FALSE(root->bot_timer_active());
  EXPECT_EQ(root->save_status(), "");  // cleared by the next hand; the first hand read "测试模式"
  // The first hand is marked as dealt with although smoke mode stores nothing. The empty directory
  // checked next shows that no file stands behind the number.
  EXPECT_EQ(root->saved_hand(), 1);
  EXPECT_TRUE(QDir(data_.path()).isEmpty());
}

TEST_F(RootWindowTest, SmokeTestNeverRunsTheTimerOrWritesEvenOnANormalRoot) {
  // The root starts as a normal one that may write and run its timer. _smoke_test has to switch
  // the mode itself before it deals, or a timer or a file would be left behind.
  auto root = make_root(false);
  testing::internal::CaptureStdout();
  EXPECT_EQ(root->_smoke_test(), 0);
  // The call ends the capture and its result is dropped, since the printed line is compared in the
  // test before.
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(root->smoke_mode());
  EXPECT_FALSE(root->bot_timer_active());
  EXPECT_TRUE(QDir(data_.path()).isEmpty());
}

TEST_F(RootWindowTest, StartsOnHomeWithTheWindowTitleAndNoTable) {
  auto root = make_root();
  EXPECT_EQ(root->windowTitle(), QStringLiteral("Quillmere 1.4.1 · 德州扑克练习"));
  EXPECT_EQ(root->_top_modal(), root->home());
  EXPECT_EQ(root->table(), nullptr);
  EXPECT_EQ(root->turn_line(), QStringLiteral("选择桌型，开始练习"));
  EXPECT_EQ(root->home()->primary_button()->text(), QStringLiteral("开始新局  →"));
  // With neither a table nor a saved session the main button already starts a new game, so the
  // separate button for it stays hidden until there is something to continue.
  EXPECT_TRUE(root->home()->new_table_button()->isHidden());
  EXPECT_EQ(root->home()->note_label()->text(), QStringLiteral("2–9 人电脑对战 · 对手强度可调"));
  EXPECT_EQ(root->home()->status_label()->text(), QStringLiteral("虚拟筹码 · 记录保存在本机"));
  EXPECT_EQ(root->home()->footer_label()->text(), QStringLiteral("QUILLMERE  1.4.1"));
}

TEST_F(RootWindowTest, HomeEntriesWithoutTheirScreensAreDisabledAndDoNothing) {
  auto root = make_root();
  for (const char* name : {"training", "help", "academy"}) {
    QAbstractButton* b = root->home()->button_for(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    EXPECT_FALSE(b->isEnabled()) << name;
    // A disabled button cannot deliver a click, so the destination is called directly to show that
    // the handler refuses these names by itself.
    root->_home_destination(QString::fromLatin1(name));
    EXPECT_EQ(root->_top_modal(), root->home()) << name;
  }
  EXPECT_TRUE(root->home()->primary_button()->isEnabled());
}

// ---- Tables and the hand loop ----------------------------------------------------------------

TEST_F(RootWindowTest, StartingATableSeatsEveryoneWithTheStartingDepth) {
  // Requests outside two to nine are pulled to the nearest end: 1 gives 2 seats and 12 gives 9.
  const struct {
    int requested;
    int seats;
  } cases[] = {{1, 2}, {2, 2}, {6, 6}, {9, 9}, {12, 9}};
  for (const auto& c : cases) {
    auto root = make_root(true);
    root->_start_table(c.requested);
    ASSERT_NE(root->table(), nullptr);
    EXPECT_EQ(root->table()->seat_count(), c.seats) << c.requested;
    // A seat starts with 100 big blinds of 10 chips, so nine seats hold 9000. The total still
    // comes out even with the blinds posted, because chips already bet are counted in it.
    EXPECT_EQ(root->table()->chip_total(), c.seats * 1000);
    EXPECT_EQ(root->table()->hand_number, 1);
    EXPECT_FALSE(root->_modal_open());
    EXPECT_EQ(root->header_text(), QStringLiteral("%1 人桌 · 第 1 手").arg(c.seats));
    // The expected id is computed from the table's own record, so the header must name the same
    // hand that a saved record would.
    EXPECT_EQ(root->header_tooltip().toStdString(), "ID " + History::hand_id(root->table()->record_state()));
    EXPECT_TRUE(matches(root->session_id(), "[0-9]+-[0-9]+"));
    EXPECT_EQ(static_cast<int>(root->table_view()->seat_nodes().size()), c.seats);
    // Seat 0 is the user and is left out, since the styles checked here belong to the bots. The
    // same style must show in the bot, in the seat's data and in the tooltip.
    for (int seat = 1; seat < c.seats; ++seat) {
      ASSERT_NE(root->bot(seat), nullptr);
      EXPECT_EQ(root->table()->seats[seat].style, root->bot(seat)->style_name());
      EXPECT_EQ(root->table()->seats[seat].style, "标准 · 均衡");
      EXPECT_TRUE(root->table_view()->seat_nodes()[seat].tooltip.contains(QStringLiteral(" · 标准 · 均衡")));
    }
  }
}

TEST_F(RootWindowTest, NewTableDepthFollowsTheChoice) {
  auto root = make_root(true);
  root->_apply_new_table(3, 50);
  // 50 big blinds of 10 chips are 500 a seat, 1500 for the three.
  EXPECT_EQ(root->table()->chip_total(), 3 * 500);
  root->_apply_new_table(3, 200);
  EXPECT_EQ(root->table()->chip_total(), 3 * 2000);
  root->_apply_new_table(3, 75);  // not a depth the lobby offers
  // An unknown depth falls back to 100 BB, giving 1000 a seat, and not to the 200 BB of the table
  // before it.
  EXPECT_EQ(root->table()->chip_total(), 3 * 1000);
}

TEST_F(RootWindowTest, ComputerSeatsWaitForTheTimerAtTheStandardDelay) {
  auto root = make_root();
  root->_start_table(3);
  ASSERT_TRUE(advance_to_user(*root) && advance_to_computer(*root));
  EXPECT_TRUE(root->bot_timer_active());
  // 650 ms is the delay for the default speed of 1.
  EXPECT_EQ(root->bot_timer_interval(), 650);
  EXPECT_TRUE(root->turn_line().endsWith(QStringLiteral(" 准备行动…")));
  EXPECT_FALSE(root->dock()->check_call_button()->isEnabled());
}

TEST_F(RootWindowTest, SpeedPreferenceSetsTheDelay) {
  for (const auto& [speed, delay] : {std::pair{0, 1000}, std::pair{1, 650}, std::pair{2, 250}}) {
    auto root = make_root();
    // The speed is set before the table starts, so that the delay is already in force when the
    // first computer seat is scheduled.
    root->preferences().speed = speed;
    root->_start_table(3);
    ASSERT_TRUE(advance_to_user(*root) && advance_to_computer(*root));
    EXPECT_EQ(root->bot_timer_interval(), delay) << speed;
  }
}

TEST_F(RootWindowTest, OpeningAnOverlayStopsTheTimerAndClosingItStartsAFreshDelay) {
  auto root = make_root();
  root->_start_table(3);
  ASSERT_TRUE(advance_to_user(*root) && advance_to_computer(*root));
  ASSERT_TRUE(root->bot_timer_active());
  // The stamp changes when the hand moves on, so an equal stamp later means that no action slipped
  // in meanwhile.
  const std::string stamp = root->action_stamp();

  root->menu_button()->click();
  EXPECT_EQ(root->_top_modal(), root->menu());
  EXPECT_FALSE(root->bot_timer_active());
  EXPECT_EQ(root->turn_line(), QStringLiteral("牌局已暂停"));
  root->_bot_step();  // a timer that fired anyway changes nothing while the menu is open
  EXPECT_EQ(root->action_stamp(), stamp);
  root->menu()->close_button()->click();
  EXPECT_FALSE(root->_modal_open());
  EXPECT_TRUE(root->bot_timer_active());
  // The interval is the full delay again and not what was left of it when the menu opened.
  EXPECT_EQ(root->bot_timer_interval(), 650);

  root->menu_button()->click();
  root->menu()->entry_button(QStringLiteral("本手行动记录"))->click();
  EXPECT_EQ(root->_top_modal(), root->info());
  // The record sheet takes the menu's place instead of lying on top of it, so closing it leads
  // straight back to the table and the timer starts.
  EXPECT_TRUE(root->menu()->isHidden());
  EXPECT_FALSE(root->bot_timer_active());
  EXPECT_EQ(root->info()->heading(), QStringLiteral("本手行动记录"));
  EXPECT_EQ(root->info()->text(), root->explanation() + QStringLiteral("\n\n") + root->log());
  EXPECT_TRUE(root->info()->text().contains(QStringLiteral("牌局 ID  QM-")));
  // The sheet was opened from the menu and concerns no single opponent, so there is nothing to
  // configure.
  EXPECT_TRUE(root->info()->configure_button()->isHidden());
  root->info()->close_button()->click();
  EXPECT_TRUE(root->bot_timer_active());
}

TEST_F(RootWindowTest, TheTimerDrivesComputerSeatsOnItsOwn) {
  auto root = make_root();
  // The fastest setting, 250 ms, keeps the real wait short.
  root->preferences().speed = 2;
  root->_start_table(3);
  ASSERT_TRUE(advance_to_user(*root) && advance_to_computer(*root));
  const std::size_t events = root->table()->events.size();
  QElapsedTimer waited;
  // qWait runs the event loop, without which no timer fires. The loop looks again every 20 ms and
  // gives up after 5 seconds, so a timer that does not work fails the test instead of hanging it.
  waited.start();
  while (root->table()->events.size() == events && waited.elapsed() < 5000) QTest::qWait(20);
  EXPECT_GT(root->table()->events.size(), events);
}

TEST_F(RootWindowTest, FastFoldRunsTheRestOfTheHandAt80Ms) {
  auto root = make_root();
  root->_start_table(4);
  ASSERT_TRUE(advance_to_user(*root));
  root->dock()->fold_button()->click();
  ASSERT_TRUE(root->table()->seats[0].folded);
  int steps = 0;
  // The timer is inspected before each step and the step is then made by hand. No event loop runs
  // here, so the 80 ms timer does not act in between. The counter bounds the loop if the hand does
  // not finish.
  while (root->table()->phase != Phase::Complete && steps++ < 100) {
    ASSERT_TRUE(root->bot_timer_active());
    EXPECT_EQ(root->bot_timer_interval(), 80);
    EXPECT_TRUE(root->turn_line().endsWith(QStringLiteral("（快进）")));
    root->_bot_step();
  }
  EXPECT_EQ(root->table()->phase, Phase::Complete);
  EXPECT_FALSE(root->bot_timer_active());
}

TEST_F(RootWindowTest, WithoutFastFoldTheFoldedUserWatchesAtTheNormalSpeed) {
  auto root = make_root();
  root->preferences().fast_fold = false;
  root->_start_table(4);
  ASSERT_TRUE(advance_to_user(*root));
  root->_human_action("fold");
  // With four seats the user's fold leaves three players in, so the hand has to go on with a
  // computer seat.
  ASSERT_GT(root->table()->actor, 0);
  EXPECT_EQ(root->bot_timer_interval(), 650);
  EXPECT_EQ(root->turn_line(), QStringLiteral("你已弃牌 · 正在观看其余玩家"));
}

TEST_F(RootWindowTest, PauseStopsTheLoopAndDisablesTheDock) {
  auto root = make_root();
  root->_start_table(3);
  ASSERT_TRUE(advance_to_user(*root));
  root->pause_button()->click();
  EXPECT_TRUE(root->paused());
  EXPECT_EQ(root->pause_button()->text(), QStringLiteral("继续"));
  EXPECT_EQ(root->turn_line(), QStringLiteral("牌局已暂停"));
  EXPECT_FALSE(root->dock()->fold_button()->isEnabled());
  const std::string stamp = root->action_stamp();
  // The button is disabled while paused, so the action is called directly. The unchanged stamp
  // shows that the action refuses by itself and does not rely on the dock.
  root->_human_action("fold");
  EXPECT_EQ(root->action_stamp(), stamp);
  root->pause_button()->click();
  EXPECT_FALSE(root->paused());
  EXPECT_EQ(root->pause_button()->text(), QStringLiteral("暂停"));
  EXPECT_EQ(root->turn_line(), QStringLiteral("轮到你行动"));
  EXPECT_TRUE(root->dock()->fold_button()->isEnabled());
}

TEST_F(RootWindowTest, LosingFocusPausesAndClosesTheBetSheetExceptInSmokeMode) {
  auto root = make_shown_root();
  root->_start_table(3);
  ASSERT_TRUE(advance_to_user(*root));
  // This needs the shown root, since the bet sheet depends on real visibility. The call returns
  // true when the sheet opened.
  ASSERT_TRUE(root->dock()->open_bet());
  ASSERT_EQ(root->_top_modal(), root->dock()->bet_sheet());
  root->_application_inactive();
  EXPECT_TRUE(root->paused());
  EXPECT_FALSE(root->bot_timer_active());
  // The open sheet has to close as well as the game pause, so that the user comes back to the
  // plain table and not to a half-entered bet.
  EXPECT_FALSE(root->_modal_open());
  EXPECT_EQ(root->turn_line(), QStringLiteral("牌局已暂停"));

  auto smoke = make_root(true);
  smoke->_start_table(3);
  smoke->_application_inactive();
  // Scripted runs may lose the focus at any time, and a pause there would stop the script, so
  // smoke mode ignores the event.
  EXPECT_FALSE(smoke->paused());
}

TEST_F(RootWindowTest, SwitchingUnitsRelabelsTheDockAndTheTable) {
  auto root = make_root(true);
  root->_start_table(2);
  ASSERT_EQ(root->table()->actor, 0);
  // Heads-up seat 0 has posted the small blind of 5 and must add 5 to match the big blind of 10,
  // which reads as half a big blind or as 5 chips.
  EXPECT_EQ(root->dock()->check_call_button()->text(), QStringLiteral("跟注\n0.5 BB"));
  root->unit_switch()->button(0)->click();
  EXPECT_FALSE(root->preferences().use_bb);
  EXPECT_EQ(root->unit_switch()->selected(), 0);
  EXPECT_EQ(root->dock()->check_call_button()->text(), QStringLiteral("跟注\n5"));
  EXPECT_EQ(root->dock()->selected_raise(), 20);  // chips never change with the unit
  root->_unit_changed(1);
  EXPECT_EQ(root->unit_switch()->selected(), 1);
  EXPECT_EQ(root->dock()->check_call_button()->text(), QStringLiteral("跟注\n0.5 BB"));
}

// ---- All-in confirmation, engine refusals, rebuy -----------------------------------------------

// Heads-up on the first hand seat 0 is the button and small blind: it calls, the big blind
// moves all in, and the user faces a call of exactly its remaining stack.
void face_a_shove(RootWindow& root) {
  root._start_table(2);
  ASSERT_EQ(root.table()->actor, 0);
  // Calling brings the user's bet to 10 and leaves 990 of the 1000 chips. As this is a void
  // helper, a failed assertion leaves the helper but not the calling test.
  root._human_action("call");
  ASSERT_EQ(root.table()->actor, 1);
  // The shove is made on the table itself because a bot could choose something else. The refresh
  // after it is what puts the new decision into the dock.
  ASSERT_EQ(root.table()->act(1, "all_in"), "");
  root._refresh();
  ASSERT_EQ(root.table()->actor, 0);
}

TEST_F(RootWindowTest, CallingTheWholeStackAsksAndAcceptingCalls) {
  auto root = make_root(true);
  face_a_shove(*root);
  // The 990 chips left are 99 BB. Together with the 10 already bet they make the 100 BB total
  // named in the question's text.
  EXPECT_EQ(root->dock()->check_call_button()->text(), QStringLiteral("跟注全押\n99 BB"));
  root->dock()->check_call_button()->click();
  EXPECT_EQ(root->_top_modal(), root->confirmation());
  EXPECT_EQ(root->confirmation()->heading(), QStringLiteral("投入全部剩余筹码？"));
  EXPECT_EQ(root->confirmation()->message(),
            QStringLiteral("本次将投入 99 BB，本轮总额为 100 BB。确认后不能撤回；可在设置中关闭全押确认。"));
  EXPECT_EQ(root->confirmation()->accept_button()->text(), QStringLiteral("确认全押"));
  EXPECT_EQ(root->table()->seats[0].stack, 990);  // nothing applied before the answer
  root->confirmation()->accept_button()->click();
  // Both stacks are in, so no decision remains and the hand runs through to the showdown at once.
  EXPECT_EQ(root->table()->phase, Phase::Complete);
  EXPECT_TRUE(root->table()->result.showdown);
  EXPECT_EQ(root->table()->chip_total(), 2000);
}

TEST_F(RootWindowTest, AStaleAllInConfirmationDoesNothing) {
  auto root = make_root(true);
  root->_start_table(2);
  ASSERT_EQ(root->table()->actor, 0);
  root->_human_action("all_in");
  ASSERT_EQ(root->_top_modal(), root->confirmation());
  // While the question is open the hand moves on to a new decision of the user's, at which
  // going all in is legal again: the old answer must not be applied to it.
  Table& table = *root->table();
  // These moves go to the table directly, without a refresh, so the root still holds the question
  // from the first hand. In the second hand seat 1 acts first, and its call brings the turn back
  // to seat 0.
  ASSERT_EQ(table.act(0, "fold"), "");
  ASSERT_EQ(table.start_hand(), "");
  ASSERT_EQ(table.act(table.actor, "call"), "");
  ASSERT_EQ(table.actor, 0);
  // The count is taken after the table has moved on, so an all-in wrongly applied to the new
  // decision would show as an extra event and a smaller stack.
  const std::size_t events = table.events.size();
  const int stack = table.seats[0].stack;
  root->confirmation()->accept_button()->click();
  EXPECT_EQ(table.events.size(), events);
  EXPECT_EQ(table.seats[0].stack, stack);
  EXPECT_FALSE(root->_modal_open());
}

TEST_F(RootWindowTest, DecliningTheAllInQuestionLeavesTheDecisionOpen) {
  auto root = make_root(true);
  face_a_shove(*root);
  root->_human_action("check_call");
  root->confirmation()->cancel_button()->click();
  EXPECT_EQ(root->table()->actor, 0);
  EXPECT_EQ(root->table()->seats[0].stack, 990);
  EXPECT_EQ(root->turn_line(), QStringLiteral("轮到你行动"));
  // Declining leaves no trace of the first attempt: the same action brings up the question again
  // and can be accepted this time.
  root->_human_action("check_call");
  root->confirmation()->accept_button()->click();
  EXPECT_EQ(root->table()->phase, Phase::Complete);
}

TEST_F(RootWindowTest, AllInAndRaiseToTheWholeStackAskTooButSmallerRaisesDoNot) {
  const struct {
    const char* name;
    std::string action;
    // The amount of a raise is the total to raise to. A target of 1000 is the whole starting stack
    // of 100 BB and has to be confirmed, while 40 leaves 960 behind and goes through at once.
    int amount;
    bool asks;
  } cases[] = {{"all-in", "all_in", 0, true}, {"raise to the stack", "raise", 1000, true}, {"raise", "raise", 40, false}};
  for (const auto& c : cases) {
    auto root = make_root(true);
    root->_start_table(2);
    root->_human_action(c.action, c.amount);
    EXPECT_EQ(root->_top_modal() == root->confirmation(), c.asks) << c.name;
    if (!c.asks) {
      // The street bet equals the 40 asked for, with the small blind of 5 already posted counted
      // inside it and not added on top.
      EXPECT_EQ(root->table()->seats[0].street_bet, c.amount) << c.name;
    }
  }
}

TEST_F(RootWindowTest, AnEngineRefusalShowsInTheTurnLineAndChangesNothing) {
  auto root = make_root(true);
  root->_start_table(2);
  const std::string stamp = root->action_stamp();
  root->_human_action("raise", 5);  // below the bet to match
  // The expected text comes from making the same refused move on a copy of the table, so the
  // wording is not repeated here and the root's table stays untouched.
  EXPECT_EQ(root->turn_line().toStdString(), Table(*root->table()).act(0, "raise", 5));
  EXPECT_FALSE(root->turn_line().isEmpty());
  EXPECT_EQ(root->action_stamp(), stamp);
}

TEST_F(RootWindowTest, WithConfirmationOffTheShoveIsCalledAtOnce) {
  auto root = make_root(true);
  // The preference is set before the hand is dealt. The call at the end then meets no question and
  // is applied directly.
  root->preferences().confirm_all_in = false;
  face_a_shove(*root);
  root->_human_action("check_call");
  EXPECT_FALSE(root->_modal_open());
  EXPECT_EQ(root->table()->phase, Phase::Complete);
}

TEST_F(RootWindowTest, BustingLeadsToTheRebuyQuestion) {
  auto root = make_root(true);
  root->_start_table(2);
  // All-in hands, the other seat always calling, until someone is broke (a split pot just
  // deals again).
  for (int hand = 0; hand < 30 && !HandLoop::needs_rebuy(root->table()->view_for(0)); ++hand) {
    // The first round uses the hand that starting the table dealt. Later rounds need a new one,
    // and it is asked for only after the hand before has finished.
    if (root->table()->phase == Phase::Complete) root->_next_hand();
    for (int step = 0; step < 10 && root->table()->phase != Phase::Complete; ++step) {
      if (root->table()->actor == 0) {
        // The last argument lets the all-in go ahead without the confirmation, which would
        // otherwise stop the loop at an open question.
        root->_human_action("all_in", 0, true);
      } else {
        const int seat = root->table()->actor;
        ASSERT_EQ(root->table()->act(seat, root->table()->legal_actions(seat).check ? "check" : "call"), "");
        root->_refresh();
      }
    }
  }
  // The loop also ends after 30 hands, so this makes sure that it ended because a seat ran out of
  // chips. Either seat can be the one.
  ASSERT_TRUE(HandLoop::needs_rebuy(root->table()->view_for(0)));
  // The address and the hand number identify this very table. Both must be unchanged after the
  // user declines, which rules out a table quietly rebuilt in the same state.
  const Table* finished = root->table();
  const int hand = finished->hand_number;
  EXPECT_EQ(root->dock()->next_button()->text(), QStringLiteral("补码重开本桌"));
  root->dock()->next_button()->click();
  EXPECT_EQ(root->confirmation()->heading(), QStringLiteral("补码重开本桌？"));
  EXPECT_EQ(root->confirmation()->message(),
            QStringLiteral("所有座位将恢复为 100 BB，重新开始 2 人练习桌。已完成的历史牌局会保留。"));
  EXPECT_EQ(root->confirmation()->accept_button()->text(), QStringLiteral("补码并重开"));

  root->confirmation()->cancel_button()->click();
  EXPECT_EQ(root->table(), finished);
  EXPECT_EQ(root->table()->hand_number, hand);
  EXPECT_EQ(root->table()->phase, Phase::Complete);
  EXPECT_TRUE(root->table_view()->scene().complete);  // the finished hand stays on screen

  root->dock()->next_button()->click();
  root->confirmation()->accept_button()->click();
  EXPECT_EQ(root->table()->hand_number, 1);
  // Both seats are back at 1000 chips and the count of hands starts again at 1, so the rebuy
  // builds a new table instead of topping up the broke seat.
  EXPECT_EQ(root->table()->chip_total(), 2000);
  EXPECT_NE(root->table()->phase, Phase::Complete);
}

TEST_F(RootWindowTest, AfterAHandTheDockOffersTheNextHandAndItsReview) {
  auto root = make_root(true);
  face_a_shove(*root);
  // Folding to the shove ends the hand without a showdown and leaves both seats with chips, so the
  // dock offers the next hand and not a rebuy.
  root->_human_action("fold");
  ASSERT_EQ(root->table()->phase, Phase::Complete);
  EXPECT_FALSE(root->dock()->next_button()->isHidden());
  EXPECT_FALSE(root->dock()->review_button()->isHidden());
  EXPECT_TRUE(root->dock()->next_button()->isEnabled());
  EXPECT_TRUE(root->dock()->review_button()->isEnabled());
  EXPECT_TRUE(root->dock()->fold_button()->isHidden());
  root->dock()->next_button()->click();
  EXPECT_EQ(root->table()->hand_number, 2);
}

// ---- Hand files ------------------------------------------------------------------------------

TEST_F(RootWindowTest, ACompletedHandIsSavedOnceAsAVerifiableHandFile) {
  auto root = make_root();
  root->_start_table(3);
  play_out(*root);
  ASSERT_EQ(root->table()->phase, Phase::Complete);
  EXPECT_EQ(root->save_status(), "记录已保存");
  EXPECT_EQ(root->saved_hand(), 1);
  const std::string name = HandLoop::hand_file_name(root->session_id(), 1);
  // The whole directory listing is compared, so an extra file from a second save would fail here
  // as well.
  ASSERT_EQ(hand_files(), std::vector<std::string>{name});

  const nlohmann::json read = History::read_record(hands() / name);
  ASSERT_TRUE(read.contains("record")) << read.dump();
  const nlohmann::json& record = read["record"];
  // The id is worked out again from the record as read back, so a value changed on the way to the
  // disk would give a different one.
  EXPECT_EQ(record["id"], History::hand_id(record));
  EXPECT_EQ(record["seat_names"], nlohmann::json({"你", "小夏", "阿岚"}));
  EXPECT_EQ(record["ai_dialogue"], nlohmann::json::array());
  EXPECT_EQ(record["online_seats"], nlohmann::json({false, false}));
  EXPECT_EQ(record["difficulty"], 1);
  EXPECT_EQ(record["bot_version"], "opponent-2");
  // The profiles cover the two computer seats only. Level 1 with aggression 0 is the default that
  // the table shows as standard and balanced, and the single change entry at event 0 says it was
  // in force from the first event.
  EXPECT_EQ(record["opponents"], nlohmann::json::parse(R"([{"difficulty":1,"aggression":0},{"difficulty":1,"aggression":0}])"));
  EXPECT_EQ(record["opponent_changes"], nlohmann::json::parse(R"([{"event":0,"profiles":[{"difficulty":1,"aggression":0},{"difficulty":1,"aggression":0}]}])"));
  EXPECT_EQ(record["table_size"], 3);
  // The time of saving depends on the clock, so only its shape is checked.
  EXPECT_TRUE(matches(record["saved_at"].get<std::string>(), R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"));
  // The stored events are played through the rules again, which shows that the record holds all
  // that is needed to rebuild the hand.
  EXPECT_TRUE(History::replay(record).ok());

  // Later refreshes of the same hand never write it again.
  fs::remove(hands() / name);
  // The file has just been deleted, so a refresh that saved the hand again would bring it back and
  // be noticed.
  root->_refresh();
  root->_refresh();
  EXPECT_TRUE(hand_files().empty());

  root->_next_hand();
  play_out(*root);
  // Just the second hand's file is there. The deleted first one has not come back with the later
  // save.
  EXPECT_EQ(hand_files(), std::vector<std::string>{HandLoop::hand_file_name(root->session_id(), 2)});
}

TEST_F(RootWindowTest, AFailedSaveIsShownAndRetriedUntilItSucceeds) {
  // A plain file where the hands directory should be makes every write fail.
  { std::ofstream(hands()) << "not a directory"; }
  auto root = make_root();
  root->_start_table(2);
  play_out(*root);
  ASSERT_EQ(root->table()->phase, Phase::Complete);
  // The status names the cause the user can mend: a file stands where the folder belongs.
  EXPECT_EQ(root->save_status(), "保存失败 · 牌局文件夹的位置被一个文件占用；返回此页会重试");
  // While no save has succeeded the number stays at -1, which is how the root knows at the next
  // refresh that this hand still has to be written.
  EXPECT_EQ(root->saved_hand(), -1);
  EXPECT_TRUE(root->turn_line().endsWith(QStringLiteral("\n保存失败 · 牌局文件夹的位置被一个文件占用；返回此页会重试")));

  root->_refresh();
  EXPECT_EQ(root->saved_hand(), -1);
  // With the blocking file gone the folder can be created, and the next refresh saves the hand
  // without any action by the user.
  fs::remove(hands());
  root->_refresh();
  EXPECT_EQ(root->save_status(), "记录已保存");
  EXPECT_EQ(root->saved_hand(), 1);
  EXPECT_FALSE(root->turn_line().contains(QStringLiteral("失败")));
  root->_refresh();
  // The refresh before this one comes after the save, so a single file means that the retries stop
  // once one has worked.
  EXPECT_EQ(hand_files().size(), 1u);
}

// ---- Home, lobby and the back action -----------------------------------------------------------

TEST_F(RootWindowTest, BackFromTheTableOpensHomeThenAsksToQuitThenCancelsTheQuestion) {
  auto root = make_root(true);
  root->_start_table(2);
  // The argument is a time in milliseconds, given by the test so that it need not wait. A press
  // within 350 ms of the one before is dropped: 1200 is too soon after 1000, while 1600 and 2000
  // are far enough apart to count.
  root->_system_back(1000);  // table screen -> home
  EXPECT_EQ(root->_top_modal(), root->home());
  root->_system_back(1200);  // 200 ms later: ignored
  EXPECT_EQ(root->_top_modal(), root->home());
  root->_system_back(1600);  // home -> asks to quit
  EXPECT_EQ(root->_top_modal(), root->confirmation());
  EXPECT_EQ(root->confirmation()->heading(), QStringLiteral("退出 Quillmere？"));
  EXPECT_EQ(root->confirmation()->message(), QStringLiteral("当前牌桌与已完成的记录会保留在本机。"));
  EXPECT_EQ(root->confirmation()->accept_button()->text(), QStringLiteral("退出"));
  root->_system_back(2000);  // cancels the question
  EXPECT_EQ(root->_top_modal(), root->home());
  // Back on the question means cancel, so a user who keeps pressing it moves between home and the
  // question and does not leave the program.
  EXPECT_EQ(quits_, 0);
  root->home()->primary_button()->click();  // "继续对局  →"
  EXPECT_FALSE(root->_modal_open());
}

TEST_F(RootWindowTest, AcceptingTheQuitQuestionOnHomeQuits) {
  auto root = make_root();
  // With no table open home is already in front, so a single step back leads to the quit question.
  root->_back();
  ASSERT_EQ(root->confirmation()->heading(), QStringLiteral("退出 Quillmere？"));
  root->confirmation()->accept_button()->click();
  EXPECT_EQ(quits_, 1);
}

TEST_F(RootWindowTest, EscapeInsideTheConfirmationGoesThroughTheBackGate) {
  auto root = make_shown_root();
  root->_back();  // on home: the quit question
  ASSERT_EQ(root->_top_modal(), root->confirmation());
  // The key goes to the button that has the focus and still has to reach the root's back handling.
  // The shown root is needed for that.
  QTest::keyClick(root->confirmation()->cancel_button(), Qt::Key_Escape);
  EXPECT_EQ(root->_top_modal(), root->home());
  // This direct call is not held up by the gate and reopens the question at once. The Escape after
  // it is, because it follows the first Escape too closely, and so the question stays.
  root->_back();
  QTest::keyClick(root->confirmation()->cancel_button(), Qt::Key_Escape);  // within 350 ms of the last
  EXPECT_EQ(root->_top_modal(), root->confirmation());
}

TEST_F(RootWindowTest, BackClosesTheFrontOverlayFirst) {
  auto root = make_root(true);
  root->_start_table(2);
  root->_open_menu();
  root->menu()->entry_button(QStringLiteral("本手行动记录"))->click();
  root->_back();
  // The record sheet replaced the menu when it opened, so one step back reaches the table and the
  // menu does not come up again.
  EXPECT_FALSE(root->_modal_open());
  root->_open_menu();
  root->_back();
  EXPECT_FALSE(root->_modal_open());
  // The lobby over home: back closes the lobby and home stays.
  root->_open_home();
  root->home()->new_table_button()->click();
  ASSERT_EQ(root->_top_modal(), root->lobby());
  root->_back();
  EXPECT_EQ(root->_top_modal(), root->home());
}

TEST_F(RootWindowTest, PlayWithoutATableOpensTheLobbyAndStartsTheChosenTable) {
  auto root = make_root(true);
  root->home()->primary_button()->click();
  ASSERT_EQ(root->_top_modal(), root->lobby());
  EXPECT_FALSE(root->home()->isHidden());  // the lobby lies over home
  Lobby* lobby = root->lobby();
  EXPECT_EQ(lobby->back_button()->text(), QStringLiteral("‹ 主界面"));
  EXPECT_EQ(lobby->start_button()->text(), QStringLiteral("开始 2 人桌"));
  EXPECT_EQ(lobby->summary_label()->text(),
            QStringLiteral("2 人桌 · 每人 100 BB · 盲注 5 / 10\r\n虚拟筹码 · 无前注 · 无抽水"));
  EXPECT_TRUE(lobby->opponents_button()->isEnabled());

  lobby->preset_button(1)->click();  // 6 seats
  EXPECT_EQ(root->selected_count(), 6);
  EXPECT_EQ(lobby->framed(), 1);
  EXPECT_EQ(lobby->count_picker()->currentText(), QStringLiteral("6 人 · 你 + 5 个电脑"));
  // The picker begins at two seats, so index 5 stands for seven. Setting the index does not emit
  // activated, and the test sends the signal itself, as a user's choice would.
  lobby->count_picker()->setCurrentIndex(5);  // 7 seats, chosen in the picker
  emit lobby->count_picker()->activated(5);
  EXPECT_EQ(root->selected_count(), 7);
  // Seven seats match none of the presets, so no preset button is framed.
  EXPECT_EQ(lobby->framed(), -1);
  lobby->depth_picker()->setCurrentIndex(0);
  emit lobby->depth_picker()->activated(0);
  EXPECT_EQ(lobby->summary_label()->text(),
            QStringLiteral("7 人桌 · 每人 50 BB · 盲注 5 / 10\r\n虚拟筹码 · 无前注 · 无抽水"));
  EXPECT_EQ(lobby->start_button()->text(), QStringLiteral("开始 7 人桌"));

  lobby->start_button()->click();  // no table: no question
  ASSERT_NE(root->table(), nullptr);
  EXPECT_EQ(root->table()->seat_count(), 7);
  // The first depth in the list is 50 BB, or 500 chips a seat, which makes 3500 for the seven.
  EXPECT_EQ(root->table()->chip_total(), 7 * 500);
  EXPECT_FALSE(root->_modal_open());
  EXPECT_TRUE(root->home()->isHidden());
  EXPECT_TRUE(root->lobby()->isHidden());
}

TEST_F(RootWindowTest, PlayWithATableContinuesItAndHomeDescribesIt) {
  auto root = make_root();
  root->_start_table(3);
  ASSERT_TRUE(advance_to_user(*root) && advance_to_computer(*root));
  root->menu_button()->click();
  root->menu()->entry_button(QStringLiteral("返回主界面 · 保留牌桌"))->click();
  ASSERT_EQ(root->_top_modal(), root->home());
  EXPECT_FALSE(root->bot_timer_active());
  Home* home = root->home();
  EXPECT_EQ(home->primary_button()->text(), QStringLiteral("继续对局  →"));
  EXPECT_FALSE(home->new_table_button()->isHidden());
  // The hand's street depends on how the bots played, so the expected text is built from the
  // table's current phase.
  EXPECT_EQ(home->note_label()->text(), QStringLiteral("3 人桌 · 第 1 手 · %1")
                                            .arg(QString::fromUtf8(HandLoop::phase_text(root->table()->phase).data())));
  EXPECT_EQ(home->status_label()->text(), QStringLiteral("当前牌桌已保留，回到牌桌后继续。"));
  // Keeping the address shows after the click that the same table goes on and has not been
  // rebuilt. Its timer, stopped while home was in front, is running again.
  const Table* open = root->table();
  home->primary_button()->click();
  EXPECT_EQ(root->table(), open);
  EXPECT_FALSE(root->_modal_open());
  EXPECT_TRUE(root->bot_timer_active());
}

TEST_F(RootWindowTest, StartingFromTheLobbyWithATableOpenAsksAndDecliningKeepsTheTable) {
  auto root = make_root(true);
  root->_start_table(6);
  const Table* first = root->table();
  root->menu_button()->click();
  root->menu()->entry_button(QStringLiteral("新建牌桌"))->click();
  ASSERT_EQ(root->_top_modal(), root->lobby());
  Lobby* lobby = root->lobby();
  EXPECT_EQ(lobby->back_button()->text(), QStringLiteral("‹ 返回牌桌"));
  // Opened over a table, the lobby starts from that table's number of seats, and its button speaks
  // of restarting instead of starting.
  EXPECT_EQ(lobby->count(), 6);
  EXPECT_EQ(lobby->start_button()->text(), QStringLiteral("重开 6 人桌"));
  EXPECT_EQ(lobby->summary_label()->text(),
            QStringLiteral("6 人桌 · 每人 100 BB · 盲注 5 / 10\r\n现有牌桌将被替换，开始前需要确认。"));

  lobby->preset_button(2)->click();  // 9 seats
  lobby->start_button()->click();
  ASSERT_EQ(root->_top_modal(), root->confirmation());
  EXPECT_EQ(root->confirmation()->heading(), QStringLiteral("重开 9 人练习桌？"));
  EXPECT_EQ(root->confirmation()->message(),
            QStringLiteral("所有座位将重置为 100 BB。当前牌桌的进度会被替换，已完成的历史牌局会保留。"));
  EXPECT_EQ(root->confirmation()->accept_button()->text(), QStringLiteral("重置并入座"));
  root->confirmation()->cancel_button()->click();
  EXPECT_EQ(root->table(), first);
  EXPECT_EQ(root->table()->seat_count(), 6);
  // Declining returns to the lobby, which was under the question, and not to the table. The choice
  // of nine seats can still be changed there.
  EXPECT_EQ(root->_top_modal(), root->lobby());

  // Closing the lobby puts the choice back to the open table.
  lobby->back_button()->click();
  EXPECT_FALSE(root->_modal_open());
  // Nine seats had been picked but not played. If that choice stayed behind, the next visit to the
  // lobby would offer a size that differs from the open table.
  EXPECT_EQ(lobby->count(), 6);
  EXPECT_EQ(root->selected_count(), 6);

  root->_open_lobby();
  lobby->preset_button(2)->click();
  lobby->start_button()->click();
  root->confirmation()->accept_button()->click();
  EXPECT_NE(root->table(), first);
  EXPECT_EQ(root->table()->seat_count(), 9);
  EXPECT_FALSE(root->_modal_open());
}

TEST_F(RootWindowTest, ReturnTextFollowsWhatIsBehind) {
  auto root = make_root(true);
  // Home is in front when a root starts. The text names the screen a later one would return to,
  // and the same call is repeated with the lobby and then the table in that place.
  EXPECT_EQ(root->_return_text(), QStringLiteral("返回主界面"));
  root->_open_lobby();
  EXPECT_EQ(root->_return_text(), QStringLiteral("返回选桌"));
  root->lobby()->start_button()->click();
  EXPECT_EQ(root->_return_text(), QStringLiteral("返回牌桌"));
}

TEST_F(RootWindowTest, MenuEntriesWithoutTheirScreensAreDisabled) {
  auto root = make_root(true);
  root->_start_table(2);
  root->_open_menu();
  EXPECT_EQ(root->menu()->heading(), QStringLiteral("牌桌菜单"));
  for (const QString& entry : TableMenu::entries()) {
    // These are the two menu entries with no screen to open. The loop runs over the menu's own
    // list, so an entry added later is expected to be enabled unless it is named here.
    const bool later = entry == QStringLiteral("训练室") || entry == QStringLiteral("玩法帮助");
    EXPECT_EQ(root->menu()->entry_button(entry)->isEnabled(), !later) << entry.toStdString();
  }
  root->_open_menu();  // already open: nothing changes
  EXPECT_EQ(root->_top_modal(), root->menu());
}

// ---- Seat details ----------------------------------------------------------------------------

TEST_F(RootWindowTest, TappingASeatShowsItsDetailsAndOnlyOpponentsOfferConfiguration) {
  auto root = make_root(true);
  root->_start_table(3);
  ASSERT_TRUE(advance_to_user(*root));
  // The view is the user's own, taken before the sheets open, and supplies the expected hole cards
  // for seat 0.
  const PlayerView view = root->table()->view_for(0);
  const struct {
    int seat;
    bool configure;
  } cases[] = {{0, false}, {1, true}, {2, true}};
  for (const auto& c : cases) {
    // The details show the seat as it was tapped (behind the sheet it reads as paused).
    const SeatScene node = root->table_view()->seat_nodes()[c.seat];
    // The signal is emitted directly, which spares the test from finding where each seat is drawn.
    emit root->table_view()->seat_selected(c.seat);
    ASSERT_EQ(root->_top_modal(), root->info()) << c.seat;
    EXPECT_EQ(root->info()->heading(), node.name + QStringLiteral(" · 座位详情"));
    EXPECT_EQ(root->info()->seat(), c.seat);
    EXPECT_TRUE(root->info()->text().startsWith(node.tooltip + QStringLiteral("\n\n") + node.status));
    // The user's own cards are spelled out while an opponent's are given as not shown, so the
    // sheet must not reveal more than the table does.
    const QString cards = c.seat == 0 ? QString::fromStdString(cards_text(view.seats[0].hole)) : QStringLiteral("未公开");
    EXPECT_TRUE(root->info()->text().endsWith(QStringLiteral("\n底牌：") + cards)) << root->info()->text().toStdString();
    EXPECT_EQ(root->info()->configure_button()->isHidden(), !c.configure) << c.seat;
    EXPECT_EQ(root->info()->preferred_height, 610);
    // Taps are ignored while an overlay is open, so the sheet has to close before the next seat is
    // tried.
    root->info()->close_sheet();
  }
  EXPECT_EQ(root->table_view()->seat_nodes()[0].name, QStringLiteral("你"));
}

TEST_F(RootWindowTest, SeatTapsAreIgnoredBehindAnOverlayAndWithoutATable) {
  auto root = make_root(true);
  emit root->table_view()->seat_selected(1);  // home, no table
  EXPECT_EQ(root->_top_modal(), root->home());
  root->_start_table(2);
  root->_open_menu();
  emit root->table_view()->seat_selected(1);
  EXPECT_EQ(root->_top_modal(), root->menu());
  // The tap neither replaces the menu nor opens a sheet beneath it.
  EXPECT_TRUE(root->info()->isHidden());
}

// ---- The dock under overlays ---------------------------------------------------------------

TEST_F(RootWindowTest, TheDockStaysUsableUnderTheBetSheetButNotUnderAnyOtherOverlay) {
  auto root = make_shown_root(true);
  root->_start_table(2);
  ASSERT_EQ(root->table()->actor, 0);
  ActionDock* dock = root->dock();
  ASSERT_TRUE(dock->open_bet());
  EXPECT_EQ(root->_top_modal(), dock->bet_sheet());
  // The bet sheet holds the game like any overlay, which is why the turn line reads as paused. The
  // dock's controls stay enabled all the same, because the sheet is made of them.
  EXPECT_EQ(root->turn_line(), QStringLiteral("牌局已暂停"));
  // The list's type is written out because the pointers are of different widget classes and the
  // compiler could not settle on a common one.
  for (QWidget* w : std::initializer_list<QWidget*>{dock->amount_field(), dock->slider(), dock->raise_button(),
                                                    dock->all_in_button(), dock->quick_buttons()[0]}) {
    EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
  }
  dock->quick_buttons()[3]->click();  // "3 BB"
  EXPECT_EQ(dock->selected_raise(), 30);
  dock->raise_button()->click();
  EXPECT_FALSE(root->_modal_open());
  // 3 BB are 30 chips, and the raise is to that total, with the posted small blind of 5 included.
  EXPECT_EQ(root->table()->seats[0].street_bet, 30);

  // Any other overlay disables the dock.
  auto other = make_root(true);
  other->_start_table(2);
  // Each pair holds the steps that open an overlay and those that lead back to the bare table. The
  // quit question needs two steps each way, since home lies between it and the table.
  const std::pair<std::function<void()>, std::function<void()>> overlays[] = {
      {[&] { other->_open_menu(); }, [&] { other->_back(); }},
      {[&] { other->_open_home(); }, [&] { other->_continue_table(); }},
      {[&] { other->_open_lobby(); }, [&] { other->_back(); }},
      {[&] { other->_seat_details(1); }, [&] { other->_back(); }},
      {[&] { other->_back(); other->_back(); }, [&] { other->_back(); other->_continue_table(); }},  // quit question
  };
  for (const auto& [open, close] : overlays) {
    open();
    ASSERT_TRUE(other->_modal_open());
    EXPECT_FALSE(other->dock()->fold_button()->isEnabled());
    EXPECT_FALSE(other->dock()->check_call_button()->isEnabled());
    EXPECT_FALSE(other->dock()->open_bet_button()->isEnabled());
    EXPECT_FALSE(other->dock()->open_bet());
    close();
    // The next pair starts from wherever this one ends, so an overlay left open would spoil the
    // cases after it and the test stops here instead.
    ASSERT_FALSE(other->_modal_open());
    EXPECT_TRUE(other->dock()->fold_button()->isEnabled());
  }
}

// ---- Focus and keys --------------------------------------------------------------------------

TEST_F(RootWindowTest, ControlsBehindTheFrontOverlayCannotTakeTheFocusUntilItCloses) {
  auto root = make_shown_root(true);
  root->_start_table(2);
  // The policies are noted before anything opens, so that the end of the test can check that
  // exactly these come back and not some general default.
  const Qt::FocusPolicy pause_policy = root->pause_button()->focusPolicy();
  const Qt::FocusPolicy fold_policy = root->dock()->fold_button()->focusPolicy();
  ASSERT_NE(pause_policy, Qt::NoFocus);

  root->_open_menu();
  // Opening an overlay moves the focus into it. Were it left on a control behind, keys would still
  // reach that control.
  EXPECT_EQ(focused(*root), static_cast<QWidget*>(root->menu()->close_button()));
  EXPECT_EQ(root->pause_button()->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(root->dock()->fold_button()->focusPolicy(), Qt::NoFocus);
  EXPECT_NE(root->menu()->entry_button(QStringLiteral("新建牌桌"))->focusPolicy(), Qt::NoFocus);

  root->menu()->entry_button(QStringLiteral("新建牌桌"))->click();
  EXPECT_EQ(focused(*root), static_cast<QWidget*>(root->lobby()->start_button()));
  root->lobby()->start_button()->click();
  ASSERT_EQ(root->_top_modal(), root->confirmation());
  // The focus lands on the cancel button, so a key pressed without thinking declines the question
  // rather than replacing the table.
  EXPECT_EQ(focused(*root), static_cast<QWidget*>(root->confirmation()->cancel_button()));
  // The rule holds between overlays too: the lobby had the focus a moment ago and is locked while
  // the question lies over it. It gets its policies back when the question closes, although the
  // table below stays locked.
  EXPECT_EQ(root->lobby()->start_button()->focusPolicy(), Qt::NoFocus);
  root->confirmation()->cancel_button()->click();
  EXPECT_NE(root->lobby()->start_button()->focusPolicy(), Qt::NoFocus);
  root->_close_lobby();

  EXPECT_FALSE(root->_modal_open());
  EXPECT_EQ(root->pause_button()->focusPolicy(), pause_policy);
  EXPECT_EQ(root->dock()->fold_button()->focusPolicy(), fold_policy);
  EXPECT_EQ(focused(*root), root->key_target());

  root->_open_home();
  EXPECT_EQ(focused(*root), static_cast<QWidget*>(root->home()->primary_button()));
}

TEST_F(RootWindowTest, KeysActPauseAndGoBackButAreSwallowedBehindAnOverlay) {
  auto root = make_shown_root(true);
  root->_start_table(3);
  ASSERT_TRUE(advance_to_user(*root));

  root->_open_menu();
  const std::string stamp = root->action_stamp();
  QTest::keyClick(root.get(), Qt::Key_F);
  QTest::keyClick(root.get(), Qt::Key_P);
  // With the menu open neither key gets through: F would have changed the stamp, and P would have
  // paused the game.
  EXPECT_EQ(root->action_stamp(), stamp);
  EXPECT_FALSE(root->paused());
  root->menu()->close_button()->click();

  QTest::keyClick(root.get(), Qt::Key_P);
  EXPECT_TRUE(root->paused());
  QTest::keyClick(root.get(), Qt::Key_Space);
  EXPECT_EQ(root->action_stamp(), stamp);  // paused: keys do not act
  QTest::keyClick(root.get(), Qt::Key_P);
  EXPECT_FALSE(root->paused());

  // What Space should do is worked out before the key is pressed, because the move changes which
  // actions are legal.
  const std::string expected = root->table()->legal_actions(0).check ? "check" : "call";
  QTest::keyClick(root.get(), Qt::Key_Space);
  // Smoke mode runs no timer, so no computer seat has acted since the key and the newest event is
  // still the user's.
  EXPECT_EQ(root->table()->events.back().seat, 0);
  EXPECT_EQ(root->table()->events.back().action, expected);

  // The hand may end before the user is to act again, and then there is nothing to fold.
  if (advance_to_user(*root)) {
    QTest::keyClick(root.get(), Qt::Key_F);
    EXPECT_TRUE(root->table()->seats[0].folded);
  }
  QTest::keyClick(root.get(), Qt::Key_Escape);
  EXPECT_EQ(root->_top_modal(), root->home());
  // The Escape just before started the back gate. Here the real clock is in use, so the test has
  // to wait it out for the next key to count.
  QTest::qWait(400);  // past the 350 ms gate
  QTest::keyClick(root.get(), Qt::Key_Back);  // a phone's system back key
  EXPECT_EQ(root->_top_modal(), root->confirmation());
}

TEST_F(RootWindowTest, ROpensTheBetSheetWithTheFocusInTheAmountFieldAndKeysThenStayWithIt) {
  auto root = make_shown_root(true);
  root->_start_table(2);
  QTest::keyClick(root.get(), Qt::Key_R);
  EXPECT_EQ(root->_top_modal(), root->dock()->bet_sheet());
  EXPECT_EQ(focused(*root), static_cast<QWidget*>(root->dock()->amount_field()));
  const std::string stamp = root->action_stamp();
  // The keys go to the field that has the focus. If they passed on to the root, F would fold and
  // Space would call, and the stamp would change.
  QTest::keyClick(root->dock()->amount_field(), Qt::Key_F);
  QTest::keyClick(root->dock()->amount_field(), Qt::Key_Space);
  EXPECT_EQ(root->action_stamp(), stamp);
  QTest::keyClick(root->dock()->amount_field(), Qt::Key_Escape);  // back closes the sheet
  EXPECT_FALSE(root->_modal_open());
  EXPECT_EQ(root->action_stamp(), stamp);
}

// ---- Layout ----------------------------------------------------------------------------------

TEST_F(RootWindowTest, TheLogicalColumnIsScaledUniformlyToFitAndCentredWithEqualGutters) {
  auto root = make_shown_root(true);
  // The scale is the smaller of width / 540 and height / 960, and what is left over is split
  // between two sides. At 1280 x 800 it is 800 / 960, so the column is 540 x 0.833 = 450 wide and
  // starts at (1280 - 450) / 2 = 415.
  const struct {
    QSize window;
    QRect shown;  // where the 540 x 960 column appears
  } cases[] = {
      {{540, 960}, {0, 0, 540, 960}},       // one to one
      {{900, 960}, {180, 0, 540, 960}},     // wider: gutters left and right
      {{1280, 800}, {415, 0, 450, 800}},    // shorter: scaled down by 800 / 960
      {{800, 600}, {231, 0, 338, 600}},
      {{540, 500}, {129, 0, 282, 500}},
      {{360, 1000}, {0, 180, 360, 640}},    // narrower: gutters above and below
  };
  for (const auto& c : cases) {
    root->resize(c.window);
    // The resize has to be processed before the column's new place can be read.
    QCoreApplication::processEvents();
    const QRect shown = root->column_rect();
    // One pixel of slack covers rounding: at 800 x 600 the exact width is 337.5 and the left edge
    // 231.25.
    EXPECT_NEAR(shown.x(), c.shown.x(), 1) << c.window.width() << "x" << c.window.height();
    EXPECT_NEAR(shown.y(), c.shown.y(), 1) << c.window.width() << "x" << c.window.height();
    EXPECT_NEAR(shown.width(), c.shown.width(), 1) << c.window.width() << "x" << c.window.height();
    EXPECT_NEAR(shown.height(), c.shown.height(), 1) << c.window.width() << "x" << c.window.height();
    // Inside, every screen keeps its logical size.
    EXPECT_EQ(root->column()->size(), QSize(540, 960));
    // Screens are laid out on the same 540 x 960 whatever the window's size, and the scaling comes
    // after that. A layout that fits the column once therefore fits in all windows.
    EXPECT_EQ(root->home()->geometry(), QRect(0, 0, 540, 960));
  }
  root->_open_lobby();
  EXPECT_EQ(root->lobby()->geometry(), QRect(0, 0, 540, 960));
}

TEST(DataDirectory, FollowsTheEnvironmentOverride) {
  test::app();
  // The environment belongs to the whole process, so the value from outside is kept and put back
  // at the end for any test that runs later.
  const QByteArray saved = qgetenv("QUILLMERE_DATA_DIR");
  qputenv("QUILLMERE_DATA_DIR", "/tmp/quillmere-elsewhere");
  EXPECT_EQ(data_directory(), QStringLiteral("/tmp/quillmere-elsewhere"));
  // Without the variable the path comes from the platform. Its beginning differs between systems,
  // so only the last part is checked.
  qunsetenv("QUILLMERE_DATA_DIR");
  EXPECT_TRUE(data_directory().endsWith(QStringLiteral("/Quillmere")));
  if (!saved.isEmpty()) qputenv("QUILLMERE_DATA_DIR", saved);
}

}  // namespace
}  // namespace qm
