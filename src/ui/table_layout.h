// Geometry of the drawn table, free of widgets and texts so it can be checked without pixels:
// where each seat's panel sits for 2 to 9 seats, how large panels and cards are, where the
// centre block (street, pot, board, result) goes, where bet markers land (first placement,
// then a search for the nearest free spot) and where the speech bubble fits.
// Guarantees: panels stay 4 px inside the view; a marker that found a free spot overlaps
// neither the view's edge, the board, the pot, a panel nor another marker; a bubble that is
// placed overlaps no obstacle and stays 4 px inside the view.
#pragma once

#include <optional>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace qm::TableLayout {

inline constexpr double MARKER_W = 104;
inline constexpr double MARKER_H = 28;
inline constexpr double EDGE = 4;           // panels stay this far inside the view
inline constexpr double SHORT_VIEW = 660;   // below this height markers go beside side panels
inline constexpr double USER_CENTRE_FROM_BOTTOM = 62;

enum class SeatSize { User, HeadsUp, Small };

SeatSize seat_size(int seat_count, int seat);
QSizeF panel_size(SeatSize size);
QSizeF card_size(SeatSize size);
// Seat centre as fractions of the view for seats 1..n-1 (seat 0 is placed in pixels).
QPointF seat_fraction(int seat_count, int seat, double view_height);
QRectF seat_rect(int seat_count, int seat, QSizeF view);

struct Centre {
  QRectF street;   // the street label
  QRectF pot;      // the pot display, caption included
  QRectF board;    // the five slots
  QRectF result;   // the result line
  QSizeF card;     // one board card
  double card_gap = 6;
  QRectF slot(int index) const;
  // What markers keep clear of: the pot with the street label above it.
  QRectF pot_obstacle() const { return pot.united(street); }
};
Centre centre_block(int seat_count, QSizeF view);

// The first spot of a seat's marker before overlaps are resolved.
QRectF first_marker(int seat_count, int seat, const QRectF& panel, QSizeF view, const QRectF& pot);

struct MarkerInput {
  QSizeF view;
  QRectF board;
  QRectF pot;
  std::vector<QRectF> panels;   // index = seat
  std::vector<QRectF> markers;  // first placement, index = seat
  std::vector<bool> visible;    // index = seat
};
// Moves every visible marker that leaves the view or overlaps the board, the pot, a panel or
// another visible marker to the nearest free candidate; returns the final rectangles.
std::vector<QRectF> place_markers(const MarkerInput& input);
// True when rect lies inside the view and overlaps none of the obstacles (edges may touch).
bool overlaps(const QRectF& a, const QRectF& b);

struct BubbleInput {
  QSizeF view;
  QSizeF bubble;
  QRectF speaker;
  std::vector<QRectF> panels;
  std::vector<QRectF> markers;  // visible ones only
  QRectF board;
  QRectF pot;
  QRectF result;                // empty when no result line is shown
};
// The bubble's rectangle, or nothing when no candidate is free or the view is under 200 wide.
std::optional<QRectF> place_bubble(const BubbleInput& input);
// The point the bubble's pointer aims at: the bubble's centre held 5 px inside the speaker.
QPointF bubble_target(const QRectF& bubble, const QRectF& speaker);
double bubble_width(double view_width);

}  // namespace qm::TableLayout
