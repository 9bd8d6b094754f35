#include "ui/settings_screen.h"

#include <algorithm>

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include "ai/services.h"
#include "ui/ai_page.h"
#include "ui/opponent_editor.h"
#include "ui/preferences.h"
#include "ui/style.h"
#include "ui/touch_scroll.h"

namespace qm {

using nlohmann::json;

namespace SettingsRules {

const std::array<Category, PAGE_COUNT>& categories() {
  static const std::array<Category, PAGE_COUNT> list{{
      {QStringLiteral("对局节奏"), QStringLiteral("行动间隔、弃牌快进")},
      {QStringLiteral("外观与显示"), QStringLiteral("BB / 筹码、牌桌配色、花色与动画")},
      {QStringLiteral("操作保护"), QStringLiteral("全押确认与返回规则")},
      {QStringLiteral("教练与教学"), QStringLiteral("悬浮教练、提示时机、复盘教学")},
      {QStringLiteral("电脑对手"), QStringLiteral("默认难度、每位对手、激进程度")},
      {QStringLiteral("数据与备份"), QStringLiteral("导入和导出牌局与学习记录")},
      {QStringLiteral("AI 服务与陪练"), QStringLiteral("连接模型、管理长期陪练")},
      {QStringLiteral("牌力评测"), QStringLiteral("独立测试本地电脑与在线模型")},
      {QStringLiteral("声音与性能"), QStringLiteral("提示音、震动与省电模式")},
  }};
  return list;
}

const std::vector<Row>& rows() {
  static const std::vector<Row> list = {
      {0, "speed", QStringLiteral("对局节奏"), QStringLiteral("只调整电脑行动间隔，不改变决策难度。"),
       {QStringLiteral("慢速"), QStringLiteral("标准"), QStringLiteral("快速")}},
      {0, "fast_fold", QStringLiteral("弃牌后快进"), QStringLiteral("你弃牌后，加快其余电脑的行动。"), {}},
      {0, "sidebar", QStringLiteral("显示讲解与行动记录"), QStringLiteral("从“更多”查看讲解与行动记录。"), {}, true},
      {1, "felt", QStringLiteral("牌桌配色"), QStringLiteral("牌面和筹码保持清晰的对比。"),
       {QStringLiteral("经典墨绿"), QStringLiteral("午夜蓝")}},
      {1, "bb", QStringLiteral("筹码显示单位"), QStringLiteral("1 BB = 10 筹码；输入与复盘同步切换。"),
       {QStringLiteral("筹码金额"), QStringLiteral("大盲 BB")}},
      {1, "four_color", QStringLiteral("四色花色"), QStringLiteral("黑桃黑、红桃红、方块蓝、梅花绿。"), {}},
      {1, "motion", QStringLiteral("牌局动效"), QStringLiteral("发牌与输赢提示动画；关闭后立即显示结果。"), {}},
      {2, "confirm_all_in", QStringLiteral("全押前确认"), QStringLiteral("全押按钮、跟注全押与加注到全部筹码都适用。"), {}},
      {3, "live_teaching", QStringLiteral("显示牌桌教练"),
       QStringLiteral("显示悬浮头像，点击后在牌桌内查看建议；关闭后隐藏头像。"), {}},
      {3, "coach_after", QStringLiteral("先行动，再看教练"),
       QStringLiteral("行动后暂停并解释刚才的决策；开启时不提前展示建议。"), {}},
      {3, "coach_auto", QStringLiteral("轮到我时自动提示"), QStringLiteral("关闭时只在点击头像后分析，不主动揭示建议。"), {}},
      {3, "coach_detail", QStringLiteral("提示内容"), QStringLiteral("简洁模式先给操作与关键理由，详细模式显示完整原因。"),
       {QStringLiteral("简洁"), QStringLiteral("详细")}},
      {3, "coach_side", QStringLiteral("悬浮头像位置"), QStringLiteral("放在牌桌左下或右下，避开你的手牌和下注按钮。"),
       {QStringLiteral("左侧"), QStringLiteral("右侧")}},
      {3, "review_teaching", QStringLiteral("复盘中的教学"),
       QStringLiteral("在自己的历史决策点显示分析入口。关闭后仍可回放、查看行动和结算。"), {}},
      {3, "ai_live_coach", QStringLiteral("对局 AI 讲解与问答"), QStringLiteral("本地建议立即显示，主动点击讲解或提问才请求模型。"),
       {}, false, false},
      {3, "ai_review_coach", QStringLiteral("复盘 AI 讲解与问答"), QStringLiteral("只根据回放到的步骤解释，不读取未来底牌。"),
       {}, false, false},
      {4, "difficulty", QStringLiteral("默认电脑难度"),
       QStringLiteral("跟随默认的座位会一起更新；单独指定难度的座位保持原设置。下方可以逐个配置。"),
       {QStringLiteral("入门"), QStringLiteral("标准"), QStringLiteral("进阶（实验）")}},
      {8, "sound", QStringLiteral("牌桌提示音"), QStringLiteral("发牌、筹码、轮到你和结算使用短提示音；不播放背景音乐。"),
       {QStringLiteral("静音"), QStringLiteral("轻声"), QStringLiteral("标准")}, false, false},
      {8, "haptics", QStringLiteral("轮到我时轻震"), QStringLiteral("仅支持震动的手机生效；后台和暂停时不提示。"), {}, false,
       false},
      {8, "performance", QStringLiteral("画面帧率"),
       QStringLiteral("省电模式限制为 30 帧；标准模式最多 60 帧。不会改变规则或电脑难度。"),
       {QStringLiteral("标准 · 60 帧"), QStringLiteral("省电 · 30 帧")}},
  };
  return list;
}

const Row* row(const std::string& key) {
  const auto& all = rows();
  const auto found = std::find_if(all.begin(), all.end(), [&](const Row& r) { return r.key == key; });
  return found == all.end() ? nullptr : &*found;
}

QString toggle_text(bool on) { return on ? QStringLiteral("已开启  ✓") : QStringLiteral("已关闭  —"); }

QString index_text(int page) {
  const Category& category = categories()[static_cast<std::size_t>(std::clamp(page, 0, PAGE_COUNT - 1))];
  return category.name + QStringLiteral("  ›") + QStringLiteral("\n") + category.description;
}

QString heading(int page) {
  if (page < 0 || page >= PAGE_COUNT) return QStringLiteral("设置");
  return categories()[static_cast<std::size_t>(page)].name;
}

QString back_text(int page) { return page < 0 ? QStringLiteral("‹ 返回") : QStringLiteral("‹ 分类"); }

QString context_line(bool table_open) {
  return table_open ? QStringLiteral("当前牌桌暂停中 · 保存后返回原来的位置") : QStringLiteral("应用于本机的所有练习桌");
}

QString summary(bool dirty) {
  return dirty ? QStringLiteral("有未保存的修改 · 取消会放弃本次修改") : QStringLiteral("没有待保存的修改");
}

QString cancel_text(bool dirty) { return dirty ? QStringLiteral("取消修改") : QStringLiteral("返回"); }

int option_index(const Row& row, const json& values) {
  const auto found = values.find(row.key);
  const int last = static_cast<int>(row.choices.size()) - 1;
  if (found == values.end()) return 0;
  if (found->is_boolean()) return found->get<bool>() ? 1 : 0;
  if (found->is_number()) return std::clamp(static_cast<int>(found->get<double>()), 0, std::max(0, last));
  return 0;
}

json option_value(const Row& row, int index) {
  if (row.key == "bb") return index == 1;
  return std::clamp(index, 0, std::max(0, static_cast<int>(row.choices.size()) - 1));
}

const QString PACE_NOTE = QStringLiteral("讲解与行动记录：从牌桌“更多”进入。");
const QString PROTECTION_NOTE = QStringLiteral(
    "重开牌桌始终需要确认。\n取消换桌不会改变筹码和初始人数；历史记录持续保留。\n\nEsc / 安卓返回键：返回上一层。\n"
    "切到后台：暂停牌局，回来后手动继续。");
const QString COACH_NOTE = QStringLiteral(
    "两个开关独立保存。教学页也可以即时开关。\n\n数值分析在本地完成，AI 讲解可选。2–9 人支持范围推断；CFR "
    "仅覆盖限定的双人河牌抽象，不代表完整 GTO。\n\n先思考自己的选择，再揭示讲解，有助于区分决策质量与最后输赢。");

QString coming_note(int page) {
  switch (page) {
    case COACH_PAGE: return QStringLiteral("AI 讲解与问答需要先连接模型服务，即将推出。");
    case 5: return QStringLiteral("备份的导入与导出即将推出；每一手牌局已自动保存在本机。");
    case 7: return QStringLiteral("牌力评测即将推出；本地电脑的实测结果见“电脑对手”页。");
    case 8: return QStringLiteral("提示音与震动即将推出；画面帧率已可调整。");
    default: return QString();
  }
}

std::vector<std::pair<QString, QString>> coming_rows(int page) {
  switch (page) {
    case 5:
      return {{QStringLiteral("导出备份文件"), QStringLiteral("把全部牌局与学习记录保存为一个文件。")},
              {QStringLiteral("导入备份文件"), QStringLiteral("合并另一台设备导出的备份，本机记录优先。")}};
    case 7:
      return {{QStringLiteral("开始新评测"), QStringLiteral("用重复发牌比较本地电脑或在线模型的胜率。")},
              {QStringLiteral("导出评测报告"), QStringLiteral("把评测结果保存为文件。")}};
    default: return {};
  }
}

std::pair<QStringList, int> coach_service_items(const json& profiles, const std::string& chosen) {
  QStringList items;
  int selected = -1;
  if (profiles.is_array()) {
    for (const json& profile : profiles) {
      if (!profile.is_object()) continue;
      const std::string id = profile.value("id", std::string());
      const json service = profile.value("service", json::object());
      items << UI::qtext(profile.value("label", std::string())) + QStringLiteral(" · ") +
                   UI::qtext(service.is_object() ? service.value("model", std::string()) : std::string());
      if (id == chosen && selected < 0) selected = static_cast<int>(items.size()) - 1;
    }
  }
  if (selected < 0) {
    items << QStringLiteral("请选择教练模型");
    selected = static_cast<int>(items.size()) - 1;
  }
  return {items, selected};
}

}  // namespace SettingsRules

namespace R = SettingsRules;

namespace {

void on_tap(QPushButton* button, std::function<void()> action) {
  QObject::connect(button, &QPushButton::clicked, button, [button, action = std::move(action)] {
    if (TouchScroll::may_activate(button)) action();
  });
}

QLabel* note(const QString& text) { return UI::label(text, 14, UI::MUTED); }

// A page's column inside the body.
QVBoxLayout* page_column(QWidget* page) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  return column;
}

}  // namespace

SettingsScreen::SettingsScreen(QWidget* parent) : Screen(Navigation::Overlay::Settings, parent) {
  panel_ = UI::panel(UI::PANEL, 16, 14, this);
  auto* outer = static_cast<QVBoxLayout*>(panel_->layout());
  outer->setSpacing(8);

  // Header: back, the heading, the context line.
  auto* header = new QHBoxLayout;
  back_ = UI::button(R::back_text(R::INDEX), [this] { back_action(); }, UI::BUTTON, 42);
  header->addWidget(back_);
  heading_ = UI::label(R::heading(R::INDEX), 22, UI::TEXT, true);
  heading_->setWordWrap(false);
  header->addWidget(heading_, 1);
  auto* balance = new QWidget;
  balance->setFixedWidth(back_->sizeHint().width());
  header->addWidget(balance);
  outer->addLayout(header);
  context_ = UI::label(R::context_line(false), 14, UI::MUTED, true);
  outer->addWidget(context_);

  // The body: the index and the nine pages, one shown at a time.
  body_ = new TouchScroll(panel_);
  body_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
  body_->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setObjectName("settings_body");
  content->setStyleSheet(QStringLiteral("QWidget#settings_body { background: transparent; }"));
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(2, 2, 12, 2);
  stack->setSpacing(0);
  body_->setWidget(content);
  outer->addWidget(body_, 1);

  index_ = new QWidget(content);
  QVBoxLayout* index_column = page_column(index_);
  for (int page = 0; page < R::PAGE_COUNT; ++page) {
    QPushButton* b = UI::button(R::index_text(page), {}, UI::BUTTON, 70);
    b->setStyleSheet(UI::button_style(UI::BUTTON, 70) +
                     QStringLiteral("QPushButton { text-align: left; padding: 8px 16px; }"));
    on_tap(b, [this, page] { _select_page(page); });
    index_buttons_[static_cast<std::size_t>(page)] = b;
    index_column->addWidget(b);
  }
  reset_ = UI::button(R::RESET_TEXT, {}, UI::FOLD, 48);
  on_tap(reset_, [this] {
    // Everything back to the defaults, kept only if saved.
    const json defaults = Preferences::defaults(default_sidebar_);
    for (const auto& [key, value] : defaults.items()) {
      if (key != "players" && key != "depth") values_[key] = value;
    }
    // The AI page starts again from empty values: no keys either.
    fill(values_, json::object());
    changed();
  });
  index_column->addSpacing(6);
  index_column->addWidget(reset_);
  index_column->addStretch(1);
  stack->addWidget(index_);

  for (int page = 0; page < R::PAGE_COUNT; ++page) {
    auto* widget = new QWidget(content);
    QVBoxLayout* column = page_column(widget);
    pages_[static_cast<std::size_t>(page)] = widget;
    const QString coming = R::coming_note(page);
    if (!coming.isEmpty() && page != R::COACH_PAGE) column->addWidget(UI::label(coming, 15, UI::GOLD));
    for (const R::Row& row : R::rows()) {
      if (row.page == page) column->addWidget(build_row(row));
    }
    for (const auto& [title, hint] : R::coming_rows(page)) {
      R::Row placeholder{page, std::string(), title, hint, {}, false, false};
      column->addWidget(build_row(placeholder));
    }
    switch (page) {
      case 0: column->addWidget(note(R::PACE_NOTE)); break;
      case 2: column->addWidget(note(R::PROTECTION_NOTE)); break;
      case R::COACH_PAGE: {
        column->addWidget(UI::label(QStringLiteral("教练使用的模型档案"), 17, UI::TEXT));
        coach_service_ = new QComboBox;
        coach_service_->setMinimumHeight(46);
        coach_service_->setEnabled(false);
        connect(coach_service_, &QComboBox::activated, this, [this](int index) {
          if (!profiles_.is_array() || index >= static_cast<int>(profiles_.size())) return;
          values_["coach_service_id"] = profiles_[static_cast<std::size_t>(index)].value("id", std::string());
          changed();
        });
        column->addWidget(coach_service_);
        column->addWidget(UI::label(coming, 14, UI::GOLD));
        column->addWidget(note(R::COACH_NOTE));
        break;
      }
      case R::OPPONENTS_PAGE:
        editor_ = new OpponentEditor(widget);
        connect(editor_, &OpponentEditor::changed, this, &SettingsScreen::changed);
        column->addWidget(editor_);
        break;
      case R::AI_PAGE:
        ai_page_ = new AIPage(this, widget);
        connect(ai_page_, &AIPage::changed, this, [this] {
          if (!filling_) changed();
        });
        connect(ai_page_, &AIPage::library_action, this, &SettingsScreen::library_action);
        // The sheet covers the body: the list stays where it was, and no drag moves it meanwhile.
        connect(ai_page_, &AIPage::picker_opened, this, [this](bool) { body_->reset_scroll(body_->verticalScrollBar()->value()); });
        column->addWidget(ai_page_);
        break;
      default: break;
    }
    column->addStretch(1);
    widget->hide();
    stack->addWidget(widget);
  }

  summary_ = UI::label(R::summary(false), 15, UI::MUTED, true);
  outer->addWidget(summary_);
  auto* footer = new QHBoxLayout;
  footer->setSpacing(10);
  cancel_ = UI::button(R::cancel_text(false), [this] { cancel(); }, UI::BUTTON, 52);
  save_ = UI::button(R::SAVE_TEXT, [this] { save(); }, UI::GREEN, 52);
  for (QPushButton* b : {cancel_, save_}) {
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    footer->addWidget(b, 1);
  }
  outer->addLayout(footer);
  save_->setEnabled(false);
}

QWidget* SettingsScreen::build_row(const R::Row& row) {
  QFrame* frame = UI::panel(UI::FIELD, 12, 12);
  auto* frame_layout = static_cast<QVBoxLayout*>(frame->layout());
  auto* line = new QBoxLayout(portrait_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  line->setSpacing(8);
  row_layouts_.push_back(line);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(UI::label(row.title, 17, row.available ? UI::TEXT : UI::MUTED));
  texts->addWidget(UI::label(row.hint, 14, UI::MUTED));
  line->addLayout(texts, 1);
  QWidget* control = nullptr;
  if (row.key.empty()) {
    // An entry of a page that is not built: shown, never active.
    auto* b = UI::button(QStringLiteral("即将推出"), {}, UI::BUTTON, 44);
    b->setEnabled(false);
    control = b;
  } else if (!row.choices.isEmpty()) {
    auto* picker = new QComboBox;
    picker->addItems(row.choices);
    picker->setMinimumHeight(46);
    const R::Row* entry = R::row(row.key);
    connect(picker, &QComboBox::activated, this, [this, entry](int index) {
      if (filling_) return;
      set_value(entry->key, R::option_value(*entry, index));
      if (entry->key == "difficulty") editor_->set_default_level(index);
      changed();
    });
    options_[row.key] = picker;
    control = picker;
  } else {
    QPushButton* b = UI::button(R::toggle_text(false), {}, UI::BUTTON, 46);
    const std::string key = row.key;
    on_tap(b, [this, key] {
      const auto found = values_.find(key);
      const bool on = found != values_.end() && found->is_boolean() && found->get<bool>();
      set_value(key, !on);
      changed();
    });
    toggles_[row.key] = b;
    control = b;
  }
  control->setEnabled(row.available);
  control->setMinimumWidth(portrait_ ? 0 : 220);
  line->addWidget(control);
  frame_layout->addLayout(line);
  if (!row.key.empty()) row_widgets_[row.key] = frame;
  frame->setVisible(!row.hidden);
  return frame;
}

void SettingsScreen::set_value(const std::string& key, const json& value) {
  values_[key] = value;
  if (const auto toggle = toggles_.find(key); toggle != toggles_.end()) {
    toggle->second->setText(R::toggle_text(value.is_boolean() && value.get<bool>()));
  }
  if (const auto picker = options_.find(key); picker != options_.end()) {
    const QSignalBlocker block(picker->second);
    picker->second->setCurrentIndex(R::option_index(*R::row(key), values_));
  }
}

void SettingsScreen::fill(const json& values, const json& keys) {
  filling_ = true;
  const json defaults = Preferences::defaults(default_sidebar_);
  json filled = values.is_object() ? values : json::object();
  for (const auto& [key, value] : defaults.items()) {
    if (!filled.contains(key)) filled[key] = value;
  }
  // Keys handed in with the values take the place of the root's; neither stays in values_.
  json pending = filled.contains("ai_keys") && filled["ai_keys"].is_object() ? filled["ai_keys"] : keys;
  if (!pending.is_object()) pending = json::object();
  filled.erase("ai_keys");
  filled.erase("ai_key");
  values_ = std::move(filled);
  for (const R::Row& row : R::rows()) set_value(row.key, values_[row.key]);
  editor_->fill(values_["opponents"], player_count_, R::option_index(*R::row("difficulty"), values_));
  const json default_key = pending.contains("default") && pending["default"].is_string() ? pending["default"] : json("");
  ai_page_->fill_bank(values_["ai_profiles"], pending, values_["ai_service"], default_key.get<std::string>());
  ai_page_->fill_library(companions_);
  profiles_ = ai_page_->profile_values();
  editor_->set_services(profiles_);
  editor_->fill_ai(values_["ai_seats"], companions_);
  rebuild_coach_picker();
  filling_ = false;
}

void SettingsScreen::rebuild_coach_picker() {
  const QSignalBlocker block(coach_service_);
  const auto [items, selected] = R::coach_service_items(profiles_, values_.value("coach_service_id", ""));
  coach_service_->clear();
  coach_service_->addItems(items);
  coach_service_->setCurrentIndex(selected);
}

void SettingsScreen::set_companions(const nlohmann::ordered_json& companions) {
  const nlohmann::ordered_json before = companions_;
  companions_ = companions.is_object() ? companions : nlohmann::ordered_json::object();
  ai_page_->fill_library(companions_);
  editor_->set_companions(companions_);
  // The library acted on the stored seats already: the baseline follows, so it is no edit.
  if (baseline_.contains("ai_seats")) {
    baseline_["ai_seats"] = OpponentEditorRules::reconcile(baseline_["ai_seats"], before, companions_);
  }
  if (isVisible()) changed();
}

void SettingsScreen::set_keys(const json& keys) {
  keys_ = keys.is_object() ? keys : json::object();
  if (isHidden()) return;
  // Open: the page shows them, and the baseline holds them, so they are not an edit.
  json edited = values();
  edited.erase("ai_keys");
  const json kept_baseline = baseline_;
  fill(edited, keys_);
  baseline_ = kept_baseline;
  baseline_["ai_keys"] = ai_page_->key_values();
  baseline_["ai_key"] = values()["ai_key"];
  changed();
}

void SettingsScreen::set_usage_source(std::function<QString()> source) { ai_page_->set_usage_source(std::move(source)); }

void SettingsScreen::show_ai_status(const QString& text) { ai_page_->set_status(text); }

void SettingsScreen::save() {
  ai_page_->stop();
  const json edited = values();
  if (validate_ai) {
    const QString refusal = validate_ai(edited);
    if (!refusal.isEmpty()) {
      summary_->setText(refusal);
      return;
    }
  }
  emit applied(edited);
}

void SettingsScreen::setVisible(bool visible) {
  const bool hiding = !visible && !isHidden();
  Screen::setVisible(visible);
  if (!hiding) return;
  ai_page_->stop();
  ai_page_->clear_secrets();
  keys_ = json::object();
  baseline_.erase("ai_keys");
  baseline_.erase("ai_key");
}

void SettingsScreen::open(const json& current) {
  fill(current, keys_);
  baseline_ = values();
  _select_page(R::INDEX);
  changed();
  show();
  raise();
  cancel_->setFocus(Qt::OtherFocusReason);
}

json SettingsScreen::values() const {
  json out = values_;
  out["opponents"] = editor_->profiles_json();
  out["ai_seats"] = editor_->ai_seats();
  out["ai_profiles"] = ai_page_->profile_values();
  const json keys = ai_page_->key_values();
  out["ai_keys"] = keys;
  const std::vector<ai::ServiceProfile> bank = ai::Services::normalize(out["ai_profiles"]);
  out["ai_service"] = ai::to_json_value(
      ai::Services::resolve(bank, ai::Services::DEFAULT_ID, ai::Config::service(values_.value("ai_service", json()))));
  out["ai_key"] = keys.contains("default") && keys["default"].is_string() ? keys["default"] : json("");
  return out;
}

bool SettingsScreen::dirty() const { return values() != baseline_; }

void SettingsScreen::changed() {
  // The AI page's current bank reaches the seats' and the coach's pickers.
  profiles_ = ai_page_->profile_values();
  editor_->set_services(profiles_);
  rebuild_coach_picker();
  const bool edited = dirty();
  summary_->setText(R::summary(edited));
  save_->setEnabled(edited);
  cancel_->setText(R::cancel_text(edited));
}

void SettingsScreen::show_message(const QString& text) { summary_->setText(text); }

void SettingsScreen::set_context(const QString& line) { context_->setText(line); }

void SettingsScreen::_select_page(int index) {
  if (page_ == R::AI_PAGE) ai_page_->stop();
  page_ = index >= 0 && index < R::PAGE_COUNT ? index : R::INDEX;
  index_->setVisible(page_ == R::INDEX);
  for (int page = 0; page < R::PAGE_COUNT; ++page) pages_[static_cast<std::size_t>(page)]->setVisible(page == page_);
  body_->reset_scroll(0);
  heading_->setText(R::heading(page_));
  back_->setText(R::back_text(page_));
  if (isVisible()) back_->setFocus(Qt::OtherFocusReason);
}

void SettingsScreen::select_seat(int seat) { editor_->select(seat); }

void SettingsScreen::cancel() {
  ai_page_->stop();
  ai_page_->clear_secrets();
  baseline_.erase("ai_keys");
  baseline_.erase("ai_key");
  hide();
  emit cancelled();
}

void SettingsScreen::back_action() {
  if (!ai_page_->model_sheet()->isHidden()) {
    ai_page_->model_sheet()->close_sheet();
    return;
  }
  if (page_ != R::INDEX) {
    _select_page(R::INDEX);
    return;
  }
  cancel();
}

QWidget* SettingsScreen::default_control() const { return cancel_; }

QComboBox* SettingsScreen::option(const std::string& key) const {
  const auto found = options_.find(key);
  return found == options_.end() ? nullptr : found->second;
}

QPushButton* SettingsScreen::toggle(const std::string& key) const {
  const auto found = toggles_.find(key);
  return found == toggles_.end() ? nullptr : found->second;
}

QWidget* SettingsScreen::row_widget(const std::string& key) const {
  const auto found = row_widgets_.find(key);
  return found == row_widgets_.end() ? nullptr : found->second;
}

void SettingsScreen::set_portrait(bool portrait) {
  portrait_ = portrait;
  for (QBoxLayout* line : row_layouts_) line->setDirection(portrait ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  place_panel();
}

void SettingsScreen::place_panel() {
  if (portrait_) {
    panel_->setGeometry(rect().adjusted(12, 12, -12, -12));
    return;
  }
  const int w = std::min(920, width() - 24);
  const int h = std::min(760, height() - 24);
  panel_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void SettingsScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), UI::BACKGROUND);
}

void SettingsScreen::resizeEvent(QResizeEvent* event) {
  Screen::resizeEvent(event);
  place_panel();
}

}  // namespace qm
