// OverlayHost: the one owner of what stands above the table screen. Screens register once; from
// then on the host keeps them raised in the navigation order (front to back) whenever one is
// shown, blocks the focus of every control behind the front screen and gives it back when the
// screen leaves, sends the focus to the front screen's default control (or to the key target when
// nothing is open), routes the back key to the front screen, runs the sliced work of visible
// screens on the frame driver, and tells its owner after every change of what is shown.
//
// A screen shows or hides itself (its own buttons, its owner's calls); the host follows through
// Screen::visibility_changed, so opening a screen anywhere is just `show()` or the screen's own
// open function. Several changes made inside one Batch are reported once, when it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QRect>

#include "ui/navigation.h"

class QWidget;

namespace qm {

class FrameDriver;
class Screen;

class OverlayHost final : public QObject {
  Q_OBJECT

 public:
  // column: the widget every screen and control lives in; key_target: what takes the focus when
  // no screen is open (the hand loop's keys go there).
  OverlayHost(QWidget* column, QWidget* key_target, FrameDriver* driver, QObject* parent = nullptr);
  ~OverlayHost() override;

  // One screen per navigation slot; a second screen for a slot replaces the first in the host.
  void add(Screen* screen);
  Screen* screen(Navigation::Overlay slot) const;

  Navigation::Shown shown() const;
  // The front screen, or nullptr when none is open.
  Screen* top() const;
  bool any_open() const { return top() != nullptr; }

  // Full-column screens cover this rectangle of the column (backdrops cover their host themselves).
  void arrange(const QRect& area);
  // Raises the registered screens back to front, so the visible ones stack in navigation order.
  void restack();
  // Gives back every blocked focus mode, then blocks everything behind the front screen and
  // focuses its default control; with no screen open, focuses the key target.
  void sync_focus();

  // One back press: the front screen's own back action when a screen is in front; otherwise the
  // step (collapse the coach, ask to quit, open home) is returned for the owner to carry out.
  Navigation::Back back();

  // Whether the coach panel is expanded, for the navigation rules; the owner supplies it.
  std::function<bool()> coach_expanded;

  // Reports the changes made during its lifetime once, when the outermost batch ends.
  class Batch {
   public:
    explicit Batch(OverlayHost& host);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    OverlayHost& host_;
  };

  // Frames the driver has called this host for (tests count them).
  int frames() const { return frames_; }

 signals:
  // What is shown changed (after restacking and the focus sync).
  void changed();

 private:
  void follow(Screen* screen);
  void report();
  void update_frames();
  void frame(std::int64_t now_us);

  QWidget* column_;
  QPointer<QWidget> key_target_;
  FrameDriver* driver_;
  std::map<Navigation::Overlay, QPointer<Screen>> screens_;
  // Controls made unfocusable behind the front screen, with the focus mode they had.
  std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> focus_memory_;
  int batch_depth_ = 0;
  bool pending_ = false;
  bool reporting_ = false;
  int frame_token_ = 0;
  int frames_ = 0;
};

}  // namespace qm
