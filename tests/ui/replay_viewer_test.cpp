// The replay viewer on fixed hands: the frame texts in both units, movement (steps, slider,
// street picker, "我的下个决策" with its wrap-around, autoplay halting at seat 0's decisions),
// what each frame may show (hidden cards before the showdown), seat details, the live mode, and
// the store learning which hands were opened. Widgets get real mouse clicks; the screenshots of
// the replay are written to $QM_SCREENSHOT_DIR when it is set.
#include "ui/replay_viewer.h"

#include <filesystem>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include "../poker/table_test_support.h"
#include "poker/history.h"
#include "poker/training_store.h"
#include "qt_app.h"
#include "ui/replay_rules.h"
#include "ui/table_view.h"
#include "ui/unit_switch.h"

namespace qm {
namespace {

using nlohmann::json;
using test::card;
namespace fs = std::filesystem;

// Indexed by seat number, so seat 3 reads as 老王 in each expected text below. The array is const,
// and a const json must not be indexed past its end: tables here may have at most these six seats.
const json k_names = {"你", "阿杰", "小林", "老王", "阿梅", "大刘"};

using test::Step;

// Takes a table whose hand has already been started, gives each seat its entry from k_names and
// lets play_to_record run the steps. The names have to go in here because the replay texts are
// compared with them.
json finish_record(Table& table, const std::vector<Step>& steps) {
  std::vector<std::string> names;
  for (int seat = 0; seat < table.seat_count(); ++seat) names.push_back(k_names[static_cast<std::size_t>(seat)]);
  return test::play_to_record(table, steps, names);
}

// Six seats, button 0. Preflop: 老王 (3) raises to 20, 4 and 5 fold, seat 0 calls 20, the small
// blind folds, the big blind calls. The flop is checked round; on the turn 老王 bets 40, seat 0
// raises to 120 and both others fold: seat 0 wins without a showdown, 80 chips come back.
json fold_win_hand() {
  // Stacks of 1000 with blinds 5 and 10. The big blind of 10 is the divisor behind the BB texts
  // expected later: the raise to 20 reads 2 BB, the small blind 0.5 BB.
  Table table(std::vector<int>(6, 1000), 5, 10, 2);
  EXPECT_EQ(table.start_hand(0), "");
  // Each step is seat, action and, for a raise, the total reached; an opening bet is written as a
  // raise too. On the turn seat 0 goes to 120 against a bet of 40 that nobody matches further, so
  // 120 - 40 = 80 is refunded.
  json record = finish_record(table, {{3, "raise", 20}, {4, "fold"}, {5, "fold"}, {0, "call"}, {1, "fold"}, {2, "call"},
                                      {2, "check"}, {3, "check"}, {0, "check"},
                                      {2, "check"}, {3, "raise", 40}, {0, "raise", 120}, {2, "fold"}, {3, "fold"}});
  // Seat 1 plays a style of its own, the others follow the default level; table talk at event 6.
  record["opponents"] = json::array({{{"difficulty", 2}, {"aggression", 2}}, {{"difficulty", -1}, {"aggression", 0}}});
  // The event number is the moment the line is spoken: dialogue_lines gives nothing at event 5 and
  // this one line from event 6.
  record["ai_dialogue"] = json::array({{{"seat", 3}, {"name", "老王"}, {"text", "这把我来"}, {"event", 6}}});
  return record;
}

// Heads-up: seat 0 (button) moves all-in for 1000 and is called; the board runs out to a showdown.
json all_in_showdown_hand() {
  Table table({1000, 1000}, 5, 10, 5);
  // The hole pairs are dealt from the seat after the button. With button 0 the first pair, As Kd,
  // belongs to seat 1 and the queens to seat 0; the test that taps seat 1 at the showdown expects
  // exactly A♠ K♦.
  const std::vector<int> deck = test::stacked_deck({{card("As"), card("Kd")}, {card("Qs"), card("Qd")}},
                                                   {card("2c"), card("7h"), card("9d"), card("Jc"), card("3s")});
  EXPECT_EQ(table.start_hand(0, deck), "");
  return finish_record(table, {{0, "raise", 1000}, {1, "call"}});
}

// Three seats, button 1: the button and the small blind fold, so seat 0 (big blind) never acts.
json never_acts_hand() {
  // With button 1 the small blind is seat 2 and the big blind seat 0. Three-handed the button
  // opens the preflop action, so two folds end the hand before the turn reaches seat 0.
  Table table({1000, 1000, 1000}, 5, 10, 6);
  EXPECT_EQ(table.start_hand(1), "");
  return finish_record(table, {{1, "fold"}, {2, "fold"}});
}

// Uses EXPECT because a gtest ASSERT can't be used in a function that returns a value. A record
// that fails to replay therefore marks the test as failed, with the error text, and the caller
// still gets the result.
History::ReplayResult replayed(const json& record) {
  History::ReplayResult replay = History::replay(record);
  EXPECT_TRUE(replay.ok()) << replay.error;
  return replay;
}

// Hands the replay over in a shared_ptr, so the frames can outlive the temporary result made here.
ReplayFrames frames_of(const json& record) {
  return ReplayFrames::stored(std::make_shared<const History::ReplayResult>(replayed(record)));
}

// The first frame whose event is of `kind` (and, for actions, by `seat`).
std::size_t frame_of(const ReplayFrames& frames, EventKind kind, int seat = -1, bool decision = false) {
  // A move yields two frames, the decision point before it and the action itself. The `decision`
  // flag picks which of the two is wanted, and a negative seat matches any seat.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames.decision(i) != decision) continue;
    // For decision frames the kind isn't compared, so callers asking for one may pass
    // EventKind::Action merely to fill the argument.
    if (!decision && frames.event(i).kind != kind) continue;
    if (seat >= 0 && frames.event(i).seat != seat) continue;
    return i;
  }
  // ADD_FAILURE records the failure without leaving the function, which FAIL() couldn't do here as
  // it returns void. Index 0 then lets the caller carry on within range.
  ADD_FAILURE() << "no such frame";
  return 0;
}

// ---- Rules ------------------------------------------------------------------------------------

TEST(ReplayRules, EventTextsFollowTheUnit) {
  const ReplayFrames fold_win = frames_of(fold_win_hand());
  const ReplayFrames shove = frames_of(all_in_showdown_hand());
  // Seat 0 acts three times in this hand; the search stops at the first, the preflop call of 20,
  // not at the later raise to 120.
  const std::size_t call = frame_of(fold_win, EventKind::Action, 0);
  const std::size_t refund = frame_of(fold_win, EventKind::Refund);
  const std::size_t flop = frame_of(fold_win, EventKind::Street);
  const std::size_t finish = frame_of(fold_win, EventKind::Finish);
  const std::size_t raise = frame_of(shove, EventKind::Action, 0);
  // Points at the frames instead of copying them, so both hands can share one table of cases. The
  // two ReplayFrames above must live as long as the cases do.
  struct Case {
    const ReplayFrames* frames;
    std::size_t frame;
    bool use_bb;
    std::string text;
  };
  // Raises name the total reached, calls the chips added. In the shove hand seat 0 raises to 1000,
  // which is 100 BB, while seat 1 already has its big blind of 10 in and adds 990, hence 99 BB.
  // Both leave the stack empty, which brings the 全押 suffix.
  const std::vector<Case> cases = {
      {&fold_win, 0, true, "发出两张底牌\n对手底牌保持隐藏"},
      {&fold_win, 1, true, "阿杰 下盲注 0.5 BB"},
      {&fold_win, 1, false, "阿杰 下盲注 5"},
      {&fold_win, frame_of(fold_win, EventKind::Action, 3, true), true, "老王的决策点\n操作发生前的信息"},
      {&fold_win, frame_of(fold_win, EventKind::Action, 3), true, "老王 加注到 2 BB"},
      {&fold_win, frame_of(fold_win, EventKind::Action, 4), true, "阿梅 弃牌"},
      {&fold_win, call, true, "你 跟注 2 BB"},
      {&fold_win, call, false, "你 跟注 20"},
      {&fold_win, flop, true, "发出翻牌公共牌"},
      {&fold_win, refund, true, "你 收回未跟注筹码 8 BB"},
      {&fold_win, refund, false, "你 收回未跟注筹码 80"},
      {&fold_win, finish, true, "对手弃牌 · 直接结算"},
      {&shove, raise, true, "你 加注到 100 BB · 全押"},
      {&shove, raise, false, "你 加注到 1000 · 全押"},
      {&shove, frame_of(shove, EventKind::Action, 1), true, "阿杰 跟注 99 BB · 全押"},
      {&shove, frame_of(shove, EventKind::Finish), true, "摊牌结算"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplayRules::description(*c.frames, c.frame, c.use_bb), c.text) << "frame " << c.frame;
  }
  const std::string last = ReplayRules::description(fold_win, fold_win.size() - 1, true);
  // The line counts from one: the last index, size - 1, is shown as size / size.
  EXPECT_EQ(ReplayRules::position_line(fold_win.size() - 1, fold_win.size(), last),
            std::to_string(fold_win.size()) + " / " + std::to_string(fold_win.size()) + " · 对手弃牌 · 直接结算");
  // Index 0 of 12 becomes 1 / 12, and the line break within a description is turned into " · " so
  // that the position stays on a single line.
  EXPECT_EQ(ReplayRules::position_line(0, 12, "发出两张底牌\n对手底牌保持隐藏"), "1 / 12 · 发出两张底牌 · 对手底牌保持隐藏");
}

TEST(ReplayRules, NextOwnDecisionWrapsAndIsAbsentWhenSeatZeroNeverActed) {
  const ReplayFrames frames = frames_of(fold_win_hand());
  std::vector<std::size_t> own;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames.decision(i) && frames.actor(i) == 0) own.push_back(i);
  }
  // Seat 0 decides once on each street it sees: the preflop call, the flop check and the turn
  // raise.
  ASSERT_EQ(own.size(), 3u);
  // The search starts after the given frame. From own[0] it must therefore reach own[1] rather
  // than stay, and from own[2] or the last frame it runs past the end and begins again at own[0].
  EXPECT_EQ(ReplayRules::next_decision(frames, 0), own[0]);
  EXPECT_EQ(ReplayRules::next_decision(frames, own[0]), own[1]);
  EXPECT_EQ(ReplayRules::next_decision(frames, own[2]), own[0]);
  EXPECT_EQ(ReplayRules::next_decision(frames, frames.size() - 1), own[0]);
  EXPECT_TRUE(ReplayRules::hero_decision(frames, own[0]));
  // The frame right after a decision holds the action taken, which no longer counts as a decision.
  EXPECT_FALSE(ReplayRules::hero_decision(frames, own[0] + 1));

  const ReplayFrames never = frames_of(never_acts_hand());
  EXPECT_FALSE(ReplayRules::next_decision(never, 0).has_value());
  EXPECT_FALSE(ReplayRules::transport(never, 0, false).own_decision);
  // The only own decision wraps onto itself.
  const ReplayFrames single = frames_of(all_in_showdown_hand());
  const std::size_t only = *ReplayRules::next_decision(single, 0);
  // Nothing else qualifies before or after it, so the wrapped search comes back to the frame it
  // started from instead of returning empty.
  EXPECT_EQ(ReplayRules::next_decision(single, only), only);
}

TEST(ReplayRules, StreetsWithoutFramesAreDisabledAndEachStreetStartsWhereItWasDealt) {
  const ReplayFrames frames = frames_of(fold_win_hand());
  // The flags stand for preflop, flop, turn, river and settlement in this order; the hand ends by
  // folds on the turn, so only the river is missing. The extra parentheses keep the commas in the
  // braces from splitting the macro's arguments.
  EXPECT_EQ(ReplayRules::phases_present(frames), (std::array<bool, 5>{true, true, true, false, true}));
  const std::size_t flop = *ReplayRules::first_of_phase(frames, Phase::Flop);
  // The flop begins with the event that deals it, and the view of that frame already carries the
  // three cards.
  EXPECT_EQ(frames.event(flop).kind, EventKind::Street);
  EXPECT_EQ(frames.view(flop).board.size(), 3u);
  EXPECT_FALSE(ReplayRules::first_of_phase(frames, Phase::River).has_value());
  const std::size_t settled = *ReplayRules::first_of_phase(frames, Phase::Complete);
  // Chips that nobody called may be returned before the final settlement, so either event is
  // accepted as the first frame of this phase.
  EXPECT_TRUE(frames.event(settled).kind == EventKind::Finish || frames.event(settled).kind == EventKind::Refund);
  // Both players are all-in before the flop, yet the board is still dealt street by street. Each
  // phase thus has a frame although nobody acts after preflop.
  EXPECT_EQ(ReplayRules::phases_present(frames_of(all_in_showdown_hand())),
            (std::array<bool, 5>{true, true, true, true, true}));
}

TEST(ReplayRules, TransportAtTheEndsAndInLiveMode) {
  const ReplayFrames frames = frames_of(fold_win_hand());
  const ReplayRules::Transport first = ReplayRules::transport(frames, 0, false);
  EXPECT_FALSE(first.previous);
  EXPECT_TRUE(first.next && first.play && first.own_decision && first.streets && first.slider);
  // The slider works on frame indexes, so its maximum is the last index and not the number of
  // frames.
  EXPECT_EQ(first.slider_maximum, static_cast<int>(frames.size()) - 1);
  EXPECT_EQ(first.street, 0);
  const ReplayRules::Transport last = ReplayRules::transport(frames, frames.size() - 1, false);
  EXPECT_TRUE(last.previous);
  EXPECT_FALSE(last.next);
  // The street number has the same order as phases_present, where 4 is the settlement.
  EXPECT_EQ(last.street, 4);
  Table table({1000, 1000}, 5, 10, 1);
  // Heads-up the button acts first before the flop. With button 0 the fresh table already waits
  // for seat 0, which is what makes the single live frame a decision of seat 0.
  table.start_hand(0);
  const ReplayFrames live = ReplayFrames::live(table.view_for(0));
  const ReplayRules::Transport l = ReplayRules::transport(live, 0, true);
  EXPECT_FALSE(l.play || l.own_decision || l.streets || l.slider || l.previous || l.next);
  EXPECT_TRUE(ReplayRules::hero_decision(live, 0));
  EXPECT_EQ(ReplayRules::description(live, 0, true), "你的决策点\n操作发生前的信息");
}

TEST(ReplayRules, ProfilesTalkAndPlacementOfTheMoment) {
  const json record = fold_win_hand();
  // The profiles are written into the view itself, so this has to be a copy that may be changed.
  PlayerView view = replayed(record).view_at(3);
  ReplayRules::apply_profiles(view, record, 3);
  EXPECT_EQ(view.seats[0].style, "");
  // The record's opponent list starts at seat 1: entry 0 with difficulty 2 and aggression 2
  // belongs to seat 1, and entry 1 to seat 2. Seat 0 has no profile and keeps its style blank.
  EXPECT_EQ(view.seats[1].style, "进阶（实验） · 偏激进");
  EXPECT_EQ(view.seats[2].style, "标准 · 均衡");  // follows the default level: level 1
  EXPECT_EQ(ReplayRules::dialogue_lines(record, 5).size(), 0u);
  EXPECT_EQ(ReplayRules::dialogue_lines(record, 6).size(), 1u);

  const ReplayRules::Placement wide = ReplayRules::placement({0, 100, 516, 600}, 380, 540, false);
  // The table box covers x 0 to 516 and y 100 to 700. The portrait ends at 438 + 72 = 510 and 618
  // + 78 = 696, so it stays inside the lower right corner.
  EXPECT_EQ(wide.portrait, (ReplayRules::Box{438, 618, 72, 78}));
  // The panel sits on the bottom edge of the box, 430 + 270 = 700. Its width is 540 less 12 on
  // either side, which gives 516.
  EXPECT_EQ(wide.panel, (ReplayRules::Box{12, 430, 516, 270}));
  // With the last argument true the panel grows from 270 to 312 in the same box; raising the
  // second argument from 380 to 640 then brings it down to 180.
  EXPECT_EQ(ReplayRules::placement({0, 100, 516, 600}, 380, 540, true).panel.height, 312);
  EXPECT_EQ(ReplayRules::placement({0, 100, 516, 600}, 640, 540, true).panel.height, 180);
  // Without hole cards the detail says that they weren't shown at that moment. It never leaves the
  // line out, so an unknown hand can't be mistaken for a missing text.
  EXPECT_EQ(ReplayRules::seat_detail("阿杰\n剩余筹码 99 BB", {}), "阿杰\n剩余筹码 99 BB\n底牌：当时未公开");
  EXPECT_EQ(ReplayRules::seat_detail("阿杰", {card("As"), card("Kd")}), "阿杰\n底牌：A♠ K♦");
}

// ---- The screen -------------------------------------------------------------------------------

class ReplayViewerScreen : public testing::Test {
 protected:
  void SetUp() override {
    // Qt needs the application object before the first widget is constructed.
    test::app();
    // Process id and test name together give each test its own directory, so tests running side by
    // side don't share a profile.
    dir = fs::temp_directory_path() / ("qm_replay_" + std::to_string(::getpid()) + "_" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a directory left by an earlier run could still be there and would
    // show hands as already seen.
    fs::remove_all(dir);
    store = std::make_unique<TrainingStore>(dir / "training" / "profile.json");
    viewer = std::make_unique<ReplayViewer>(nullptr);
    // The viewer gets a plain pointer; the fixture keeps ownership, and the store must outlive the
    // viewer.
    viewer->set_store(store.get());
    viewer->set_table_preferences(0, false, false);
    // A fixed size is part of the expectations: the screenshots are compared with 540 x 960 and
    // the panel's width with the viewer's.
    viewer->resize(540, 960);
    viewer->show();
    // Visibility checks and mouse clicks need a window that is really on screen. A fatal failure
    // here makes gtest skip the test body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
  }
  void TearDown() override {
    // The viewer goes first since it was given a pointer to the store, and before its files are
    // removed.
    viewer.reset();
    // The overload with an error code doesn't throw, so a directory that can't be deleted doesn't
    // fail the test.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  void open(const json& record, bool bb = true) { viewer->open_replay(replayed(record), bb); }
  // Sends a real press and release to the middle of the widget instead of calling a slot. A
  // disabled button ignores it, which the test with no own decision makes use of.
  static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
  QString position() const { return viewer->position_line()->text(); }
  // Taps the seat's panel on the drawn table.
  void tap_seat(int seat) {
    // The seats are drawn by the table view and aren't widgets of their own, so the tap has to be
    // aimed at the panel rectangle of the frame now shown.
    for (const SeatScene& node : viewer->table_view()->seat_nodes()) {
      if (node.id == seat) {
        QTest::mouseClick(viewer->table_view(), Qt::LeftButton, {}, node.panel.center().toPoint());
        return;
      }
    }
    ADD_FAILURE() << "no seat " << seat;
  }

  fs::path dir;
  std::unique_ptr<TrainingStore> store;
  // Declared after the store, so that it is also destroyed before it when TearDown hasn't reset
  // it.
  std::unique_ptr<ReplayViewer> viewer;
};

TEST_F(ReplayViewerScreen, OpeningAStoredHandShowsItsFirstFrameAndMarksItSeen) {
  const json record = fold_win_hand();
  open(record);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->index(), 0);
  EXPECT_EQ(viewer->title()->text(), QStringLiteral("6 人桌 · 第 1 手 · 复盘"));
  EXPECT_EQ(viewer->record_line()->text(), QStringLiteral("ID ") + QString::fromStdString(History::hand_id(record)));
  EXPECT_EQ(viewer->close_button()->text(), QStringLiteral("返回练习"));
  EXPECT_TRUE(position().startsWith(QStringLiteral("1 / ")));
  EXPECT_FALSE(viewer->analysis_panel()->isVisible());
  EXPECT_TRUE(viewer->coach_portrait()->isVisible());
  // The header leads back to the history page and to the tools.
  EXPECT_TRUE(viewer->back_button()->isVisible());
  EXPECT_TRUE(viewer->back_button()->isEnabled());
  EXPECT_TRUE(viewer->tools_button()->isVisible());
  EXPECT_TRUE(viewer->tools_button()->isEnabled());
  EXPECT_EQ(store->mark(History::hand_id(record))["seen"], true);
  // A second store reads the same file, which proves that the mark was written to disk on opening
  // and isn't only held in memory.
  EXPECT_EQ(TrainingStore(dir / "training" / "profile.json").mark(History::hand_id(record))["seen"], true);
}

TEST_F(ReplayViewerScreen, StepButtonsAndTheSliderMoveFrameByFrame) {
  open(fold_win_hand());
  const int last = static_cast<int>(viewer->frames().size()) - 1;
  EXPECT_FALSE(viewer->previous_button()->isEnabled());
  click(viewer->next_button());
  click(viewer->next_button());
  EXPECT_EQ(viewer->index(), 2);
  click(viewer->previous_button());
  EXPECT_EQ(viewer->index(), 1);
  // The slider has to follow moves made with the buttons; the End key below checks the opposite
  // direction, from slider to frame.
  EXPECT_EQ(viewer->slider()->value(), 1);
  EXPECT_EQ(viewer->slider()->maximum(), last);
  viewer->slider()->setFocus();
  QTest::keyClick(viewer->slider(), Qt::Key_End);
  EXPECT_EQ(viewer->index(), last);
  EXPECT_FALSE(viewer->next_button()->isEnabled());
  // arg() replaces both %1 with the same number, giving the size / size form of the last frame.
  EXPECT_EQ(position(), QStringLiteral("%1 / %1 · 对手弃牌 · 直接结算").arg(last + 1));
  EXPECT_EQ(viewer->position_line()->toolTip(), position());
}

TEST_F(ReplayViewerScreen, AutoplayHaltsAtSeatZerosFirstDecisionAndRestartsFromTheLastFrame) {
  const json record = fold_win_hand();
  open(record);
  // The optional is read without a check, which is fine for this hand because seat 0 decides three
  // times in it.
  const std::size_t first_own = *ReplayRules::next_decision(viewer->frames(), 0);
  click(viewer->play_button());
  ASSERT_TRUE(viewer->playing());
  EXPECT_EQ(viewer->playback_timer().interval(), 900);
  EXPECT_EQ(viewer->play_button()->text(), QStringLiteral("暂停"));
  // The real timer steps once...
  QTRY_COMPARE_WITH_TIMEOUT(viewer->index(), 1, 2000);
  // ...and every later tick the same way, until seat 0 is to decide.
  for (int guard = 0; guard < 100 && viewer->playing(); ++guard) viewer->advance_playback();
  EXPECT_EQ(viewer->index(), static_cast<int>(first_own));
  EXPECT_EQ(viewer->play_button()->text(), QStringLiteral("播放"));
  // Playing on from a decision continues to the next one, then to the end.
  click(viewer->play_button());
  // The guard bounds the loop: if playback never halted, the index check after it would fail
  // instead of the test hanging.
  for (int guard = 0; guard < 100 && viewer->playing(); ++guard) viewer->advance_playback();
  EXPECT_EQ(viewer->index(), static_cast<int>(*ReplayRules::next_decision(viewer->frames(), first_own)));
  // On the last frame, play starts over from the first.
  viewer->seek(static_cast<int>(viewer->frames().size()) - 1);
  click(viewer->play_button());
  // Only the restart is done by the click itself. The first step comes with the next tick, so the
  // index is still 0 while playback is on.
  EXPECT_EQ(viewer->index(), 0);
  EXPECT_TRUE(viewer->playing());
  // Any user move stops it.
  click(viewer->next_button());
  EXPECT_FALSE(viewer->playing());
}

TEST_F(ReplayViewerScreen, AHandWhereSeatZeroNeverActsPlaysToTheEndWithoutAnOwnDecision) {
  open(never_acts_hand());
  EXPECT_FALSE(viewer->own_decision_button()->isEnabled());
  // The button is disabled, so the click must leave the frame where it was.
  click(viewer->own_decision_button());
  EXPECT_EQ(viewer->index(), 0);
  click(viewer->play_button());
  for (int guard = 0; guard < 100 && viewer->playing(); ++guard) viewer->advance_playback();
  // No frame is a decision of seat 0, so nothing halts playback before the last frame, where it
  // stops by itself.
  EXPECT_EQ(viewer->index(), static_cast<int>(viewer->frames().size()) - 1);
  EXPECT_TRUE(position().endsWith(QStringLiteral("对手弃牌 · 直接结算")));
}

TEST_F(ReplayViewerScreen, MyNextDecisionWrapsFromTheLastToTheFirst) {
  open(fold_win_hand());
  std::vector<int> visited;
  // Four clicks for three decisions, so the fourth has to land on the first again.
  for (int i = 0; i < 4; ++i) {
    click(viewer->own_decision_button());
    visited.push_back(viewer->index());
    EXPECT_TRUE(ReplayRules::hero_decision(viewer->frames(), static_cast<std::size_t>(viewer->index())));
    // The panel may still be closed here. isVisibleTo asks whether the row would show once the
    // panel does, where isVisible would be false for a closed panel.
    EXPECT_TRUE(viewer->context_row()->isVisibleTo(viewer->analysis_panel()));
  }
  EXPECT_EQ(visited[3], visited[0]);
  EXPECT_LT(visited[0], visited[1]);
  EXPECT_LT(visited[1], visited[2]);
  EXPECT_EQ(viewer->own_decision_button()->text(), QStringLiteral("我的决策"));
}

TEST_F(ReplayViewerScreen, TheStreetPickerJumpsAndKeepsPhasesWithoutFramesOut) {
  open(fold_win_hand());
  // Single entries can be disabled only through the item model, so the test reads the flags from
  // there. The rows follow the phases: 1 flop, 2 turn, 3 river.
  auto* model = qobject_cast<QStandardItemModel*>(viewer->street_picker()->model());
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->item(3)->isEnabled());  // no river in this hand
  EXPECT_TRUE(model->item(2)->isEnabled());
  // Choosing the turn in the popup.
  viewer->street_picker()->showPopup();
  // The popup needs time to appear and be laid out before the row's rectangle can be used.
  QTest::qWait(50);
  QAbstractItemView* list = viewer->street_picker()->view();
  const QRect turn = list->visualRect(model->index(2, 0));
  // visualRect is given in viewport coordinates, so the click has to go to the viewport and not to
  // the list.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, turn.center());
  QTRY_COMPARE(viewer->street_picker()->currentIndex(), 2);
  EXPECT_EQ(viewer->frames().event(static_cast<std::size_t>(viewer->index())).kind, EventKind::Street);
  EXPECT_EQ(viewer->frames().phase(static_cast<std::size_t>(viewer->index())), Phase::Turn);
  // A phase no frame has leaves the frame and puts the picker back.
  const int before = viewer->index();
  // Called directly, since the disabled entry can't be clicked. The picker must not be left on the
  // river while the table still shows the turn.
  viewer->choose_street(3);
  EXPECT_EQ(viewer->index(), before);
  EXPECT_EQ(viewer->street_picker()->currentIndex(), 2);
  viewer->choose_street(1);
  EXPECT_EQ(viewer->frames().view(static_cast<std::size_t>(viewer->index())).board.size(), 3u);
}

TEST_F(ReplayViewerScreen, AUnitChangeRedrawsTheSameFrameAndNotifies) {
  open(fold_win_hand());
  const ReplayFrames& frames = viewer->frames();
  const int call = static_cast<int>(frame_of(frames, EventKind::Action, 0));
  viewer->seek(call);
  EXPECT_TRUE(position().endsWith(QStringLiteral("你 跟注 2 BB")));
  QSignalSpy units(viewer.get(), &ReplayViewer::units_changed);
  // Button 0 stands for chips and button 1 for BB. The call of 20 therefore changes from 2 BB to
  // 20 while the index stays.
  click(viewer->unit_switch()->button(0));
  EXPECT_EQ(viewer->index(), call);
  EXPECT_TRUE(position().endsWith(QStringLiteral("你 跟注 20")));
  ASSERT_EQ(units.count(), 1);
  EXPECT_EQ(units[0][0].toBool(), false);
  EXPECT_FALSE(viewer->table_view()->scene().use_bb);
  // The root's own switch: no notification back.
  viewer->set_units(true);
  // set_units redraws but sends no signal. Otherwise a switch made outside would be reported back
  // to where it came from.
  EXPECT_EQ(units.count(), 1);
  EXPECT_TRUE(position().endsWith(QStringLiteral("你 跟注 2 BB")));
  EXPECT_EQ(viewer->unit_switch()->selected(), 1);
}

TEST_F(ReplayViewerScreen, HiddenCardsStayHiddenUntilTheShowdownFrame) {
  open(all_in_showdown_hand());
  const ReplayFrames& frames = viewer->frames();
  const int finish = static_cast<int>(frame_of(frames, EventKind::Finish));
  // This includes the frames after the call, when both are all-in and the board is still being
  // dealt: betting is over, but the opponent's cards stay empty until the finish.
  for (int i = 0; i < finish; ++i) {
    viewer->seek(i);
    EXPECT_TRUE(viewer->table_view()->last_view().seats[1].hole.empty()) << "frame " << i;
  }
  // Tapping the opponent before the showdown: not shown then.
  viewer->seek(finish - 1);
  // The tap goes through the same view as the drawing, so the detail can't tell more than the
  // frame does.
  tap_seat(1);
  EXPECT_TRUE(viewer->analysis_panel()->isVisible());
  EXPECT_TRUE(viewer->event_line()->isVisible());
  EXPECT_TRUE(viewer->event_line()->text().endsWith(QStringLiteral("\n底牌：当时未公开")));
  EXPECT_TRUE(viewer->event_line()->text().startsWith(QStringLiteral("阿杰")));
  // On the showdown frame the same tap shows the cards.
  viewer->seek(finish);
  EXPECT_FALSE(viewer->event_line()->isVisible());  // the next render hides the line
  tap_seat(1);
  EXPECT_TRUE(viewer->event_line()->text().endsWith(QStringLiteral("\n底牌：A♠ K♦")));
}

TEST_F(ReplayViewerScreen, ATapStopsAutoplayAndTheCoachPortraitTogglesThePanel) {
  open(fold_win_hand());
  click(viewer->play_button());
  tap_seat(3);
  EXPECT_FALSE(viewer->playing());
  EXPECT_TRUE(viewer->analysis_panel()->isVisible());
  // Panel and portrait take turns: opening the panel hides the portrait, and folding it away
  // brings the portrait back as the way to reopen it.
  EXPECT_FALSE(viewer->coach_portrait()->isVisible());
  click(viewer->collapse_button());
  EXPECT_FALSE(viewer->analysis_panel()->isVisible());
  ASSERT_TRUE(viewer->coach_portrait()->isVisible());
  click(viewer->coach_portrait());
  EXPECT_TRUE(viewer->analysis_selected());
  // Away from seat 0's decisions there is nothing to analyse.
  EXPECT_FALSE(viewer->analyse_button()->isEnabled());
  // The panel lies on the table drawing, its bottom on the drawing's bottom edge.
  const QRect table = viewer->table_view()->geometry();
  EXPECT_EQ(viewer->analysis_panel()->geometry().bottom(), table.bottom());
  // 12 pixels remain on each side, the same margin as in the placement rule: 540 - 24 = 516.
  EXPECT_EQ(viewer->analysis_panel()->width(), viewer->width() - 24);
}

TEST_F(ReplayViewerScreen, BackClosesThePanelFirstThenTheScreen) {
  open(fold_win_hand());
  QSignalSpy closed(viewer.get(), &ReplayViewer::closed);
  viewer->select_panel(true);
  // With the panel open, going back only folds it. The screen stays and closed isn't emitted, so
  // the owner doesn't leave the replay too early.
  viewer->back_action();
  EXPECT_FALSE(viewer->analysis_selected());
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(closed.count(), 0);
  click(viewer->play_button());
  viewer->back_action();
  EXPECT_FALSE(viewer->isVisible());
  // Closing must also end autoplay, or its timer would go on stepping a hidden screen.
  EXPECT_FALSE(viewer->playing());
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(ReplayViewerScreen, LiveModeShowsOneDecisionWithoutTheTransport) {
  Table table(std::vector<int>(6, 1000), 5, 10, 8);
  // Button 0 puts the blinds on seats 1 and 2. Seats 3, 4 and 5 call in the loop below, and it
  // stops once seat 0 has to decide, before the blinds have acted.
  table.start_hand(0);
  while (table.actor != 0) table.act(table.actor, "call");
  viewer->open_live(table.view_for(0), false);
  EXPECT_TRUE(viewer->live_mode());
  EXPECT_EQ(viewer->frames().size(), 1u);
  EXPECT_EQ(viewer->title()->text(), QStringLiteral("当前决策 · 练习提示"));
  EXPECT_FALSE(viewer->slider()->isVisible());
  EXPECT_FALSE(viewer->transport_row()->isVisible());
  EXPECT_FALSE(viewer->position_line()->isVisible());
  EXPECT_FALSE(viewer->play_button()->isEnabled());
  EXPECT_FALSE(viewer->back_button()->isVisible());
  EXPECT_FALSE(viewer->record_line()->isVisible());
  EXPECT_FALSE(viewer->tools_button()->isVisible());
  EXPECT_TRUE(viewer->analysis_panel()->isVisible());
  EXPECT_TRUE(viewer->expanded_details());
  EXPECT_TRUE(viewer->context_row()->isVisible());
  EXPECT_TRUE(viewer->close_button()->hasFocus());
  EXPECT_FALSE(viewer->table_view()->scene().use_bb);
  // Seat 0's own cards are on the table as they are in the view.
  EXPECT_EQ(viewer->table_view()->last_view().seats[0].hole, table.view_for(0).seats[0].hole);
  // A stored hand afterwards leaves live mode again.
  const int generation = viewer->ai_context_generation();
  // Opening a hand raises the context generation by exactly one, so a number taken during the live
  // decision no longer matches afterwards.
  open(fold_win_hand());
  EXPECT_FALSE(viewer->live_mode());
  EXPECT_TRUE(viewer->transport_row()->isVisible());
  EXPECT_EQ(viewer->ai_context_generation(), generation + 1);
}

TEST_F(ReplayViewerScreen, OpponentStylesAndTableTalkOfTheMomentReachTheDrawing) {
  open(fold_win_hand());
  // Uses the seat as an index and so counts on the nodes being in seat order, unlike tap_seat,
  // which searches by id.
  const auto tooltip = [&](int seat) { return viewer->table_view()->seat_nodes()[seat].tooltip; };
  EXPECT_TRUE(tooltip(1).contains(QStringLiteral("进阶（实验） · 偏激进")));
  // The record lists profiles only for seats 1 and 2; seat 3 has none and falls back to the
  // default level with a balanced style.
  EXPECT_TRUE(tooltip(3).contains(QStringLiteral("标准 · 均衡")));
  // Decision points are frames without an event of their own, so a frame's index is never below
  // its event's. Frame 3 therefore lies before event 6, where the line is spoken.
  viewer->seek(3);
  EXPECT_FALSE(viewer->table_view()->speech().visible);
  viewer->seek(static_cast<int>(viewer->frames().size()) - 1);
  // The line was spoken at event 6 and is still shown on the last frame, so the speech doesn't
  // vanish with the next event.
  EXPECT_TRUE(viewer->table_view()->speech().visible);
  EXPECT_EQ(viewer->table_view()->speech().text, QStringLiteral("这把我来"));
}

// The pictures of the replay: a preflop decision, autoplay on the turn, the showdown frame, in
// both units. The layout facts are checked always; PNGs are written when asked for.
TEST_F(ReplayViewerScreen, ScreenshotsOfTheReplayInBothUnits) {
  const QString out = qEnvironmentVariable("QM_SCREENSHOT_DIR");
  if (!out.isEmpty()) QDir().mkpath(out);
  Table table(std::vector<int>(6, 1000), 5, 10, 44);
  // Dealt from the seat after the button, the pairs go to seats 1, 2, 3, 4, 5 and 0, which gives
  // seat 0 Ah Kh.
  const std::vector<int> deck = test::stacked_deck(
      {{card("9s"), card("9h")}, {card("Jc"), card("Tc")}, {card("4d"), card("4s")}, {card("Ad"), card("Qd")},
       {card("7c"), card("2d")}, {card("Ah"), card("Kh")}},
      {card("Kc"), card("8h"), card("3h"), card("Qs"), card("5h")});
  table.start_hand(0, deck);
  // Seats 0 and 2 each put in 90 + 120 + 300 = 510 of their 1000, and the last raise is called.
  // Nobody is all-in and no chips are returned, so the hand ends in a showdown after the river
  // checks.
  const json record = finish_record(table, {{3, "call"}, {4, "raise", 30}, {5, "fold"}, {0, "raise", 90}, {1, "fold"},
                                            {2, "call"}, {3, "fold"}, {4, "call"},
                                            {2, "check"}, {4, "check"}, {0, "raise", 120}, {2, "call"}, {4, "fold"},
                                            {2, "check"}, {0, "raise", 300}, {2, "call"},
                                            {2, "check"}, {0, "check"}});
  for (bool bb : {true, false}) {
    open(record, bb);
    const ReplayFrames& frames = viewer->frames();
    const std::string unit = bb ? "bb" : "chips";
    const auto shoot = [&](const std::string& name) {
      // Lets pending layout and paint events run first, so the picture shows the state just set.
      QApplication::processEvents();
      const QImage image = viewer->grab().toImage();
      EXPECT_EQ(image.size(), QSize(540, 960));
      // Nothing floating leaves the screen.
      EXPECT_TRUE(viewer->rect().contains(viewer->coach_portrait()->geometry()) || !viewer->coach_portrait()->isVisible());
      EXPECT_TRUE(viewer->rect().contains(viewer->analysis_panel()->geometry()) || !viewer->analysis_panel()->isVisible());
      // The unit is part of the name, as in replay-showdown-bb.png, so the second pass doesn't
      // overwrite the first.
      if (!out.isEmpty()) image.save(out + "/replay-" + QString::fromStdString(name + "-" + unit) + ".png");
    };
    // Seat 0's preflop decision, with the panel open.
    click(viewer->own_decision_button());
    viewer->select_panel(true);
    shoot("preflop-decision");
    // Autoplay running on the turn, the panel folded away behind the coach portrait.
    click(viewer->collapse_button());
    viewer->choose_street(2);
    click(viewer->play_button());
    // One step from the dealing of the turn leads to seat 2, who checks first. Seat 0's decision,
    // which would halt playback, comes later, so autoplay is still running in the picture.
    viewer->advance_playback();
    EXPECT_TRUE(viewer->playing());
    EXPECT_EQ(frames.phase(static_cast<std::size_t>(viewer->index())), Phase::Turn);
    shoot("turn-autoplay");
    // The showdown.
    viewer->choose_street(4);
    // The picker goes to the first frame of the settlement; seeking to the last one makes sure
    // that the picture shows the finish itself.
    viewer->seek(static_cast<int>(frames.size()) - 1);
    EXPECT_EQ(frames.event(frames.size() - 1).kind, EventKind::Finish);
    EXPECT_TRUE(position().endsWith(QStringLiteral("摊牌结算")));
    shoot("showdown");
  }
}

}  // namespace
}  // namespace qm
