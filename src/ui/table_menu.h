// TableMenu: the sheet "牌桌菜单" behind the table screen's "更多" button. One row per entry;
// pressing an entry closes the sheet first and then reports the entry's text as its
// destination, so the root opens the next screen with the menu already gone. Entries whose
// screens do not exist yet are shown disabled.
#pragma once

#include <array>

#include <QString>

#include "ui/bottom_sheet.h"

class QPushButton;

namespace qm {

class TableMenu : public BottomSheet {
  Q_OBJECT

 public:
  // In order: settings, a new table, history, training, help, the hand log, home.
  static const std::array<QString, 7>& entries();
  static const QString TITLE;

  explicit TableMenu(QWidget* host);
  void open_menu();
  void set_available(const QString& entry, bool available);
  // nullptr for an unknown entry.
  QPushButton* entry_button(const QString& entry) const;

 signals:
  void destination(const QString& entry);

 private:
  std::array<QPushButton*, 7> buttons_{};
};

}  // namespace qm
