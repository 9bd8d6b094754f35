// AIPage: the settings page "AI 服务与陪练". It edits the bank of service profiles (name, provider
// preset, address, key, model, table talk), fetches a service's model list by itself shortly after
// the address and key are complete, offers the list in a searchable sheet, tests the chosen model,
// shows the run's usage and manages the saved companions. Everything except the companion library
// stays pending until the settings screen is saved; the library's actions go out at once as
// `library_action` for the root to carry out.
//
// Keys live in this page's memory only (shown masked) until the settings screen clears them; the
// page never writes them anywhere. The model list request and the connection test use model
// clients of their own, and neither outlives the page's visibility: hiding the page stops the
// fetch timer and cancels both. AiPageRules holds the page's texts and rules as plain functions.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QTimer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "ai/catalog.h"
#include "ai/client.h"
#include "ai/config.h"
#include "ai/services.h"
#include "ui/bottom_sheet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qm {

namespace AiPageRules {

inline constexpr int NAME_LIMIT = 24;
inline constexpr int ADDRESS_LIMIT = 512;
inline constexpr int KEY_LIMIT = 512;
inline constexpr int MODEL_LIMIT = 120;
inline constexpr int COMPANION_NAME_LIMIT = 12;
inline constexpr int FETCH_DELAY_MS = 1200;
inline constexpr int ROW_STEP = 60;

extern const QString NOTE;
extern const QString PRIVACY_NOTE;
extern const QString LIBRARY_HEADING;
extern const QString LIBRARY_NOTE;
extern const QString LIBRARY_EMPTY;
extern const QString INITIAL_STATUS;
extern const QString KEPT_STATUS;
extern const QString EDITED_STATUS;
extern const QString PRESET_STATUS;
extern const QString FULL_STATUS;
extern const QString DELETED_STATUS;
extern const QString FETCHING_STATUS;
extern const QString FETCH_CANCELLED_STATUS;
extern const QString STOPPED_STATUS;
extern const QString TESTING_STATUS;
extern const QString TYPED_STATUS;
extern const QString NO_MATCH;
extern const QString MORE_ROWS;
// What the remember switch says while keys cannot be kept by the system.
extern const QString VAULT_MISSING;

// The picker item of a profile: its label, or "未命名模型" when it has none.
QString profile_item(const ai::ServiceProfile& profile);
// The model button: the model id, else "等待获取模型" without a list, else "选择模型"; then "  ›".
QString model_button_text(const std::string& model, bool has_list);
// "获取模型", "刷新模型" once a list is held, "取消获取" while a list request runs.
QString fetch_button_text(bool has_list, bool fetching);
// "已选择 " + model + "，保存后生效。"
QString chosen_status(const std::string& model);

// A fetch may be scheduled when the address normalises, the key is not blank and the page shows.
bool may_fetch(const std::string& address, const std::string& key, bool visible);
// Whether a failed list offers the manual model field: not after a refused key or rate (401,
// 403, 429), and not for an address that is itself invalid.
bool offers_manual(const nlohmann::json& result, const std::string& address);
// The models of a successful list result.
std::vector<ai::ModelEntry> models_of(const nlohmann::json& result);

// The indexes of the entries whose id + " " + name, lower-cased, holds the stripped,
// lower-cased search text (all entries for an empty search).
std::vector<int> filter(const std::vector<ai::ModelEntry>& models, const QString& search);
// "%d 个结果 · 上下滑动浏览，点选后返回".
QString count_line(int results);
// A model sheet row: "✓  " for the current model, the name (the id when the name is empty), and
// on a second line the id when it differs from the name.
QString row_text(const ai::ModelEntry& entry, bool current);

// One paragraph per usage record (blank lines between) and the closing caveat, or
// "本次运行尚无模型请求。" when nothing was asked.
QString usage_text(const std::vector<std::pair<std::string, ai::UsageRecord>>& usage);

// "记忆：%d 手 · 最近保留 8 手摘要" with the companion memory's hand count.
QString memory_line(const nlohmann::json& companion);

// A new profile id: "model-" + the tick, moved on past ids the bank already holds.
std::string new_profile_id(const std::vector<ai::ServiceProfile>& bank, long long tick);

}  // namespace AiPageRules

// The model picker: a sheet over the settings screen with a search field, a count line and one
// button per matching model, 60 at a time.
class ModelSheet : public BottomSheet {
  Q_OBJECT

 public:
  explicit ModelSheet(QWidget* host);

  // Resets the search and the row count and opens the sheet on these models.
  void open_list(const std::vector<ai::ModelEntry>& models, const std::string& current);

  QLineEdit* search_field() const { return search_; }
  QLabel* count_label() const { return count_; }
  QLabel* empty_label() const { return empty_; }
  QPushButton* more_button() const { return more_; }
  const std::vector<QPushButton*>& row_buttons() const { return rows_; }
  int row_limit() const { return limit_; }

 signals:
  // The index of the chosen entry in the list the sheet was opened on.
  void chosen(int index);

 private:
  void rebuild();

  std::vector<ai::ModelEntry> models_;
  std::string current_;
  std::vector<int> matches_;
  int limit_ = AiPageRules::ROW_STEP;
  QLineEdit* search_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* empty_ = nullptr;
  QPushButton* more_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* list_column_ = nullptr;
  std::vector<QPushButton*> rows_;
};

class AIPage : public QWidget {
  Q_OBJECT

 public:
  // sheet_host: the widget the model sheet covers (the settings screen).
  AIPage(QWidget* sheet_host, QWidget* parent = nullptr);

  // The bank normalised with the legacy service, the keys copied, "default" given the legacy key
  // when it has none; shows "default".
  void fill_bank(const nlohmann::json& bank, const nlohmann::json& keys, const nlohmann::json& legacy_service,
                 const std::string& legacy_key);
  // The bank with the shown profile's fields stored into it, normalised with them as legacy.
  nlohmann::json profile_values() const;
  // The pending keys (profile id -> key), the shown key stored.
  nlohmann::json key_values() const;
  // Service settings from the fields.
  ai::ServiceSettings values() const;

  // The companion library: id -> companion, in store order.
  void fill_library(const nlohmann::ordered_json& companions);
  // Closes the model sheet (when asked), stops the fetch timer and cancels both requests.
  void stop(bool close_picker = true);
  // Forgets the typed key and every pending key.
  void clear_secrets();
  void set_status(const QString& text);
  // Whether the system can keep keys; the remember switch is disabled otherwise.
  void set_vault_available(bool available);
  // Replaces the usage text source (default: the model client's statistics of this run).
  void set_usage_source(std::function<QString()> source) { usage_source_ = std::move(source); }

  const std::string& shown_id() const { return shown_; }
  const std::vector<ai::ServiceProfile>& bank() const { return bank_; }
  const std::map<std::string, std::string>& secrets() const { return keys_; }
  const std::vector<ai::ModelEntry>& models() const { return models_; }
  bool fetching() const { return list_client_.busy(); }
  bool testing() const { return test_client_.busy(); }
  bool remember() const { return remember_; }

  QComboBox* profile_picker() const { return profile_picker_; }
  QLineEdit* name_field() const { return name_; }
  QPushButton* add_button() const { return add_; }
  QPushButton* delete_button() const { return delete_; }
  QComboBox* provider_picker() const { return provider_; }
  QLabel* hint_label() const { return hint_; }
  QLineEdit* address_field() const { return address_; }
  QLineEdit* key_field() const { return key_; }
  QPushButton* remember_toggle() const { return remember_toggle_; }
  QPushButton* fetch_button() const { return fetch_; }
  QPushButton* model_button() const { return model_button_; }
  QPushButton* manual_button() const { return manual_button_; }
  QLineEdit* model_field() const { return model_; }
  QPushButton* test_button() const { return test_; }
  QLabel* status_label() const { return status_; }
  QLabel* usage_label() const { return usage_; }
  QPushButton* usage_button() const { return usage_button_; }
  QPushButton* speech_toggle() const { return speech_toggle_; }
  QWidget* library() const { return library_; }
  ModelSheet* model_sheet() const { return sheet_; }
  const QTimer& fetch_timer() const { return fetch_timer_; }
  // The clients, so tests can shorten their deadlines.
  ai::Client& list_client() { return list_client_; }
  ai::Client& test_client() { return test_client_; }

  void open_model_sheet();
  void fetch();
  void test_model();

 signals:
  void changed();
  void library_action(const QString& action, const QString& id, const QString& name);
  void picker_opened(bool open);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  ai::ServiceProfile* find(const std::string& id);
  void store();
  void show_profile(const std::string& id);
  void rebuild_profile_picker();
  void select_provider(int index);
  void refresh_controls();
  void set_manual_shown(bool shown);
  void add_profile();
  void delete_profile();
  void choose_preset(int index);
  void address_or_key_edited();
  void model_typed();
  void model_chosen(int index);
  void schedule_fetch();
  void list_received(const nlohmann::json& result);
  void test_received(const nlohmann::json& result);
  std::string typed_key() const;

  std::vector<ai::ServiceProfile> bank_;
  std::map<std::string, std::string> keys_;
  std::string shown_ = "default";
  std::vector<ai::ModelEntry> models_;
  bool has_list_ = false;
  std::string origin_;
  std::string api_ = "chat";
  bool speech_ = true;
  bool remember_ = false;
  bool vault_available_ = false;
  bool filling_ = false;
  std::function<QString()> usage_source_;

  ai::Client list_client_;
  ai::Client test_client_;
  QTimer fetch_timer_;

  QComboBox* profile_picker_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* delete_ = nullptr;
  QComboBox* provider_ = nullptr;
  QLabel* hint_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* key_ = nullptr;
  QPushButton* remember_toggle_ = nullptr;
  QLabel* remember_note_ = nullptr;
  QPushButton* fetch_ = nullptr;
  QPushButton* model_button_ = nullptr;
  QPushButton* manual_button_ = nullptr;
  QLineEdit* model_ = nullptr;
  QPushButton* test_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* usage_ = nullptr;
  QPushButton* usage_button_ = nullptr;
  QPushButton* speech_toggle_ = nullptr;
  QWidget* library_ = nullptr;
  QVBoxLayout* library_column_ = nullptr;
  ModelSheet* sheet_ = nullptr;
};

}  // namespace qm
