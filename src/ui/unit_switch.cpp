#include "ui/unit_switch.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "ui/style.h"

namespace qm {

UnitSwitch::UnitSwitch(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const QString style = QStringLiteral(
                            "QPushButton { background: %1; color: %2; border: 1px solid %3; min-height: 36px;"
                            "  min-width: 56px; padding: 0 10px; font-size: 16px; }"
                            "QPushButton:checked { background: %4; color: %5; border: 1px solid %5; }"
                            "QPushButton:focus { border: 2px solid %5; }")
                            .arg(UI::css(UI::PANEL), UI::css(UI::MUTED), UI::css(UI::BORDER), UI::css(UI::GREEN),
                                 UI::css(UI::TEXT));
  const std::array<QString, 2> texts{QStringLiteral("筹码"), QStringLiteral("BB")};
  const std::array<QString, 2> tips{QStringLiteral("显示实际筹码数量"), QStringLiteral("按大盲显示金额，1 BB = 本桌大盲")};
  for (int i = 0; i < 2; ++i) {
    auto* b = new QPushButton(texts[i], this);
    b->setCheckable(true);
    b->setToolTip(tips[i]);
    b->setStyleSheet(style + (i == 0 ? QStringLiteral("QPushButton { border-top-left-radius: 10px; border-bottom-left-radius: 10px; }")
                                     : QStringLiteral("QPushButton { border-top-right-radius: 10px; border-bottom-right-radius: 10px; }")));
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, [this, i] { pressed(i); });
    row->addWidget(b);
    buttons_[i] = b;
  }
  select(1);
}

void UnitSwitch::select(int index) {
  selected_ = std::clamp(index, 0, 1);
  buttons_[selected_]->setChecked(true);
  buttons_[1 - selected_]->setChecked(false);
}

void UnitSwitch::pressed(int index) {
  if (index == selected_) {
    // A checkable button unchecks itself on a click; the selected one must stay pressed.
    buttons_[index]->setChecked(true);
    return;
  }
  select(index);
  emit item_selected(index);
}

}  // namespace qm
