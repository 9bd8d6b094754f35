#include "ui/card_view.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include "poker/cards.h"
#include "ui/style.h"

namespace qm {

namespace CardArt {

namespace {

QPainterPath heart(QPointF c, double s) {
  // Two lobes meeting at a point; drawn in a unit box then scaled.
  QPainterPath p;
  const double w = s * 0.98, h = s;
  const double x = c.x() - w / 2, y = c.y() - h / 2;
  p.moveTo(x + w / 2, y + h);
  p.cubicTo(x + w * 0.12, y + h * 0.62, x - w * 0.02, y + h * 0.36, x + w * 0.08, y + h * 0.16);
  p.cubicTo(x + w * 0.2, y - h * 0.04, x + w * 0.45, y + h * 0.0, x + w / 2, y + h * 0.2);
  p.cubicTo(x + w * 0.55, y + h * 0.0, x + w * 0.8, y - h * 0.04, x + w * 0.92, y + h * 0.16);
  p.cubicTo(x + w * 1.02, y + h * 0.36, x + w * 0.88, y + h * 0.62, x + w / 2, y + h);
  p.closeSubpath();
  return p;
}

QPainterPath stem(QPointF c, double s) {
  QPainterPath p;
  const double y0 = c.y() + s * 0.12, y1 = c.y() + s * 0.5;
  p.moveTo(c.x() - s * 0.05, y0);
  p.quadTo(c.x() - s * 0.06, y1 - s * 0.08, c.x() - s * 0.24, y1);
  p.lineTo(c.x() + s * 0.24, y1);
  p.quadTo(c.x() + s * 0.06, y1 - s * 0.08, c.x() + s * 0.05, y0);
  p.closeSubpath();
  return p;
}

}  // namespace

QColor ink(int suit, bool four_color) {
  if (!four_color) return suit == 1 || suit == 2 ? UI::INK_RED : UI::INK_DARK;
  switch (suit) {
    case 1: return UI::INK_RED;
    case 2: return UI::INK_BLUE;
    case 3: return UI::INK_GREEN;
    default: return UI::INK_DARK;
  }
}

namespace {

// A vector suit symbol whose height is `s`, centred at `c`.
void draw_suit(QPainter& painter, int suit, QPointF c, double s, const QColor& color) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  switch (suit) {
    case 1: path = heart(c, s); break;
    case 2: {
      path.moveTo(c.x(), c.y() - s / 2);
      path.quadTo(c.x() + s * 0.18, c.y() - s * 0.18, c.x() + s * 0.4, c.y());
      path.quadTo(c.x() + s * 0.18, c.y() + s * 0.18, c.x(), c.y() + s / 2);
      path.quadTo(c.x() - s * 0.18, c.y() + s * 0.18, c.x() - s * 0.4, c.y());
      path.quadTo(c.x() - s * 0.18, c.y() - s * 0.18, c.x(), c.y() - s / 2);
      path.closeSubpath();
      break;
    }
    case 3: {
      const double r = s * 0.22;
      path.addEllipse(QPointF(c.x(), c.y() - s * 0.24), r, r);
      path.addEllipse(QPointF(c.x() - s * 0.24, c.y() + s * 0.04), r, r);
      path.addEllipse(QPointF(c.x() + s * 0.24, c.y() + s * 0.04), r, r);
      path.addRect(QRectF(c.x() - s * 0.1, c.y() - s * 0.1, s * 0.2, s * 0.2));
      path.addPath(stem(c, s));
      break;
    }
    default: {
      // A spade is an inverted heart on a stem.
      QTransform flip;
      flip.translate(c.x(), c.y() - s * 0.08);
      flip.scale(1, -1);
      flip.translate(-c.x(), -(c.y() - s * 0.08));
      path = flip.map(heart(QPointF(c.x(), c.y() - s * 0.08), s * 0.8));
      path.addPath(stem(c, s));
      break;
    }
  }
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPath(path.simplified());
  painter.restore();
}

void paint_back(QPainter& p, const QRectF& r) {
  const double radius = std::max(3.0, r.width() * 0.1);
  QPainterPath outline;
  outline.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.setPen(QPen(UI::CARD_BACK_EDGE, 1));
  p.setBrush(UI::CARD_BACK);
  p.drawPath(outline);
  const bool emblem_only = r.width() <= EMBLEM_ONLY_WIDTH;
  if (!emblem_only) {
    const QRectF inner = r.adjusted(r.width() * 0.1, r.width() * 0.1, -r.width() * 0.1, -r.width() * 0.1);
    p.save();
    p.setClipRect(inner);
    p.setPen(QPen(UI::CARD_BACK_LINE, 1));
    const double step = std::max(5.0, r.width() / 7);
    for (double d = -inner.height(); d < inner.width() + inner.height(); d += step) {
      p.drawLine(QPointF(inner.left() + d, inner.top()), QPointF(inner.left() + d - inner.height(), inner.bottom()));
      p.drawLine(QPointF(inner.left() + d - inner.height(), inner.top()), QPointF(inner.left() + d, inner.bottom()));
    }
    p.restore();
    p.setPen(QPen(UI::alpha(UI::GOLD, 120), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(inner, radius * 0.6, radius * 0.6);
  }
  const double er = std::min(r.width(), r.height()) * (emblem_only ? 0.36 : 0.27);
  const QPointF c = r.center();
  p.setPen(QPen(UI::GOLD, std::max(1.0, er * 0.12)));
  p.setBrush(UI::CARD_BACK);
  p.drawEllipse(c, er, er);
  draw_suit(p, 0, c, er * 1.15, UI::GOLD);
}

void paint_face(QPainter& p, const QRectF& r, int card, bool four_color) {
  const double radius = std::max(3.0, r.width() * 0.1);
  QLinearGradient face(r.topLeft(), r.bottomLeft());
  face.setColorAt(0, UI::CARD_FACE_TOP);
  face.setColorAt(1, UI::CARD_FACE_BOTTOM);
  p.setPen(QPen(UI::CARD_EDGE, 1));
  p.setBrush(face);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

  const int suit = suit_index(card);
  const QColor color = ink(suit, four_color);
  const QString rank = QString::fromUtf8(RANKS[rank_index(card)].data(),
                                         static_cast<int>(RANKS[rank_index(card)].size()));
  const bool ten = rank.size() > 1;
  const double w = r.width(), h = r.height();
  p.setPen(color);
  // Ranks are placed by their cap height: CJK-first font lists report very tall line boxes.
  auto rank_font = [&](double px) {
    QFont f = UI::font(px, true);
    if (ten) f.setLetterSpacing(QFont::PercentageSpacing, 86);
    return f;
  };
  auto draw_rank = [&](const QFont& f, double centre_x, double top) {
    const QFontMetricsF m(f);
    p.setFont(f);
    p.drawText(QPointF(centre_x - m.horizontalAdvance(rank) / 2, top + m.capHeight()), rank);
  };
  if (w >= FULL_FACE_WIDTH) {
    const QFont corner = rank_font(h * (ten ? 0.22 : 0.25));
    const double corner_x = r.left() + w * 0.22;
    draw_rank(corner, corner_x, r.top() + h * 0.05);
    draw_suit(p, suit, QPointF(corner_x, r.top() + h * 0.34), h * 0.15, color);
    draw_suit(p, suit, QPointF(r.center().x() + w * 0.04, r.top() + h * 0.6), h * 0.34, color);
    p.save();
    p.translate(r.right() - w * 0.19, r.bottom() - h * 0.05);
    p.rotate(180);
    draw_rank(rank_font(h * (ten ? 0.15 : 0.17)), 0, 0);
    p.restore();
  } else {
    const QFont f = rank_font(h * (ten ? 0.36 : 0.42));
    const QFontMetricsF m(f);
    p.setFont(f);
    p.drawText(QPointF(r.left() + w * 0.08, r.top() + h * 0.06 + m.capHeight()), rank);
    draw_suit(p, suit, QPointF(r.right() - w * 0.34, r.bottom() - h * 0.27), std::min(w * 0.56, h * 0.42), color);
  }
}

}  // namespace

void paint_card(QPainter& painter, const QRectF& rect, int card, bool four_color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  if (card == EMPTY || card < FACE_DOWN || card >= DECK_SIZE) {
    const double radius = std::max(3.0, rect.width() * 0.1);
    painter.setPen(QPen(UI::alpha(UI::SHEEN, 46), 1.2, Qt::SolidLine));
    painter.setBrush(UI::alpha(UI::SHADOW, 26));
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
  } else if (card == FACE_DOWN) {
    paint_back(painter, rect);
  } else {
    paint_face(painter, rect, card, four_color);
  }
  painter.restore();
}

QPixmap card_pixmap(int card, QSize size, bool four_color, qreal dpr) {
  const QString key = QStringLiteral("qm-card:%1:%2x%3:%4:%5")
                          .arg(card)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(four_color ? 1 : 0)
                          .arg(dpr);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  pixmap = QPixmap(size * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  {
    QPainter p(&pixmap);
    paint_card(p, QRectF(QPointF(0, 0), QSizeF(size)), card, four_color);
  }
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

}  // namespace CardArt

}  // namespace qm
