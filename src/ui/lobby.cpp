#include "ui/lobby.h"

#include <algorithm>
#include <functional>

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/lobby_art.h"
#include "ui/style.h"
#include "ui/touch_scroll.h"

namespace qm {

namespace LobbyRules {

int clamp_count(int seats) { return std::clamp(seats, MIN_SEATS, MAX_SEATS); }

int clamp_depth(int depth) {
  return std::find(DEPTHS.begin(), DEPTHS.end(), depth) != DEPTHS.end() ? depth : 100;
}

QString back_text(bool home_behind) {
  return home_behind ? QStringLiteral("‹ 主界面") : QStringLiteral("‹ 返回牌桌");
}

QString preset_text(int seats) { return QStringLiteral("%1 人桌").arg(seats); }

int framed_preset(int seats) {
  const auto found = std::find(PRESETS.begin(), PRESETS.end(), seats);
  return found == PRESETS.end() ? -1 : static_cast<int>(found - PRESETS.begin());
}

QString count_item(int seats) { return QStringLiteral("%1 人 · 你 + %2 个电脑").arg(seats).arg(seats - 1); }

QString depth_item(int depth) { return QStringLiteral("%1 BB / 人").arg(depth); }

QString summary(int seats, int depth, bool replaces, const QString& preferences_status) {
  QString text = QStringLiteral("%1 人桌 · 每人 %2 BB · 盲注 5 / 10\r\n%3")
                     .arg(seats)
                     .arg(depth)
                     .arg(replaces ? QStringLiteral("现有牌桌将被替换，开始前需要确认。")
                                   : QStringLiteral("虚拟筹码 · 无前注 · 无抽水"));
  if (!preferences_status.isEmpty()) text += QStringLiteral("\n") + preferences_status;
  return text;
}

QString start_text(int seats, bool table_open) {
  return (table_open ? QStringLiteral("重开 %1 人桌") : QStringLiteral("开始 %1 人桌")).arg(seats);
}

QString restart_heading(int seats) { return QStringLiteral("重开 %1 人练习桌？").arg(seats); }

QString restart_message(int depth) {
  return QStringLiteral("所有座位将重置为 %1 BB。当前牌桌的进度会被替换，已完成的历史牌局会保留。").arg(depth);
}

}  // namespace LobbyRules

namespace {

const QColor PRESET_COLOR = UI::BUTTON;

// A numbered section: "01   选择桌型" in gold, then its rows.
QFrame* section(const QString& number, const QString& title, QVBoxLayout*& rows) {
  QFrame* box = UI::panel(UI::PANEL, 16, 16);
  rows = static_cast<QVBoxLayout*>(box->layout());
  rows->setSpacing(10);
  rows->addWidget(UI::label(number + QStringLiteral("   ") + title, 19, UI::GOLD));
  return box;
}

}  // namespace

Lobby::Lobby(QWidget* parent) : Screen(Navigation::Overlay::Lobby, parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Header: back on the left, the title in the middle.
  auto* header = new QWidget(this);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(12, 12, 12, 6);
  back_ = UI::button(QString(), {}, UI::BUTTON, 42);
  header_row->addWidget(back_);
  auto* title = UI::label(QStringLiteral("新建牌桌"), 22, UI::TEXT, true);
  title->setWordWrap(false);
  header_row->addWidget(title, 1);
  // Balances the back button so the title sits in the middle.
  auto* balance = new QWidget(header);
  balance->setFixedWidth(back_->sizeHint().width());
  header_row->addWidget(balance);
  outer->addWidget(header);

  scroll_ = new TouchScroll(this);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
  scroll_->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll_, 1);
  auto* page = new QWidget;
  page->setObjectName("lobby_page");
  page->setStyleSheet(QStringLiteral("QWidget#lobby_page { background: transparent; }"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 4, 16, 16);
  column->setSpacing(12);
  scroll_->setWidget(page);

  auto* art = new LobbyArt(page);
  art->setFixedHeight(120);
  column->addWidget(art);

  // 01 seats.
  QVBoxLayout* rows = nullptr;
  column->addWidget(section(QStringLiteral("01"), QStringLiteral("选择桌型"), rows));
  rows->addWidget(UI::label(QStringLiteral("人数包含你和电脑对手"), 15, UI::MUTED));
  auto* preset_row = new QHBoxLayout;
  preset_row->setSpacing(10);
  for (std::size_t i = 0; i < presets_.size(); ++i) {
    const int seats = LobbyRules::PRESETS[i];
    presets_[i] = UI::button(LobbyRules::preset_text(seats), {}, PRESET_COLOR, 50);
    presets_[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    on_tap(presets_[i], [this, seats] { emit count_chosen(seats); });
    preset_row->addWidget(presets_[i], 1);
  }
  rows->addLayout(preset_row);
  auto* any_row = new QHBoxLayout;
  auto* any = UI::label(QStringLiteral("任意人数"), 17, UI::TEXT);
  any->setWordWrap(false);
  any_row->addWidget(any);
  count_picker_ = new QComboBox;
  for (int seats = LobbyRules::MIN_SEATS; seats <= LobbyRules::MAX_SEATS; ++seats) {
    count_picker_->addItem(LobbyRules::count_item(seats), seats);
  }
  count_picker_->setMinimumHeight(46);
  any_row->addWidget(count_picker_, 1);
  rows->addLayout(any_row);

  // 02 depth.
  column->addWidget(section(QStringLiteral("02"), QStringLiteral("初始筹码"), rows));
  depth_picker_ = new QComboBox;
  for (int depth : LobbyRules::DEPTHS) depth_picker_->addItem(LobbyRules::depth_item(depth), depth);
  depth_picker_->setMinimumHeight(46);
  rows->addWidget(depth_picker_);

  // 03 opponents.
  column->addWidget(section(QStringLiteral("03"), QStringLiteral("电脑对手"), rows));
  opponents_ = UI::button(QStringLiteral("配置每位对手  ›"), {}, UI::BUTTON, 48);
  on_tap(opponents_, [this] { emit opponents_requested(); });
  rows->addWidget(opponents_);
  rows->addWidget(UI::label(QStringLiteral("每位电脑可单独设置难度和激进程度。\r\n教练与外观在主界面的“设置”中调整。"), 15,
                            UI::MUTED));

  // Summary and start.
  summary_ = UI::label(QString(), 16, UI::TEXT, true);
  column->addWidget(summary_);
  column->addStretch(1);
  // The start button stays below the page, reachable however short the window is.
  auto* footer = new QWidget(this);
  auto* footer_row = new QVBoxLayout(footer);
  footer_row->setContentsMargins(16, 6, 16, 14);
  start_ = UI::button(QString(), {}, UI::GREEN, 60);
  connect(start_, &QPushButton::clicked, this, [this] { emit start_requested(); });
  footer_row->addWidget(start_);
  outer->addWidget(footer);

  connect(back_, &QPushButton::clicked, this, [this] { emit back_requested(); });
  connect(count_picker_, &QComboBox::activated, this,
          [this](int index) { emit count_chosen(count_picker_->itemData(index).toInt()); });
  connect(depth_picker_, &QComboBox::activated, this, [this](int index) {
    select_depth(depth_picker_->itemData(index).toInt());
    emit depth_chosen(depth_);
  });

  select_depth(100);
  select_count(2);
  set_context(true, false, false);
}

void Lobby::on_tap(QPushButton* button, std::function<void()> action) {
  connect(button, &QPushButton::clicked, this, [button, action = std::move(action)] {
    if (TouchScroll::may_activate(button)) action();
  });
}

void Lobby::select_count(int seats) {
  count_ = LobbyRules::clamp_count(seats);
  {
    const QSignalBlocker block(count_picker_);
    count_picker_->setCurrentIndex(count_ - LobbyRules::MIN_SEATS);
  }
  framed_ = LobbyRules::framed_preset(count_);
  for (std::size_t i = 0; i < presets_.size(); ++i) {
    QString style = UI::button_style(PRESET_COLOR, 50);
    if (static_cast<int>(i) == framed_) {
      style += QStringLiteral("QPushButton { border: 2px solid %1; color: %1; }").arg(UI::css(UI::GOLD));
    }
    presets_[i]->setStyleSheet(style);
  }
  renew();
}

void Lobby::select_depth(int depth) {
  depth_ = LobbyRules::clamp_depth(depth);
  const auto found = std::find(LobbyRules::DEPTHS.begin(), LobbyRules::DEPTHS.end(), depth_);
  {
    const QSignalBlocker block(depth_picker_);
    depth_picker_->setCurrentIndex(static_cast<int>(found - LobbyRules::DEPTHS.begin()));
  }
  renew();
}

void Lobby::set_context(bool home_behind, bool table_open, bool replaces) {
  home_behind_ = home_behind;
  table_open_ = table_open;
  replaces_ = replaces;
  renew();
}

void Lobby::set_preferences_status(const QString& text) {
  preferences_status_ = text;
  renew();
}

void Lobby::set_opponents_available(bool available) { opponents_->setEnabled(available); }

void Lobby::reset_scroll() { scroll_->reset_scroll(0); }

void Lobby::renew() {
  back_->setText(LobbyRules::back_text(home_behind_));
  start_->setText(LobbyRules::start_text(count_, table_open_));
  summary_->setText(LobbyRules::summary(count_, depth_, replaces_, preferences_status_));
}

QWidget* Lobby::default_control() const { return start_; }

void Lobby::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), UI::BACKGROUND);
}

}  // namespace qm
