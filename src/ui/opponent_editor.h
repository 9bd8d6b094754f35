// OpponentEditor: the body of the settings page "电脑对手". For each computer seat of the table
// (seats 1 .. count − 1; the eight settings are kept whatever the count, so seats hidden by a
// smaller table keep theirs) it sets who plays the seat (the built-in bot or a model through one
// of the service profiles), the seat's display name, the level and style, and for model seats the
// persona and the identity (a temporary opponent, a long-term companion, or a request to save the
// seat as one when the settings are saved). It also shows the measured strength of the bot levels.
// It edits in-memory copies and reports every edit by `changed`; nothing takes effect until the
// settings are saved. OpponentEditorRules holds its texts and rules as plain functions.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "poker/opponent_profiles.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

namespace OpponentEditorRules {

inline constexpr int NAME_LIMIT = 12;
inline constexpr int PERSONA_LIMIT = 120;

extern const QString INTRO;
extern const QString BOT_NOTE;
// The measured strength of the levels and styles.
extern const QString EVALUATION;
inline const QString EVALUATION_BUTTON = QStringLiteral("查看实测牌力与适用范围 ▾");
inline const QString ALL_DEFAULT_BUTTON = QStringLiteral("所有座位的难度跟随默认");
inline const QString KEEP_BUTTON = QStringLiteral("保存为长期陪练（随设置保存）");
inline const QString NAME_BUTTON = QStringLiteral("AI 生成昵称 · 一次请求");
// Under the nickname button while generated names are not offered.
extern const QString NAME_NOTE;
// The description of a model seat.
extern const QString MODEL_DESCRIPTION;

// "本地电脑 · 无需联网", "在线 AI · 使用配置的模型" (index 1 = a model seat).
QStringList source_items();
// A model seat on the roster: the name, a line break, "在线 AI · " and the level in force.
QString model_roster_text(const QString& name, const OpponentProfile& profile, int default_level);
// The service picker: one item per profile ("label · model", "未命名模型" for an empty label),
// and "档案未配置，请到 AI 服务添加" last when the seat's profile is none of them; the second
// value is the selected index.
std::pair<QStringList, int> service_items(const nlohmann::json& profiles, const std::string& service_id);
// The identity picker: "临时对手 · 本次开桌记忆", then each companion's name + " · 长期陪练"; the
// seat's companion selected (the first item when none matches).
std::pair<QStringList, int> identity_items(const nlohmann::ordered_json& companions, const std::string& companion_id);
// What happens to the seat's memory, by its companion id: "new:…" creates a companion on
// saving, empty keeps the memory for this table, anything else names a long-term companion.
QString memory_line(const std::string& companion_id);
// The seat settings after a companion is chosen: the companion's stored seat settings, bound to
// its id. The profile gets the companion's level (0..2, default 1) and style (0..2, default 0).
nlohmann::json companion_seat(const nlohmann::json& seat, const std::string& id, const nlohmann::json& companion);
OpponentProfile companion_profile(const nlohmann::json& companion);
// Seats after the companion library changed under them: a seat bound to a companion that is gone
// becomes a temporary opponent; a seat of a companion whose name changed takes the new name.
nlohmann::json reconcile(const nlohmann::json& seats, const nlohmann::ordered_json& before,
                         const nlohmann::ordered_json& after);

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
  // The eight seat settings, normalised; with companions, the long-term companions too.
  void fill_ai(const nlohmann::json& seats);
  void fill_ai(const nlohmann::json& seats, const nlohmann::ordered_json& companions);
  // The companions changed (a library action): seats follow as OpponentEditorRules::reconcile.
  void set_companions(const nlohmann::ordered_json& companions);
  // The current service profiles (the AI page's bank) for the service picker.
  void set_services(const nlohmann::json& profiles);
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
  QComboBox* source_picker() const { return source_; }
  QWidget* model_rows() const { return model_rows_; }
  QComboBox* service_picker() const { return service_; }
  QComboBox* identity_picker() const { return identity_; }
  QPushButton* name_button() const { return name_button_; }
  QLineEdit* persona_field() const { return persona_; }
  QLabel* memory_label() const { return memory_; }
  QPushButton* keep_button() const { return keep_; }
  QLabel* bot_note_label() const { return bot_note_; }
  const nlohmann::ordered_json& companions() const { return companions_; }

 signals:
  void changed();
  // Another seat was selected, or the selected seat's service profile changed.
  void selection_changed();

 private:
  QString seat_name(int seat) const;
  nlohmann::json& seat_settings();
  bool model_seat(int seat) const;
  // refill_name: the name field shows the stored name even while it has the focus.
  void redraw(bool refill_name = false);
  void edited();

  std::vector<OpponentProfile> profiles_ = Profiles::normalize(nlohmann::json());
  nlohmann::json seats_ = nlohmann::json::array();
  nlohmann::ordered_json companions_ = nlohmann::ordered_json::object();
  nlohmann::json services_ = nlohmann::json::array();
  int count_ = 2;
  int default_level_ = 1;
  int selected_ = 1;
  bool drawing_ = false;
  bool typing_ = false;

  std::array<QPushButton*, 8> roster_{};
  QLabel* heading_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* source_ = nullptr;
  QWidget* model_rows_ = nullptr;
  QComboBox* service_ = nullptr;
  QComboBox* identity_ = nullptr;
  QPushButton* name_button_ = nullptr;
  QLineEdit* persona_ = nullptr;
  QLabel* memory_ = nullptr;
  QPushButton* keep_ = nullptr;
  QLabel* bot_note_ = nullptr;
  QComboBox* level_ = nullptr;
  QComboBox* style_ = nullptr;
  QLabel* description_ = nullptr;
  QPushButton* all_default_ = nullptr;
  QPushButton* evaluation_button_ = nullptr;
  QLabel* evaluation_ = nullptr;
};

}  // namespace qm
