#include "ui/screen.h"

#include <QEvent>
#include <QPainter>

namespace qm {

Screen::Screen(Navigation::Overlay slot, QWidget* parent) : QWidget(parent), slot_(slot) {}

void Screen::setVisible(bool visible) {
  const bool was_shown = !isHidden();
  QWidget::setVisible(visible);
  if (was_shown != !isHidden()) emit visibility_changed(!isHidden());
}

Backdrop::Backdrop(Navigation::Overlay slot, QWidget* host, int alpha)
    : Screen(slot, host), shade_(0, 0, 0, alpha) {
  hide();
  if (host) host->installEventFilter(this);
}

void Backdrop::follow_host() {
  if (parentWidget()) setGeometry(parentWidget()->rect());
  place_panel();
}

void Backdrop::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), shade_);
}

void Backdrop::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_panel();
}

bool Backdrop::eventFilter(QObject* watched, QEvent* event) {
  // The host grew or shrank under an open backdrop: cover it again.
  if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden()) follow_host();
  return QWidget::eventFilter(watched, event);
}

}  // namespace qm
