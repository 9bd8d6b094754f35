#include "ui/home.h"

#include "poker/version.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "ui/lobby_art.h"
#include "ui/style.h"
#include "ui/touch_scroll.h"

namespace qm {

namespace HomeRules {

QString primary_text(bool active, bool saved) {
  if (active) return QStringLiteral("继续对局  →");
  if (saved) return QStringLiteral("恢复上次牌桌  →");
  return QStringLiteral("开始新局  →");
}

bool shows_new_table(bool active, bool saved) { return active || saved; }

QString session_note(bool active, bool saved, const QString& detail) {
  if (active) return detail;
  if (saved) return QStringLiteral("上次牌桌已保存在本机，恢复后保持暂停。");
  return QStringLiteral("2–9 人电脑对战 · 对手强度可调");
}

QString table_detail(int players, int hand_number, const QString& street) {
  return QStringLiteral("%1 人桌 · 第 %2 手 · %3")
      .arg(players)
      .arg(hand_number)
      .arg(street.isEmpty() ? QStringLiteral("准备中") : street);
}

QString status_line(bool active, const QString& preferences_status, bool session_save_failed) {
  if (session_save_failed) return QStringLiteral("当前牌桌保存失败，请检查存储空间。");
  if (!preferences_status.isEmpty()) return preferences_status;
  return active ? QStringLiteral("当前牌桌已保留，回到牌桌后继续。") : QStringLiteral("虚拟筹码 · 记录保存在本机");
}

QString learning_title(const Learning& learning) {
  return QStringLiteral("学习路线 · %1/%2 课  ›").arg(std::clamp(learning.lessons, 0, LESSON_COUNT)).arg(LESSON_COUNT);
}

QString learning_detail(const Learning& learning) {
  if (learning.lessons >= LESSON_COUNT) return QStringLiteral("基础路线已完成，随时温习");
  // Without a known title there is nothing to name after the colon.
  if (learning.next_title.isEmpty()) return QString();
  return QStringLiteral("接着学：") + learning.next_title;
}

QString today_line(const Learning& learning) {
  const int done = std::clamp(learning.today, 0, DAILY_GOAL);
  const QString cheer = done >= DAILY_GOAL ? QStringLiteral("今日目标已完成，休息一下也很好。")
                                           : QStringLiteral("先作答，再看教练。按自己的节奏来。");
  return QStringLiteral("今日主题练习 %1/%2 · %3").arg(done).arg(DAILY_GOAL).arg(cheer);
}

const std::array<Entry, 2>& entries() {
  static const std::array<Entry, 2> list{{
      {QStringLiteral("01"), QStringLiteral("训练室"), QStringLiteral("专注一个决定\n先作答，再看讲解"),
       QStringLiteral("training")},
      {QStringLiteral("02"), QStringLiteral("牌局复盘"), QStringLiteral("回到真实牌局\n回放、收藏与重打"),
       QStringLiteral("history")},
  }};
  return list;
}

QString entry_number(const Entry& entry) { return entry.number + QStringLiteral("  /"); }
QString entry_title(const Entry& entry) { return entry.title + QStringLiteral("  ›"); }

QString entry_tooltip(const Entry& entry) {
  QString description = entry.description;
  description.replace(QLatin1Char('\n'), QStringLiteral("，"));
  return entry.title + QStringLiteral("：") + description;
}

QString footer(const QString& version) { return QStringLiteral("QUILLMERE  ") + version; }

}  // namespace HomeRules

// ---- HomeCard --------------------------------------------------------------------------------

namespace {

constexpr int CARD_PADDING = 16;

QFont kicker_font() { return UI::font(15, true); }
QFont title_font() { return UI::font(21, true); }
QFont body_font() { return UI::font(16); }

}  // namespace

HomeCard::HomeCard(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HomeCard::set_texts(const QString& kicker, const QString& title, const QString& body) {
  kicker_ = kicker;
  title_ = title;
  body_ = body;
  setText(title);  // the accessible name
  updateGeometry();
  update();
}

QSize HomeCard::sizeHint() const {
  int height = 2 * CARD_PADDING;
  if (!kicker_.isEmpty()) height += QFontMetrics(kicker_font()).height() + 6;
  height += QFontMetrics(title_font()).height();
  if (!body_.isEmpty()) height += 6 + QFontMetrics(body_font()).lineSpacing() * (body_.count(QLatin1Char('\n')) + 1);
  return {200, height};
}

void HomeCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.45);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  QColor face = UI::PANEL;
  if (isDown()) face = face.lighter(112);
  else if (underMouse() && isEnabled()) face = face.lighter(106);
  p.setPen(QPen(hasFocus() ? UI::GOLD : UI::BORDER, hasFocus() ? 2 : 1));
  p.setBrush(face);
  p.drawRoundedRect(box, 14, 14);
  // A thin gold stroke on the left gives the cards one family look.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(UI::GOLD.red(), UI::GOLD.green(), UI::GOLD.blue(), 150));
  p.drawRoundedRect(QRectF(box.left() + 6, box.top() + 14, 3, box.height() - 28), 1.5, 1.5);

  double y = CARD_PADDING;
  const double x = CARD_PADDING + 6;
  const double w = width() - x - CARD_PADDING;
  if (!kicker_.isEmpty()) {
    p.setFont(kicker_font());
    p.setPen(UI::GOLD);
    const int h = QFontMetrics(kicker_font()).height();
    p.drawText(QRectF(x, y, w, h), Qt::AlignLeft | Qt::AlignVCenter, kicker_);
    y += h + 6;
  }
  p.setFont(title_font());
  p.setPen(UI::TEXT);
  const int title_h = QFontMetrics(title_font()).height();
  p.drawText(QRectF(x, y, w, title_h), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(title_font()).elidedText(title_, Qt::ElideRight, static_cast<int>(w)));
  y += title_h + 6;
  if (!body_.isEmpty()) {
    p.setFont(body_font());
    p.setPen(UI::MUTED);
    p.drawText(QRectF(x, y, w, height() - y), Qt::AlignLeft | Qt::AlignTop, body_);
  }
}

// ---- Home ------------------------------------------------------------------------------------

Home::Home(QWidget* parent) : Screen(Navigation::Overlay::Home, parent) {
  setAttribute(Qt::WA_StyledBackground, false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new TouchScroll(this);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
  scroll_->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll_);

  auto* page = new QWidget;
  page->setObjectName("home_page");
  page->setStyleSheet(QStringLiteral("QWidget#home_page { background: transparent; }"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(20, 16, 20, 12);
  column->setSpacing(10);
  scroll_->setWidget(page);

  // The product word, its letters spaced.
  auto* word = UI::label(QStringLiteral("QUILLMERE"), 26, UI::GOLD, true);
  QFont word_font = UI::font(26, true);
  word_font.setLetterSpacing(QFont::AbsoluteSpacing, 9);
  word->setFont(word_font);
  word->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(UI::css(UI::GOLD)));
  column->addWidget(word);
  column->addWidget(UI::label(QStringLiteral("私人练习室"), 15, UI::MUTED, true));

  // Hero panel.
  QFrame* hero = UI::panel(UI::PANEL, 18, 16);
  auto* hero_column = static_cast<QVBoxLayout*>(hero->layout());
  hero_column->setSpacing(8);
  hero_column->addWidget(UI::label(QStringLiteral("每一手，都更明白"), 28, UI::TEXT, true));
  hero_column->addWidget(UI::label(QStringLiteral("自由对战 · 即时教练 · 回到关键决定"), 16, UI::MUTED, true));
  auto* art = new LobbyArt(hero);
  art->setFixedHeight(140);
  hero_column->addWidget(art);
  note_ = UI::label(QString(), 16, UI::TEXT, true);
  hero_column->addWidget(note_);
  primary_ = UI::button(QString(), {}, UI::GREEN, 60);
  new_table_ = UI::button(QStringLiteral("另开一张牌桌"), {}, UI::BUTTON, 48);
  hero_column->addWidget(primary_);
  hero_column->addWidget(new_table_);
  column->addWidget(hero);

  // Learning route and today's practice.
  learning_ = new HomeCard;
  column->addWidget(learning_);
  today_ = UI::label(QString(), 15, UI::MUTED);
  column->addWidget(today_);

  // The two large entries.
  column->addSpacing(6);
  column->addWidget(UI::label(QStringLiteral("今天，练好一个决定"), 20, UI::TEXT));
  auto* entry_row = new QHBoxLayout;
  entry_row->setSpacing(12);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const HomeRules::Entry& entry = HomeRules::entries()[i];
    entries_[i] = new HomeCard;
    entries_[i]->set_texts(HomeRules::entry_number(entry), HomeRules::entry_title(entry), entry.description);
    entries_[i]->setToolTip(HomeRules::entry_tooltip(entry));
    entry_row->addWidget(entries_[i], 1);
  }
  column->addLayout(entry_row);

  status_ = UI::label(QString(), 15, UI::MUTED, true);
  column->addWidget(status_);
  column->addStretch(1);

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(12);
  settings_ = UI::button(QStringLiteral("设置"), {}, UI::BUTTON, 46);
  help_ = UI::button(QStringLiteral("帮助与关于"), {}, UI::BUTTON, 46);
  for (QPushButton* b : {settings_, help_}) {
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bottom->addWidget(b, 1);
  }
  column->addLayout(bottom);
  footer_ = UI::label(HomeRules::footer(UI::qtext(std::string(VERSION))), 13, UI::MUTED, true);
  column->addWidget(footer_);

  wire(primary_, QStringLiteral("play"));
  wire(new_table_, QStringLiteral("new"));
  wire(learning_, QStringLiteral("academy"));
  for (std::size_t i = 0; i < entries_.size(); ++i) wire(entries_[i], HomeRules::entries()[i].destination);
  wire(settings_, QStringLiteral("settings"));
  wire(help_, QStringLiteral("help"));

  update_session(false, false, QString());
  update_learning({});
  set_status(HomeRules::status_line(false, QString(), false));
}

void Home::wire(QAbstractButton* button, const QString& name) {
  buttons_[name] = button;
  connect(button, &QAbstractButton::clicked, this, [this, button, name] {
    // The release that ends a drag of the page is not a tap.
    if (!TouchScroll::may_activate(button)) return;
    emit destination(name);
  });
}

QAbstractButton* Home::button_for(const QString& destination) const {
  const auto found = buttons_.find(destination);
  return found == buttons_.end() ? nullptr : found->second;
}

void Home::update_session(bool active, bool saved, const QString& detail) {
  primary_->setText(HomeRules::primary_text(active, saved));
  new_table_->setVisible(HomeRules::shows_new_table(active, saved));
  note_->setText(HomeRules::session_note(active, saved, detail));
}

void Home::update_learning(const HomeRules::Learning& learning) {
  learning_->set_texts(QString(), HomeRules::learning_title(learning), HomeRules::learning_detail(learning));
  today_->setText(HomeRules::today_line(learning));
}

void Home::set_status(const QString& text) { status_->setText(text); }

void Home::set_version(const QString& version) { footer_->setText(HomeRules::footer(version)); }

void Home::set_available(const QString& destination, bool available) {
  if (QAbstractButton* b = button_for(destination)) b->setEnabled(available);
}

void Home::reset_scroll() { scroll_->reset_scroll(0); }

QWidget* Home::default_control() const { return primary_; }

void Home::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), UI::BACKGROUND);
  // A soft warm light behind the hero panel.
  QRadialGradient glow(QPointF(width() / 2.0, height() * 0.22), std::max(width(), 1) * 0.8);
  glow.setColorAt(0, QColor(0x23, 0x3a, 0x38, 200));
  glow.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(rect(), glow);
}

}  // namespace qm
