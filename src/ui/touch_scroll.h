// TouchScroll: a vertical scroll area that scrolls by dragging with a finger or the mouse and
// flings on release, while taps still reach the buttons inside it. It sees pointer events
// before the controls inside do. A press becomes a drag only after 12 units of vertical
// travel; the release that ends a drag, and any tap within 80 ms after it, must not activate
// a control: controls inside check can_activate() (or TouchScroll::may_activate(widget) for
// deeper nesting) before acting. A mouse gesture lasts exactly as long as the left button is
// held: its release ends it wherever the release is delivered (a popup opened by the press
// takes it), so a later click never counts as the continuation of an old drag.
// The fling runs on the application's frame driver, subscribed only while the list moves.
#pragma once

#include <cstdint>
#include <functional>

#include <QPointF>
#include <QScrollArea>

namespace qm {

class TouchScroll : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int NO_POINTER = -2;
  static constexpr int MOUSE = -1;
  static constexpr double DRAG_START = 12;
  static constexpr double MAX_SPEED = 2200;
  static constexpr double FRICTION = 2800;
  static constexpr double MIN_SPEED = 5;
  static constexpr qint64 TAP_GUARD_MS = 80;

  explicit TouchScroll(QWidget* parent = nullptr);
  ~TouchScroll() override;
  // A frameless, vertically scrolling column that resizes its content to its width and lets the
  // panel behind it show through (the scrolling body of floating panels).
  static TouchScroll* see_through(QWidget* parent);

  // No drag in progress and more than 80 ms since the last drag ended.
  bool can_activate() const;
  // False when any TouchScroll holding `widget` refuses activation.
  static bool may_activate(const QWidget* widget);
  // Stops any fling, forgets the pointer and the drag, and jumps to value.
  void reset_scroll(int value = 0);
  // One frame of fling: offset += velocity × seconds, then friction.
  void process(double seconds);

  int pointer() const { return pointer_; }
  bool dragging() const { return dragging_; }
  // True while a fling is subscribed to the frame driver.
  bool flinging() const { return fling_ != 0; }
  double velocity() const { return velocity_; }
  double offset() const { return offset_; }
  int max_offset() const;

  // Monotonic milliseconds; tests replace it.
  std::function<qint64()> clock;

 signals:
  void scroll_begin();
  void scroll_end();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool owns(QObject* receiver) const;
  QPointF logical(QPointF global) const;
  void begin(int pointer, QPointF global);
  bool move(QPointF global, QWidget* receiver);
  bool release(QPointF global);
  // The active mouse gesture ended outside the list (its release went elsewhere).
  void abandon();
  void forget();
  void start_fling();
  void stop_fling();
  void apply_offset();
  void tap(QPointF global);

  int pointer_ = NO_POINTER;
  QPointF origin_;
  QPointF last_;
  qint64 last_time_ = 0;
  bool dragging_ = false;
  double velocity_ = 0;
  double offset_ = 0;
  qint64 last_release_ = -1000;
  bool synthesising_ = false;
  int fling_ = 0;  // frame driver token, 0 while not flinging
  std::int64_t fling_time_us_ = 0;
};

}  // namespace qm
