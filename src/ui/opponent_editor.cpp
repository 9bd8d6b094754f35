#include "ui/opponent_editor.h"

#include <algorithm>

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

  column->addWidget(UI::label(R::BOT_NOTE, 14, UI::MUTED));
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
    b->setText(R::roster_text(seat_name(seat), profiles_[static_cast<std::size_t>(seat - 1)], default_level_));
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
  description_->setText(R::description(profile, default_level_));
  drawing_ = false;
}

}  // namespace qm
