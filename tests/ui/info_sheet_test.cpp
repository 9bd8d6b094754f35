#include "ui/info_sheet.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "qt_app.h"
#include "ui/touch_scroll.h"

namespace qm {
namespace {

TEST(InfoRules, OnlyOpponentSeatsOfAnOpenTableOfferConfiguration) {
  const struct {
    bool table_open;
    int seat, seats;
    bool shown;
  } cases[] = {{true, 0, 6, false}, {true, 1, 6, true}, {true, 5, 6, true}, {true, 6, 6, false},
               {true, -1, 6, false}, {false, 1, 6, false}, {true, 1, 2, true}, {true, 2, 2, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(InfoRules::shows_configure(c.table_open, c.seat, c.seats), c.shown)
        << c.table_open << " seat " << c.seat << " of " << c.seats;
  }
}

TEST(InfoRules, SeatDetailsJoinTooltipModelStatusAndCards) {
  const QString tooltip = QStringLiteral("小夏 · 标准 · 均衡\n剩余筹码 99 BB · 本轮投入 1 BB");
  EXPECT_EQ(InfoRules::seat_heading(QStringLiteral("小夏")), QStringLiteral("小夏 · 座位详情"));
  EXPECT_EQ(InfoRules::seat_details(tooltip, QString(), QStringLiteral("思考中"), {}),
            tooltip + QStringLiteral("\n\n思考中\n底牌：未公开"));
  EXPECT_EQ(InfoRules::seat_details(tooltip, QStringLiteral("deepseek-chat"), QStringLiteral("跟注"), {}),
            tooltip + QStringLiteral("\nAI 模型：deepseek-chat\n\n跟注\n底牌：未公开"));
  const std::vector<Card> hole = {parse_card("As"), parse_card("Kd")};
  EXPECT_EQ(InfoRules::seat_details(tooltip, QString(), QString(), hole),
            tooltip + QStringLiteral("\n\n底牌：") + QString::fromStdString(cards_text(hole)));
  EXPECT_EQ(InfoRules::sheet_height(false), 610);
  EXPECT_EQ(InfoRules::sheet_height(true), 880);
}

TEST(InfoSheet, ShowsTheTextRemembersTheSeatAndReportsConfiguration) {
  test::app();
  QWidget host;
  host.resize(540, 960);
  InfoSheet sheet(&host);
  host.show();
  EXPECT_TRUE(qobject_cast<TouchScroll*>(sheet.scroll_area()) != nullptr);
  QSignalSpy configure(&sheet, &InfoSheet::configure_requested);
  sheet.show_info(QStringLiteral("阿岚 · 座位详情"), QStringLiteral("第一行\n第二行"), 2, true);
  EXPECT_FALSE(sheet.isHidden());
  EXPECT_EQ(sheet.heading(), QStringLiteral("阿岚 · 座位详情"));
  EXPECT_EQ(sheet.text(), QStringLiteral("第一行\n第二行"));
  EXPECT_EQ(sheet.seat(), 2);
  EXPECT_EQ(sheet.preferred_height, 610);
  EXPECT_FALSE(sheet.configure_button()->isHidden());
  sheet.configure_button()->click();
  ASSERT_EQ(configure.count(), 1);
  EXPECT_EQ(configure[0][0].toInt(), 2);

  QSignalSpy closed(&sheet, &BottomSheet::closed);
  sheet.close_button()->click();
  EXPECT_TRUE(sheet.isHidden());
  EXPECT_EQ(closed.count(), 1);
  sheet.show_info(QStringLiteral("本手行动记录"), QStringLiteral("牌局 ID  QM-0"), -1, false, 880);
  EXPECT_TRUE(sheet.configure_button()->isHidden());
  EXPECT_EQ(sheet.seat(), -1);
  EXPECT_EQ(sheet.preferred_height, 880);
}

}  // namespace
}  // namespace qm
