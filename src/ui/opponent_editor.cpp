#include "ui/opponent_editor.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ai/config.h"
#include "poker/player_names.h"
#include "poker/store_io.h"
#include "ui/style.h"
#include "ui/touch_scroll.h"

namespace qm {

using nlohmann::json;
using nlohmann::ordered_json;

namespace OpponentEditorRules {

const QString INTRO = QStringLiteral("选择座位，再分别设置决策能力与风格。减少人数时，暂时离桌的座位配置仍会保留。");

const QString BOT_NOTE = QStringLiteral(
    "激进 ≠ 更强：主要改变下注、加注和诈唬倾向；偏被动更常过牌、跟注。实测入门明显较弱，进阶强于标准但差距小得多。"
    "进阶为实验档。没有真人对照数据，不能换算成真人段位。\n\n应用后从下一次电脑决策生效；已发生的行动不变。");

// Measured with duplicate deals: every deck order is played twice with the seats swapped, so the
// cards' luck cancels and what remains is the difference in play.
const QString EVALUATION = QStringLiteral(
    "电脑对手实测牌力 · opponent-2\n"
    "测试条件：两人桌，每人 100 BB，盲注 5/10，无抽水；重复发牌（每副牌交换座位各打一次），"
    "结果为 BB/100，方括号内为 95% 置信区间。\n"
    "标准 vs 入门：+91 BB/100 [+88, +95]\n"
    "进阶 vs 入门：+111 BB/100 [+108, +114]\n"
    "进阶 vs 标准：+18 BB/100 [+16, +19]\n"
    "进阶档的风格：偏激进 vs 均衡 +2.6 BB/100 [+1.6, +3.7]；均衡 vs 偏被动 +3.0 BB/100 [+2.0, +4.0]\n\n"
    "解读：三个档位区间都不含 0：入门明显最弱，进阶也稳定地强于标准，但差距小得多；风格之间的差距又远小于档位之间的差距。"
    "多人桌的强弱顺序没有测量，不能从两人桌推出。\n\n"
    "这些结果只适用于上述电脑之间的对局，不是真人段位或真人胜率；也没有做完整的均衡（GTO）检验。");

QStringList level_items() {
  QStringList items{QStringLiteral("跟随默认难度")};
  for (std::string_view level : Profiles::LEVELS) items << QString::fromUtf8(level.data(), static_cast<int>(level.size()));
  return items;
}

QStringList style_items() {
  QStringList items;
  for (std::string_view style : Profiles::STYLES) items << QString::fromUtf8(style.data(), static_cast<int>(style.size()));
  return items;
}

QString roster_text(const QString& name, const OpponentProfile& profile, int default_level) {
  const OpponentProfile resolved = Profiles::resolve(std::vector<OpponentProfile>{profile}, 1, default_level);
  return name + QStringLiteral("\n") + UI::qtext(Profiles::label(resolved));
}

QString heading(int seat, const QString& name) { return QStringLiteral("座位 %1 · %2").arg(seat).arg(name); }

QString description(const OpponentProfile& profile, int default_level) {
  const int level = profile.difficulty < 0 ? std::clamp(default_level, 0, 2) : std::clamp(profile.difficulty, 0, 2);
  const std::string_view text = Profiles::DESCRIPTIONS[static_cast<std::size_t>(level)];
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

QString clean_name(const QString& typed) {
  return UI::qtext(Store::clean_text(std::string_view(typed.toStdString()), NAME_LIMIT));
}

int clamp_seat(int seat, int count) { return std::clamp(seat, 1, std::max(1, std::clamp(count, 2, 9) - 1)); }

const QString NAME_NOTE = QStringLiteral("AI 生成昵称暂未开放，可直接在上方改名。");

const QString MODEL_DESCRIPTION = QStringLiteral(
    "在线 AI：入门偏宽松与跟注，标准考虑位置和赔率，进阶尝试范围与多街规划。档位是模型的打法目标，尚未实测排序；"
    "激进程度单独控制。");

QStringList source_items() { return {QStringLiteral("本地电脑 · 无需联网"), QStringLiteral("在线 AI · 使用配置的模型")}; }

QString model_roster_text(const QString& name, const OpponentProfile& profile, int default_level) {
  const OpponentProfile resolved = Profiles::resolve(std::vector<OpponentProfile>{profile}, 1, default_level);
  const std::string_view level = Profiles::LEVELS[static_cast<std::size_t>(std::clamp(resolved.difficulty, 0, 2))];
  return name + QStringLiteral("\n在线 AI · ") + QString::fromUtf8(level.data(), static_cast<int>(level.size()));
}

std::pair<QStringList, int> service_items(const json& profiles, const std::string& service_id) {
  QStringList items;
  int selected = -1;
  if (profiles.is_array()) {
    for (const json& profile : profiles) {
      if (!profile.is_object()) continue;
      const std::string label = Store::clean_text(profile.value("label", json()), 24);
      const json service = profile.value("service", json::object());
      items << (label.empty() ? QStringLiteral("未命名模型") : UI::qtext(label)) + QStringLiteral(" · ") +
                   UI::qtext(ai::Config::service(service).model);
      if (selected < 0 && profile.value("id", std::string()) == service_id) selected = static_cast<int>(items.size()) - 1;
    }
  }
  if (selected < 0) {
    items << QStringLiteral("档案未配置，请到 AI 服务添加");
    selected = static_cast<int>(items.size()) - 1;
  }
  return {items, selected};
}

std::pair<QStringList, int> identity_items(const ordered_json& companions, const std::string& companion_id) {
  QStringList items{QStringLiteral("临时对手 · 本次开桌记忆")};
  int selected = 0;
  if (companions.is_object()) {
    for (const auto& [id, companion] : companions.items()) {
      items << UI::qtext(Store::clean_text(companion.value("name", json()), NAME_LIMIT)) + QStringLiteral(" · 长期陪练");
      if (id == companion_id) selected = static_cast<int>(items.size()) - 1;
    }
  }
  return {items, selected};
}

QString memory_line(const std::string& companion_id) {
  if (companion_id.starts_with("new:")) return QStringLiteral("保存设置后创建陪练档案。");
  if (companion_id.empty()) return QStringLiteral("重开桌清空记忆，连续下一手保留。");
  return QStringLiteral("长期陪练：完成的牌局会自动更新记忆；档案在 AI 服务与陪练中管理。");
}

json companion_seat(const json& seat, const std::string& id, const json& companion) {
  json out = seat.is_object() ? seat : json::object();
  const std::string name = Store::clean_text(companion.value("name", json()), NAME_LIMIT);
  if (!name.empty()) out["name"] = name;
  out["persona"] = Store::clean_text(companion.value("persona", json()), PERSONA_LIMIT);
  std::string service = Store::clean_text(companion.value("service_id", json()), 48);
  out["service_id"] = service.empty() ? std::string("default") : service;
  out["companion_id"] = id;
  out["enabled"] = true;
  return out;
}

OpponentProfile companion_profile(const json& companion) {
  const auto level = [&](const char* key, int fallback) {
    const json value = companion.is_object() ? companion.value(key, json()) : json();
    if (!value.is_number()) return fallback;
    const double number = value.get<double>();
    return std::isfinite(number) ? std::clamp(static_cast<int>(number), 0, 2) : fallback;
  };
  return {level("difficulty", 1), level("aggression", 0)};
}

json reconcile(const json& seats, const ordered_json& before, const ordered_json& after) {
  json out = seats;
  if (!out.is_array()) return out;
  for (json& seat : out) {
    if (!seat.is_object()) continue;
    const std::string id = seat.value("companion_id", std::string());
    if (id.empty() || id.starts_with("new:")) continue;
    if (!after.is_object() || !after.contains(id)) {
      seat["companion_id"] = "";
      continue;
    }
    const std::string name = Store::clean_text(after[id].value("name", json()), NAME_LIMIT);
    const std::string old = before.is_object() && before.contains(id)
                                ? Store::clean_text(before[id].value("name", json()), NAME_LIMIT)
                                : std::string();
    if (!name.empty() && name != old) seat["name"] = name;
  }
  return out;
}

}  // namespace OpponentEditorRules

namespace R = OpponentEditorRules;

namespace {

QLabel* caption(const QString& text) { return UI::label(text, 16, UI::GOLD); }

// Buttons inside the drag-scrolling page act only on taps, never on the release ending a drag.
void on_tap(QPushButton* button, std::function<void()> action) {
  QObject::connect(button, &QPushButton::clicked, button, [button, action = std::move(action)] {
    if (TouchScroll::may_activate(button)) action();
  });
}

}  // namespace

OpponentEditor::OpponentEditor(QWidget* parent) : QWidget(parent) {
  seats_ = ai::to_json_value(ai::Config::seats(json()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(UI::label(R::INTRO, 15, UI::MUTED));

  // Roster: two columns, only the seats of the table shown.
  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  for (int seat = 1; seat <= 8; ++seat) {
    QPushButton* b = UI::button(QString(), {}, UI::BUTTON, 62);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    roster_[static_cast<std::size_t>(seat - 1)] = b;
    on_tap(b, [this, seat] { select(seat); });
    grid->addWidget(b, (seat - 1) / 2, (seat - 1) % 2);
  }
  column->addLayout(grid);

  heading_ = UI::label(QString(), 19, UI::TEXT);
  column->addWidget(heading_);

  column->addWidget(caption(QStringLiteral("对手来源")));
  source_ = new QComboBox;
  source_->addItems(R::source_items());
  source_->setMinimumHeight(46);
  column->addWidget(source_);
  connect(source_, &QComboBox::activated, this, [this](int index) {
    seat_settings()["enabled"] = index == 1;
    edited();
  });

  column->addWidget(caption(QStringLiteral("名字 · 牌桌显示")));
  name_ = new QLineEdit;
  name_->setMaxLength(R::NAME_LIMIT);
  name_->setMinimumHeight(46);
  column->addWidget(name_);
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!seats_.is_array() || selected_ - 1 >= static_cast<int>(seats_.size())) return;
    seats_[static_cast<std::size_t>(selected_ - 1)]["name"] = R::clean_name(text).toStdString();
    // The field keeps what is being typed (a trailing blank, say) until the user leaves it.
    typing_ = true;
    edited();
    typing_ = false;
  });
  // The field keeps what is stored once the user leaves it (an emptied name shows the default).
  connect(name_, &QLineEdit::editingFinished, this, [this] {
    if (!drawing_) redraw();
  });

  // Model seats only.
  model_rows_ = new QWidget;
  model_rows_->setObjectName("model_rows");
  model_rows_->setStyleSheet(QStringLiteral("QWidget#model_rows { background: transparent; }"));
  auto* model_column = new QVBoxLayout(model_rows_);
  model_column->setContentsMargins(0, 0, 0, 0);
  model_column->setSpacing(10);
  model_column->addWidget(caption(QStringLiteral("使用的模型档案")));
  service_ = new QComboBox;
  service_->setMinimumHeight(46);
  model_column->addWidget(service_);
  connect(service_, &QComboBox::activated, this, [this](int index) {
    if (!services_.is_array()) return;
    int real = -1;
    for (const json& profile : services_) {
      if (!profile.is_object()) continue;
      if (++real == index) {
        seat_settings()["service_id"] = profile.value("id", std::string("default"));
        emit selection_changed();
        edited();
        return;
      }
    }
    redraw();  // the placeholder item changes nothing
  });
  model_column->addWidget(caption(QStringLiteral("身份与记忆")));
  identity_ = new QComboBox;
  identity_->setMinimumHeight(46);
  model_column->addWidget(identity_);
  connect(identity_, &QComboBox::activated, this, [this](int index) {
    json& seat = seat_settings();
    if (index <= 0) {
      seat["companion_id"] = "";
      edited();
      return;
    }
    int item = 0;
    for (const auto& [id, companion] : companions_.items()) {
      if (++item != index) continue;
      seat = R::companion_seat(seat, id, json(companion));
      profiles_[static_cast<std::size_t>(selected_ - 1)] = R::companion_profile(json(companion));
      edited();
      return;
    }
  });
  name_button_ = UI::button(R::NAME_BUTTON, {}, UI::BUTTON, 46);
  name_button_->setEnabled(false);
  model_column->addWidget(name_button_);
  model_column->addWidget(UI::label(R::NAME_NOTE, 14, UI::MUTED));
  model_column->addWidget(caption(QStringLiteral("性格与说话风格")));
  persona_ = new QLineEdit;
  persona_->setMaxLength(R::PERSONA_LIMIT);
  persona_->setMinimumHeight(46);
  model_column->addWidget(persona_);
  connect(persona_, &QLineEdit::textEdited, this, [this](const QString& text) {
    seat_settings()["persona"] = ai::Config::clean(text.toStdString(), R::PERSONA_LIMIT);
    typing_ = true;
    edited();
    typing_ = false;
  });
  connect(persona_, &QLineEdit::editingFinished, this, [this] {
    if (!drawing_) redraw();
  });
  memory_ = UI::label(QString(), 14, UI::MUTED);
  model_column->addWidget(memory_);
  keep_ = UI::button(R::KEEP_BUTTON, {}, UI::BUTTON, 46);
  on_tap(keep_, [this] {
    seat_settings()["companion_id"] = "new:" + std::to_string(selected_);
    edited();
  });
  model_column->addWidget(keep_);
  column->addWidget(model_rows_);

  column->addWidget(caption(QStringLiteral("决策能力")));
  level_ = new QComboBox;
  level_->addItems(R::level_items());
  level_->setMinimumHeight(46);
  column->addWidget(level_);
  connect(level_, &QComboBox::activated, this, [this](int index) {
    profiles_[static_cast<std::size_t>(selected_ - 1)].difficulty = std::clamp(index - 1, -1, 2);
    edited();
  });

  column->addWidget(caption(QStringLiteral("行动风格")));
  style_ = new QComboBox;
  style_->addItems(R::style_items());
  style_->setMinimumHeight(46);
  column->addWidget(style_);
  connect(style_, &QComboBox::activated, this, [this](int index) {
    profiles_[static_cast<std::size_t>(selected_ - 1)].aggression = std::clamp(index, 0, 2);
    edited();
  });

  description_ = UI::label(QString(), 15, UI::MUTED);
  column->addWidget(description_);

  all_default_ = UI::button(R::ALL_DEFAULT_BUTTON, {}, UI::BUTTON, 46);
  on_tap(all_default_, [this] {
    for (OpponentProfile& profile : profiles_) profile.difficulty = -1;
    edited();
  });
  column->addWidget(all_default_);

  bot_note_ = UI::label(R::BOT_NOTE, 14, UI::MUTED);
  column->addWidget(bot_note_);
  evaluation_button_ = UI::button(R::EVALUATION_BUTTON, {}, UI::BUTTON, 46);
  column->addWidget(evaluation_button_);
  evaluation_ = UI::label(R::EVALUATION, 14, UI::TEXT);
  evaluation_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  evaluation_->hide();
  column->addWidget(evaluation_);
  on_tap(evaluation_button_, [this] { evaluation_->setVisible(evaluation_->isHidden()); });

  redraw();
}

void OpponentEditor::fill(const json& profiles, int players, int default_level) {
  profiles_ = Profiles::normalize(profiles);
  count_ = std::clamp(players, 2, 9);
  default_level_ = std::clamp(default_level, 0, 2);
  selected_ = R::clamp_seat(selected_, count_);
  redraw(true);
}

void OpponentEditor::fill_ai(const json& seats) {
  // Normalised, so every seat has its name and the model fields come back as they were.
  seats_ = ai::to_json_value(ai::Config::seats(seats));
  redraw(true);
}

void OpponentEditor::fill_ai(const json& seats, const ordered_json& companions) {
  companions_ = companions.is_object() ? companions : ordered_json::object();
  fill_ai(seats);
}

void OpponentEditor::set_companions(const ordered_json& companions) {
  const ordered_json after = companions.is_object() ? companions : ordered_json::object();
  seats_ = R::reconcile(seats_, companions_, after);
  companions_ = after;
  redraw(true);
}

void OpponentEditor::set_services(const json& profiles) {
  services_ = profiles.is_array() ? profiles : json::array();
  redraw();
}

json& OpponentEditor::seat_settings() { return seats_[static_cast<std::size_t>(selected_ - 1)]; }

bool OpponentEditor::model_seat(int seat) const {
  const std::size_t index = static_cast<std::size_t>(seat - 1);
  return seats_.is_array() && index < seats_.size() && seats_[index].value("enabled", false);
}

void OpponentEditor::set_default_level(int level) {
  default_level_ = std::clamp(level, 0, 2);
  redraw();
}

void OpponentEditor::select(int seat) {
  emit selection_changed();
  selected_ = R::clamp_seat(seat, count_);
  redraw(true);
}

json OpponentEditor::profiles_json() const { return Profiles::to_json_value(profiles_); }

QString OpponentEditor::seat_name(int seat) const {
  const std::size_t index = static_cast<std::size_t>(seat - 1);
  QString name;
  if (seats_.is_array() && index < seats_.size()) name = UI::qtext(Store::clean_text(seats_[index].value("name", json()), R::NAME_LIMIT));
  return name.isEmpty() ? UI::qtext(PlayerNames::default_name(seat)) : name;
}

void OpponentEditor::edited() {
  redraw();
  emit changed();
}

void OpponentEditor::redraw(bool refill_name) {
  drawing_ = true;
  for (int seat = 1; seat <= 8; ++seat) {
    QPushButton* b = roster_[static_cast<std::size_t>(seat - 1)];
    b->setVisible(seat < count_);
    const OpponentProfile& seat_profile = profiles_[static_cast<std::size_t>(seat - 1)];
    b->setText(model_seat(seat) ? R::model_roster_text(seat_name(seat), seat_profile, default_level_)
                                : R::roster_text(seat_name(seat), seat_profile, default_level_));
    QString style = UI::button_style(UI::BUTTON, 62);
    if (seat == selected_) style += QStringLiteral("QPushButton { border: 2px solid %1; }").arg(UI::css(UI::GOLD));
    b->setStyleSheet(style);
  }
  const OpponentProfile& profile = profiles_[static_cast<std::size_t>(selected_ - 1)];
  heading_->setText(R::heading(selected_, seat_name(selected_)));
  if (refill_name || (!typing_ && !name_->hasFocus())) name_->setText(seat_name(selected_));
  {
    const QSignalBlocker a(level_);
    const QSignalBlocker b(style_);
    level_->setCurrentIndex(std::clamp(profile.difficulty + 1, 0, 3));
    style_->setCurrentIndex(std::clamp(profile.aggression, 0, 2));
  }
  const bool model = model_seat(selected_);
  const json& seat = seats_[static_cast<std::size_t>(selected_ - 1)];
  const std::string companion = seat.value("companion_id", std::string());
  {
    const QSignalBlocker a(source_);
    const QSignalBlocker b(service_);
    const QSignalBlocker c(identity_);
    source_->setCurrentIndex(model ? 1 : 0);
    const auto [services, service] = R::service_items(services_, seat.value("service_id", std::string("default")));
    service_->clear();
    service_->addItems(services);
    service_->setCurrentIndex(service);
    const auto [identities, identity] = R::identity_items(companions_, companion);
    identity_->clear();
    identity_->addItems(identities);
    identity_->setCurrentIndex(identity);
  }
  if (refill_name || (!typing_ && !persona_->hasFocus())) persona_->setText(UI::qtext(seat.value("persona", std::string())));
  memory_->setText(R::memory_line(companion));
  keep_->setVisible(companion.empty());
  model_rows_->setVisible(model);
  description_->setText(model ? R::MODEL_DESCRIPTION : R::description(profile, default_level_));
  bot_note_->setVisible(!model);
  evaluation_button_->setVisible(!model);
  if (model) evaluation_->hide();
  drawing_ = false;
}

}  // namespace qm
