#include "ui/ai_bar.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ui/style.h"

namespace qm {

namespace AiBarRules {

bool bar_shown(const QString& error, bool taken_over) { return !error.isEmpty() || taken_over; }

QString bar_text(const QString& error) {
  if (!error.isEmpty()) return QStringLiteral("连接暂停 · ") + error;
  return QStringLiteral("本手部分 AI 已由本地电脑接管 · 点击查看");
}

QString dialogue_text(const QString& error, const QStringList& taken_over_names,
                      const std::vector<std::pair<QString, QString>>& lines) {
  QStringList paragraphs;
  if (!error.isEmpty()) paragraphs << error + QStringLiteral("\n返回牌桌后重试、接管或配置服务。");
  for (const QString& name : taken_over_names) paragraphs << name + QStringLiteral("：本手由本地电脑接管，下手恢复在线。");
  for (const auto& [name, text] : lines) paragraphs << name + QStringLiteral("：") + text;
  return paragraphs.join(QStringLiteral("\n\n"));
}

}  // namespace AiBarRules

AiBar::AiBar(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // A slim amber strip: it reports a state, it is not one of the dock's actions.
  bar_ = UI::button(QString(), [this] { emit opened(); }, UI::RAISE, 40);
  bar_->setStyleSheet(bar_->styleSheet() + QStringLiteral("QPushButton { text-align: left; padding-left: 14px; }"));
  bar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(bar_);
  row_ = new QWidget(this);
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  retry_ = UI::button(AiBarRules::RETRY, [this] { emit retry_requested(); }, UI::GREEN, 48);
  take_over_ = UI::button(AiBarRules::TAKE_OVER, [this] { emit take_over_requested(); }, UI::BUTTON, 48);
  configure_ = UI::button(AiBarRules::CONFIGURE, [this] { emit configure_requested(); }, UI::BUTTON, 48);
  for (QPushButton* b : {bar_, retry_, take_over_, configure_}) b->setFocusPolicy(Qt::TabFocus);
  for (QPushButton* b : {retry_, take_over_, configure_}) {
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(b, 1);
  }
  column->addWidget(row_);
  row_->hide();
  hide();
}

void AiBar::show_state(const QString& error, bool taken_over, bool usable) {
  const bool shown = AiBarRules::bar_shown(error, taken_over);
  if (shown) {
    text_ = AiBarRules::bar_text(error);
    bar_->setToolTip(text_);
    fit_text();
  }
  row_->setVisible(shown && !error.isEmpty());
  for (QPushButton* b : {retry_, take_over_, configure_}) b->setEnabled(usable);
  setVisible(shown);
}

void AiBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit_text();
}

void AiBar::fit_text() {
  // The style sheet's left padding and a little room on the right.
  const int room = std::max(0, bar_->width() - 14 - 12);
  bar_->setText(bar_->fontMetrics().elidedText(text_, Qt::ElideRight, room));
}

}  // namespace qm
