/*
 * Builds the settings page where model profiles are edited, models are listed and tested, and
 * saved companions are managed, plus the searchable sheet for picking a model. The widgets hold
 * the profile being edited; `store` copies them into `bank_` and `keys_`, and `show_profile` loads
 * another profile back into them. Edits to the address or key drop the model list and start a
 * delay timer that leads to `fetch`, whose answer arrives in `list_received`. `stop` is the common
 * way to end timers, requests and the open sheet, and handlers write their own status text after
 * it.
 */
#include "ui/ai_page.h"

#include <algorithm>
#include <chrono>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ai/providers.h"
#include "ai/service_check.h"
#include "ai/text.h"
#include "poker/store_io.h"
#include "ui/settings_screen.h"
#include "ui/style.h"
#include "ui/touch_scroll.h"

namespace qm {

using nlohmann::json;
using nlohmann::ordered_json;

namespace AiPageRules {

const QString NOTE = QStringLiteral("保存不同的模型档案，供每位对手和教练分别选择。地址与密钥填好后自动获取模型。");
const QString PRIVACY_NOTE = QStringLiteral(
    "获取列表不发送牌局。测试会调用所选模型；对局会发送该 AI 的底牌、公开行动和记忆。勾选记住后由系统加密保存；"
    "密钥不会进入牌局、备份或报告。关闭记住并保存会删除已保存的密钥。");
const QString LIBRARY_HEADING = QStringLiteral("长期陪练");
const QString LIBRARY_NOTE = QStringLiteral("在“电脑对手”保存身份。以下档案操作立即生效，不受“取消设置”影响。");
const QString LIBRARY_EMPTY = QStringLiteral("尚未保存陪练");
const QString INITIAL_STATUS = QStringLiteral("填完后会自动获取；免密服务请点击“获取模型”。");
const QString KEPT_STATUS = QStringLiteral("已保留所选模型。可刷新列表或测试连接。");
const QString EDITED_STATUS = QStringLiteral("配置已修改，等待获取模型。");
const QString PRESET_STATUS = QStringLiteral("填入此服务的密钥后会自动获取模型。");
// The 16 is written into the text, while `add_profile` tests `ai::Services::MAX_PROFILES`; a
// change to one calls for a change to the other.
const QString FULL_STATUS = QStringLiteral("最多保存 16 个模型档案。");
const QString DELETED_STATUS = QStringLiteral("保存设置后删除；使用此档案的对手需要重新选择。");
const QString FETCHING_STATUS = QStringLiteral("正在获取模型…");
const QString FETCH_CANCELLED_STATUS = QStringLiteral("已取消获取，当前选择保留。");
const QString STOPPED_STATUS = QStringLiteral("已取消连接，当前选择保留。");
const QString TESTING_STATUS = QStringLiteral("正在测试所选模型…");
const QString TYPED_STATUS = QStringLiteral("已修改模型，可测试后保存。");
const QString NO_MATCH = QStringLiteral("没有匹配的模型，换个关键词试试。");
const QString MORE_ROWS = QStringLiteral("继续显示更多模型");
const QString VAULT_MISSING = QStringLiteral("当前平台不支持安全保存，请关闭记住密钥");

QString profile_item(const ai::ServiceProfile& profile) {
  return profile.label.empty() ? QStringLiteral("未命名模型") : UI::qtext(profile.label);
}

// A model name wins over both placeholders, so a stored model is shown even before a list has been
// fetched.
QString model_button_text(const std::string& model, bool has_list) {
  QString text = !model.empty() ? UI::qtext(model) : has_list ? QStringLiteral("选择模型") : QStringLiteral("等待获取模型");
  return text + QStringLiteral("  ›");
}

QString fetch_button_text(bool has_list, bool fetching) {
  if (fetching) return QStringLiteral("取消获取");
  return has_list ? QStringLiteral("刷新模型") : QStringLiteral("获取模型");
}

QString chosen_status(const std::string& model) {
  return QStringLiteral("已选择 ") + UI::qtext(model) + QStringLiteral("，保存后生效。");
}

// Gates only the automatic fetch. A blank key returns false because the page cannot tell a key not
// yet entered from a service that needs none; for the latter the user presses the fetch button,
// which does not pass through here.
bool may_fetch(const std::string& address, const std::string& key, bool visible) {
  return visible && ai::Config::base_endpoint(address).ok() && !ai::text::strip(key).empty();
}

// Typing a model ID cannot help when the service refused the credentials (401, 403) or the request
// rate (429), so those answers keep the manual field closed. A missing or non-integer status
// counts as 0 and leaves the decision to whether the address is usable.
bool offers_manual(const json& result, const std::string& address) {
  const auto status = result.find("status");
  const int code = status != result.end() && status->is_number_integer() ? status->get<int>() : 0;
  if (code == 401 || code == 403 || code == 429) return false;
  return ai::Config::base_endpoint(address).ok();
}

// Takes a missing or non-array list as empty and skips items that are not objects or have an empty
// id. A missing name falls back to the id, and an `api` value other than "messages" becomes
// "chat", so later code has just two values to handle.
std::vector<ai::ModelEntry> models_of(const json& result) {
  std::vector<ai::ModelEntry> models;
  const auto list = result.find("models");
  if (list == result.end() || !list->is_array()) return models;
  for (const json& item : *list) {
    if (!item.is_object()) continue;
    ai::ModelEntry entry;
    entry.id = item.value("id", std::string());
    entry.name = item.value("name", entry.id);
    entry.api = item.value("api", std::string("chat")) == "messages" ? "messages" : "chat";
    if (!entry.id.empty()) models.push_back(std::move(entry));
  }
  return models;
}

// Returns positions in `models`, not copies, so a row can still name its entry after filtering. Id
// and name are searched together without regard to case: for id "abc" and name "Big One", "big"
// and "ABC" both match. A blank search keeps the whole list.
std::vector<int> filter(const std::vector<ai::ModelEntry>& models, const QString& search) {
  const QString wanted = search.trimmed().toLower();
  std::vector<int> out;
  for (std::size_t i = 0; i < models.size(); ++i) {
    const QString haystack = (UI::qtext(models[i].id) + QStringLiteral(" ") + UI::qtext(models[i].name)).toLower();
    if (wanted.isEmpty() || haystack.contains(wanted)) out.push_back(static_cast<int>(i));
  }
  return out;
}

QString count_line(int results) { return QStringLiteral("%1 个结果 · 上下滑动浏览，点选后返回").arg(results); }

// The id gets its own second line only when it differs from the name, so an entry without a
// separate name takes one line.
QString row_text(const ai::ModelEntry& entry, bool current) {
  const std::string& name = entry.name.empty() ? entry.id : entry.name;
  QString text = current ? QStringLiteral("✓  ") : QString();
  text += UI::qtext(name);
  if (name != entry.id) text += QStringLiteral("\n") + UI::qtext(entry.id);
  return text;
}

QString usage_text(const std::vector<std::pair<std::string, ai::UsageRecord>>& usage) {
  if (usage.empty()) return QStringLiteral("本次运行尚无模型请求。");
  QStringList paragraphs;
  for (const auto& [key, record] : usage) {
    // The key is "base URL | model"; the model names the paragraph.
    const std::size_t bar = key.rfind(" | ");
    // The 3 is the length of " | ": in the key "u | m" the separator is found at 1, and the text
    // from 4 on is "m". A key without the separator is shown whole.
    const std::string model = bar == std::string::npos ? key : key.substr(bar + 3);
    // Average per completed task: 4500 ms over 3 completed gives 1.50 seconds. The lower bound of
    // 1 avoids a division by zero when nothing has completed, in which case the undivided total is
    // shown.
    const double seconds = static_cast<double>(record.milliseconds) / 1000.0 /
                           static_cast<double>(std::max<long long>(1, record.completed));
    paragraphs << QStringLiteral("%1\nHTTP 请求 %2 · 完成任务 %3 · 失败任务 %4\n平均 %5 秒 · 已报告 %6 tokens（%7 次返回用量，含重试）")
                      .arg(UI::qtext(model))
                      .arg(record.requests)
                      .arg(record.completed)
                      .arg(record.errors)
                      .arg(seconds, 0, 'f', 2)
                      .arg(record.tokens)
                      .arg(record.usage_reports);
  }
  paragraphs << QStringLiteral("未返回用量的部分未知，具体费用以服务商账单为准。");
  return paragraphs.join(QStringLiteral("\n\n"));
}

// Reads the count defensively: a companion without a memory object, or with a count that is not an
// integer from 0 to 10000000, is shown as 0 hands instead of failing.
QString memory_line(const json& companion) {
  long long hands = 0;
  if (companion.is_object()) {
    const auto memory = companion.find("memory");
    if (memory != companion.end() && memory->is_object()) {
      const auto count = memory->find("hands");
      if (count != memory->end() && Store::is_integer(*count, 0, 10000000)) hands = Store::integer_value(*count);
    }
  }
  return QStringLiteral("记忆：%1 手 · 最近保留 8 手摘要").arg(hands);
}

// Counts the tick upward until the id is free in `bank`: if "model-100" is taken, "model-101" is
// tried next. The id must be unique because keys and lookups go by it.
std::string new_profile_id(const std::vector<ai::ServiceProfile>& bank, long long tick) {
  std::string id = "model-" + std::to_string(tick);
  while (ai::Services::find(bank, id) != nullptr) id = "model-" + std::to_string(++tick);
  return id;
}

}  // namespace AiPageRules

namespace R = AiPageRules;

namespace {

// Buttons inside the drag-scrolling settings body act only on taps, never on a drag's release.
void on_tap(QPushButton* button, std::function<void()> action) {
  // The button is also the context object, so the connection ends when the button is destroyed.
  // Whatever else the action captures has to live at least as long as the button.
  QObject::connect(button, &QPushButton::clicked, button, [button, action = std::move(action)] {
    if (TouchScroll::may_activate(button)) action();
  });
}

QLabel* caption(const QString& text) { return UI::label(text, 16, UI::GOLD); }
QLabel* note(const QString& text) { return UI::label(text, 14, UI::MUTED); }

// The line edit enforces `limit` on text set by code too, so a longer stored value is cut when it
// is shown, and reading the field back yields the shortened text.
QLineEdit* field(const QString& placeholder, int limit) {
  auto* edit = new QLineEdit;
  edit->setPlaceholderText(placeholder);
  edit->setMaxLength(limit);
  edit->setMinimumHeight(46);
  return edit;
}

// A row with a title on the left and an on/off button on the right.
QWidget* switch_row(const QString& title, QPushButton* toggle) {
  QFrame* frame = UI::panel(UI::FIELD, 12, 10);
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  line->addWidget(UI::label(title, 17, UI::TEXT), 1);
  toggle->setMinimumWidth(150);
  line->addWidget(toggle);
  // The cast is unchecked: it relies on `UI::panel` giving its frame a vertical box layout, as do
  // the companion cards further down.
  static_cast<QVBoxLayout*>(frame->layout())->addLayout(line);
  return frame;
}

// A steady clock has no fixed starting point and may begin again after a restart of the machine,
// so a tick can repeat one used in an earlier run. That is why `new_profile_id` checks the bank
// instead of relying on the tick alone.
long long microsecond_tick() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// --- The model sheet --------------------------------------------------------------------------

ModelSheet::ModelSheet(QWidget* host) : BottomSheet(host, Navigation::Overlay::Settings, true) {
  preferred_height = 820;
  // Search and count stay above the scrolling list.
  auto* column = static_cast<QVBoxLayout*>(panel()->layout());
  search_ = field(QStringLiteral("搜索名称或模型 ID"), R::MODEL_LIMIT);
  count_ = UI::label(QString(), 14, UI::MUTED);
  // Positions 1 and 2 keep the panel's first item on top, with the search field directly above its
  // result count.
  column->insertWidget(1, search_);
  column->insertWidget(2, count_);
  // `textChanged` also fires for changes made by code, which is why `open_list` blocks signals
  // while clearing the field. A new search starts again from one step of rows and from the top,
  // since the old scroll position belonged to other results.
  connect(search_, &QLineEdit::textChanged, this, [this] {
    limit_ = R::ROW_STEP;
    rebuild();
    if (auto* touch = qobject_cast<TouchScroll*>(scroll_area())) touch->reset_scroll(0);
  });

  list_ = new QWidget;
  // The name limits the style rule to this one widget; a plain `QWidget` rule would reach the row
  // buttons inside it as well.
  list_->setObjectName("model_rows");
  list_->setStyleSheet(QStringLiteral("QWidget#model_rows { background: transparent; }"));
  list_column_ = new QVBoxLayout(list_);
  list_column_->setContentsMargins(0, 0, 0, 0);
  list_column_->setSpacing(8);
  content()->addWidget(list_);
  empty_ = UI::label(R::NO_MATCH, 16, UI::MUTED, true);
  content()->addWidget(empty_);
  more_ = UI::button(R::MORE_ROWS, {}, UI::BUTTON, 48);
  on_tap(more_, [this] {
    limit_ += R::ROW_STEP;
    rebuild();
  });
  content()->addWidget(more_);
  content()->addStretch(1);
}

// Keeps its own copies of the list and the current model id, so later searches do not depend on
// the caller's data. The search is cleared with signals blocked, leaving a single `rebuild` before
// the sheet opens.
void ModelSheet::open_list(const std::vector<ai::ModelEntry>& models, const std::string& current) {
  models_ = models;
  current_ = current;
  limit_ = R::ROW_STEP;
  {
    const QSignalBlocker block(search_);
    search_->clear();
  }
  rebuild();
  open(QStringLiteral("选择模型"));
}

// Recreates the rows from `models_`, the search text and `limit_`. It runs on opening, on each
// search change and when more rows are asked for, so rows must not be held on to outside `rows_`.
void ModelSheet::rebuild() {
  matches_ = R::filter(models_, search_->text());
  count_->setText(R::count_line(static_cast<int>(matches_.size())));
  for (QPushButton* b : rows_) {
    // Out of the sheet at once; deleted later, as the tapped row may be among them.
    b->hide();
    b->setParent(nullptr);
    b->deleteLater();
  }
  rows_.clear();
  // Caps the number of buttons built at once: with 50 matches and a limit of 30, 30 rows are made
  // and the button for more stays visible; once the limit reaches 50 or above it disappears.
  const int shown = std::min(limit_, static_cast<int>(matches_.size()));
  for (int i = 0; i < shown; ++i) {
    const int index = matches_[static_cast<std::size_t>(i)];
    const ai::ModelEntry& entry = models_[static_cast<std::size_t>(index)];
    const bool current = entry.id == current_;
    QPushButton* b = UI::button(R::row_text(entry, current), {}, current ? UI::GREEN : UI::BUTTON, 58);
    b->setStyleSheet(UI::button_style(current ? UI::GREEN : UI::BUTTON, 58) +
                     QStringLiteral("QPushButton { text-align: left; padding: 6px 14px; }"));
    // Captures the position in `models_`, not the row number, because the two differ as soon as a
    // search is active. `chosen` goes out before the sheet closes, so the page has already taken
    // the model when it handles `closed`.
    on_tap(b, [this, index] {
      emit chosen(index);
      close_sheet();
    });
    list_column_->addWidget(b);
    b->show();
    rows_.push_back(b);
  }
  empty_->setVisible(matches_.empty());
  more_->setVisible(static_cast<int>(matches_.size()) > limit_);
}

// --- The page ---------------------------------------------------------------------------------

AIPage::AIPage(QWidget* sheet_host, QWidget* parent) : QWidget(parent) {
  // The bank is filled before `show_profile` runs at the end of the constructor, because that
  // method's last fallback is `bank_.front()`, which needs at least one entry.
  bank_ = ai::Services::normalize(json());
  // Starting a running single-shot timer restarts it, so a burst of edits leads to one fetch,
  // `FETCH_DELAY_MS` after the last of them.
  fetch_timer_.setSingleShot(true);
  fetch_timer_.setTimerType(Qt::PreciseTimer);
  fetch_timer_.setInterval(R::FETCH_DELAY_MS);
  connect(&fetch_timer_, &QTimer::timeout, this, [this] {
    if (isVisible()) fetch();
  });
  connect(&list_client_, &ai::Client::finished, this, &AIPage::list_received);
  connect(&test_client_, &ai::Client::finished, this, &AIPage::test_received);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(UI::label(R::NOTE, 15, UI::MUTED));

  // Profiles.
  profile_picker_ = new QComboBox;
  profile_picker_->setMinimumHeight(46);
  // `activated` reports only choices by the user, so `rebuild_profile_picker` does not trigger it.
  // `store` has to come before `show_profile`, which overwrites the fields; in the other order the
  // edits to the profile being left would be lost.
  connect(profile_picker_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(bank_.size())) return;
    store();
    show_profile(bank_[static_cast<std::size_t>(index)].id);
    emit changed();
  });
  column->addWidget(profile_picker_);
  column->addWidget(caption(QStringLiteral("模型档案名称")));
  name_ = field(QStringLiteral("例如：深海陪练 / 讲解教练"), R::NAME_LIMIT);
  // The name is saved on each keystroke and the picker rebuilt, so its entry follows the typing.
  connect(name_, &QLineEdit::textEdited, this, [this] {
    if (filling_) return;
    store();
    rebuild_profile_picker();
    emit changed();
  });
  column->addWidget(name_);
  auto* bank_row = new QHBoxLayout;
  bank_row->setSpacing(10);
  add_ = UI::button(QStringLiteral("新增模型档案"), {}, UI::BUTTON, 46);
  delete_ = UI::button(QStringLiteral("删除此档案"), {}, UI::FOLD, 46);
  on_tap(add_, [this] { add_profile(); });
  on_tap(delete_, [this] { delete_profile(); });
  for (QPushButton* b : {add_, delete_}) {
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bank_row->addWidget(b, 1);
  }
  column->addLayout(bank_row);

  // Service.
  provider_ = new QComboBox;
  provider_->setMinimumHeight(46);
  for (const ai::ProviderPreset& preset : ai::Providers::PRESETS) {
    provider_->addItem(QString::fromUtf8(preset.label.data(), static_cast<int>(preset.label.size())));
  }
  // `activated` fires even when the entry already selected is picked again, so choosing the same
  // preset once more resets the address and model to that preset.
  connect(provider_, &QComboBox::activated, this, &AIPage::choose_preset);
  column->addWidget(provider_);
  hint_ = note(QString());
  column->addWidget(hint_);
  column->addWidget(caption(QStringLiteral("接口地址")));
  address_ = field(QStringLiteral("https://你的服务/v1"), R::ADDRESS_LIMIT);
  address_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
  connect(address_, &QLineEdit::textEdited, this, &AIPage::address_or_key_edited);
  column->addWidget(address_);
  column->addWidget(caption(QStringLiteral("API 密钥")));
  key_ = field(QStringLiteral("粘贴密钥；免密服务可留空"), R::KEY_LIMIT);
  key_->setEchoMode(QLineEdit::Password);
  key_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  connect(key_, &QLineEdit::textEdited, this, &AIPage::address_or_key_edited);
  column->addWidget(key_);
  remember_toggle_ = UI::button(SettingsRules::toggle_text(false), {}, UI::BUTTON, 44);
  on_tap(remember_toggle_, [this] {
    if (!vault_available_) return;
    remember_ = !remember_;
    refresh_controls();
    emit changed();
  });
  column->addWidget(switch_row(QStringLiteral("在本机安全记住密钥"), remember_toggle_));
  remember_note_ = note(R::VAULT_MISSING);
  column->addWidget(remember_note_);

  // Models.
  fetch_ = UI::button(R::fetch_button_text(false, false), {}, UI::BUTTON, 48);
  on_tap(fetch_, [this] { fetch(); });
  column->addWidget(fetch_);
  model_button_ = UI::button(R::model_button_text(std::string(), false), {}, UI::BUTTON, 48);
  on_tap(model_button_, [this] { open_model_sheet(); });
  column->addWidget(model_button_);
  manual_button_ = UI::button(QStringLiteral("未找到模型？手动填写"), {}, UI::BUTTON, 44);
  on_tap(manual_button_, [this] {
    // `isHidden` reports the field's own hidden state, whereas `isVisible` would also be false
    // whenever a parent is not showing.
    const bool show = model_->isHidden();
    set_manual_shown(show);
    if (show) model_->setFocus(Qt::OtherFocusReason);
  });
  column->addWidget(manual_button_);
  model_ = field(QStringLiteral("手动填写服务支持的模型 ID"), R::MODEL_LIMIT);
  model_->hide();
  connect(model_, &QLineEdit::textEdited, this, &AIPage::model_typed);
  column->addWidget(model_);
  test_ = UI::button(QStringLiteral("测试所选模型"), {}, UI::GREEN, 48);
  on_tap(test_, [this] { test_model(); });
  column->addWidget(test_);
  status_ = UI::label(R::INITIAL_STATUS, 15, UI::TEXT);
  // Status lines contain model names and text derived from service replies. A label left to detect
  // the format itself could render markup found in them.
  status_->setTextFormat(Qt::PlainText);
  column->addWidget(status_);

  // Usage and table talk.
  usage_ = UI::label(QString(), 14, UI::MUTED);
  usage_->setTextFormat(Qt::PlainText);
  usage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  usage_->hide();
  column->addWidget(usage_);
  usage_button_ = UI::button(QStringLiteral("查看本次运行的用量"), {}, UI::BUTTON, 44);
  // Takes a snapshot at each tap; the figures do not update while they stay on screen. An
  // installed `usage_source_` replaces the client's own counters.
  on_tap(usage_button_, [this] {
    usage_->setText(usage_source_ ? usage_source_() : R::usage_text(ai::Client::usage()));
    usage_->show();
  });
  column->addWidget(usage_button_);
  speech_toggle_ = UI::button(SettingsRules::toggle_text(true), {}, UI::BUTTON, 44);
  on_tap(speech_toggle_, [this] {
    speech_ = !speech_;
    refresh_controls();
    emit changed();
  });
  column->addWidget(switch_row(QStringLiteral("允许 AI 桌边发言"), speech_toggle_));
  column->addWidget(note(R::PRIVACY_NOTE));

  // The companion library.
  column->addSpacing(6);
  column->addWidget(UI::label(R::LIBRARY_HEADING, 19, UI::TEXT));
  column->addWidget(note(R::LIBRARY_NOTE));
  library_ = new QWidget;
  library_->setObjectName("companion_library");
  library_->setStyleSheet(QStringLiteral("QWidget#companion_library { background: transparent; }"));
  library_column_ = new QVBoxLayout(library_);
  library_column_->setContentsMargins(0, 0, 0, 0);
  library_column_->setSpacing(8);
  column->addWidget(library_);
  fill_library(ordered_json::object());

  // The sheet lies over `sheet_host` so that it can cover more than this page; without a host the
  // page itself carries it.
  sheet_ = new ModelSheet(sheet_host ? sheet_host : this);
  connect(sheet_, &ModelSheet::chosen, this, &AIPage::model_chosen);
  // Runs whether the sheet closes after a choice or without one, so the `picker_opened(true)` sent
  // on opening is answered here, and focus returns to the button that opened it.
  connect(sheet_, &BottomSheet::closed, this, [this] {
    emit picker_opened(false);
    model_button_->setFocus(Qt::OtherFocusReason);
  });

  // These calls come last because `show_profile` and the `stop` inside it use nearly every widget,
  // the sheet included. Remembering keys stays unavailable until `set_vault_available(true)` is
  // called.
  set_vault_available(false);
  show_profile("default");
}

// Returns null for an unknown id. The pointer leads into the `bank_` vector, so adding or erasing
// a profile invalidates it.
ai::ServiceProfile* AIPage::find(const std::string& id) {
  const auto it = std::find_if(bank_.begin(), bank_.end(), [&](const ai::ServiceProfile& p) { return p.id == id; });
  return it == bank_.end() ? nullptr : &*it;
}

std::string AIPage::typed_key() const { return std::string(ai::text::strip(key_->text().toStdString())); }

// Reads the service settings from the screen, cleaned and passed through `ai::Config::service`, so
// saving, listing and testing all work from the same values. `api_` has no widget and is kept in
// step by the handlers that change the model.
ai::ServiceSettings AIPage::values() const {
  ai::ServiceSettings service;
  service.endpoint = ai::Config::clean(address_->text().toStdString(), ai::Config::ENDPOINT_LIMIT);
  service.model = ai::Config::clean(model_->text().toStdString(), ai::Config::MODEL_LIMIT);
  service.speech = speech_;
  service.api = api_;
  return ai::Config::service(service);
}

// Writes the fields back into the profile named by `shown_`, and does nothing if that profile is
// gone. The key goes into `keys_` under the same id, apart from the profile's own values.
void AIPage::store() {
  ai::ServiceProfile* profile = find(shown_);
  if (profile == nullptr) return;
  profile->service = values();
  profile->label = ai::Config::clean(name_->text().toStdString(), R::NAME_LIMIT);
  profile->remember = remember_;
  keys_[shown_] = typed_key();
}

// Lays the current fields over a copy of the bank, so a host can read unsaved edits without
// changing the page's state.
json AIPage::profile_values() const {
  std::vector<ai::ServiceProfile> bank = bank_;
  const auto it = std::find_if(bank.begin(), bank.end(), [&](const ai::ServiceProfile& p) { return p.id == shown_; });
  if (it != bank.end()) {
    it->service = values();
    it->label = ai::Config::clean(name_->text().toStdString(), R::NAME_LIMIT);
    it->remember = remember_;
  }
  return ai::to_json_value(ai::Services::normalize(ai::to_json_value(bank), values()));
}

// Adds the key now in the field, even if `store` has not run since it was typed. Keys are returned
// whatever the profile's `remember` flag says, so a caller that saves them has to look at that
// flag itself.
json AIPage::key_values() const {
  json keys = json::object();
  for (const auto& [id, key] : keys_) keys[id] = key;
  keys[shown_] = typed_key();
  return keys;
}

// Replaces all profiles and keys, dropping edits on screen, then shows the default profile. The
// older single-service settings go to `normalize` as its second argument, and the older key is
// used only when `keys` supplies none for "default".
void AIPage::fill_bank(const json& bank, const json& keys, const json& legacy_service, const std::string& legacy_key) {
  stop();
  bank_ = ai::Services::normalize(bank, ai::Config::service(legacy_service));
  keys_.clear();
  if (keys.is_object()) {
    for (const auto& [id, key] : keys.items()) {
      // The bank must already be replaced at this point: keys are kept only for ids it contains,
      // so a key of a profile that no longer exists is dropped, as is a value that is not a
      // string.
      if (key.is_string() && ai::Services::find(bank_, id) != nullptr) keys_[id] = key.get<std::string>();
    }
  }
  if (!keys_.contains("default")) keys_["default"] = legacy_key;
  show_profile("default");
}

// Stops first, so no timer or request is still running when the keys go. `filling_` gets its
// earlier value back instead of false, so a call made during another fill does not end that fill's
// protection.
void AIPage::clear_secrets() {
  stop();
  keys_.clear();
  const bool was = filling_;
  filling_ = true;
  key_->clear();
  filling_ = was;
}

void AIPage::set_status(const QString& text) { status_->setText(text); }

// Leaves `remember_` as it is; without a vault the toggle is disabled and the explanation shown,
// and the tap handler checks the flag as well.
void AIPage::set_vault_available(bool available) {
  vault_available_ = available;
  remember_toggle_->setEnabled(available);
  remember_note_->setVisible(!available);
}

void AIPage::rebuild_profile_picker() {
  const QSignalBlocker block(profile_picker_);
  profile_picker_->clear();
  int selected = 0;
  for (std::size_t i = 0; i < bank_.size(); ++i) {
    // Works on a copy, so the name in the field appears in the picker without being stored.
    // `name_` must therefore already hold the name of the profile in `shown_` when this runs.
    ai::ServiceProfile shown = bank_[i];
    if (shown.id == shown_) {
      shown.label = ai::Config::clean(name_->text().toStdString(), R::NAME_LIMIT);
      selected = static_cast<int>(i);
    }
    profile_picker_->addItem(R::profile_item(shown));
  }
  profile_picker_->setCurrentIndex(selected);
}

// Moves only the selection and its hint; the address is left alone, so it can also be used to
// reflect an address being typed. The index is clamped, so -1 selects entry 0.
void AIPage::select_provider(int index) {
  index = std::clamp(index, 0, static_cast<int>(ai::Providers::PRESETS.size()) - 1);
  const QSignalBlocker block(provider_);
  provider_->setCurrentIndex(index);
  const std::string_view hint = ai::Providers::PRESETS[static_cast<std::size_t>(index)].hint;
  hint_->setText(QString::fromUtf8(hint.data(), static_cast<int>(hint.size())));
}

void AIPage::set_manual_shown(bool shown) { model_->setVisible(shown); }

// Loads a profile into the fields, falling back to "default" and then to the first one. It does
// not save what was there before: a caller that wants to keep the edits must call `store` first.
void AIPage::show_profile(const std::string& id) {
  stop();
  const ai::ServiceProfile* profile = find(id);
  if (profile == nullptr) profile = find("default");
  if (profile == nullptr) profile = &bank_.front();
  shown_ = profile->id;
  const ai::ServiceSettings service = ai::Config::service(profile->service);
  // While `filling_` is set, the edit handlers return at once, so loading a profile is not taken
  // for typing that would clear the key or schedule a fetch.
  filling_ = true;
  address_->setText(UI::qtext(service.endpoint));
  model_->setText(UI::qtext(service.model));
  const auto key = keys_.find(shown_);
  key_->setText(key == keys_.end() ? QString() : UI::qtext(key->second));
  api_ = service.api;
  speech_ = service.speech;
  select_provider(ai::Providers::identify(service.endpoint));
  // Must match the loaded address. With the previous profile's origin left here, the next edit
  // would look like a change of host and clear the key and model.
  origin_ = ai::Providers::origin(service.endpoint);
  // A list belongs to the service it came from, so it is dropped and the model button stays
  // disabled until a new fetch succeeds.
  models_.clear();
  has_list_ = false;
  set_manual_shown(false);
  name_->setText(UI::qtext(profile->label));
  remember_ = profile->remember;
  filling_ = false;
  rebuild_profile_picker();
  delete_->setEnabled(shown_ != ai::Services::DEFAULT_ID);
  status_->setText(service.model.empty() ? R::INITIAL_STATUS : R::KEPT_STATUS);
  refresh_controls();
}

// Derives button texts and states from the current fields and flags; call it after changing any of
// them. It leaves the status line and the manual field alone, so handlers set those themselves.
void AIPage::refresh_controls() {
  const std::string model = values().model;
  model_button_->setText(R::model_button_text(model, has_list_));
  model_button_->setEnabled(has_list_);
  fetch_->setText(R::fetch_button_text(has_list_, list_client_.busy()));
  test_->setVisible(!model.empty());
  remember_toggle_->setText(SettingsRules::toggle_text(remember_));
  speech_toggle_->setText(SettingsRules::toggle_text(speech_));
}

// The new profile starts as a copy of the current service and its key, so a second model of the
// same service needs no retyping. Remembering is switched off and has to be chosen anew.
void AIPage::add_profile() {
  store();
  if (bank_.size() >= ai::Services::MAX_PROFILES) {
    status_->setText(R::FULL_STATUS);
    return;
  }
  ai::ServiceProfile profile;
  profile.id = R::new_profile_id(bank_, microsecond_tick());
  profile.label = "新模型档案";
  profile.service = values();
  profile.remember = false;
  keys_[profile.id] = keys_[shown_];
  // The id is copied because `profile` is moved into the bank on the next line and its own id can
  // no longer be relied on.
  const std::string id = profile.id;
  bank_.push_back(std::move(profile));
  show_profile(id);
  emit changed();
}

void AIPage::delete_profile() {
  if (shown_ == ai::Services::DEFAULT_ID) return;
  const std::string gone = shown_;
  std::erase_if(bank_, [&](const ai::ServiceProfile& p) { return p.id == gone; });
  keys_.erase(gone);
  show_profile(std::string(ai::Services::DEFAULT_ID));
  // Set after `show_profile`, which writes a status of its own.
  status_->setText(R::DELETED_STATUS);
  emit changed();
}

// Entry 0 and indexes out of range change only the selection and hint, keeping the address, key
// and model. Other presets fill in their address and clear the model, since it belonged to the
// former service.
void AIPage::choose_preset(int index) {
  stop();
  select_provider(index);
  if (index <= 0 || index >= static_cast<int>(ai::Providers::PRESETS.size())) return;
  const ai::ProviderPreset& preset = ai::Providers::PRESETS[static_cast<std::size_t>(index)];
  const std::string endpoint(preset.endpoint);
  filling_ = true;
  // A key is never carried to another host.
  if (ai::Providers::origin(address_->text().toStdString()) != ai::Providers::origin(endpoint)) key_->clear();
  address_->setText(UI::qtext(endpoint));
  model_->clear();
  set_manual_shown(false);
  api_ = "chat";
  origin_ = ai::Providers::origin(endpoint);
  models_.clear();
  has_list_ = false;
  remember_ = false;
  filling_ = false;
  status_->setText(R::PRESET_STATUS);
  refresh_controls();
  emit changed();
  // Starts the timer only if a key is left, which here means the previous address had the same
  // origin as the preset.
  schedule_fetch();
}

// Handles both fields, as either change makes the model list stale. An edit that leaves the origin
// unchanged keeps the key and model; one that alters it clears both, so a key entered before the
// address is finished may have to be entered again.
void AIPage::address_or_key_edited() {
  if (filling_) return;
  stop();
  const std::string address = address_->text().toStdString();
  const std::string origin = ai::Providers::origin(address);
  if (origin != origin_) {
    // Another host: the key and the model belonged to the old one.
    filling_ = true;
    key_->clear();
    model_->clear();
    filling_ = false;
    api_ = "chat";
  }
  origin_ = origin;
  models_.clear();
  has_list_ = false;
  select_provider(ai::Providers::identify(address));
  status_->setText(R::EDITED_STATUS);
  // Consent to remember applied to the earlier address and key, so each edit of either switches it
  // off.
  remember_ = false;
  refresh_controls();
  emit changed();
  schedule_fetch();
}

void AIPage::schedule_fetch() {
  if (R::may_fetch(address_->text().toStdString(), key_->text().toStdString(), isVisible())) fetch_timer_.start();
}

// Serves as both start and cancel: a press while a list request runs ends it. The cancel text is
// written after `stop`, which would otherwise leave its more general message.
void AIPage::fetch() {
  if (list_client_.busy()) {
    stop();
    status_->setText(R::FETCH_CANCELLED_STATUS);
    return;
  }
  // Also stops a pending delay timer. If that fired later, it would find the client busy and
  // cancel the request started here.
  stop();
  // Text and status are set by hand before the request: `refresh_controls` reads `busy()`, which
  // is not yet true, and writing them after the call could overwrite a result that had already
  // arrived.
  fetch_->setText(R::fetch_button_text(has_list_, true));
  status_->setText(R::FETCHING_STATUS);
  // A start check (a bad address, say) finishes inside this call.
  list_client_.list_models(values(), typed_key());
}

// An error leaves an earlier list and the chosen model in place and does not emit `changed`. A
// success replaces the list, even with an empty one, and may change the model.
void AIPage::list_received(const json& result) {
  const std::string address = address_->text().toStdString();
  if (result.contains("error")) {
    status_->setText(UI::qtext(ai::ServiceCheck::list_status(result, address)));
    if (R::offers_manual(result, address)) set_manual_shown(true);
    refresh_controls();
    // Pressing again asks the service anew, whether or not an earlier list is kept.
    fetch_->setText(R::fetch_button_text(true, false));
    return;
  }
  models_ = R::models_of(result);
  has_list_ = true;
  // The current model is passed in so the choice can take it into account. A negative result means
  // no entry was picked: the model text stays as it was and the manual field opens.
  const int chosen = ai::Catalog::initial(models_, values().model, address);
  if (chosen >= 0) {
    const ai::ModelEntry& entry = models_[static_cast<std::size_t>(chosen)];
    filling_ = true;
    model_->setText(UI::qtext(entry.id));
    filling_ = false;
    api_ = entry.api;
  } else {
    set_manual_shown(true);
  }
  status_->setText(UI::qtext(ai::ServiceCheck::list_status(result, address)));
  refresh_controls();
  emit changed();
}

void AIPage::open_model_sheet() {
  if (!has_list_) return;
  sheet_->open_list(models_, values().model);
  emit picker_opened(true);
}

// Cancels a running test, whose result would describe the previous model. It does not call `stop`,
// because the sheet that sent the choice closes itself right afterwards.
void AIPage::model_chosen(int index) {
  if (index < 0 || index >= static_cast<int>(models_.size())) return;
  test_client_.cancel();
  test_->setEnabled(true);
  const ai::ModelEntry& entry = models_[static_cast<std::size_t>(index)];
  filling_ = true;
  model_->setText(UI::qtext(entry.id));
  filling_ = false;
  api_ = entry.api;
  status_->setText(R::chosen_status(entry.id));
  refresh_controls();
  emit changed();
}

void AIPage::model_typed() {
  if (filling_) return;
  test_client_.cancel();
  test_->setEnabled(true);
  const std::string model = values().model;
  const auto it = std::find_if(models_.begin(), models_.end(), [&](const ai::ModelEntry& e) { return e.id == model; });
  // A typed id found in the list takes that entry's API kind; an unknown one falls back to "chat".
  // Without this a model typed after a "messages" model would keep the wrong kind.
  api_ = it == models_.end() ? "chat" : it->api;
  status_->setText(R::TYPED_STATUS);
  refresh_controls();
  emit changed();
}

void AIPage::test_model() {
  stop();
  status_->setText(R::TESTING_STATUS);
  // Has to follow `stop`, which enables the button again. It stays disabled until `test_received`
  // runs or something cancels the test.
  test_->setEnabled(false);
  test_client_.send(values(), typed_key(), ai::ServiceCheck::test_messages());
}

void AIPage::test_received(const json& result) {
  test_->setEnabled(true);
  status_->setText(UI::qtext(ai::ServiceCheck::test_status(result)));
}

void AIPage::stop(bool close_picker) {
  if (close_picker && sheet_ != nullptr && !sheet_->isHidden()) sheet_->close_sheet();
  fetch_timer_.stop();
  // Read before the two cancels, as afterwards it would no longer tell whether anything had been
  // running. When nothing was, the status line is left alone, so a routine call does not claim a
  // cancellation.
  const bool running = list_client_.busy() || test_client_.busy();
  list_client_.cancel();
  test_client_.cancel();
  test_->setEnabled(true);
  fetch_->setText(R::fetch_button_text(has_list_, false));
  if (running) status_->setText(R::STOPPED_STATUS);
}

// Rebuilds the cards from scratch, so a name typed but not yet submitted with the rename button is
// lost. Old widgets are removed with `deleteLater` because the refill may be the result of a tap
// on one of their own buttons.
void AIPage::fill_library(const ordered_json& companions) {
  while (QLayoutItem* item = library_column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    // `takeAt` hands the layout item over to the caller, and the item is separate from the widget
    // it held, so both need to be disposed of.
    delete item;
  }
  if (!companions.is_object() || companions.empty()) {
    QLabel* empty = UI::label(R::LIBRARY_EMPTY, 15, UI::MUTED);
    library_column_->addWidget(empty);
    empty->show();
    return;
  }
  for (const auto& [id, companion] : companions.items()) {
    QFrame* card = UI::panel(UI::FIELD, 12, 10);
    auto* card_column = static_cast<QVBoxLayout*>(card->layout());
    card_column->setSpacing(6);
    QLineEdit* name = field(QString(), R::COMPANION_NAME_LIMIT);
    name->setObjectName("companion_name");
    name->setText(UI::qtext(Store::clean_text(companion.value("name", json()), R::COMPANION_NAME_LIMIT)));
    card_column->addWidget(name);
    card_column->addWidget(note(R::memory_line(json(companion))));
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    const QString qid = UI::qtext(id);
    const std::pair<QString, QString> buttons[] = {{QStringLiteral("重命名"), QStringLiteral("rename")},
                                                   {QStringLiteral("清空记忆"), QStringLiteral("clear")},
                                                   {QStringLiteral("删除"), QStringLiteral("delete")}};
    for (const auto& [text, action] : buttons) {
      QPushButton* b = UI::button(text, {}, action == "delete" ? UI::FOLD : UI::BUTTON, 42);
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      // The name is read when the button is tapped, so a rename sends the edited text. Capturing
      // `name` works because the field and the button belong to the same card and are destroyed
      // together.
      on_tap(b, [this, action, qid, name] { emit library_action(action, qid, name->text()); });
      actions->addWidget(b, 1);
    }
    card_column->addLayout(actions);
    library_column_->addWidget(card);
    card->show();
  }
}

// Leaving the page ends its requests, its timer and the model sheet, so no late answer changes a
// page that is out of sight. The fields and unsaved edits stay as they are.
void AIPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  stop();
}

}  // namespace qm
