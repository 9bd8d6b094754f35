// Card faces drawn by us: the cream face in two- or four-colour ink, the narrow form for small
// cards, the lattice back with the spade emblem, and the empty slot. Every screen that shows
// cards draws them with these functions (the table view, the lobby ornament).
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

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
// Paints card -2 (slot), -1 (back) or 0..51 into rect.
void paint_card(QPainter& painter, const QRectF& rect, int card, bool four_color);
// The same as a pixmap of the given logical size, cached per card, size, ink and pixel ratio.
QPixmap card_pixmap(int card, QSize size, bool four_color, qreal device_pixel_ratio);

}  // namespace CardArt

}  // namespace qm
