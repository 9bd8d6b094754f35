#include "ui/table_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/money_display.h"

namespace qm::TableLayout {

// Markers and the pot block are exactly as tall as the amounts drawn in them need.
static_assert(MARKER_H == MoneyArt::min_height(MoneyRole::Wager));

namespace {

// Seats 1..n-1 run clockwise from the lower left, over the top, down to the lower right.
// The rows for 7 and 9 follow one rule: (n - 3) / 2 seats up the left edge from y 0.68 in
// equal steps spanning 0.42, two at the top, the rest down the right edge from y 0.26.
std::vector<QPointF> fractions(int n) {
  switch (n) {
    case 2: return {{0.5, 0.12}};
    case 3: return {{0.25, 0.14}, {0.75, 0.14}};
    case 4: return {{0.14, 0.48}, {0.5, 0.1}, {0.86, 0.48}};
    case 5: return {{0.14, 0.55}, {0.29, 0.1}, {0.71, 0.1}, {0.86, 0.55}};
    case 6: return {{0.14, 0.62}, {0.14, 0.27}, {0.5, 0.1}, {0.86, 0.27}, {0.86, 0.62}};
    case 8:
      return {{0.14, 0.65}, {0.14, 0.3}, {0.21, 0.1}, {0.5, 0.1}, {0.79, 0.1}, {0.86, 0.3}, {0.86, 0.65}};
    case 7:
    case 9: {
      const int side = (n - 3) / 2;
      std::vector<QPointF> out;
      const double step = side > 1 ? 0.42 / (side - 1) : 0.0;
      for (int i = 0; i < side; ++i) out.push_back({0.14, 0.68 - step * i});
      out.push_back({0.29, 0.1});
      out.push_back({0.71, 0.1});
      for (int i = 0; i < side; ++i) out.push_back({0.86, 0.26 + step * i});
      return out;
    }
    default: return {};
  }
}

constexpr double GAP = 4;     // between a marker and what it is placed against
constexpr double INSET = 2;   // markers stay this far inside the view

bool inside(const QRectF& r, const QRectF& area) {
  return r.left() >= area.left() - 1e-6 && r.top() >= area.top() - 1e-6 && r.right() <= area.right() + 1e-6 &&
         r.bottom() <= area.bottom() + 1e-6;
}

}  // namespace

bool overlaps(const QRectF& a, const QRectF& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  constexpr double eps = 1e-6;
  return a.left() < b.right() - eps && b.left() < a.right() - eps && a.top() < b.bottom() - eps &&
         b.top() < a.bottom() - eps;
}

SeatSize seat_size(int seat_count, int seat) {
  if (seat == 0) return SeatSize::User;
  return seat_count == 2 ? SeatSize::HeadsUp : SeatSize::Small;
}

QSizeF panel_size(SeatSize size) {
  switch (size) {
    case SeatSize::User: return {236, 112};
    case SeatSize::HeadsUp: return {216, 104};
    default: return {100, 118};
  }
}

QSizeF card_size(SeatSize size) {
  switch (size) {
    case SeatSize::User: return {60, 84};
    case SeatSize::HeadsUp: return {50, 70};
    default: return {30, 42};
  }
}

QPointF seat_fraction(int seat_count, int seat, double view_height) {
  const auto table = fractions(seat_count);
  if (seat < 1 || seat > static_cast<int>(table.size())) return {0.5, 0.5};
  QPointF f = table[seat - 1];
  if (seat_count == 8 && view_height < SHORT_VIEW && (seat == 2 || seat == 6)) f.setY(0.34);
  return f;
}

QRectF seat_rect(int seat_count, int seat, QSizeF view) {
  const QSizeF size = panel_size(seat_size(seat_count, seat));
  QPointF centre;
  if (seat == 0) {
    centre = {view.width() / 2, view.height() - USER_CENTRE_FROM_BOTTOM};
  } else {
    const QPointF f = seat_fraction(seat_count, seat, view.height());
    centre = {f.x() * view.width(), f.y() * view.height()};
    if (f.x() < 0.2) centre.setX(EDGE + size.width() / 2);
    if (f.x() > 0.8) centre.setX(view.width() - EDGE - size.width() / 2);
  }
  QRectF r(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
  const double max_x = std::max(EDGE, view.width() - EDGE - r.width());
  const double max_y = std::max(EDGE, view.height() - EDGE - r.height());
  r.moveTo(std::clamp(r.left(), EDGE, max_x), std::clamp(r.top(), EDGE, max_y));
  return r;
}

QRectF Centre::slot(int index) const {
  return QRectF(board.left() + index * (card.width() + card_gap), board.top(), card.width(), card.height());
}

Centre centre_block(int seat_count, QSizeF view) {
  const bool heads_up = seat_count == 2;
  Centre c;
  c.card = heads_up ? QSizeF(60, 84) : QSizeF(52, 73);
  c.card_gap = heads_up ? 8 : 6;
  const double board_w = 5 * c.card.width() + 4 * c.card_gap;
  const double street_h = 22, pot_h = MoneyArt::min_height(MoneyRole::Pot), result_h = 26;
  const double total = street_h + pot_h + 8 + c.card.height() + 8 + result_h;
  const double top = view.height() * (heads_up ? 0.47 : 0.43) - total / 2;
  const double cx = view.width() / 2;
  const double pot_w = 196;
  c.street = QRectF(cx - 80, top, 160, street_h);
  c.pot = QRectF(cx - pot_w / 2, top + street_h, pot_w, pot_h);
  c.board = QRectF(cx - board_w / 2, c.pot.bottom() + 8, board_w, c.card.height());
  const double result_w = std::min(view.width() - 2 * 24, 460.0);
  c.result = QRectF(cx - result_w / 2, c.board.bottom() + 8, result_w, result_h);
  return c;
}

QRectF first_marker(int seat_count, int seat, const QRectF& panel, QSizeF view, const QRectF& pot) {
  QRectF m(0, 0, MARKER_W, MARKER_H);
  if (seat == 0) {
    m.moveTo(panel.center().x() - MARKER_W / 2, panel.top() - GAP - MARKER_H);
  } else {
    const bool top_fifth = panel.center().y() < view.height() / 5;
    if (seat_count == 2 || top_fifth || view.height() >= SHORT_VIEW) {
      double x = panel.center().x() - MARKER_W / 2;
      if (top_fifth && (seat_count == 7 || seat_count == 9)) {
        x = std::clamp(x, 135.0, std::max(135.0, view.width() - 239));
      }
      m.moveTo(x, panel.bottom() + GAP);
    } else if (panel.center().x() < view.width() / 2) {
      m.moveTo(panel.right() + GAP, panel.center().y() - MARKER_H / 2);
    } else {
      m.moveTo(panel.left() - GAP - MARKER_W, panel.center().y() - MARKER_H / 2);
    }
  }
  m.moveLeft(std::clamp(m.left(), INSET, std::max(INSET, view.width() - INSET - MARKER_W)));
  if (overlaps(m, pot)) m.moveTop(pot.top() - GAP - MARKER_H);
  return m;
}

std::vector<QRectF> place_markers(const MarkerInput& in) {
  std::vector<QRectF> markers = in.markers;
  const QRectF area(INSET, INSET, in.view.width() - 2 * INSET, in.view.height() - 2 * INSET);
  const int n = static_cast<int>(markers.size());
  auto visible = [&](int i) { return i < static_cast<int>(in.visible.size()) && in.visible[i]; };

  std::vector<QRectF> fixed;  // obstacles that never move
  fixed.push_back(in.board);
  fixed.push_back(in.pot);
  fixed.insert(fixed.end(), in.panels.begin(), in.panels.end());

  auto is_free = [&](const QRectF& r, int self) {
    if (!inside(r, area)) return false;
    for (const QRectF& o : fixed)
      if (overlaps(r, o)) return false;
    for (int j = 0; j < n; ++j)
      if (j != self && visible(j) && overlaps(r, markers[j])) return false;
    return true;
  };

  struct Candidate {
    double distance;
    QPointF at;
  };
  std::vector<Candidate> candidates;
  std::vector<double> xs, ys;
  for (int i = 0; i < n; ++i) {
    if (!visible(i) || is_free(markers[i], i)) continue;
    const QRectF current = markers[i];
    const QPointF origin = current.topLeft();
    const double w = current.width(), h = current.height();
    candidates.clear();
    auto add = [&](double x, double y) {
      const double dx = x - origin.x(), dy = y - origin.y();
      candidates.push_back({dx * dx + dy * dy, QPointF(x, y)});
    };
    // First against the board and the seat's own panel.
    add(origin.x(), in.board.bottom() + GAP);
    add(origin.x(), in.board.top() - GAP - h);
    if (i < static_cast<int>(in.panels.size())) {
      const QRectF& p = in.panels[i];
      add(p.center().x() - w / 2, p.bottom() + GAP);
      add(p.left() - GAP - w, p.center().y() - h / 2);
      add(p.right() + GAP, p.center().y() - h / 2);
    }
    // Then a grid around the current spot.
    for (double dx : {-112.0, -56.0, 0.0, 56.0, 112.0})
      for (double dy = -96; dy <= 96; dy += 32) add(origin.x() + dx, origin.y() + dy);
    // Last, every combination of the current spot, the view's edges and every obstacle's sides.
    xs.assign({origin.x(), area.left(), area.right() - w});
    ys.assign({origin.y(), area.top(), area.bottom() - h});
    auto sides = [&](const QRectF& o) {
      xs.push_back(o.left() - GAP - w);
      xs.push_back(o.right() + GAP);
      ys.push_back(o.top() - GAP - h);
      ys.push_back(o.bottom() + GAP);
    };
    for (const QRectF& o : fixed) sides(o);
    for (int j = 0; j < n; ++j)
      if (j != i && visible(j)) sides(markers[j]);
    for (double x : xs)
      for (double y : ys) add(x, y);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    for (const Candidate& c : candidates) {
      const QRectF r(c.at, current.size());
      if (is_free(r, i)) {
        markers[i] = r;
        break;
      }
    }
  }
  return markers;
}

double bubble_width(double view_width) { return std::min(196.0, 0.48 * view_width); }

std::optional<QRectF> place_bubble(const BubbleInput& in) {
  if (in.view.width() < 200) return std::nullopt;
  const double w = in.bubble.width(), h = in.bubble.height();
  std::vector<QRectF> obstacles;
  for (const QRectF& p : in.panels) obstacles.push_back(p.adjusted(-4, -4, 4, 4));
  for (const QRectF& m : in.markers) obstacles.push_back(m.adjusted(-4, -4, 4, 4));
  if (!in.board.isEmpty()) obstacles.push_back(in.board.adjusted(-5, -5, 5, 5));
  if (!in.pot.isEmpty()) obstacles.push_back(in.pot.adjusted(-8, -8, 8, 8));
  if (!in.result.isEmpty()) obstacles.push_back(in.result.adjusted(-3, -3, 3, 3));

  const QPointF centred(in.speaker.center().x() - w / 2, in.speaker.center().y() - h / 2);
  std::vector<double> xs{centred.x(), 6, in.view.width() - 6 - w};
  std::vector<double> ys{centred.y(), 6, in.view.height() - 6 - h};
  for (const QRectF& o : obstacles) {
    xs.push_back(o.left() - 7 - w);
    xs.push_back(o.right() + 7);
    ys.push_back(o.top() - 7 - h);
    ys.push_back(o.bottom() + 7);
  }
  const QRectF area(4, 4, in.view.width() - 8, in.view.height() - 8);
  std::optional<QRectF> best;
  double best_distance = 0;
  for (double x : xs) {
    for (double y : ys) {
      const QRectF r(x, y, w, h);
      if (!inside(r, area)) continue;
      const double dx = x - centred.x(), dy = y - centred.y();
      const double d = dx * dx + dy * dy;
      if (best && d >= best_distance) continue;
      bool free = true;
      for (const QRectF& o : obstacles) {
        if (overlaps(r, o)) {
          free = false;
          break;
        }
      }
      if (free) {
        best = r;
        best_distance = d;
      }
    }
  }
  return best;
}

QPointF bubble_target(const QRectF& bubble, const QRectF& speaker) {
  const QRectF inner = speaker.adjusted(5, 5, -5, -5);
  return {std::clamp(bubble.center().x(), inner.left(), std::max(inner.left(), inner.right())),
          std::clamp(bubble.center().y(), inner.top(), std::max(inner.top(), inner.bottom()))};
}

}  // namespace qm::TableLayout
