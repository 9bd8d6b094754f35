#include "ui/table_view.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "qt_app.h"
#include "table_scenarios.h"
#include "ui/frame_driver.h"
#include "ui/style.h"

namespace qm {
namespace {

using nlohmann::json;

const QSizeF PHONE(540, 960);

const SeatScene& seat(const TableScene& scene, int id) { return scene.seats.at(id); }

// Six seats, button 0: seat 3 (first to act) folds, seat 4 raises, the rest call round to seat 0.
Table six_handed() {
  Table table({1000, 1000, 1000, 1000, 1000, 1000}, 5, 10, 3);
  table.start_hand(0);
  table.act(3, "fold");
  table.act(4, "raise", 30);
  table.act(5, "call");
  return table;
}

TEST(TableScene, AFoldedOpponentIsDimmedHidesItsCardsAndShowsItsLossAfterTheHand) {
  Table table = six_handed();
  TableScene scene = build_table_scene(table.view_for(0), true, false, PHONE);
  const SeatScene& folded = seat(scene, 3);
  EXPECT_DOUBLE_EQ(folded.opacity, 0.55);
  EXPECT_FALSE(folded.cards_shown);
  EXPECT_EQ(folded.status, QStringLiteral("已弃牌"));
  EXPECT_DOUBLE_EQ(seat(scene, 4).opacity, 1.0);
  EXPECT_EQ(seat(scene, 4).status, QStringLiteral("加注"));
  EXPECT_EQ(seat(scene, 5).status, QStringLiteral("跟注"));
  EXPECT_EQ(seat(scene, 5).cards[0], -1);  // an opponent in the hand shows backs
  EXPECT_EQ(seat(scene, 0).status, QStringLiteral("轮到你"));
  EXPECT_EQ(seat(scene, 0).frame, UI::GOLD);
  EXPECT_EQ(seat(scene, 0).name_color, UI::GOLD);
  EXPECT_FALSE(seat(scene, 4).frame.isValid());
  EXPECT_GE(seat(scene, 0).cards[0], 0);  // the user sees their own cards

  // The blinds and the user fold; on the flop the raiser bets and the caller gives up.
  for (int s : {0, 1, 2}) ASSERT_EQ(table.act(s, "fold"), "");
  ASSERT_EQ(table.phase, Phase::Flop);
  ASSERT_EQ(table.act(4, "raise", 20), "");
  ASSERT_EQ(table.act(5, "fold"), "");
  ASSERT_EQ(table.phase, Phase::Complete);
  scene = build_table_scene(table.view_for(0), true, false, PHONE);
  EXPECT_EQ(seat(scene, 2).status, QStringLiteral("净输 1 BB"));  // the big blind
  EXPECT_EQ(seat(scene, 3).status, QStringLiteral("不输不赢 0 BB"));
  EXPECT_EQ(seat(scene, 4).frame, UI::WIN);
  EXPECT_TRUE(seat(scene, 4).winner);
  EXPECT_EQ(seat(scene, 4).status_color, UI::WIN);
  EXPECT_EQ(scene.result, QStringLiteral("青禾赢得底池"));
  EXPECT_EQ(seat(scene, 5).status, QStringLiteral("净输 3 BB"));
  EXPECT_EQ(scene.result_color, UI::GOLD);  // the user folded without putting chips in
  EXPECT_EQ(scene.pot_caption, QStringLiteral("已分配"));
  EXPECT_EQ(scene.street, QStringLiteral("本手结束"));
  for (const SeatScene& s : scene.seats) EXPECT_FALSE(s.marker_visible);
  EXPECT_TRUE(seat(scene, 4).tooltip.contains(QStringLiteral("\n分得 ")));
}

TEST(TableScene, ASeatWithoutChipsIsOutWithEmptySlotsAndNoMarker) {
  Table table({1000, 0, 1000}, 5, 10, 1);
  table.start_hand(0);
  const TableScene scene = build_table_scene(table.view_for(0), false, false, PHONE);
  const SeatScene& out = seat(scene, 1);
  EXPECT_EQ(out.status, QStringLiteral("已出局"));
  EXPECT_EQ(out.cards[0], -2);
  EXPECT_EQ(out.cards[1], -2);
  EXPECT_FALSE(out.marker_visible);
  EXPECT_DOUBLE_EQ(out.opacity, 0.55);
}

TEST(TableScene, TheLastActionBelongsToTheStreetItWasMadeOn) {
  Table table({1000, 1000}, 5, 10, 2);
  table.start_hand(1);  // heads-up: seat 1 is button and small blind and acts first
  table.act(1, "call");
  TableScene scene = build_table_scene(table.view_for(0), true, false, PHONE);
  EXPECT_EQ(seat(scene, 1).status, QStringLiteral("跟注"));
  table.act(0, "check");  // the flop is dealt
  ASSERT_EQ(table.phase, Phase::Flop);
  scene = build_table_scene(table.view_for(0), true, false, PHONE);
  EXPECT_EQ(seat(scene, 1).status, QString());
  EXPECT_EQ(scene.street, QStringLiteral("翻牌"));
  EXPECT_EQ(scene.board[2] >= 0, true);
  EXPECT_EQ(scene.board[3], -2);
}

TEST(TableScene, HeadsUpPutsTheOpponentTopCentreWithDealerAndSmallBlindTogether) {
  Table table({1000, 1000}, 5, 10, 4);
  table.start_hand(1);
  const TableScene scene = build_table_scene(table.view_for(0), true, true, PHONE);
  const SeatScene& opponent = seat(scene, 1);
  EXPECT_DOUBLE_EQ(opponent.panel.center().x(), 270);
  EXPECT_DOUBLE_EQ(opponent.panel.center().y(), 0.12 * 960);
  EXPECT_TRUE(opponent.dealer);
  EXPECT_EQ(opponent.blind, QStringLiteral("SB"));
  EXPECT_EQ(seat(scene, 0).blind, QStringLiteral("BB"));
  EXPECT_EQ(opponent.status, QStringLiteral("已暂停"));  // shown as paused while it acts
  EXPECT_EQ(opponent.size, TableLayout::SeatSize::HeadsUp);
  EXPECT_EQ(opponent.tooltip, QStringLiteral("小夏\n剩余筹码 99.5 BB · 本轮投入 0.5 BB"));
}

TEST(TableScene, TextsFollowTheUnitSwitchAndTheTooltipCarriesStyleAndHand) {
  Table showdown = scenarios::make_table(6, scenarios::Stage::ShowdownSidePot);
  ASSERT_EQ(showdown.phase, Phase::Complete);
  const PlayerView view = showdown.view_for(0);
  const TableScene chips = build_table_scene(view, false, false, PHONE);
  const TableScene bb = build_table_scene(view, true, false, PHONE);
  EXPECT_EQ(chips.pot, view.result.pot);
  const SeatScene& short_stack = seat(chips, 1);
  EXPECT_TRUE(short_stack.tooltip.startsWith(QStringLiteral("小夏 · 标准 · 均衡\n剩余筹码 ")));
  EXPECT_TRUE(short_stack.tooltip.contains(QStringLiteral("\n牌型：")));
  EXPECT_FALSE(seat(chips, 3).tooltip.contains(QStringLiteral("牌型")));  // folded, not evaluated
  EXPECT_TRUE(seat(bb, 1).status.endsWith(QStringLiteral(" BB")));
  EXPECT_FALSE(seat(chips, 1).status.contains(QStringLiteral("BB")));
  EXPECT_EQ(chips.result, bb.result);
}

json line(int seat, int event, const std::string& text) { return {{"seat", seat}, {"event", event}, {"text", text}}; }

TEST(TableSpeech, ALiveRemarkDisappearsWhenItsSpeakerActsAgainOrTheNextStreetIsDealt) {
  Table table({1000, 1000, 1000, 1000}, 5, 10, 9);
  table.start_hand(0);  // seat 3 acts first
  const int at = static_cast<int>(table.events.size());
  const json lines = json::array({line(3, at, "我先看看")});
  EXPECT_TRUE(latest_speech(table.view_for(0), lines, false).has_value());
  table.act(3, "call");
  EXPECT_TRUE(latest_speech(table.view_for(0), json::array({line(1, at, "跟上")}), false).has_value());
  EXPECT_FALSE(latest_speech(table.view_for(0), lines, false).has_value());
  EXPECT_TRUE(latest_speech(table.view_for(0), lines, true).has_value());  // the replay keeps it
  table.act(0, "call");
  table.act(1, "call");
  table.act(2, "check");  // flop
  EXPECT_FALSE(latest_speech(table.view_for(0), json::array({line(1, at, "跟上")}), false).has_value());
}

TEST(TableSpeech, OnlyWellFormedLinesAreEligibleAndTheLastOneWins) {
  Table table({1000, 1000, 1000}, 5, 10, 9);
  table.start_hand(0);
  const PlayerView view = table.view_for(0);
  const int events = static_cast<int>(view.events.size());
  const std::vector<json> bad{
      json{{"seat", 0}, {"event", 0}, {"text", "x"}},          // the user never speaks here
      json{{"seat", 3}, {"event", 0}, {"text", "x"}},          // no such seat
      json{{"seat", 1.5}, {"event", 0}, {"text", "x"}},        // not an integer
      json{{"seat", 1}, {"event", events + 1}, {"text", "x"}}, // beyond the events
      json{{"seat", 1}, {"event", -1}, {"text", "x"}},
      json{{"seat", "1"}, {"event", 0}, {"text", "x"}},
      json{{"seat", 1}, {"event", 0}, {"text", 5}},
      json{{"seat", 1}, {"text", "x"}},
      json("not a line")};
  for (const json& b : bad) EXPECT_FALSE(latest_speech(view, json::array({b}), true).has_value()) << b.dump();
  const json good = json::array({line(1, 0, "第一句"), bad[2], json{{"seat", 2.0}, {"event", events}, {"text", "最后"}}});
  const auto found = latest_speech(view, good, true);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->seat, 2);
  EXPECT_EQ(found->text, QStringLiteral("最后"));
}

class TableViewWidget : public ::testing::Test, protected test::AppFirst {
 protected:
  void SetUp() override {
    test::app();
    view.resize(540, 960);
    view.clock = [this] { return now; };
  }
  qint64 now = 1000;
  TableView view;
};

TEST_F(TableViewWidget, TheBubbleShowsThe36FirstCharactersAndHidesAfterItsTime) {
  Table table({1000, 1000, 1000, 1000}, 5, 10, 9);
  table.start_hand(0);
  view.update_table(table.view_for(0), true);
  const std::string text = "这是一句很长很长的桌边闲聊用来检查气泡只显示前三十六个字符而多出来的部分会被截掉不会显示";
  ASSERT_GT(QString::fromStdString(text).size(), 36);
  view.sync_speech(json::array({line(3, 0, text)}));
  ASSERT_TRUE(view.speech().visible);
  EXPECT_EQ(view.speech().text, QString::fromStdString(text).left(36));
  EXPECT_EQ(view.speech().seat, 3);
  EXPECT_FALSE(view.speech().rect.isEmpty());
  EXPECT_GE(view.speech().rect.height(), 52);
  EXPECT_EQ(view.speech().hide_at, 1000 + 6500);
  // The same line again changes nothing, not even the hiding time.
  now = 4000;
  view.sync_speech(json::array({line(3, 0, text)}));
  EXPECT_EQ(view.speech().hide_at, 7500);
  now = 7499;
  view.tick();
  EXPECT_TRUE(view.speech().visible);
  now = 7500;
  view.tick();
  EXPECT_FALSE(view.speech().visible);
  // A pinned line never hides; a view of another hand clears it.
  view.sync_speech(json::array({line(2, 0, "复盘里的话")}), true);
  EXPECT_EQ(view.speech().hide_at, 0);
  now = 100000;
  view.tick();
  EXPECT_TRUE(view.speech().visible);
  while (table.phase != Phase::Complete) ASSERT_EQ(table.act(table.actor, "fold"), "");
  ASSERT_EQ(table.start_hand(), "");
  view.update_table(table.view_for(0), true);
  EXPECT_FALSE(view.speech().visible);
  EXPECT_EQ(speech_cut(QStringLiteral("短句")), QStringLiteral("短句"));
}

TEST_F(TableViewWidget, TappingASeatOrTheBubbleSelectsThatSeat) {
  Table table({1000, 1000, 1000, 1000}, 5, 10, 9);
  table.start_hand(0);
  view.update_table(table.view_for(0), true);
  view.show();
  QSignalSpy spy(&view, &TableView::seat_selected);
  const QPoint seat2 = view.seat_nodes()[2].panel.center().toPoint();
  QTest::mouseClick(&view, Qt::LeftButton, {}, seat2);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), 2);
  view.sync_speech(json::array({line(3, 0, "来吧")}));
  ASSERT_FALSE(view.speech().rect.isEmpty());
  QTest::mouseClick(&view, Qt::LeftButton, {}, view.speech().rect.center().toPoint());
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), 3);
  // A press on one seat released on another is no tap.
  QTest::mousePress(&view, Qt::LeftButton, {}, seat2);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, view.seat_nodes()[1].panel.center().toPoint());
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(TableViewWidget, TheResultFadesInOnceWithMotionAndAtOnceWithout) {
  Table table = scenarios::make_table(2, scenarios::Stage::ShowdownSidePot);
  ASSERT_EQ(table.phase, Phase::Complete);
  view.set_preferences(1, true, true);
  view.update_table(table.view_for(0), true);
  EXPECT_DOUBLE_EQ(view.result_opacity(), 0.0);
  EXPECT_DOUBLE_EQ(view.status_opacity(), 0.2);
  now += 225;
  EXPECT_NEAR(view.result_opacity(), 0.5, 1e-9);
  now += 1000;
  EXPECT_DOUBLE_EQ(view.result_opacity(), 1.0);
  EXPECT_DOUBLE_EQ(view.status_opacity(), 1.0);
  // The same result shown again does not fade a second time.
  view.update_table(table.view_for(0), false);
  EXPECT_DOUBLE_EQ(view.result_opacity(), 1.0);
  TableView still;
  still.set_preferences(0, false, false);
  still.update_table(table.view_for(0), true);
  EXPECT_DOUBLE_EQ(still.result_opacity(), 1.0);
  EXPECT_DOUBLE_EQ(still.status_opacity(), 1.0);
  EXPECT_EQ(view.felt(), 1);
  EXPECT_TRUE(view.four_color());
}

TEST_F(TableViewWidget, AnimationsRepaintOnTheFrameDriverOnlyUntilTheyEnd) {
  FrameDriver* frames = FrameDriver::shared();
  Table table = scenarios::make_table(2, scenarios::Stage::Preflop);
  view.set_preferences(0, false, true);
  view.update_table(table.view_for(0), true);  // the user's cards slide in
  ASSERT_TRUE(view.animating());
  now += 100;
  frames->tick();
  EXPECT_TRUE(view.animating());  // 220 ms slides still running
  now += 200;
  frames->tick();
  EXPECT_FALSE(view.animating());
  // The result fade keeps the view subscribed for its 650 ms, then lets go.
  Table done = scenarios::make_table(2, scenarios::Stage::ShowdownSidePot);
  view.update_table(done.view_for(0), true);
  ASSERT_TRUE(view.animating());
  now += 600;
  frames->tick();
  EXPECT_TRUE(view.animating());
  now += 100;
  frames->tick();
  EXPECT_FALSE(view.animating());
  // Without motion nothing subscribes; a view destroyed mid-animation leaves no client behind.
  TableView still;
  still.set_preferences(0, false, false);
  still.update_table(done.view_for(0), true);
  EXPECT_FALSE(still.animating());
  {
    TableView brief;
    brief.update_table(table.view_for(0), true);
    ASSERT_TRUE(brief.animating());
  }
  frames->tick();  // would call into the destroyed view if it were still subscribed
}

TEST_F(TableViewWidget, PortraitAsksForAtLeast580AndAResizeRelaysTheSeats) {
  view.set_portrait(true);
  EXPECT_EQ(view.minimumHeight(), 580);
  Table table({1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, 5, 10, 5);
  table.start_hand(0);
  view.update_table(table.view_for(0), true);
  view.show();
  view.resize(540, 600);
  EXPECT_DOUBLE_EQ(view.seat_nodes()[2].panel.center().y(), 0.34 * 600);
  EXPECT_EQ(view.board_row(), view.scene().centre.board.toAlignedRect());
}

}  // namespace
}  // namespace qm
