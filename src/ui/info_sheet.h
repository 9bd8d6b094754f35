// InfoSheet: the information sheet of the table screen, a drag-scrolling bottom sheet holding
// one text: the hand log with its explanation, or one seat's details. For an opponent's
// details its footer offers "配置这位对手", which reports the seat; the root decides where it
// leads. Below a model seat's details it can show the exchange inspector (a taller sheet); while
// the inspector shows a request's detail page, the sheet's own text and button step aside.
// InfoRules holds the texts and the rules of the sheet as plain functions.
#pragma once

#include <vector>

#include <QString>

#include <nlohmann/json.hpp>

#include "poker/cards.h"
#include "ui/bottom_sheet.h"

class QLabel;
class QPushButton;

namespace qm {

class AiInspector;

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
// The text with "\nAI 模型：" + model after its first line, unless empty or already there.
QString with_model_line(const QString& text, const QString& model);

}  // namespace InfoRules

class InfoSheet : public BottomSheet {
  Q_OBJECT

 public:
  explicit InfoSheet(QWidget* host);

  // Sets heading and text, remembers the seat (-1: none), shows or hides the configure button
  // and opens at the given height. The inspector is hidden.
  void show_info(const QString& heading, const QString& text, int seat, bool configure_shown,
                 int height = InfoRules::HEIGHT);
  // Called after show_info for a seat: opens the inspector below the seat's text on the seat's
  // trace entries (oldest first) and the table's dialogue, at the taller height. model_line is the
  // seat's model ("" for a seat the model no longer plays); the text gains "\nAI 模型：" + model
  // unless it already names it.
  void show_inspector(const nlohmann::json& entries, const nlohmann::json& dialogue, long long hand, bool complete,
                      int seat, const QString& model_line);
  void show_inspector(const nlohmann::ordered_json& entries, const nlohmann::json& dialogue, long long hand,
                      bool complete, int seat, const QString& model_line);
  AiInspector* inspector() const { return inspector_; }
  QString text() const;
  int seat() const { return seat_; }
  QPushButton* configure_button() const { return configure_; }
  QLabel* text_label() const { return text_; }

 signals:
  void configure_requested(int seat);

 private:
  QLabel* text_ = nullptr;
  QPushButton* configure_ = nullptr;
  AiInspector* inspector_ = nullptr;
  bool configure_shown_ = false;
  int seat_ = -1;
};

}  // namespace qm
