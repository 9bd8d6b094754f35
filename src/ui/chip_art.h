// Chip drawing shared by the money displays and the pot: a flattened ellipse (vertical radius
// 0.76 of the horizontal) stacked in layers, each 3 px higher than the one below.
#pragma once

#include <QColor>
#include <QPointF>

class QPainter;

namespace qm::ChipArt {

inline constexpr int OVAL_POINTS = 48;
inline constexpr double OVAL_RATIO = 0.76;

// A soft shadow, then per layer a darker rim, the tinted face, six light edge inserts, an
// inner ring and a centre dot; the top layer sits (layers - 1) * 3 px above `at`.
void draw_chip(QPainter& painter, QPointF at, double radius, const QColor& tint, int layers = 2);

}  // namespace qm::ChipArt
