#include "ui/seat_badge.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>

#include "ui/style.h"

namespace qm::SeatBadgeArt {

namespace {

double font_size(const QString& text, double radius) {
  return std::max(10.0, radius * (text.size() <= 1 ? 1.12 : 0.8));
}

}  // namespace

void paint(QPainter& p, QPointF c, double r, const QString& text, const QColor& tint) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(UI::alpha(UI::SHADOW, 90));
  p.drawEllipse(c + QPointF(0.8, 1.6), r, r);
  QColor disc = tint.darker(330);
  p.setBrush(disc);
  p.drawEllipse(c, r, r);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(tint, std::max(1.2, r * 0.12)));
  p.drawEllipse(c, r * 0.84, r * 0.84);
  p.setPen(QPen(tint.lighter(115), std::max(1.0, r * 0.1)));
  for (int k = 0; k < 8; ++k) {
    const double a = 2 * std::numbers::pi * k / 8;
    p.drawLine(QPointF(c.x() + std::cos(a) * r * 0.84, c.y() + std::sin(a) * r * 0.84),
               QPointF(c.x() + std::cos(a) * r, c.y() + std::sin(a) * r));
  }
  p.setPen(tint.lighter(120));
  p.setFont(UI::font(font_size(text, r), true));
  p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, text);
  p.restore();
}

}  // namespace qm::SeatBadgeArt
