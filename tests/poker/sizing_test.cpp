#include "poker/sizing.h"

#include <cmath>
#include <limits>

#include <ostream>

#include <gtest/gtest.h>

#include "poker/rng.h"

namespace qm {
namespace {

LegalActions raise_range(int min_to, int max_to, int to_call = 0) {
  LegalActions legal;
  legal.valid = true;
  legal.fold = true;
  legal.check = to_call == 0;
  legal.call = to_call > 0;
  legal.call_amount = to_call;
  legal.to_call = to_call;
  legal.raise = true;
  legal.min_raise_to = min_to;
  legal.max_raise_to = max_to;
  legal.all_in = true;
  return legal;
}

struct ClampCase {
  const char* name;
  double target;
  int min_to, max_to;
  int expected;
};
// Failures name the case, not its bytes.
void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class SizingClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(SizingClamp, HoldsEveryWishWithinTheLegalRange) {
  const ClampCase& c = GetParam();
  const LegalActions legal = raise_range(c.min_to, c.max_to);
  EXPECT_EQ(Sizing::clamp_target(c.target, legal), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SizingClamp,
    ::testing::Values(ClampCase{"inside", 45, 20, 1000, 45}, ClampCase{"below_minimum", 12, 20, 1000, 20},
                      ClampCase{"above_stack", 5000, 20, 1000, 1000},
                      ClampCase{"short_stack_low_wish", 12, 30, 25, 25},
                      ClampCase{"short_stack_high_wish", 900, 30, 25, 25},
                      ClampCase{"negative", -40, 20, 1000, 20}, ClampCase{"half_rounds_up", 44.5, 20, 1000, 45},
                      ClampCase{"nan_is_smallest", std::numeric_limits<double>::quiet_NaN(), 20, 1000, 20},
                      ClampCase{"infinity", std::numeric_limits<double>::infinity(), 20, 1000, 1000},
                      ClampCase{"minus_infinity", -std::numeric_limits<double>::infinity(), 20, 1000, 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sizing, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(Sizing::round_half_away(2.5), 3);
  EXPECT_EQ(Sizing::round_half_away(-2.5), -3);
  EXPECT_EQ(Sizing::round_half_away(2.49), 2);
  EXPECT_EQ(Sizing::round_half_away(std::nan("")), 0);
  EXPECT_GT(Sizing::round_half_away(1e300), std::int64_t{1} << 40);
}

TEST(Sizing, EveryRuleGivesZeroWhenRaisingIsNotLegal) {
  LegalActions no_raise = raise_range(20, 1000, 10);
  no_raise.raise = false;
  const LegalActions empty;
  for (const LegalActions& legal : {no_raise, empty}) {
    EXPECT_EQ(Sizing::clamp_target(std::int64_t{50}, legal), 0);
    EXPECT_EQ(Sizing::from_bb(3.0, 10, legal), 0);
    EXPECT_EQ(Sizing::from_pot(0.5, 100, 10, legal), 0);
  }
}

TEST(Sizing, BigBlindWishesRoundToWholeChips) {
  const LegalActions legal = raise_range(20, 1000, 10);
  EXPECT_EQ(Sizing::from_bb(2.5, 10, legal), 25);
  EXPECT_EQ(Sizing::from_bb(2.25, 10, legal), 23);  // 22.5 rounds away from zero
  EXPECT_EQ(Sizing::from_bb(1.0, 10, legal), 20);   // below the minimum raise
  EXPECT_EQ(Sizing::from_bb(500.0, 10, legal), 1000);
}

TEST(Sizing, PotFractionIsMeasuredOnThePotAfterTheOwnCall) {
  // Nothing to call into a pot of 100: half pot is a bet of 50.
  EXPECT_EQ(Sizing::from_pot(0.5, 100, 0, raise_range(10, 1000)), 50);
  // Facing 20 into a pot that now holds 60: pot-sized is 20 + (60 + 20).
  EXPECT_EQ(Sizing::from_pot(1.0, 60, 20, raise_range(40, 1000, 20)), 100);
  // A third of 100 is 33.33: 20 + 33.
  EXPECT_EQ(Sizing::from_pot(1.0 / 3.0, 80, 20, raise_range(40, 1000, 20)), 53);
  EXPECT_EQ(Sizing::from_pot(0.5, 75, 20, raise_range(40, 1000, 20)), 68);  // 20 + round(47.5)
  EXPECT_EQ(Sizing::from_pot(10.0, 60, 20, raise_range(40, 300, 20)), 300);
}

TEST(Sizing, ShortAllInThatDoesNotReopenLeavesNoRaise) {
  Table table({1000, 45, 1000}, 5, 10, 7);
  ASSERT_EQ(table.start_hand(0), "");
  ASSERT_EQ(table.act(0, "raise", 30), "");
  ASSERT_EQ(table.act(1, "all_in"), "");  // to 45: an increment of 15 < 20
  ASSERT_EQ(table.act(2, "call"), "");
  const PlayerView view = table.view_for(0);
  ASSERT_FALSE(view.legal.empty());
  ASSERT_FALSE(view.legal.raise);
  EXPECT_EQ(Sizing::clamp_target(std::int64_t{200}, view.legal), 0);
  EXPECT_EQ(Sizing::from_bb(10.0, 10, view.legal), 0);
  EXPECT_EQ(Sizing::from_pot(0.75, view), 0);
}

TEST(Sizing, SeatBelowTheMinimumRaiseGetsItsAllInFromEveryRule) {
  Table table({1000, 25}, 5, 10, 7);
  ASSERT_EQ(table.start_hand(0), "");
  ASSERT_EQ(table.act(0, "raise", 20), "");
  const PlayerView view = table.view_for(1);
  ASSERT_TRUE(view.legal.raise);
  ASSERT_GT(view.legal.min_raise_to, view.legal.max_raise_to);
  EXPECT_EQ(Sizing::clamp_target(21, view.legal), 25);
  EXPECT_EQ(Sizing::from_bb(2.5, 10, view.legal), 25);
  EXPECT_EQ(Sizing::from_pot(0.33, view), 25);
  EXPECT_EQ(table.act(1, "raise", Sizing::from_pot(0.33, view)), "");
}

// Whatever the wish, a nonzero result is a raise the table accepts, and zero means no raise was legal.
TEST(Sizing, EveryResultIsAcceptedByTheTable) {
  Rng rng(11);
  int raises_checked = 0;
  for (int hand = 0; hand < 150; ++hand) {
    const int seats = 2 + rng.below(8);
    std::vector<int> stacks;
    for (int i = 0; i < seats; ++i) stacks.push_back(rng.below(4) == 0 ? 1 + rng.below(40) : 100 + rng.below(2000));
    Table table(stacks, 5, 10, hand);
    ASSERT_EQ(table.start_hand(), "");
    while (table.actor >= 0) {
      const PlayerView view = table.view_for(table.actor);
      const double fraction = rng.uniform() * 2.0;
      const double bb = rng.uniform() * 60.0;
      for (int total : {Sizing::from_pot(fraction, view), Sizing::from_bb(bb, 10, view.legal),
                        Sizing::clamp_target(std::int64_t{rng.below(3000)}, view.legal)}) {
        if (!view.legal.raise) {
          EXPECT_EQ(total, 0);
          continue;
        }
        Table probe = table;
        EXPECT_EQ(probe.act(table.actor, "raise", total), "") << "total " << total;
        ++raises_checked;
      }
      // Move on with a mix of calls, checks, folds and raises.
      const int pick = rng.below(10);
      const LegalActions& legal = view.legal;
      std::string message;
      if (pick < 2 && legal.raise) {
        message = table.act(table.actor, "raise", Sizing::from_pot(0.5, view));
      } else if (legal.check) {
        message = table.act(table.actor, "check");
      } else if (pick < 7) {
        message = table.act(table.actor, "call");
      } else {
        message = table.act(table.actor, "fold");
      }
      ASSERT_EQ(message, "");
    }
  }
  EXPECT_GT(raises_checked, 300);
}

}  // namespace
}  // namespace qm
