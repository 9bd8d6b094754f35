#include "ui/money_display.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(MoneyDisplayTexts, TooltipsNameTheRole) {
  EXPECT_EQ(MoneyArt::tooltip(MoneyRole::Stack, {}, 995, 10, true), QStringLiteral("剩余筹码 99.5 BB"));
  EXPECT_EQ(MoneyArt::tooltip(MoneyRole::Wager, {}, 30, 10, false), QStringLiteral("本轮投入 30"));
  EXPECT_EQ(MoneyArt::tooltip(MoneyRole::Pot, QStringLiteral("已分配"), 300, 10, true), QStringLiteral("已分配 30 BB"));
  EXPECT_EQ(MoneyArt::min_height(MoneyRole::Pot), 60);
  EXPECT_EQ(MoneyArt::min_height(MoneyRole::Wager), 28);
  EXPECT_EQ(MoneyArt::min_height(MoneyRole::Stack), 44);
}

}  // namespace
}  // namespace qm
