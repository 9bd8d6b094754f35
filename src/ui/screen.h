// Screen: everything the root stacks above the table screen — full screens (home, lobby, and the
// ones to come), bottom sheets and the confirmation dialog. A screen knows its place in the
// navigation order, the control that takes the focus when it comes to the front, what the back
// key does while it is in front, and whether it has sliced work for the frame driver while it is
// visible. It shows and hides itself; the overlay host follows every change (visibility_changed)
// and alone decides stacking, focus and what the rest of the window does meanwhile.
//
// Backdrop: a screen that dims the whole host behind a panel it places itself (sheets and the
// confirmation dialog share it); it covers the host and re-places its panel on every resize.
#pragma once

#include <cstdint>

#include <QColor>
#include <QWidget>

#include "ui/navigation.h"

namespace qm {

class Screen : public QWidget {
  Q_OBJECT

 public:
  Screen(Navigation::Overlay slot, QWidget* parent);

  Navigation::Overlay slot() const { return slot_; }

  // Where the focus goes when this screen comes to the front; nullptr leaves it to the host.
  virtual QWidget* default_control() const { return nullptr; }
  // The back key while this screen is in front. The default hides it.
  virtual void back_action() { hide(); }

  // Wall-clock microseconds this screen may spend per frame while visible; 0 = no frames.
  virtual std::int64_t frame_budget_us() const { return 0; }
  // One frame's share of sliced work: at most budget_us, measured from now_us on the driver's clock.
  virtual void process(std::int64_t now_us, std::int64_t budget_us) {
    (void)now_us;
    (void)budget_us;
  }

  // Emits visibility_changed whenever the hidden flag actually flips, whether or not the window
  // itself is on screen (tests drive the root without showing it).
  void setVisible(bool visible) override;

 signals:
  void visibility_changed(bool visible);
  // The screen wants frames again (its frame budget or its work changed) while it stays visible.
  void frames_wanted();

 private:
  Navigation::Overlay slot_;
};

class Backdrop : public Screen {
  Q_OBJECT

 public:
  // alpha: how dark the dimming is, 0..255.
  Backdrop(Navigation::Overlay slot, QWidget* host, int alpha);

  // Covers the host and places the panel again.
  void follow_host();

 protected:
  // Places the panel inside rect().
  virtual void place_panel() = 0;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QColor shade_;
};

}  // namespace qm
