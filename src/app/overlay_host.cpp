#include "app/overlay_host.h"

#include <QWidget>

#include "ui/frame_driver.h"
#include "ui/screen.h"

namespace qm {

using Navigation::Overlay;

OverlayHost::OverlayHost(QWidget* column, QWidget* key_target, FrameDriver* driver, QObject* parent)
    : QObject(parent), column_(column), key_target_(key_target), driver_(driver) {}

OverlayHost::~OverlayHost() {
  if (frame_token_ && driver_) driver_->unsubscribe(frame_token_);
}

void OverlayHost::add(Screen* screen) {
  if (!screen) return;
  screens_[screen->slot()] = screen;
  connect(screen, &Screen::visibility_changed, this, [this, screen](bool) { follow(screen); });
  connect(screen, &Screen::frames_wanted, this, &OverlayHost::update_frames);
}

Screen* OverlayHost::screen(Overlay slot) const {
  const auto found = screens_.find(slot);
  return found == screens_.end() ? nullptr : found->second.data();
}

Navigation::Shown OverlayHost::shown() const {
  Navigation::Shown result;
  for (const auto& [slot, screen] : screens_) {
    // isHidden, not isVisible: the order holds whether or not the window itself is on screen.
    if (screen && !screen->isHidden()) result.set(slot, true);
  }
  result.coach_expanded = coach_expanded && coach_expanded();
  return result;
}

Screen* OverlayHost::top() const {
  const auto front = Navigation::top(shown());
  return front ? screen(*front) : nullptr;
}

void OverlayHost::arrange(const QRect& area) {
  for (const auto& [slot, screen] : screens_) {
    // Backdrops cover their own host; everything else is a page over the column.
    if (screen && !qobject_cast<Backdrop*>(screen.data())) screen->setGeometry(area);
  }
}

void OverlayHost::restack() {
  // The map is ordered front to back; raising back to front leaves the front one on top.
  for (auto it = screens_.rbegin(); it != screens_.rend(); ++it) {
    if (it->second) it->second->raise();
  }
}

void OverlayHost::sync_focus() {
  for (auto& [widget, policy] : focus_memory_) {
    if (widget) widget->setFocusPolicy(policy);
  }
  focus_memory_.clear();
  Screen* front = top();
  if (!front) {
    if (key_target_) key_target_->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Nothing behind the front screen can take the focus, so Tab never wanders under it.
  for (QWidget* widget : column_->findChildren<QWidget*>()) {
    if (widget == front || front->isAncestorOf(widget) || widget->isAncestorOf(front)) continue;
    if (widget->focusPolicy() == Qt::NoFocus) continue;
    focus_memory_.emplace_back(widget, widget->focusPolicy());
    widget->setFocusPolicy(Qt::NoFocus);
  }
  if (QWidget* control = front->default_control()) control->setFocus(Qt::OtherFocusReason);
}

Navigation::Back OverlayHost::back() {
  const Navigation::Back step = Navigation::back_step(shown());
  // Home's back is the quit question, which the owner asks.
  if (step.overlay && step.step != Navigation::BackStep::AskQuit) {
    if (Screen* front = screen(*step.overlay)) front->back_action();
  }
  return step;
}

void OverlayHost::follow(Screen* screen) {
  if (!screen->isHidden()) restack();
  update_frames();
  pending_ = true;
  if (batch_depth_ == 0) report();
}

void OverlayHost::report() {
  // A change made while the owner reacts to the last one is reported after it, not inside it.
  if (reporting_) return;
  reporting_ = true;
  while (pending_) {
    pending_ = false;
    sync_focus();
    emit changed();
  }
  reporting_ = false;
}

OverlayHost::Batch::Batch(OverlayHost& host) : host_(host) { ++host_.batch_depth_; }

OverlayHost::Batch::~Batch() {
  if (--host_.batch_depth_ == 0 && host_.pending_) host_.report();
}

void OverlayHost::update_frames() {
  if (!driver_) return;
  bool wanted = false;
  for (const auto& [slot, screen] : screens_) wanted = wanted || (screen && !screen->isHidden() && screen->frame_budget_us() > 0);
  if (wanted && !frame_token_) {
    frame_token_ = driver_->subscribe([this](std::int64_t now, std::int64_t) { frame(now); });
  } else if (!wanted && frame_token_) {
    driver_->unsubscribe(frame_token_);
    frame_token_ = 0;
  }
}

void OverlayHost::frame(std::int64_t now_us) {
  ++frames_;
  // Each visible screen spends its own budget; the front one first, as it is what the user sees.
  std::vector<QPointer<Screen>> busy;
  for (const auto& [slot, screen] : screens_) {
    if (screen && !screen->isHidden() && screen->frame_budget_us() > 0) busy.push_back(screen);
  }
  for (const QPointer<Screen>& screen : busy) {
    if (screen && !screen->isHidden()) screen->process(now_us, screen->frame_budget_us());
  }
  update_frames();
}

}  // namespace qm
