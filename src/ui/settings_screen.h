// SettingsScreen: the full-screen settings overlay. An index of nine categories, each opening a
// page of rows (a title, a hint and an option picker or an on/off toggle); page "电脑对手" holds
// the opponent editor. The screen edits a copy of the values it was opened with and hands the
// whole set back only on "保存设置" (`applied`); cancelling (`cancelled`) keeps nothing. Page
// "AI 服务与陪练" holds the AI services page; its companion library acts at once
// (`library_action`). Pages whose features are not built yet show their rows disabled under a
// short note, never controls that would do nothing. Keys for model services are held only while
// the screen is open: hiding it clears the typed key and every pending key.
// SettingsRules holds every text and rule as plain functions.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "ui/screen.h"

class QBoxLayout;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm {

class AIPage;
class OpponentEditor;
class TouchScroll;

namespace SettingsRules {

inline constexpr int INDEX = -1;
inline constexpr int PAGE_COUNT = 9;
inline constexpr int COACH_PAGE = 3;
inline constexpr int OPPONENTS_PAGE = 4;
inline constexpr int AI_PAGE = 6;

struct Category {
  QString name;
  QString description;
};
const std::array<Category, PAGE_COUNT>& categories();

// One option (choices given: the stored value is the index, "bb" a boolean of index 1) or
// toggle (no choices). Hidden rows keep and save their value without being shown; rows whose
// feature is not built are shown disabled.
struct Row {
  int page;
  std::string key;
  QString title;
  QString hint;
  QStringList choices;
  bool hidden = false;
  bool available = true;
};
const std::vector<Row>& rows();
const Row* row(const std::string& key);

// "已开启  ✓" / "已关闭  —".
QString toggle_text(bool on);
// An index button: the name, "  ›", a line break and the description.
QString index_text(int page);
// "设置" on the index, else the category's name.
QString heading(int page);
// "‹ 返回" on the index, "‹ 分类" on a page.
QString back_text(int page);
// "当前牌桌暂停中 · 保存后返回原来的位置" with a table, else "应用于本机的所有练习桌".
QString context_line(bool table_open);
// "有未保存的修改 · 取消会放弃本次修改" / "没有待保存的修改".
QString summary(bool dirty);
// "取消修改" / "返回".
QString cancel_text(bool dirty);
inline const QString SAVE_TEXT = QStringLiteral("保存设置");
inline const QString RESET_TEXT = QStringLiteral("恢复全部默认");

// The picker index an option shows for the stored values, and the stored value of an index.
int option_index(const Row& row, const nlohmann::json& values);
nlohmann::json option_value(const Row& row, int index);

// Notes under pages and rows.
extern const QString PACE_NOTE;
extern const QString PROTECTION_NOTE;
extern const QString COACH_NOTE;
// What a page whose feature is not built says above its disabled rows; empty for built pages.
QString coming_note(int page);
// The disabled entries of a page that is not built yet: the title and hint of each.
std::vector<std::pair<QString, QString>> coming_rows(int page);
// The coach service picker: one item per profile ("label · model") and, when the chosen id is
// none of them, "请选择教练模型" last; the second value is the selected index.
std::pair<QStringList, int> coach_service_items(const nlohmann::json& profiles, const std::string& chosen);

}  // namespace SettingsRules

class SettingsScreen : public Screen {
  Q_OBJECT

 public:
  explicit SettingsScreen(QWidget* parent = nullptr);

  // Checks the AI part of the values before `applied`: a non-empty message stays in the summary
  // line, the screen stays open and nothing is applied.
  std::function<QString(const nlohmann::json& values)> validate_ai;

  // The long-term companions (id -> companion, store order): the AI page's library and the
  // opponent editor's identities. While the screen is open, editor seats bound to a companion
  // that is gone are unbound and seats of a renamed one take its new name.
  void set_companions(const nlohmann::ordered_json& companions);
  // The keys known to the root (profile id -> key). Set before every open: the screen forgets
  // them when it hides. Set while open, they replace the pending keys without counting as an edit.
  void set_keys(const nlohmann::json& keys);
  // Replaces the AI page's usage text (default: the model client's statistics of this run).
  void set_usage_source(std::function<QString()> source);
  // The AI page's status line (a library action's failure, say).
  void show_ai_status(const QString& text);

  // The seat count the opponent editor shows (the lobby's choice or the running table's).
  void set_player_count(int count) { player_count_ = count; }
  // The sidebar's default for "恢复全部默认" (on outside the phone layout).
  void set_default_sidebar(bool on) { default_sidebar_ = on; }
  // Fills every control from `current`, takes the result as the unchanged baseline, shows the
  // index and the overlay and focuses the cancel button.
  void open(const nlohmann::json& current);
  void set_context(const QString& line);
  void set_portrait(bool portrait);

  // The edited values: every row's value under its key (hidden rows too), the opponent
  // editor's "opponents" and "ai_seats", the AI page's "ai_profiles" and "ai_keys", "ai_service"
  // (the "default" profile's service), "ai_key" (its key) and the values carried without editing.
  nlohmann::json values() const;
  bool dirty() const;
  int page() const { return page_; }
  void _select_page(int index);
  // Selects a seat of the opponent editor.
  void select_seat(int seat);
  // Replaces the summary line (a refusal of the saved values), keeping the overlay open.
  void show_message(const QString& text);

  void cancel();
  void back_action() override;
  QWidget* default_control() const override;

  QPushButton* back_button() const { return back_; }
  QLabel* heading_label() const { return heading_; }
  QLabel* context_label() const { return context_; }
  QLabel* summary_label() const { return summary_; }
  QPushButton* cancel_button() const { return cancel_; }
  QPushButton* save_button() const { return save_; }
  QPushButton* reset_button() const { return reset_; }
  QPushButton* index_button(int page) const { return index_buttons_[static_cast<std::size_t>(page)]; }
  QWidget* page_widget(int page) const { return pages_[static_cast<std::size_t>(page)]; }
  QWidget* index_widget() const { return index_; }
  QComboBox* option(const std::string& key) const;
  QPushButton* toggle(const std::string& key) const;
  QWidget* row_widget(const std::string& key) const;
  QComboBox* coach_service_picker() const { return coach_service_; }
  OpponentEditor* editor() const { return editor_; }
  AIPage* ai_page() const { return ai_page_; }
  TouchScroll* body() const { return body_; }

  // Hiding stops the AI page and forgets every key it held.
  void setVisible(bool visible) override;

 signals:
  void applied(const nlohmann::json& values);
  void cancelled();
  // A companion library action of the AI page ("rename", "clear" or "delete"), for the root to
  // carry out at once.
  void library_action(const QString& action, const QString& id, const QString& name);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* build_row(const SettingsRules::Row& row);
  void fill(const nlohmann::json& values, const nlohmann::json& keys);
  void save();
  void rebuild_coach_picker();
  void set_value(const std::string& key, const nlohmann::json& value);
  void changed();
  void place_panel();

  nlohmann::json values_ = nlohmann::json::object();
  nlohmann::json baseline_ = nlohmann::json::object();
  int page_ = SettingsRules::INDEX;
  int player_count_ = 2;
  bool default_sidebar_ = true;
  bool portrait_ = true;
  bool filling_ = false;

  QFrame* panel_ = nullptr;
  QPushButton* back_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* context_ = nullptr;
  TouchScroll* body_ = nullptr;
  QWidget* index_ = nullptr;
  std::array<QPushButton*, SettingsRules::PAGE_COUNT> index_buttons_{};
  std::array<QWidget*, SettingsRules::PAGE_COUNT> pages_{};
  QPushButton* reset_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  QComboBox* coach_service_ = nullptr;
  OpponentEditor* editor_ = nullptr;
  AIPage* ai_page_ = nullptr;
  nlohmann::json keys_ = nlohmann::json::object();
  nlohmann::ordered_json companions_ = nlohmann::ordered_json::object();
  nlohmann::json profiles_ = nlohmann::json::array();  // the AI page's current bank
  std::map<std::string, QComboBox*> options_;
  std::map<std::string, QPushButton*> toggles_;
  std::map<std::string, QWidget*> row_widgets_;
  std::vector<QBoxLayout*> row_layouts_;
};

}  // namespace qm
