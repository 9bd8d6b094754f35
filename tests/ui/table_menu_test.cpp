#include "ui/table_menu.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>

#include "qt_app.h"

namespace qm {
namespace {

TEST(TableMenu, ListsTheEntriesInOrderUnderItsTitle) {
  test::app();
  QWidget host;
  TableMenu menu(&host);
  const std::array<QString, 7> expected{QStringLiteral("牌桌设置"), QStringLiteral("新建牌桌"),
                                        QStringLiteral("历史牌局与复盘"), QStringLiteral("训练室"),
                                        QStringLiteral("玩法帮助"), QStringLiteral("本手行动记录"),
                                        QStringLiteral("返回主界面 · 保留牌桌")};
  EXPECT_EQ(TableMenu::entries(), expected);
  for (const QString& entry : expected) {
    ASSERT_NE(menu.entry_button(entry), nullptr);
    EXPECT_EQ(menu.entry_button(entry)->text(), entry);
  }
  EXPECT_EQ(menu.entry_button(QStringLiteral("不存在")), nullptr);
  menu.open_menu();
  EXPECT_EQ(menu.heading(), QStringLiteral("牌桌菜单"));
}

TEST(TableMenu, AnEntryClosesTheMenuBeforeItsDestinationIsReported) {
  test::app();
  QWidget host;
  host.resize(540, 960);
  TableMenu menu(&host);
  host.show();
  menu.open_menu();
  bool hidden_when_reported = false;
  QString reported;
  QObject::connect(&menu, &TableMenu::destination, [&](const QString& entry) {
    hidden_when_reported = menu.isHidden();
    reported = entry;
  });
  QSignalSpy closed(&menu, &BottomSheet::closed);
  menu.entry_button(QStringLiteral("新建牌桌"))->click();
  EXPECT_EQ(reported, QStringLiteral("新建牌桌"));
  EXPECT_TRUE(hidden_when_reported);
  EXPECT_EQ(closed.count(), 1);

  menu.set_available(QStringLiteral("训练室"), false);
  EXPECT_FALSE(menu.entry_button(QStringLiteral("训练室"))->isEnabled());
  EXPECT_TRUE(menu.entry_button(QStringLiteral("本手行动记录"))->isEnabled());
}

}  // namespace
}  // namespace qm
