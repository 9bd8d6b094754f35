#include "ui/confirm_dialog.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/style.h"

namespace qm {

ConfirmDialog::ConfirmDialog(QWidget* host) : Backdrop(Navigation::Overlay::Confirmation, host, 160) {
  panel_ = UI::panel(UI::PANEL, 16, 0, this);
  auto* column = static_cast<QVBoxLayout*>(panel_->layout());
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(12);
  caption_ = UI::label(QStringLiteral("请确认这次操作"), 15, UI::MUTED);
  heading_ = UI::label(QString(), 22, UI::GOLD);
  message_ = UI::label(QString(), 17, UI::TEXT);
  column->addWidget(caption_);
  column->addWidget(heading_);
  column->addWidget(message_);
  buttons_ = new QBoxLayout(QBoxLayout::TopToBottom);
  buttons_->setSpacing(10);
  cancel_ = UI::button(QStringLiteral("取消，保留当前状态"), [this] { cancel(); });
  accept_ = UI::button(QString(), [this] {
    hide();
    emit accepted();
  }, UI::GREEN);
  buttons_->addWidget(cancel_);
  buttons_->addWidget(accept_);
  column->addSpacing(4);
  column->addLayout(buttons_);
}

QWidget* ConfirmDialog::default_control() const { return cancel_; }

QString ConfirmDialog::heading() const { return heading_->text(); }
QString ConfirmDialog::message() const { return message_->text(); }

void ConfirmDialog::open(const QString& heading, const QString& message, const QString& action) {
  heading_->setText(heading);
  message_->setText(message);
  accept_->setText(action);
  show();
  raise();
  follow_host();
  cancel_->setFocus(Qt::OtherFocusReason);
}

void ConfirmDialog::cancel() {
  hide();
  emit cancelled();
}

void ConfirmDialog::set_portrait(bool value) {
  portrait_ = value;
  follow_host();
}

void ConfirmDialog::place_panel() {
  buttons_->setDirection(portrait_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  const int width = portrait_ ? std::max(200, this->width() - 32) : std::min(600, std::max(200, this->width() - 32));
  // Texts wrap at the panel width less 48 (the panel's side margins).
  for (QLabel* label : {caption_, heading_, message_}) label->setFixedWidth(width - 48);
  panel_->setFixedWidth(width);
  panel_->adjustSize();
  const int height = panel_->sizeHint().height();
  panel_->setGeometry((this->width() - width) / 2, std::max(0, (this->height() - height) / 2), width, height);
}

void ConfirmDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace qm
