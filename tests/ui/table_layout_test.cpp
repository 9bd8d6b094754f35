#include "ui/table_layout.h"

#include <ostream>

#include <gtest/gtest.h>

#include "poker/rng.h"
#include "qt_app.h"
#include "table_scenarios.h"
#include "ui/table_view.h"

namespace qm {
namespace {

using TableLayout::overlaps;

struct SeatCase {
  int seats;
  std::vector<QPointF> expected;  // seats 1..n-1
};
// Failures name the case, not its bytes.
void PrintTo(const SeatCase& c, std::ostream* os) { *os << c.seats << " seats"; }

class SeatPositions : public ::testing::TestWithParam<SeatCase> {};

TEST_P(SeatPositions, FollowTheTableOfFractionsClockwiseFromTheLowerLeft) {
  const SeatCase& c = GetParam();
  for (int seat = 1; seat < c.seats; ++seat) {
    const QPointF f = TableLayout::seat_fraction(c.seats, seat, 960);
    EXPECT_NEAR(f.x(), c.expected[seat - 1].x(), 1e-9) << "seat " << seat;
    EXPECT_NEAR(f.y(), c.expected[seat - 1].y(), 1e-9) << "seat " << seat;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryTableSize, SeatPositions,
    ::testing::Values(
        SeatCase{2, {{0.5, 0.12}}}, SeatCase{3, {{0.25, 0.14}, {0.75, 0.14}}},
        SeatCase{4, {{0.14, 0.48}, {0.5, 0.1}, {0.86, 0.48}}},
        SeatCase{5, {{0.14, 0.55}, {0.29, 0.1}, {0.71, 0.1}, {0.86, 0.55}}},
        SeatCase{6, {{0.14, 0.62}, {0.14, 0.27}, {0.5, 0.1}, {0.86, 0.27}, {0.86, 0.62}}},
        SeatCase{7, {{0.14, 0.68}, {0.14, 0.26}, {0.29, 0.1}, {0.71, 0.1}, {0.86, 0.26}, {0.86, 0.68}}},
        SeatCase{8, {{0.14, 0.65}, {0.14, 0.3}, {0.21, 0.1}, {0.5, 0.1}, {0.79, 0.1}, {0.86, 0.3}, {0.86, 0.65}}},
        SeatCase{9,
                 {{0.14, 0.68}, {0.14, 0.47}, {0.14, 0.26}, {0.29, 0.1}, {0.71, 0.1}, {0.86, 0.26}, {0.86, 0.47},
                  {0.86, 0.68}}}));

TEST(TableLayout, EightSeatsInAShortViewMoveTheSecondAndSixthSeatDown) {
  for (double height : {600.0, 659.0}) {
    EXPECT_DOUBLE_EQ(TableLayout::seat_fraction(8, 2, height).y(), 0.34);
    EXPECT_DOUBLE_EQ(TableLayout::seat_fraction(8, 6, height).y(), 0.34);
    EXPECT_DOUBLE_EQ(TableLayout::seat_fraction(8, 1, height).y(), 0.65);
  }
  EXPECT_DOUBLE_EQ(TableLayout::seat_fraction(8, 2, 660).y(), 0.3);
  const QRectF second = TableLayout::seat_rect(8, 2, {540, 600});
  EXPECT_DOUBLE_EQ(second.center().y(), 0.34 * 600);
}

TEST(TableLayout, PanelsHugTheirEdgeStayInsideAndTheUserSitsBottomCentre) {
  for (QSizeF view : {QSizeF(540, 960), QSizeF(540, 580), QSizeF(1280, 800)}) {
    for (int n = 2; n <= 9; ++n) {
      const QRectF user = TableLayout::seat_rect(n, 0, view);
      EXPECT_DOUBLE_EQ(user.center().x(), view.width() / 2);
      EXPECT_DOUBLE_EQ(user.center().y(), view.height() - 62);
      for (int seat = 0; seat < n; ++seat) {
        const QRectF r = TableLayout::seat_rect(n, seat, view);
        EXPECT_GE(r.left(), 4);
        EXPECT_GE(r.top(), 4);
        EXPECT_LE(r.right(), view.width() - 4);
        EXPECT_LE(r.bottom(), view.height() - 4);
        const double fx = seat == 0 ? 0.5 : TableLayout::seat_fraction(n, seat, view.height()).x();
        if (fx < 0.2) {
          EXPECT_DOUBLE_EQ(r.left(), 4);
        }
        if (fx > 0.8) {
          EXPECT_DOUBLE_EQ(r.right(), view.width() - 4);
        }
        for (int other = seat + 1; other < n; ++other) {
          EXPECT_FALSE(overlaps(r, TableLayout::seat_rect(n, other, view))) << n << ": " << seat << "/" << other;
        }
      }
    }
  }
}

TEST(TableLayout, TheUserIsLargestAndAHeadsUpOpponentNearlyAsLarge) {
  const auto area = [](TableLayout::SeatSize s) {
    const QSizeF z = TableLayout::panel_size(s);
    return z.width() * z.height();
  };
  const auto card = [](TableLayout::SeatSize s) { return TableLayout::card_size(s).width(); };
  using S = TableLayout::SeatSize;
  EXPECT_GT(area(S::User), area(S::HeadsUp));
  EXPECT_GT(area(S::HeadsUp), 0.8 * area(S::User));
  EXPECT_GT(area(S::HeadsUp), 1.5 * area(S::Small));
  EXPECT_GT(card(S::User), card(S::HeadsUp));
  EXPECT_GT(card(S::HeadsUp), card(S::Small));
  EXPECT_EQ(TableLayout::seat_size(2, 1), S::HeadsUp);
  EXPECT_EQ(TableLayout::seat_size(3, 1), S::Small);
  // The centre block sits higher on bigger tables and its cards are larger heads-up.
  const auto two = TableLayout::centre_block(2, {540, 960});
  const auto six = TableLayout::centre_block(6, {540, 960});
  EXPECT_NEAR((two.street.top() + two.result.bottom()) / 2, 0.47 * 960, 0.5);
  EXPECT_NEAR((six.street.top() + six.result.bottom()) / 2, 0.43 * 960, 0.5);
  EXPECT_GT(two.card.width(), six.card.width());
}

TEST(TableLayout, FirstMarkerPlacementFollowsTheSeatsPosition) {
  const QSizeF tall(540, 960), short_view(540, 600);
  const auto centre = TableLayout::centre_block(6, short_view);
  // The user's marker sits centred just above the user's panel.
  const QRectF user = TableLayout::seat_rect(6, 0, tall);
  const QRectF mine = TableLayout::first_marker(6, 0, user, tall, TableLayout::centre_block(6, tall).pot_obstacle());
  EXPECT_DOUBLE_EQ(mine.center().x(), user.center().x());
  EXPECT_LT(mine.bottom(), user.top());
  EXPECT_GT(mine.bottom(), user.top() - 10);
  // A side seat in a short view gets its marker beside the panel, towards the centre.
  const QRectF left = TableLayout::seat_rect(6, 1, short_view);
  const QRectF beside = TableLayout::first_marker(6, 1, left, short_view, centre.pot_obstacle());
  EXPECT_GE(beside.left(), left.right());
  EXPECT_NEAR(beside.center().y(), left.center().y(), 1e-9);
  const QRectF right = TableLayout::seat_rect(6, 5, short_view);
  EXPECT_LE(TableLayout::first_marker(6, 5, right, short_view, centre.pot_obstacle()).right(), right.left());
  // A tall view puts it below; so does the top fifth; 9-seat top markers keep x in [135, w - 239].
  EXPECT_GE(TableLayout::first_marker(6, 1, TableLayout::seat_rect(6, 1, tall), tall, QRectF()).top(),
            TableLayout::seat_rect(6, 1, tall).bottom());
  const QRectF top = TableLayout::seat_rect(9, 4, short_view);
  const QRectF top_marker = TableLayout::first_marker(9, 4, top, short_view, QRectF());
  EXPECT_GE(top_marker.top(), top.bottom());
  EXPECT_GE(top_marker.left(), 135);
  EXPECT_LE(top_marker.left(), 540 - 239);
}

// Many generated views: every street, 2 to 9 seats, random stacks and bets, three view sizes.
TEST(TableLayout, BetMarkersNeverOverlapAnythingInGeneratedViews) {
  test::app();
  Rng rng(20240611);
  int checked = 0;
  for (int round = 0; round < 160; ++round) {
    const int n = 2 + round % 8;
    std::vector<int> stacks(n);
    for (int& s : stacks) s = 20 + rng.below(3000);
    Table table(stacks, 5, 10, static_cast<std::int64_t>(round));
    table.start_hand(rng.below(n));
    const int stop_after = rng.below(40);
    for (int step = 0; step < stop_after && table.phase != Phase::Complete && table.actor >= 0; ++step) {
      const int seat = table.actor;
      const LegalActions legal = table.legal_actions(seat);
      const int pick = rng.below(10);
      std::string error;
      if (pick < 3 && legal.raise) {
        const int high = std::max(legal.min_raise_to, std::min(legal.max_raise_to, legal.min_raise_to * 4));
        error = table.act(seat, "raise", std::min(legal.max_raise_to, legal.min_raise_to + rng.below(high - legal.min_raise_to + 1)));
      } else if (pick < 4) {
        error = table.act(seat, "all_in");
      } else if (pick < 5) {
        error = table.act(seat, "fold");
      }
      if (pick >= 5 || !error.empty()) table.act(seat, legal.check ? "check" : "call");
    }
    const PlayerView view = table.view_for(0);
    for (QSizeF size : {QSizeF(540, 960), QSizeF(540, 600), QSizeF(1280, 800)}) {
      const TableScene scene = build_table_scene(view, true, false, size);
      const QRectF area(0, 0, size.width(), size.height());
      for (const SeatScene& s : scene.seats) {
        if (!s.marker_visible) continue;
        ++checked;
        EXPECT_TRUE(area.contains(s.marker)) << round;
        EXPECT_FALSE(overlaps(s.marker, scene.centre.board)) << round;
        EXPECT_FALSE(overlaps(s.marker, scene.centre.pot_obstacle())) << round;
        for (const SeatScene& t : scene.seats) {
          EXPECT_FALSE(overlaps(s.marker, t.panel)) << round << " seat " << s.id << " panel " << t.id;
          if (t.id != s.id && t.marker_visible) {
            EXPECT_FALSE(overlaps(s.marker, t.marker)) << round;
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 300);
}

TEST(TableLayout, AMarkerThatFindsNoFreeSpotStaysWhereItWas) {
  TableLayout::MarkerInput in;
  in.view = {120, 40};
  in.board = QRectF(0, 0, 120, 40);
  in.markers = {QRectF(8, 6, 104, 28)};
  in.visible = {true};
  EXPECT_EQ(TableLayout::place_markers(in)[0], in.markers[0]);
}

TEST(TableLayout, TheBubbleAvoidsEveryObstacleAndHidesWhenNothingFits) {
  TableLayout::BubbleInput in;
  in.view = {540, 960};
  in.bubble = {TableLayout::bubble_width(540), 52};
  in.panels = {TableLayout::seat_rect(6, 0, in.view), TableLayout::seat_rect(6, 3, in.view)};
  in.speaker = in.panels[1];
  const auto centre = TableLayout::centre_block(6, in.view);
  in.board = centre.board;
  in.pot = centre.pot_obstacle();
  in.markers = {QRectF(220, 200, 104, 28)};
  const auto placed = TableLayout::place_bubble(in);
  ASSERT_TRUE(placed.has_value());
  EXPECT_DOUBLE_EQ(placed->width(), 196);
  for (const QRectF& p : in.panels) EXPECT_FALSE(overlaps(*placed, p.adjusted(-4, -4, 4, 4)));
  EXPECT_FALSE(overlaps(*placed, in.markers[0].adjusted(-4, -4, 4, 4)));
  EXPECT_FALSE(overlaps(*placed, in.board.adjusted(-5, -5, 5, 5)));
  EXPECT_FALSE(overlaps(*placed, in.pot.adjusted(-8, -8, 8, 8)));
  EXPECT_TRUE(QRectF(4, 4, 532, 952).contains(*placed));
  // The pointer aims at a point 5 px inside the speaker's panel.
  const QPointF target = TableLayout::bubble_target(*placed, in.speaker);
  EXPECT_TRUE(in.speaker.adjusted(5, 5, -5, -5).contains(target));
  // Too narrow a view, or no room at all, hides it.
  TableLayout::BubbleInput narrow = in;
  narrow.view = {199, 960};
  EXPECT_FALSE(TableLayout::place_bubble(narrow).has_value());
  TableLayout::BubbleInput full = in;
  full.board = QRectF(0, 0, 540, 960);
  EXPECT_FALSE(TableLayout::place_bubble(full).has_value());
  EXPECT_DOUBLE_EQ(TableLayout::bubble_width(300), 144);
}

}  // namespace
}  // namespace qm
