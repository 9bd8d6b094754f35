// The round token the table puts on a seat: "D" in gold for the dealer, "SB" in teal and "BB"
// in blue for the blinds. Display only.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "ui/style.h"

class QPainter;

namespace qm {

namespace SeatBadgeArt {
// Shadow, dark disc in the tint, a tinted ring with eight ticks and the text centred
// (1.12 x the radius for one character, 0.8 x for longer texts, at least 10).
void paint(QPainter& painter, QPointF centre, double radius, const QString& text, const QColor& tint);
double font_size(const QString& text, double radius);
}  // namespace SeatBadgeArt

class SeatBadge : public QWidget {
  Q_OBJECT

 public:
  explicit SeatBadge(QWidget* parent = nullptr);
  QString text = QStringLiteral("S");
  QColor tint = UI::GOLD;
  QSize sizeHint() const override { return {30, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qm
