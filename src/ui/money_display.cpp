#include "ui/money_display.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>

#include "ui/chip_art.h"
#include "ui/money.h"
#include "ui/style.h"

namespace qm {

namespace MoneyArt {

using UI::qtext;

QString tooltip(MoneyRole role, const QString& caption, int chips, int big_blind, bool use_bb) {
  const QString text = qtext(UI::money(chips, big_blind, use_bb));
  switch (role) {
    case MoneyRole::Wager: return QStringLiteral("本轮投入 ") + text;
    case MoneyRole::Pot: return caption + QStringLiteral(" ") + text;
    default: return QStringLiteral("剩余筹码 ") + text;
  }
}

namespace {

QString unit_text(bool use_bb) { return use_bb ? QStringLiteral("BB") : QStringLiteral("筹码"); }

// The largest size from `start` down to MIN_FONT at which `number` fits `width`.
int fitted_font_size(const QString& number, int start, double width, bool bold = true) {
  const int first = std::max(start, MIN_FONT);
  const double advance = QFontMetricsF(UI::font(first, bold)).horizontalAdvance(number);
  if (advance <= width || first == MIN_FONT) return first;
  // Text width grows about linearly with size: start just above the estimate, then step down.
  int size = std::clamp(static_cast<int>(first * width / std::max(1.0, advance)) + 1, MIN_FONT, first - 1);
  for (; size > MIN_FONT; --size) {
    if (QFontMetricsF(UI::font(size, bold)).horizontalAdvance(number) <= width) break;
  }
  return size;
}

// The plaque of a pot drawn into rect (the caption above it is not part of it).
QRectF pot_plaque(const QRectF& rect) {
  const double caption = std::min(20.0, rect.height() * 0.34);
  return QRectF(rect.left(), rect.top() + caption, rect.width(), rect.height() - caption);
}

// Where a plaque puts its amount: between left and right, the unit `gap` after the number and
// `unit_drop` lower, in a plain font of unit_px.
struct AmountRoom {
  double left;
  double right;
  double gap;
  double unit_drop;
  int unit_px;
};

// The number (bold, shrunk to fit) and its unit, centred together in the room.
void draw_number_and_unit(QPainter& p, const QRectF& box, const AmountRoom& room_at, int font_size,
                          const QString& number, const QString& unit, const QColor& number_color,
                          const QColor& unit_color) {
  const QFont unit_font = UI::font(room_at.unit_px);
  const double unit_w = QFontMetricsF(unit_font).horizontalAdvance(unit);
  const double room = room_at.right - unit_w - room_at.gap - room_at.left;
  const QFont number_font = UI::font(fitted_font_size(number, font_size, room), true);
  const double number_w = QFontMetricsF(number_font).horizontalAdvance(number);
  const double start = room_at.left + std::max(0.0, (room - number_w) / 2);
  p.setFont(number_font);
  p.setPen(number_color);
  p.drawText(QRectF(start, box.top(), number_w + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter, number);
  p.setFont(unit_font);
  p.setPen(unit_color);
  p.drawText(QRectF(start + number_w + room_at.gap, box.top() + room_at.unit_drop, unit_w + 2, box.height()),
             Qt::AlignLeft | Qt::AlignVCenter, unit);
}

}  // namespace

QRectF paint(QPainter& p, const QRectF& rect, const Amount& a) {
  const QString number = qtext(UI::grouped_number(a.chips, a.big_blind, a.use_bb));
  const QString unit = unit_text(a.use_bb);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QRectF drawn;
  switch (a.role) {
    case MoneyRole::Wager: {
      const QRectF pill = rect.adjusted(0.5, 0.5, -0.5, -0.5);
      p.setPen(QPen(UI::alpha(UI::GOLD, 110), 1));
      p.setBrush(UI::alpha(UI::WAGER_FILL, 215));
      p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
      const double chip_r = std::min(9.0, pill.height() * 0.32);
      ChipArt::draw_chip(p, QPointF(pill.left() + 6 + chip_r, pill.center().y() + 1.5), chip_r, UI::CHIP_RED, 1);
      draw_number_and_unit(p, pill, {pill.left() + 10 + 2 * chip_r, pill.right() - 10, 4, 1, 11}, a.font_size, number,
                           unit, UI::GOLD, UI::MUTED);
      drawn = rect;
      break;
    }
    case MoneyRole::Pot: {
      const QRectF plaque = pot_plaque(rect).adjusted(0.5, 0.5, -0.5, -0.5);
      p.setFont(UI::font(13));
      p.setPen(UI::MUTED);
      p.drawText(QRectF(rect.left(), rect.top(), rect.width(), plaque.top() - rect.top()),
                 Qt::AlignHCenter | Qt::AlignVCenter, a.caption);
      QLinearGradient fill(plaque.topLeft(), plaque.bottomLeft());
      fill.setColorAt(0, UI::alpha(UI::POT_TOP, 235));
      fill.setColorAt(1, UI::alpha(UI::POT_BOTTOM, 235));
      p.setPen(QPen(UI::alpha(UI::GOLD, 150), 1.2));
      p.setBrush(fill);
      p.drawRoundedRect(plaque, 12, 12);
      const double chip_r = std::min(11.0, plaque.height() * 0.3);
      const double cy = plaque.center().y() + 3;
      ChipArt::draw_chip(p, QPointF(plaque.left() + 12 + chip_r, cy), chip_r, UI::CHIP_BLUE, 2);
      ChipArt::draw_chip(p, QPointF(plaque.left() + 12 + chip_r * 2.1, cy + 2), chip_r, UI::CHIP_RED, 2);
      draw_number_and_unit(p, plaque, {plaque.left() + 16 + chip_r * 3.1, plaque.right() - 12, 5, 2, 13}, a.font_size,
                           number, unit, UI::TEXT, UI::GOLD);
      drawn = plaque;
      break;
    }
    default: {
      // Line boxes from the pixel sizes: CJK fonts report very tall line heights.
      const int unit_px = std::max(10, a.font_size * 55 / 100);
      const QFont unit_font = UI::font(unit_px);
      const double unit_h = unit_px * 1.25;
      const int size = fitted_font_size(number, a.font_size, rect.width() - 4);
      const QFont number_font = UI::font(size, true);
      const double number_h = size * 1.2;
      const double top = rect.top() + std::max(0.0, (rect.height() - number_h - unit_h) / 2);
      p.setFont(number_font);
      p.setPen(UI::TEXT);
      p.drawText(QRectF(rect.left(), top, rect.width(), number_h), Qt::AlignHCenter | Qt::AlignVCenter, number);
      p.setFont(unit_font);
      p.setPen(UI::MUTED);
      p.drawText(QRectF(rect.left(), top + number_h, rect.width(), unit_h), Qt::AlignHCenter | Qt::AlignVCenter, unit);
      drawn = QRectF(rect.left(), top, rect.width(), number_h + unit_h);
      break;
    }
  }
  p.restore();
  return drawn;
}

}  // namespace MoneyArt

}  // namespace qm
