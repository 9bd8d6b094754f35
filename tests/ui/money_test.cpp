#include "ui/money.h"

#include <gtest/gtest.h>

#include "ui/money_display.h"
#include "ui/outcome.h"

namespace qm {
namespace {

struct MoneyCase {
  int chips;
  bool use_bb;
  std::string money, grouped;
};

class MoneyText : public ::testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyText, WritesChipsPlainAndBigBlindsWithOneDecimal) {
  const MoneyCase& c = GetParam();
  EXPECT_EQ(UI::money(c.chips, 10, c.use_bb), c.money);
  EXPECT_EQ(UI::grouped_number(c.chips, 10, c.use_bb), c.grouped);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoneyText,
                         ::testing::Values(MoneyCase{1000, false, "1000", "1,000"}, MoneyCase{1000, true, "100 BB", "100"},
                                           MoneyCase{5, true, "0.5 BB", "0.5"}, MoneyCase{20, true, "2 BB", "2"},
                                           MoneyCase{15, true, "1.5 BB", "1.5"}, MoneyCase{3, true, "0.3 BB", "0.3"},
                                           MoneyCase{-15, false, "-15", "-15"}, MoneyCase{-15, true, "-1.5 BB", "-1.5"},
                                           MoneyCase{12345, false, "12345", "12,345"},
                                           MoneyCase{12345, true, "1234.5 BB", "1,234.5"},
                                           MoneyCase{-1234567, false, "-1234567", "-1,234,567"},
                                           MoneyCase{0, true, "0 BB", "0"}, MoneyCase{999, false, "999", "999"}));

TEST(MoneyDisplayTexts, TooltipsNameTheRole) {
  EXPECT_EQ(MoneyArt::tooltip(MoneyRole::Stack, {}, 995, 10, true), QStringLiteral("剩余筹码 99.5 BB"));
  EXPECT_EQ(MoneyArt::tooltip(MoneyRole::Wager, {}, 30, 10, false), QStringLiteral("本轮投入 30"));
  EXPECT_EQ(MoneyArt::tooltip(MoneyRole::Pot, QStringLiteral("已分配"), 300, 10, true), QStringLiteral("已分配 30 BB"));
  EXPECT_EQ(MoneyArt::min_height(MoneyRole::Pot), 60);
  EXPECT_EQ(MoneyArt::min_height(MoneyRole::Wager), 28);
  EXPECT_EQ(MoneyArt::min_height(MoneyRole::Stack), 44);
}

PlayerView finished(std::vector<PotEntry> pots, std::vector<int> payouts, std::vector<int> contributions) {
  PlayerView view;
  for (int i = 0; i < static_cast<int>(payouts.size()); ++i) {
    Seat s;
    s.id = i;
    s.name = i == 0 ? "你" : "座位" + std::to_string(i);
    view.seats.push_back(s);
  }
  view.phase = Phase::Complete;
  view.result.valid = true;
  view.result.pots = std::move(pots);
  view.result.payouts = std::move(payouts);
  view.result.contributions = std::move(contributions);
  return view;
}

TEST(OutcomeTexts, SummariesNameSplitsSidePotsOrTheWinners) {
  const PotEntry single{100, {0, 1}, {1}, {{1, 100}}};
  const PotEntry split{100, {0, 1}, {0, 1}, {{0, 50}, {1, 50}}};
  EXPECT_EQ(Outcome::summary(finished({single}, {0, 100, 0}, {50, 50, 0})), "座位1赢得底池");
  EXPECT_EQ(Outcome::summary(finished({split}, {50, 50}, {50, 50})), "平分底池");
  EXPECT_EQ(Outcome::summary(finished({single, single, split}, {50, 250, 0}, {100, 100, 100})), "平分边池 2");
  EXPECT_EQ(Outcome::summary(finished({single, single}, {0, 200, 0}, {100, 100, 0})), "主池 / 边池已分配");
  const PlayerView view = finished({single}, {0, 100, 20}, {50, 50, 20});
  EXPECT_EQ(Outcome::net_text(view, 0, true), "净输 5 BB");
  EXPECT_EQ(Outcome::net_text(view, 1, false), "净赢 +50");
  EXPECT_EQ(Outcome::net_text(view, 2, true), "不输不赢 0 BB");
  EXPECT_EQ(Outcome::net_text(view, 2, false), "不输不赢 0");
}

}  // namespace
}  // namespace qm
