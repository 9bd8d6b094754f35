#include "ui/table_menu.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "ui/style.h"

namespace qm {

const QString TableMenu::TITLE = QStringLiteral("牌桌菜单");

const std::array<QString, 7>& TableMenu::entries() {
  static const std::array<QString, 7> list{
      QStringLiteral("牌桌设置"), QStringLiteral("新建牌桌"), QStringLiteral("历史牌局与复盘"),
      QStringLiteral("训练室"),   QStringLiteral("玩法帮助"), QStringLiteral("本手行动记录"),
      QStringLiteral("返回主界面 · 保留牌桌")};
  return list;
}

TableMenu::TableMenu(QWidget* host) : BottomSheet(host, Navigation::Overlay::Menu) {
  preferred_height = 610;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const QString entry = entries()[i];
    buttons_[i] = UI::button(entry, [this, entry] {
      close_sheet();
      emit destination(entry);
    }, UI::BUTTON, 54);
    buttons_[i]->setStyleSheet(UI::button_style(UI::BUTTON, 54) +
                               QStringLiteral("QPushButton { text-align: left; padding-left: 18px; }"));
    content()->addWidget(buttons_[i]);
  }
  content()->addStretch(1);
}

void TableMenu::open_menu() { open(TITLE); }

void TableMenu::set_available(const QString& entry, bool available) {
  if (QPushButton* b = entry_button(entry)) b->setEnabled(available);
}

QPushButton* TableMenu::entry_button(const QString& entry) const {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (entries()[i] == entry) return buttons_[i];
  }
  return nullptr;
}

}  // namespace qm
