// An amount on the table in one of three roles: a seat's stack (number over its unit), a bet
// marker (a pill with one chip and a gold number) or the pot (a plaque with two chips under a
// caption). Numbers are grouped and follow the unit switch; the number shrinks one point at a
// time, down to 12, until it fits. The table view paints every amount through these functions,
// without a widget per amount.
#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace qm {

enum class MoneyRole { Stack, Wager, Pot };

namespace MoneyArt {

inline constexpr int MIN_FONT = 12;
// The least height an amount of the role needs to be drawn whole (the pot's includes its caption).
constexpr int min_height(MoneyRole role) {
  switch (role) {
    case MoneyRole::Pot: return 60;
    case MoneyRole::Wager: return 28;
    default: return 44;
  }
}
// "剩余筹码 …", "本轮投入 …" or the caption and the money text.
QString tooltip(MoneyRole role, const QString& caption, int chips, int big_blind, bool use_bb);

struct Amount {
  MoneyRole role = MoneyRole::Stack;
  int chips = 0;
  int big_blind = 10;
  bool use_bb = true;
  int font_size = 18;
  QString caption = QStringLiteral("总底池");
};

// Paints the amount into rect and returns what it drew: the plaque for a pot, the pill for a
// wager, the text block for a stack.
QRectF paint(QPainter& painter, const QRectF& rect, const Amount& amount);

}  // namespace MoneyArt

}  // namespace qm
