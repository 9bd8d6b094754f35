#include "ui/money_display.h"

#include <QFontMetricsF>
#include <QPainter>

#include "ui/chip_art.h"
#include "ui/money.h"
#include "ui/style.h"

namespace qm {

namespace MoneyArt {

namespace {

using UI::qtext;


const QColor CHIP_RED{0xc8, 0x4b, 0x3c};
const QColor CHIP_BLUE{0x3c, 0x78, 0xc8};

}  // namespace

MoneyRole role_from_name(const QString& name) {
  if (name == QLatin1String("wager")) return MoneyRole::Wager;
  if (name == QLatin1String("pot")) return MoneyRole::Pot;
  return MoneyRole::Stack;
}

int min_height(MoneyRole role) {
  switch (role) {
    case MoneyRole::Pot: return 60;
    case MoneyRole::Wager: return 28;
    default: return 44;
  }
}

QString tooltip(MoneyRole role, const QString& caption, int chips, int big_blind, bool use_bb) {
  const QString text = qtext(UI::money(chips, big_blind, use_bb));
  switch (role) {
    case MoneyRole::Wager: return QStringLiteral("本轮投入 ") + text;
    case MoneyRole::Pot: return caption + QStringLiteral(" ") + text;
    default: return QStringLiteral("剩余筹码 ") + text;
  }
}

QString unit_text(bool use_bb) { return use_bb ? QStringLiteral("BB") : QStringLiteral("筹码"); }

int fitted_font_size(const QString& number, int start, double width, bool bold) {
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

QRectF pot_plaque(const QRectF& rect) {
  const double caption = std::min(20.0, rect.height() * 0.34);
  return QRectF(rect.left(), rect.top() + caption, rect.width(), rect.height() - caption);
}

namespace {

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
      p.setPen(QPen(QColor(0xe5, 0xc1, 0x7a, 110), 1));
      p.setBrush(QColor(0x08, 0x10, 0x14, 215));
      p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
      const double chip_r = std::min(9.0, pill.height() * 0.32);
      ChipArt::draw_chip(p, QPointF(pill.left() + 6 + chip_r, pill.center().y() + 1.5), chip_r, CHIP_RED, 1);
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
      fill.setColorAt(0, QColor(0x1c, 0x2a, 0x2a, 235));
      fill.setColorAt(1, QColor(0x0a, 0x13, 0x16, 235));
      p.setPen(QPen(QColor(0xe5, 0xc1, 0x7a, 150), 1.2));
      p.setBrush(fill);
      p.drawRoundedRect(plaque, 12, 12);
      const double chip_r = std::min(11.0, plaque.height() * 0.3);
      const double cy = plaque.center().y() + 3;
      ChipArt::draw_chip(p, QPointF(plaque.left() + 12 + chip_r, cy), chip_r, CHIP_BLUE, 2);
      ChipArt::draw_chip(p, QPointF(plaque.left() + 12 + chip_r * 2.1, cy + 2), chip_r, CHIP_RED, 2);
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

MoneyDisplay::MoneyDisplay(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  refresh();
}

void MoneyDisplay::configure(const QString& kind, int font_size) {
  amount_.role = MoneyArt::role_from_name(kind);
  amount_.font_size = font_size;
  setMinimumHeight(MoneyArt::min_height(amount_.role));
  refresh();
}

void MoneyDisplay::set_amount(int chips, int big_blind, bool bb) {
  amount_.chips = chips;
  amount_.big_blind = big_blind;
  amount_.use_bb = bb;
  refresh();
}

QString MoneyDisplay::grouped_number(int chips, int big_blind, bool bb) {
  return QString::fromStdString(UI::grouped_number(chips, big_blind, bb));
}

void MoneyDisplay::set_caption(const QString& caption) {
  amount_.caption = caption;
  refresh();
}

QSize MoneyDisplay::sizeHint() const {
  switch (amount_.role) {
    case MoneyRole::Pot: return {190, 60};
    case MoneyRole::Wager: return {BetMarker::WIDTH, BetMarker::HEIGHT};
    default: return {96, 44};
  }
}

QSize MoneyDisplay::minimumSizeHint() const { return {64, MoneyArt::min_height(amount_.role)}; }

void MoneyDisplay::refresh() {
  setToolTip(MoneyArt::tooltip(amount_.role, amount_.caption, amount_.chips, amount_.big_blind, amount_.use_bb));
  content_rect_ = amount_.role == MoneyRole::Pot ? MoneyArt::pot_plaque(QRectF(rect())) : QRectF(rect());
  update();
}

void MoneyDisplay::resizeEvent(QResizeEvent*) { refresh(); }

void MoneyDisplay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  content_rect_ = MoneyArt::paint(p, QRectF(rect()), amount_);
}

BetMarker::BetMarker(QWidget* parent) : MoneyDisplay(parent) {
  configure(QStringLiteral("wager"), 19);
  setMinimumWidth(WIDTH);
}

}  // namespace qm
