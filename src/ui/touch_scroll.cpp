#include "ui/touch_scroll.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTouchEvent>
#include <QWheelEvent>

#include "ui/frame_driver.h"
#include "ui/style.h"

namespace qm {

TouchScroll::TouchScroll(QWidget* parent) : QScrollArea(parent), clock(UI::steady_ms) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  verticalScrollBar()->setFixedWidth(10);
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  // Events reach the application's filters before the widget under the pointer sees them.
  qApp->installEventFilter(this);
}

TouchScroll* TouchScroll::see_through(QWidget* parent) {
  auto* scroll = new TouchScroll(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  return scroll;
}

TouchScroll::~TouchScroll() {
  stop_fling();
  if (qApp) qApp->removeEventFilter(this);
}

bool TouchScroll::can_activate() const { return !dragging_ && clock() - last_release_ > TAP_GUARD_MS; }

bool TouchScroll::may_activate(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (const auto* list = qobject_cast<const TouchScroll*>(w)) {
      if (!list->can_activate()) return false;
    }
  }
  return true;
}

int TouchScroll::max_offset() const { return std::max(0, verticalScrollBar()->maximum()); }

void TouchScroll::reset_scroll(int value) {
  stop_fling();
  forget();
  verticalScrollBar()->setValue(value);
  offset_ = verticalScrollBar()->value();
}

void TouchScroll::forget() {
  pointer_ = NO_POINTER;
  dragging_ = false;
  velocity_ = 0;
}

void TouchScroll::apply_offset() {
  offset_ = std::clamp(offset_, 0.0, static_cast<double>(max_offset()));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(offset_)));
}

void TouchScroll::process(double seconds) {
  if (pointer_ != NO_POINTER || std::abs(velocity_) < MIN_SPEED) return;
  offset_ += velocity_ * seconds;
  apply_offset();
  const double slow = FRICTION * seconds;
  velocity_ = velocity_ > 0 ? std::max(0.0, velocity_ - slow) : std::min(0.0, velocity_ + slow);
}

// Screen positions in the viewport's own units. The viewport stays put while its content
// scrolls, and in the scaled column these are logical units, so the drag threshold and the
// distance the content moves do not change with the window's size.
QPointF TouchScroll::logical(QPointF global) const { return viewport()->mapFromGlobal(global); }

bool TouchScroll::owns(QObject* receiver) const {
  auto* w = qobject_cast<QWidget*>(receiver);
  return w && (w == viewport() || viewport()->isAncestorOf(w));
}

void TouchScroll::begin(int pointer, QPointF global) {
  pointer_ = pointer;
  origin_ = last_ = logical(global);
  last_time_ = clock();
  dragging_ = false;
  velocity_ = 0;
  stop_fling();
  offset_ = verticalScrollBar()->value();
}

bool TouchScroll::move(QPointF global, QWidget* receiver) {
  const QPointF at = logical(global);
  if (!dragging_) {
    if (std::abs(at.y() - origin_.y()) < DRAG_START) return false;
    dragging_ = true;
    // A button pressed under the finger must not fire when this drag ends.
    for (QWidget* w = receiver; w && w != viewport(); w = w->parentWidget()) {
      if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setDown(false);
    }
    if (auto* grabber = QWidget::mouseGrabber(); grabber && owns(grabber)) {
      if (auto* button = qobject_cast<QAbstractButton*>(grabber)) button->setDown(false);
    }
    emit scroll_begin();
  }
  const qint64 now = clock();
  const double dy = at.y() - last_.y();
  offset_ += -dy;
  apply_offset();
  const double dt = std::max<qint64>(1, now - last_time_) / 1000.0;
  velocity_ = std::clamp(-dy / dt, -MAX_SPEED, MAX_SPEED);
  last_ = at;
  last_time_ = now;
  return true;
}

bool TouchScroll::release(QPointF) {
  pointer_ = NO_POINTER;
  if (!dragging_) return false;
  dragging_ = false;
  last_release_ = clock();
  emit scroll_end();
  if (std::abs(velocity_) >= MIN_SPEED) start_fling();
  return true;
}

void TouchScroll::abandon() {
  const bool was_drag = dragging_;
  forget();
  if (was_drag) {
    last_release_ = clock();
    emit scroll_end();
  }
}

void TouchScroll::start_fling() {
  if (fling_) return;
  FrameDriver* frames = FrameDriver::shared();
  fling_time_us_ = frames->clock();
  fling_ = frames->subscribe([this](std::int64_t now_us, std::int64_t) {
    // The time since the last step, capped so a stalled frame does not jump the list.
    process(std::clamp((now_us - fling_time_us_) / 1e6, 0.0, 0.05));
    fling_time_us_ = now_us;
    if (std::abs(velocity_) < MIN_SPEED || pointer_ != NO_POINTER) stop_fling();
  });
}

void TouchScroll::stop_fling() {
  if (fling_) FrameDriver::shared()->unsubscribe(std::exchange(fling_, 0));
}

void TouchScroll::tap(QPointF global) {
  // A touch tap was taken by the list, so the control under the finger gets the click here.
  QWidget* target = viewport()->childAt(viewport()->mapFromGlobal(global.toPoint()));
  if (!target) return;
  const QPointF local = target->mapFromGlobal(global);
  synthesising_ = true;
  QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
                    Qt::MouseEventSynthesizedByApplication);
  QCoreApplication::sendEvent(target, &press);
  QMouseEvent up(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier,
                 Qt::MouseEventSynthesizedByApplication);
  QCoreApplication::sendEvent(target, &up);
  synthesising_ = false;
}

bool TouchScroll::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool pointer_event = type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                             type == QEvent::MouseButtonRelease || type == QEvent::TouchBegin ||
                             type == QEvent::TouchUpdate || type == QEvent::TouchEnd ||
                             type == QEvent::TouchCancel || type == QEvent::Wheel;
  if (!pointer_event || synthesising_) return false;
  if (!owns(watched)) {
    // A press inside the list that opened a popup (a picker's list) sends its release to the
    // popup. The gesture ends there all the same; kept alive, the next pointer motion would
    // read as a drag from the old press and swallow the next click's release.
    if (pointer_ == MOUSE && type == QEvent::MouseButtonRelease && watched->isWidgetType() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      abandon();
    }
    return false;
  }
  if (!isVisible()) {
    forget();
    return false;
  }
  auto* receiver = static_cast<QWidget*>(watched);
  const auto in_list = [this](QPointF global) { return QRectF(viewport()->rect()).contains(logical(global)); };
  switch (type) {
    case QEvent::Wheel:
      velocity_ = 0;
      stop_fling();
      return false;
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton || e->source() != Qt::MouseEventNotSynthesized) return false;
      // A new left press means any earlier mouse gesture is over, wherever its release went.
      if (pointer_ == MOUSE) abandon();
      if (pointer_ == NO_POINTER && in_list(e->globalPosition())) begin(MOUSE, e->globalPosition());
      return false;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (pointer_ != MOUSE) return false;
      if (!(e->buttons() & Qt::LeftButton)) {
        // The button came up where no filter saw it (outside the window): no drag without it.
        abandon();
        return false;
      }
      return move(e->globalPosition(), receiver);
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (pointer_ != MOUSE || e->button() != Qt::LeftButton) return false;
      return release(e->globalPosition());
    }
    case QEvent::TouchCancel:
      forget();
      return false;
    default: break;
  }
  auto* touch = static_cast<QTouchEvent*>(event);
  for (const QEventPoint& point : touch->points()) {
    const int id = point.id();
    const QPointF global = point.globalPosition();
    if (point.state() == QEventPoint::Pressed) {
      if (pointer_ == NO_POINTER && in_list(global)) begin(id, global);
      continue;
    }
    if (id != pointer_) continue;  // a second finger is ignored
    if (point.state() == QEventPoint::Released) {
      const bool was_drag = release(global);
      if (!was_drag) tap(global);
    } else if (point.state() == QEventPoint::Updated) {
      move(global, receiver);
    }
  }
  // Touches the list tracks are its own, so Qt sends the rest of the sequence here.
  event->accept();
  return true;
}

void TouchScroll::showEvent(QShowEvent* event) {
  forget();
  QScrollArea::showEvent(event);
}

void TouchScroll::hideEvent(QHideEvent* event) {
  forget();
  stop_fling();
  QScrollArea::hideEvent(event);
}

}  // namespace qm
