#include "poker/money.h"

#include <ostream>

#include <gtest/gtest.h>

namespace qm {
namespace {

struct MoneyCase {
  int chips;
  bool use_bb;
  std::string money, grouped;
};
// Failures name the case, not its bytes.
void PrintTo(const MoneyCase& c, std::ostream* os) { *os << c.chips << (c.use_bb ? " chips in BB" : " chips"); }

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

}  // namespace
}  // namespace qm
