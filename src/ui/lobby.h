// Lobby: where a table is chosen before it starts ("新建牌桌"). Three numbered sections pick the
// number of seats (presets 2, 6 and 9 and a picker for 2 to 9), the starting depth (50, 100 or
// 200 BB per seat) and lead to the opponent editor; a summary note and the start button follow.
// The lobby holds the choice on screen and reports intent by signals; the root decides whether
// starting replaces a table and asks first. Every text comes from LobbyRules.
#pragma once

#include <algorithm>
#include <array>
#include <functional>

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

#include "ui/screen.h"

namespace qm {

class TouchScroll;

namespace LobbyRules {

inline constexpr std::array<int, 3> PRESETS{2, 6, 9};
inline constexpr std::array<int, 3> DEPTHS{50, 100, 200};
inline constexpr int MIN_SEATS = 2;
inline constexpr int MAX_SEATS = 9;

int clamp_count(int seats);
// A depth the lobby offers: 50, 100 or 200; anything else reads as 100.
int clamp_depth(int depth);
// "‹ 主界面" when home is behind the lobby, else "‹ 返回牌桌".
QString back_text(bool home_behind);
// "%d 人桌".
QString preset_text(int seats);
// The preset framed in gold for a count: its index in PRESETS, or -1.
int framed_preset(int seats);
// "%d 人 · 你 + %d 个电脑".
QString count_item(int seats);
// "%d BB / 人".
QString depth_item(int depth);
// "%d 人桌 · 每人 %d BB · 盲注 5 / 10\r\n" and the replace warning or the table's terms; a
// pending preferences failure follows on a new line.
QString summary(int seats, int depth, bool replaces, const QString& preferences_status);
// "开始 %d 人桌" without an open table, "重开 %d 人桌" with one.
QString start_text(int seats, bool table_open);
// The question asked before a new table replaces the open one (or the saved session).
QString restart_heading(int seats);
QString restart_message(int depth);
inline const QString RESTART_ACTION = QStringLiteral("重置并入座");

}  // namespace LobbyRules

class Lobby : public Screen {
  Q_OBJECT

 public:
  explicit Lobby(QWidget* parent = nullptr);

  // Show a choice; nothing is emitted.
  void select_count(int seats);
  void select_depth(int depth);
  // What is behind and what starting would replace: renews the back and start buttons and the note.
  void set_context(bool home_behind, bool table_open, bool replaces);
  void set_preferences_status(const QString& text);
  // Opponent editing exists only once its screen does.
  void set_opponents_available(bool available);
  void reset_scroll();
  QWidget* default_control() const override;
  // Back on the lobby asks its owner to close it (what closing means depends on what is behind).
  void back_action() override { emit back_requested(); }

  int count() const { return count_; }
  int depth() const { return depth_; }
  int framed() const { return framed_; }

  QPushButton* back_button() const { return back_; }
  QPushButton* start_button() const { return start_; }
  QPushButton* preset_button(int index) const { return presets_[std::clamp(index, 0, 2)]; }
  QComboBox* count_picker() const { return count_picker_; }
  QComboBox* depth_picker() const { return depth_picker_; }
  QPushButton* opponents_button() const { return opponents_; }
  QLabel* summary_label() const { return summary_; }
  TouchScroll* scroll() const { return scroll_; }

 signals:
  void count_chosen(int seats);
  void depth_chosen(int depth);
  void start_requested();
  void back_requested();
  void opponents_requested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void renew();
  // Connects a button that fires only when the press was not a drag of the page.
  void on_tap(QPushButton* button, std::function<void()> action);

  TouchScroll* scroll_ = nullptr;
  QPushButton* back_ = nullptr;
  std::array<QPushButton*, 3> presets_{};
  QComboBox* count_picker_ = nullptr;
  QComboBox* depth_picker_ = nullptr;
  QPushButton* opponents_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* start_ = nullptr;
  int count_ = 2;
  int depth_ = 100;
  int framed_ = -1;
  bool home_behind_ = true;
  bool table_open_ = false;
  bool replaces_ = false;
  QString preferences_status_;
};

}  // namespace qm
