// InfoSheet: the information sheet of the table screen, a drag-scrolling bottom sheet holding
// one text: the hand log with its explanation, or one seat's details. For an opponent's
// details its footer offers "配置这位对手", which reports the seat; the root decides where it
// leads. InfoRules holds the texts and the rules of the sheet as plain functions.
#pragma once

#include <vector>

#include <QString>

#include "poker/cards.h"
#include "ui/bottom_sheet.h"

class QLabel;
class QPushButton;

namespace qm {

namespace InfoRules {

inline constexpr int HEIGHT = 610;
// With the exchange inspector below the text.
inline constexpr int INSPECTOR_HEIGHT = 880;

// "配置这位对手" shows only with an open table and a seat that is an opponent (1 .. seats − 1).
bool shows_configure(bool table_open, int seat, int seats);
// The seat's name + " · 座位详情".
QString seat_heading(const QString& name);
// The seat panel's tooltip, "\nAI 模型：" + the model for a model seat (empty model: none),
// a blank line, the seat's status line (left out when empty), then "\n底牌：" with the
// visible hole cards as card texts or "未公开".
QString seat_details(const QString& tooltip, const QString& model, const QString& status,
                     const std::vector<Card>& visible_hole);
int sheet_height(bool with_inspector);

}  // namespace InfoRules

class InfoSheet : public BottomSheet {
  Q_OBJECT

 public:
  explicit InfoSheet(QWidget* host);

  // Sets heading and text, remembers the seat (-1: none), shows or hides the configure button
  // and opens at the given height.
  void show_info(const QString& heading, const QString& text, int seat, bool configure_shown,
                 int height = InfoRules::HEIGHT);
  QString text() const;
  int seat() const { return seat_; }
  QPushButton* configure_button() const { return configure_; }
  QLabel* text_label() const { return text_; }

 signals:
  void configure_requested(int seat);

 private:
  QLabel* text_ = nullptr;
  QPushButton* configure_ = nullptr;
  int seat_ = -1;
};

}  // namespace qm
