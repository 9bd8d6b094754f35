#include "ui/chip_art.h"

#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPolygonF>

#include "ui/style.h"

namespace qm::ChipArt {

namespace {

// The 48-point outline of a chip face centred at `at`.
QPolygonF oval(QPointF at, double radius) {
  QPolygonF points;
  points.reserve(OVAL_POINTS);
  for (int i = 0; i < OVAL_POINTS; ++i) {
    const double a = 2 * std::numbers::pi * i / OVAL_POINTS;
    points << QPointF(at.x() + std::cos(a) * radius, at.y() + std::sin(a) * radius * OVAL_RATIO);
  }
  return points;
}

}  // namespace

void draw_chip(QPainter& p, QPointF at, double radius, const QColor& tint, int layers) {
  layers = std::max(1, layers);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(UI::alpha(UI::SHADOW, 70));
  p.drawPolygon(oval(at + QPointF(1.5, 2.5), radius * 1.04));
  for (int layer = 0; layer < layers; ++layer) {
    const QPointF c = at - QPointF(0, 3.0 * layer);
    // The rim is the same oval 2 px lower, so the face seems to have thickness.
    p.setBrush(tint.darker(175));
    p.drawPolygon(oval(c + QPointF(0, 2), radius));
    p.setBrush(tint);
    p.drawPolygon(oval(c, radius));
    p.setBrush(UI::alpha(UI::SHEEN, 200));
    for (int k = 0; k < 6; ++k) {
      const double a = 2 * std::numbers::pi * k / 6 + 0.26;
      const double w = 0.22;
      QPolygonF insert;
      for (double t : {a - w, a + w}) {
        insert << QPointF(c.x() + std::cos(t) * radius, c.y() + std::sin(t) * radius * OVAL_RATIO);
      }
      for (double t : {a + w, a - w}) {
        insert << QPointF(c.x() + std::cos(t) * radius * 0.76, c.y() + std::sin(t) * radius * 0.76 * OVAL_RATIO);
      }
      p.drawPolygon(insert);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(UI::alpha(UI::SHEEN, 150), std::max(0.8, radius * 0.08)));
    p.drawPolygon(oval(c, radius * 0.6));
    p.setPen(Qt::NoPen);
    p.setBrush(tint.lighter(130));
    p.drawPolygon(oval(c, radius * 0.22));
  }
  p.restore();
}

}  // namespace qm::ChipArt
