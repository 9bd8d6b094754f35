// Card faces drawn by us: the cream face in two- or four-colour ink, the narrow form for small
// cards, the lattice back with the spade emblem, and the empty slot. The paint functions are
// shared by the card widget and every screen that draws cards itself (the table view).
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QWidget>

class QPainter;

namespace qm {

namespace CardArt {

inline constexpr int EMPTY = -2;
inline constexpr int FACE_DOWN = -1;
// Cards at least this wide show the full face (corner rank and suit, centre pip, rank repeated).
inline constexpr double FULL_FACE_WIDTH = 46;
// Backs at most this wide show only the emblem.
inline constexpr double EMBLEM_ONLY_WIDTH = 30;

// Ink of a suit index (0 ♠, 1 ♥, 2 ♦, 3 ♣).
QColor ink(int suit, bool four_color);
// A vector suit symbol whose height is `size`, centred at `centre`.
void draw_suit(QPainter& painter, int suit, QPointF centre, double size, const QColor& color);
// Paints card -2 (slot), -1 (back) or 0..51 into rect.
void paint_card(QPainter& painter, const QRectF& rect, int card, bool four_color);
// The same as a pixmap of the given logical size, cached per card, size, ink and pixel ratio.
QPixmap card_pixmap(int card, QSize size, bool four_color, qreal device_pixel_ratio);

}  // namespace CardArt

class CardView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double reveal READ reveal WRITE set_reveal)

 public:
  explicit CardView(QWidget* parent = nullptr);

  // A change to a new face card slides in when motion is on and the caller allows it.
  void set_card(int value, bool colors = false, bool animate = true);
  int card_id() const { return card_id_; }
  bool four_color() const { return four_color_; }
  bool motion = true;

  double reveal() const { return reveal_; }
  void set_reveal(double value);
  QSize sizeHint() const override { return {60, 84}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int card_id_ = CardArt::EMPTY;
  bool four_color_ = false;
  double reveal_ = 1.0;
  QPropertyAnimation* slide_ = nullptr;
};

}  // namespace qm
