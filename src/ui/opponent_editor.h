// OpponentEditor: the body of the settings page "电脑对手". For each computer seat of the table
// (seats 1 .. count − 1; the eight settings are kept whatever the count, so seats hidden by a
// smaller table keep theirs) it sets the seat's display name, the bot's level and style, and
// shows the measured strength of the levels. It edits in-memory copies and reports every edit
// by `changed`; nothing takes effect until the settings are saved. OpponentEditorRules holds
// its texts and rules as plain functions.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "poker/opponent_profiles.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

namespace OpponentEditorRules {

inline constexpr int NAME_LIMIT = 12;

extern const QString INTRO;
extern const QString BOT_NOTE;
// The measured strength of the levels and styles.
extern const QString EVALUATION;
inline const QString EVALUATION_BUTTON = QStringLiteral("查看实测牌力与适用范围 ▾");
inline const QString ALL_DEFAULT_BUTTON = QStringLiteral("所有座位的难度跟随默认");

// "跟随默认难度" then the level names; stored as difficulty −1 .. 2 (item index − 1).
QStringList level_items();
// The style names; stored as aggression 0 .. 2.
QStringList style_items();
// The seat's name, a line break, and its resolved level and style ("标准 · 均衡").
QString roster_text(const QString& name, const OpponentProfile& profile, int default_level);
// "座位 %d · %s".
QString heading(int seat, const QString& name);
// The description of the level in force for the seat.
QString description(const OpponentProfile& profile, int default_level);
// A typed name as stored: control characters removed, trimmed, cut to 12 characters.
QString clean_name(const QString& typed);
// The selection kept among seats 1 .. count − 1.
int clamp_seat(int seat, int count);

}  // namespace OpponentEditorRules

class OpponentEditor : public QWidget {
  Q_OBJECT

 public:
  explicit OpponentEditor(QWidget* parent = nullptr);

  // Normalised profiles, the seat count held to 2..9 and the default level to 0..2; the
  // selection stays within the shown seats.
  void fill(const nlohmann::json& profiles, int players, int default_level);
  // The eight seat settings (their names are edited here; the other fields are kept as given).
  void fill_ai(const nlohmann::json& seats);
  void set_default_level(int level);
  void select(int seat);

  const std::vector<OpponentProfile>& profiles() const { return profiles_; }
  nlohmann::json profiles_json() const;
  const nlohmann::json& ai_seats() const { return seats_; }
  int selected() const { return selected_; }
  int count() const { return count_; }
  int default_level() const { return default_level_; }

  QPushButton* seat_button(int seat) const { return roster_[static_cast<std::size_t>(std::clamp(seat, 1, 8) - 1)]; }
  QLabel* heading_label() const { return heading_; }
  QLineEdit* name_field() const { return name_; }
  QComboBox* level_picker() const { return level_; }
  QComboBox* style_picker() const { return style_; }
  QLabel* description_label() const { return description_; }
  QPushButton* all_default_button() const { return all_default_; }
  QPushButton* evaluation_button() const { return evaluation_button_; }
  QLabel* evaluation_label() const { return evaluation_; }

 signals:
  void changed();
  void selection_changed();

 private:
  QString seat_name(int seat) const;
  // refill_name: the name field shows the stored name even while it has the focus.
  void redraw(bool refill_name = false);
  void edited();

  std::vector<OpponentProfile> profiles_ = Profiles::normalize(nlohmann::json());
  nlohmann::json seats_ = nlohmann::json::array();
  int count_ = 2;
  int default_level_ = 1;
  int selected_ = 1;
  bool drawing_ = false;
  bool typing_ = false;

  std::array<QPushButton*, 8> roster_{};
  QLabel* heading_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* level_ = nullptr;
  QComboBox* style_ = nullptr;
  QLabel* description_ = nullptr;
  QPushButton* all_default_ = nullptr;
  QPushButton* evaluation_button_ = nullptr;
  QLabel* evaluation_ = nullptr;
};

}  // namespace qm
