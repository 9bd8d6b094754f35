#include "ui/range_grid.h"

#include <algorithm>
#include <cmath>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTouchEvent>

#include "ui/style.h"
#include "ui/touch_scroll.h"

namespace qm {

namespace RangeGridRules {

namespace {

// The tones a cell is mixed between: the page's field tone for a class the range leaves out,
// the highlight for its densest class.
const QColor& empty_tone() { return UI::FIELD; }
const QColor& full_tone() { return UI::TEAL; }

int channel(int from, int to, double t) { return static_cast<int>(std::lround(from + (to - from) * t)); }

}  // namespace

std::string class_name(int row, int col) {
  if (row < 0 || row >= SIDE || col < 0 || col >= SIDE) return {};
  std::string name{RANKS[static_cast<std::size_t>(std::min(row, col))], RANKS[static_cast<std::size_t>(std::max(row, col))]};
  if (col > row) name += 's';
  else if (col < row) name += 'o';
  return name;
}

Cell cell_of(std::string_view hand) {
  if (hand.size() < 2 || hand.size() > 3) return {};
  const auto high = RANKS.find(hand[0]);
  const auto low = RANKS.find(hand[1]);
  if (high == std::string_view::npos || low == std::string_view::npos) return {};
  const int a = static_cast<int>(high);
  const int b = static_cast<int>(low);
  if (hand.size() == 2) return a == b ? Cell{a, a} : Cell{};
  if (a >= b) return {};
  if (hand[2] == 's') return {a, b};
  if (hand[2] == 'o') return {b, a};
  return {};
}

int combinations(const std::string& hand, const std::map<std::string, int>& counts) {
  if (!counts.empty()) {
    const auto found = counts.find(hand);
    return std::max(1, found == counts.end() ? 0 : found->second);
  }
  if (hand.size() == 2) return 6;
  return hand.size() == 3 && hand[2] == 's' ? 4 : 12;
}

double mass_of(const std::map<std::string, double>& classes, const std::string& hand) {
  const auto found = classes.find(hand);
  if (found == classes.end() || !std::isfinite(found->second)) return 0.0;
  return std::max(0.0, found->second);
}

double maximum(const std::map<std::string, double>& classes, const std::map<std::string, int>& counts) {
  double best = MIN_MAXIMUM;
  for (const auto& [hand, mass] : classes) {
    // A name the grid does not show must not dim the cells it does.
    if (!cell_of(hand).valid()) continue;
    best = std::max(best, mass_of(classes, hand) / combinations(hand, counts));
  }
  return best;
}

double strength(double mass, int combinations, double maximum) {
  if (!std::isfinite(mass) || mass <= 0 || combinations <= 0 || !(maximum > 0)) return 0.0;
  return std::clamp(mass / combinations / maximum, 0.0, 1.0);
}

double shade(double strength) { return std::sqrt(std::clamp(strength, 0.0, 1.0)); }

QColor cell_colour(double shade) {
  const double t = std::clamp(shade, 0.0, 1.0);
  const QColor& from = empty_tone();
  const QColor& to = full_tone();
  return QColor(channel(from.red(), to.red(), t), channel(from.green(), to.green(), t),
                channel(from.blue(), to.blue(), t));
}

QColor label_colour(double shade) {
  const QColor cell = cell_colour(shade);
  // Rec. 601 luma: past the middle grey the light ink stops reading.
  const double luma = 0.299 * cell.red() + 0.587 * cell.green() + 0.114 * cell.blue();
  return luma > 128 ? UI::INK_DARK : UI::TEXT;
}

Cell cell_at(QSizeF size, QPointF point) {
  if (size.width() <= 0 || size.height() <= 0) return {};
  if (point.x() < 0 || point.y() < 0 || point.x() >= size.width() || point.y() >= size.height()) return {};
  const int col = std::min(SIDE - 1, static_cast<int>(point.x() * SIDE / size.width()));
  const int row = std::min(SIDE - 1, static_cast<int>(point.y() * SIDE / size.height()));
  return {row, col};
}

QRectF cell_rect(QSizeF size, Cell cell) {
  if (!cell.valid()) return {};
  const double w = size.width() / SIDE;
  const double h = size.height() / SIDE;
  return QRectF(cell.col * w, cell.row * h, w, h).adjusted(1, 1, -1, -1);
}

bool within_slop(QPointF origin, QPointF point) {
  const QPointF d = point - origin;
  return std::hypot(d.x(), d.y()) <= TAP_SLOP;
}

}  // namespace RangeGridRules

namespace R = RangeGridRules;

RangeGrid::RangeGrid(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setMinimumHeight(R::MIN_HEIGHT);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setCursor(Qt::PointingHandCursor);
}

RangeGrid::~RangeGrid() {
  if (filtering_ && qApp) qApp->removeEventFilter(this);
}

QSize RangeGrid::sizeHint() const { return {R::MIN_HEIGHT, R::MIN_HEIGHT}; }

QSize RangeGrid::minimumSizeHint() const { return {R::SIDE * 12, R::MIN_HEIGHT}; }

void RangeGrid::set_range(const std::map<std::string, double>& classes, const std::map<std::string, int>& counts) {
  cancel();
  classes_ = classes;
  counts_ = counts;
  maximum_ = R::maximum(classes_, counts_);
  selected_.clear();
  update();
}

QColor RangeGrid::colour_at(R::Cell cell) const {
  const std::string hand = R::class_name(cell.row, cell.col);
  if (hand.empty()) return {};
  return R::cell_colour(R::shade(R::strength(R::mass_of(classes_, hand), R::combinations(hand, counts_), maximum_)));
}

void RangeGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QSizeF area = size();
  const double cell_height = area.height() / R::SIDE;
  const double cell_width = area.width() / R::SIDE;
  p.setFont(UI::font(std::clamp(std::min(cell_height * 0.42, cell_width * 0.36), 8.0, 18.0), true));
  for (int row = 0; row < R::SIDE; ++row) {
    for (int col = 0; col < R::SIDE; ++col) {
      const R::Cell cell{row, col};
      const std::string hand = R::class_name(row, col);
      const double shade =
          R::shade(R::strength(R::mass_of(classes_, hand), R::combinations(hand, counts_), maximum_));
      const QRectF box = R::cell_rect(area, cell);
      p.setPen(Qt::NoPen);
      p.setBrush(R::cell_colour(shade));
      p.drawRoundedRect(box, 3, 3);
      p.setPen(R::label_colour(shade));
      p.drawText(box, Qt::AlignCenter, QString::fromStdString(hand));
    }
  }
  if (const R::Cell chosen = R::cell_of(selected_); chosen.valid()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(UI::GOLD, 2));
    p.drawRoundedRect(R::cell_rect(area, chosen).adjusted(1, 1, -1, -1), 3, 3);
  }
}

QPointF RangeGrid::on_window(QPointF local) const {
  const QWidget* top = window();
  return top && top != this ? mapTo(top, local) : local;
}

bool RangeGrid::visible_at(QPointF local) const {
  for (const QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    if (!QRectF(ancestor->rect()).contains(mapTo(ancestor, local))) return false;
    if (ancestor->isWindow()) break;
  }
  return true;
}

bool RangeGrid::begin(int pointer, QPointF local) {
  cancel();
  if (!TouchScroll::may_activate(this)) return false;
  const R::Cell cell = R::cell_at(size(), local);
  if (!cell.valid()) return false;
  pointer_ = pointer;
  origin_ = on_window(local);
  pressed_ = R::class_name(cell.row, cell.col);
  return true;
}

void RangeGrid::move(QPointF local) {
  if (!R::within_slop(origin_, on_window(local))) cancel();
}

bool RangeGrid::finish(QPointF local) {
  const R::Cell cell = R::cell_at(size(), local);
  const std::string hand = R::class_name(cell.row, cell.col);
  const bool tap = !hand.empty() && hand == pressed_ && R::within_slop(origin_, on_window(local)) &&
                   visible_at(local) && TouchScroll::may_activate(this);
  cancel();
  if (!tap) return false;
  selected_ = hand;
  update();
  emit selected(QString::fromStdString(hand), R::mass_of(classes_, hand));
  return true;
}

void RangeGrid::cancel() {
  pointer_ = NO_POINTER;
  pressed_.clear();
}

void RangeGrid::mousePressEvent(QMouseEvent* event) {
  // Touches are tracked as touches; a click made from one would count the tap twice.
  if (event->button() != Qt::LeftButton || event->source() != Qt::MouseEventNotSynthesized) {
    event->ignore();
    return;
  }
  event->setAccepted(begin(MOUSE, event->position()));
}

void RangeGrid::mouseMoveEvent(QMouseEvent* event) {
  if (pointer_ != MOUSE || event->source() != Qt::MouseEventNotSynthesized) {
    event->ignore();
    return;
  }
  move(event->position());
}

void RangeGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (pointer_ != MOUSE || event->button() != Qt::LeftButton || event->source() != Qt::MouseEventNotSynthesized) {
    event->ignore();
    return;
  }
  event->setAccepted(finish(event->position()));
}

void RangeGrid::touch(const QTouchEvent& event, bool own) {
  // 1. Which fingers are down, wherever they are in the application.
  bool second_finger = false;
  for (const QEventPoint& point : event.points()) {
    if (point.state() == QEventPoint::Pressed) {
      touches_.insert(point.id());
      if (touches_.size() > 1) second_finger = true;
    } else if (point.state() == QEventPoint::Released) {
      touches_.erase(point.id());
    }
  }
  if (second_finger && pointer_ >= 0) cancel();
  if (!own) return;
  // 2. The tap of this grid's own finger. A press begins one only as the single finger down.
  for (const QEventPoint& point : event.points()) {
    const QPointF local = point.position();
    switch (point.state()) {
      case QEventPoint::Pressed:
        if (touches_.size() == 1) begin(point.id(), local);
        break;
      case QEventPoint::Updated:
        if (point.id() == pointer_) move(local);
        break;
      case QEventPoint::Released:
        if (point.id() == pointer_) finish(local);
        break;
      default: break;
    }
  }
}

bool RangeGrid::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      // A touch event reaches the window first and the widget after; only the widget's copy
      // carries positions in this grid's coordinates.
      touch(*static_cast<QTouchEvent*>(event), watched == this);
      break;
    case QEvent::TouchCancel:
      touches_.clear();
      cancel();
      break;
    case QEvent::Wheel: cancel(); break;
    case QEvent::ApplicationDeactivate: cancel(); break;
    case QEvent::ApplicationStateChange:
      if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive) cancel();
      break;
    default: break;
  }
  return false;
}

bool RangeGrid::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      // Already read by the application filter; accepting keeps the rest of the sequence here.
      event->accept();
      return true;
    case QEvent::TouchCancel:
      touches_.clear();
      cancel();
      event->accept();
      return true;
    default: return QWidget::event(event);
  }
}

void RangeGrid::watch_ancestors() {
  unwatch_ancestors();
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    if (auto* list = qobject_cast<TouchScroll*>(ancestor)) {
      watched_.push_back(connect(list, &TouchScroll::scroll_begin, this, &RangeGrid::cancel));
    }
    if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
      for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        watched_.push_back(connect(bar, &QScrollBar::valueChanged, this, &RangeGrid::cancel));
      }
    }
  }
}

void RangeGrid::unwatch_ancestors() {
  for (const QMetaObject::Connection& c : watched_) disconnect(c);
  watched_.clear();
}

void RangeGrid::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Installed last, the filter runs before those of the lists that already hold the grid.
  qApp->removeEventFilter(this);
  qApp->installEventFilter(this);
  filtering_ = true;
  watch_ancestors();
}

void RangeGrid::hideEvent(QHideEvent* event) {
  cancel();
  touches_.clear();
  if (filtering_) qApp->removeEventFilter(this);
  filtering_ = false;
  unwatch_ancestors();
  QWidget::hideEvent(event);
}

}  // namespace qm
