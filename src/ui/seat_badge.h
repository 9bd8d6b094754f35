// The round token the table puts on a seat: "D" in gold for the dealer, "SB" in teal and "BB"
// in blue for the blinds. Display only: the table view paints it where the seat's panel says.
#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

class QPainter;

namespace qm::SeatBadgeArt {

// Shadow, dark disc in the tint, a tinted ring with eight ticks and the text centred
// (1.12 x the radius for one character, 0.8 x for longer texts, at least 10).
void paint(QPainter& painter, QPointF centre, double radius, const QString& text, const QColor& tint);

}  // namespace qm::SeatBadgeArt
