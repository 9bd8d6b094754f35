#include "ui/lobby_art.h"

#include <cmath>
#include <numbers>

#include <QPainter>

#include "ui/card_view.h"
#include "ui/style.h"

namespace qm {

LobbyArt::LobbyArt(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
}

void LobbyArt::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(width() / 2.0, height() / 2.0);
  const double r = std::min(width(), height()) * 0.46;
  p.setBrush(Qt::NoBrush);
  for (double k : {1.0, 0.78, 0.56}) {
    p.setPen(QPen(UI::alpha(UI::GOLD, 34), 1.2));
    p.drawEllipse(c, r * k, r * k);
  }
  p.setPen(QPen(UI::alpha(UI::GOLD, 60), 1.4));
  for (int i = 0; i < 24; ++i) {
    const double a = 2 * std::numbers::pi * i / 24;
    p.drawLine(QPointF(c.x() + std::cos(a) * r * 0.92, c.y() + std::sin(a) * r * 0.92),
               QPointF(c.x() + std::cos(a) * r, c.y() + std::sin(a) * r));
  }
  const double card_h = std::min(height() * 0.62, width() * 0.4);
  const QSizeF card(card_h * 0.714, card_h);
  for (int i = 0; i < 3; ++i) {
    const int offset = i - 1;
    p.save();
    p.translate(c.x() + offset * card.width() * 0.62, c.y() + std::abs(offset) * card.height() * 0.06);
    p.rotate(offset * TURN * 180 / std::numbers::pi);
    CardArt::paint_card(p, QRectF(QPointF(-card.width() / 2, -card.height() / 2), card), CARDS[i], false);
    p.restore();
  }
}

}  // namespace qm
