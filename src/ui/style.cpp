#include "ui/style.h"

#include <QElapsedTimer>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::UI {

qint64 steady_ms() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

QFont font(double pixel_size, bool bold) {
  QFont f;
  f.setFamilies({"Microsoft YaHei", "Noto Sans CJK SC", "sans-serif"});
  f.setPixelSize(std::max(1, static_cast<int>(pixel_size + 0.5)));
  f.setBold(bold);
  return f;
}

QString css(const QColor& color) {
  if (color.alpha() == 255) return color.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

namespace {

QString theme_style_sheet(bool mobile) {
  const int size = mobile ? 21 : 18;
  return QStringLiteral(
             "QWidget { color: %1; font-size: %2px; }"
             "QToolTip { color: %1; background: %3; border: 1px solid %4; border-radius: 6px; padding: 6px; }"
             "QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox, QTextEdit, QPlainTextEdit {"
             "  background: %8; border: 1px solid %4; border-radius: 8px; padding: 6px 8px;"
             "  selection-background-color: %5; }"
             "QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus { border: 2px solid %6; }"
             "QDoubleSpinBox::up-button, QDoubleSpinBox::down-button, QSpinBox::up-button, QSpinBox::down-button"
             "  { width: 0px; border: none; }"
             "QComboBox QAbstractItemView, QMenu { background: %3; border: 1px solid %4; selection-background-color: %5; }"
             "QMenu::item { padding: 8px 18px; } QMenu::item:selected { background: %5; }"
             "QTabBar::tab { background: %3; color: %7; padding: 8px 16px; border: 1px solid %4;"
             "  border-top-left-radius: 8px; border-top-right-radius: 8px; }"
             "QTabBar::tab:selected { color: %6; border-bottom: 2px solid %6; }"
             "QSlider::groove:horizontal { height: 8px; background: %8; border: 1px solid %4; border-radius: 4px; }"
             "QSlider::sub-page:horizontal { background: %5; border-radius: 4px; }"
             "QSlider::handle:horizontal { background: %6; width: 26px; margin: -10px 0; border-radius: 13px; }"
             "QSlider::handle:horizontal:disabled { background: %7; }"
             "QSlider::sub-page:horizontal:disabled { background: %4; }"
             "QScrollBar:vertical { background: transparent; width: 10px; }"
             "QScrollBar::handle:vertical { background: %4; border-radius: 5px; min-height: 30px; }"
             "QScrollBar::add-line, QScrollBar::sub-line { height: 0px; }")
      .arg(css(TEXT))
      .arg(size)
      .arg(css(PANEL))
      .arg(css(BORDER))
      .arg(css(GREEN))
      .arg(css(GOLD))
      .arg(css(MUTED))
      .arg(css(FIELD));
}

}  // namespace

void make_theme(QApplication& app, bool mobile) {
  QFont f = font(mobile ? 21 : 18);
  app.setFont(f);
  QPalette palette = app.palette();
  palette.setColor(QPalette::Window, BACKGROUND);
  palette.setColor(QPalette::WindowText, TEXT);
  palette.setColor(QPalette::Base, FIELD);
  palette.setColor(QPalette::Text, TEXT);
  palette.setColor(QPalette::Button, BUTTON);
  palette.setColor(QPalette::ButtonText, TEXT);
  palette.setColor(QPalette::ToolTipBase, PANEL);
  palette.setColor(QPalette::ToolTipText, TEXT);
  palette.setColor(QPalette::Highlight, GREEN);
  app.setPalette(palette);
  app.setStyleSheet(theme_style_sheet(mobile));
}

QFrame* panel(const QColor& color, int radius, int padding, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName("panel");
  frame->setStyleSheet(QStringLiteral("QFrame#panel { background: %1; border-radius: %2px; border: 1px solid %3; }")
                           .arg(css(color))
                           .arg(radius)
                           .arg(css(BORDER)));
  // No drop-shadow effect: graphics effects ignore the column's scale and would draw the panel
  // at full size over the scaled window. The border and the darker page behind set it off.
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(padding, padding, padding, padding);
  return frame;
}

QLabel* label(const QString& text, int size, const QColor& color, bool centered, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; background: transparent; }")
                       .arg(css(color))
                       .arg(size));
  l->setWordWrap(true);
  if (centered) l->setAlignment(Qt::AlignCenter);
  return l;
}

QString button_style(const QColor& color, int height) {
  return QStringLiteral(
             "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
             "  min-height: %4px; min-width: 64px; padding: 0px 12px; }"
             "QPushButton:hover { background: %5; }"
             "QPushButton:pressed, QPushButton:checked { background: %6; }"
             "QPushButton:focus { border: 2px solid %7; }"
             "QPushButton:disabled { background: %9; color: %8; border: 1px solid %10; }")
      .arg(css(color))
      .arg(css(TEXT))
      .arg(css(color.lighter(125)))
      .arg(std::max(0, height - 4))
      .arg(css(color.lighter(115)))
      .arg(css(color.lighter(106)))
      .arg(css(GOLD))
      .arg(css(MUTED))
      .arg(css(DISABLED))
      .arg(css(DISABLED_BORDER));
}

QPushButton* button(const QString& text, std::function<void()> callback, const QColor& color, int height,
                    QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setStyleSheet(button_style(color, height));
  b->setMinimumHeight(height);
  b->setMinimumWidth(64);
  b->setCursor(Qt::PointingHandCursor);
  if (callback) QObject::connect(b, &QPushButton::clicked, b, [cb = std::move(callback)] { cb(); });
  return b;
}

}  // namespace qm::UI
