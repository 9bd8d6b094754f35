// The seeded generator: reproducible streams, a state that round-trips through one integer (and its
// decimal text, as stored), and bounded draws that stay in range and are spread evenly.
#include "poker/rng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace qm {
namespace {

std::vector<std::uint64_t> draws(Rng& rng, int count) {
  std::vector<std::uint64_t> out;
  for (int i = 0; i < count; ++i) out.push_back(rng.next_u64());
  return out;
}

TEST(Rng, SeedZeroGivesTheKnownSplitMix64Stream) {
  Rng rng(0);
  EXPECT_EQ(rng.next_u64(), 0xE220A8397B1DCDAFULL);
  EXPECT_EQ(rng.next_u64(), 0x6E789E6AA1B965F4ULL);
  EXPECT_EQ(rng.next_u64(), 0x06C45D188009454FULL);
}

TEST(Rng, SameSeedGivesTheSameStreamAndOtherSeedsDiffer) {
  Rng first(42);
  Rng second(42);
  Rng other(43);
  const auto a = draws(first, 1000);
  EXPECT_EQ(a, draws(second, 1000));
  EXPECT_NE(a, draws(other, 1000));
  // A negative seed draws from the secure source: two such generators practically never agree.
  Rng random_a(-1);
  Rng random_b(-1);
  EXPECT_NE(draws(random_a, 4), draws(random_b, 4));
}

TEST(Rng, StateSavedMidStreamResumesTheSameStreamThroughItsDecimalText) {
  Rng rng(7);
  for (int i = 0; i < 37; ++i) rng.below(52);
  const std::string stored = std::to_string(rng.state());
  const auto expected = draws(rng, 200);
  Rng resumed(123);
  resumed.set_state(std::stoull(stored));
  EXPECT_EQ(draws(resumed, 200), expected);
}

TEST(Rng, BelowStaysWithinItsBound) {
  Rng rng(99);
  for (int bound : {1, 2, 3, 7, 52, 1000, 1 << 30, INT_MAX}) {
    int lowest = INT_MAX;
    int highest = -1;
    for (int i = 0; i < 20000; ++i) {
      const int v = rng.below(bound);
      ASSERT_GE(v, 0) << "bound " << bound;
      ASSERT_LT(v, bound) << "bound " << bound;
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
    if (bound <= 52) {
      EXPECT_EQ(lowest, 0) << "bound " << bound;
      EXPECT_EQ(highest, bound - 1) << "bound " << bound;
    } else {
      // 20,000 draws over a wide range reach both of its outer tenths.
      EXPECT_LT(lowest, bound / 10) << "bound " << bound;
      EXPECT_GT(highest, bound - bound / 10) << "bound " << bound;
    }
  }
}

TEST(Rng, RangeIsInclusiveAndUniformIsInTheUnitInterval) {
  Rng rng(5);
  bool saw_low = false;
  bool saw_high = false;
  for (int i = 0; i < 2000; ++i) {
    const int v = rng.range(-3, 3);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    saw_low = saw_low || v == -3;
    saw_high = saw_high || v == 3;
    const double u = rng.uniform();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  EXPECT_TRUE(saw_low);
  EXPECT_TRUE(saw_high);
}

// Chi-square over the bucket counts. With k - 1 degrees of freedom the statistic averages k - 1 with
// a spread of about sqrt(2(k - 1)); the bound sits far out in the tail, and the seeds are fixed.
TEST(Rng, BelowIsRoughlyUniform) {
  for (int bound : {2, 6, 52, 200}) {
    Rng rng(1000 + bound);
    const int per_bucket = 2000;
    std::vector<int> counts(bound, 0);
    for (int i = 0; i < bound * per_bucket; ++i) ++counts[rng.below(bound)];
    double chi_square = 0;
    for (int c : counts) chi_square += double(c - per_bucket) * (c - per_bucket) / per_bucket;
    const double dof = bound - 1;
    EXPECT_LT(chi_square, dof + 8 * std::sqrt(2 * dof) + 10) << "bound " << bound;
  }
}

}  // namespace
}  // namespace qm
