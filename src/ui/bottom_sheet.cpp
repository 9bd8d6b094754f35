#include "ui/bottom_sheet.h"

#include <utility>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/frame_driver.h"
#include "ui/style.h"
#include "ui/touch_scroll.h"

namespace qm {

namespace {

constexpr bool MOBILE =
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    true;
#else
    false;
#endif

}  // namespace

BottomSheet::BottomSheet(QWidget* host, Navigation::Overlay slot, bool touch_scroll) : Backdrop(slot, host, 150) {
  keyboard_height = [this]() -> int {
    if (!MOBILE) return 0;
    const QRectF keyboard = QGuiApplication::inputMethod()->keyboardRectangle();
    const QWidget* top = window();
    const int window_height = std::max(1, top ? top->height() : 1);
    return static_cast<int>(keyboard.height() * height() / window_height);
  };
  panel_ = UI::panel(UI::PANEL, 18, 0, this);
  auto* column = static_cast<QVBoxLayout*>(panel_->layout());
  column->setContentsMargins(18, 14, 18, 16);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  title_ = UI::label(QString(), 20, UI::GOLD);
  title_->setWordWrap(false);
  close_ = UI::button(QStringLiteral("收起"), [this] { close_sheet(); }, UI::BUTTON, 40);
  header->addWidget(title_, 1);
  header->addWidget(close_);
  column->addLayout(header);
  if (touch_scroll) scroll_ = new TouchScroll(panel_);
  else scroll_ = new QScrollArea(panel_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* body = new QWidget;
  body->setObjectName("sheet_body");
  body->setStyleSheet(QStringLiteral("QWidget#sheet_body { background: transparent; }"));
  content_ = new QVBoxLayout(body);
  content_->setContentsMargins(0, 0, 6, 0);
  content_->setSpacing(12);
  scroll_->setWidget(body);
  scroll_->viewport()->setAutoFillBackground(false);
  body->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);
  footer_ = new QHBoxLayout;
  footer_->setSpacing(10);
  column->addLayout(footer_);
}

BottomSheet::~BottomSheet() {
  if (follow_keyboard_) FrameDriver::shared()->unsubscribe(follow_keyboard_);
}

QString BottomSheet::heading() const { return title_->text(); }

QRect BottomSheet::panel_geometry(QSize sheet, int preferred, int keyboard) {
  // Narrow below 850; the panel rises above the keyboard and never below 226 high
  // unless the host asks for less.
  const bool narrow = sheet.width() < 850;
  const int available = std::max(250, sheet.height() - keyboard);
  const int width = narrow ? sheet.width() : std::min(760, sheet.width() - 40);
  const int height = std::min(preferred, available - 24);
  return QRect((sheet.width() - width) / 2, available - height, width, height);
}

void BottomSheet::place_panel() {
  panel_->setGeometry(panel_geometry(size(), preferred_height, keyboard_height ? keyboard_height() : 0));
}

QWidget* BottomSheet::default_control() const { return close_; }

void BottomSheet::open(const QString& heading) {
  title_->setText(heading);
  show();
  raise();
  relayout();
  scroll_->verticalScrollBar()->setValue(0);
  if (auto* touch = qobject_cast<TouchScroll*>(scroll_)) touch->reset_scroll(0);
  close_->setFocus(Qt::OtherFocusReason);
  if (MOBILE && !follow_keyboard_) {
    follow_keyboard_ = FrameDriver::shared()->subscribe([this](std::int64_t, std::int64_t) { relayout(); });
  }
}

void BottomSheet::close_sheet() {
  if (MOBILE) QGuiApplication::inputMethod()->hide();
  FrameDriver::shared()->unsubscribe(std::exchange(follow_keyboard_, 0));
  hide();
  emit closed();
}

}  // namespace qm
