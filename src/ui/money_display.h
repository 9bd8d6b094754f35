// An amount on the table in one of three roles: a seat's stack (number over its unit), a bet
// marker (a pill with one chip and a gold number) or the pot (a plaque with two chips under a
// caption). Numbers are grouped and follow the unit switch; the number shrinks one point at a
// time, down to 12, until it fits. Painting lives in free functions so the table view can
// draw the same displays without a widget per amount.
#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace qm {

enum class MoneyRole { Stack, Wager, Pot };

namespace MoneyArt {

inline constexpr int MIN_FONT = 12;
// "stack", "wager", "pot"; unknown texts read as stack.
MoneyRole role_from_name(const QString& name);
int min_height(MoneyRole role);
// "剩余筹码 …", "本轮投入 …" or the caption and the money text.
QString tooltip(MoneyRole role, const QString& caption, int chips, int big_blind, bool use_bb);
QString unit_text(bool use_bb);
// The largest size from `start` down to MIN_FONT at which `number` fits `width`.
int fitted_font_size(const QString& number, int start, double width, bool bold = true);

struct Amount {
  MoneyRole role = MoneyRole::Stack;
  int chips = 0;
  int big_blind = 10;
  bool use_bb = true;
  int font_size = 18;
  QString caption = QStringLiteral("总底池");
};

// The plaque of a pot drawn into rect (the caption above it is not part of it).
QRectF pot_plaque(const QRectF& rect);
// Paints the amount into rect and returns what it drew: the plaque for a pot, the pill for a
// wager, the text block for a stack.
QRectF paint(QPainter& painter, const QRectF& rect, const Amount& amount);

}  // namespace MoneyArt

class MoneyDisplay : public QWidget {
  Q_OBJECT

 public:
  explicit MoneyDisplay(QWidget* parent = nullptr);

  // kind: "stack", "wager" or "pot".
  void configure(const QString& kind, int font_size);
  void set_amount(int chips, int big_blind, bool bb);
  static QString grouped_number(int chips, int big_blind, bool bb);
  QRectF get_content_rect() const { return content_rect_; }
  const MoneyArt::Amount& amount() const { return amount_; }
  void set_caption(const QString& caption);
  QString caption() const { return amount_.caption; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  MoneyArt::Amount amount_;
  QRectF content_rect_;

 private:
  void refresh();
};

// A money display in the wager role, at least 104 wide, number size 19.
class BetMarker : public MoneyDisplay {
  Q_OBJECT

 public:
  static constexpr int WIDTH = 104;
  static constexpr int HEIGHT = 28;
  explicit BetMarker(QWidget* parent = nullptr);
  void update_amount(int chips, int big_blind, bool bb) { set_amount(chips, big_blind, bb); }
};

}  // namespace qm
