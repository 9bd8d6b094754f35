#include "ui/touch_scroll.h"

#include "ui/style.h"

#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTouchEvent>
#include <QWheelEvent>

namespace qm {

TouchScroll::TouchScroll(QWidget* parent) : QScrollArea(parent), clock(UI::steady_ms) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  verticalScrollBar()->setFixedWidth(10);
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  fling_.setInterval(16);
  connect(&fling_, &QTimer::timeout, this, [this] {
    const qint64 now = clock();
    process(std::clamp((now - fling_time_) / 1000.0, 0.0, 0.05));
    fling_time_ = now;
    if (std::abs(velocity_) < MIN_SPEED || pointer_ != NO_POINTER) fling_.stop();
  });
  // Events reach the application's filters before the widget under the pointer sees them.
  qApp->installEventFilter(this);
}

TouchScroll::~TouchScroll() {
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
  fling_.stop();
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

bool TouchScroll::owns(QObject* receiver) const {
  auto* w = qobject_cast<QWidget*>(receiver);
  return w && (w == viewport() || viewport()->isAncestorOf(w));
}

void TouchScroll::begin(int pointer, QPointF global) {
  pointer_ = pointer;
  origin_ = last_ = global;
  last_time_ = clock();
  dragging_ = false;
  velocity_ = 0;
  fling_.stop();
  offset_ = verticalScrollBar()->value();
}

bool TouchScroll::move(QPointF global, QWidget* receiver) {
  if (!dragging_) {
    if (std::abs(global.y() - origin_.y()) < DRAG_START) return false;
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
  const double dy = global.y() - last_.y();
  offset_ += -dy;
  apply_offset();
  const double dt = std::max<qint64>(1, now - last_time_) / 1000.0;
  velocity_ = std::clamp(-dy / dt, -MAX_SPEED, MAX_SPEED);
  last_ = global;
  last_time_ = now;
  return true;
}

bool TouchScroll::release(QPointF) {
  pointer_ = NO_POINTER;
  if (!dragging_) return false;
  dragging_ = false;
  last_release_ = clock();
  emit scroll_end();
  if (std::abs(velocity_) >= MIN_SPEED) {
    fling_time_ = clock();
    fling_.start();
  }
  return true;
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
  if (!pointer_event || synthesising_ || !owns(watched)) return false;
  if (!isVisible()) {
    forget();
    return false;
  }
  auto* receiver = static_cast<QWidget*>(watched);
  const QRectF list_area(viewport()->mapToGlobal(QPoint(0, 0)), QSizeF(viewport()->size()));
  switch (type) {
    case QEvent::Wheel:
      velocity_ = 0;
      fling_.stop();
      return false;
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton || e->source() != Qt::MouseEventNotSynthesized) return false;
      if (pointer_ == NO_POINTER && list_area.contains(e->globalPosition())) begin(MOUSE, e->globalPosition());
      return false;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (pointer_ != MOUSE) return false;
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
      if (pointer_ == NO_POINTER && list_area.contains(global)) begin(id, global);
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
  fling_.stop();
  QScrollArea::hideEvent(event);
}

}  // namespace qm
