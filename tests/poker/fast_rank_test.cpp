// The fast scorer against the evaluator and the reference counting scorer: every five-card set,
// every rank multiset and every flush of five to seven cards (which together fix the score of
// every set), over a million random six- and seven-card sets, the known category counts of all
// five- and seven-card hands, and known scores for fewer than five and more than seven cards.
#include "poker/fast_rank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "poker/evaluator.h"
#include "poker/rng.h"

namespace qm {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool k_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool k_sanitized = true;
#else
constexpr bool k_sanitized = false;
#endif
#else
constexpr bool k_sanitized = false;
#endif

#if defined(__OPTIMIZE__)
constexpr bool k_optimized = true;
#else
constexpr bool k_optimized = false;
#endif

// Instrumented or unoptimised builds run the randomised checks on fewer hands.
constexpr bool k_full_size = k_optimized && !k_sanitized;

constexpr int P5 = SCORE_CATEGORY;
constexpr int P4 = SCORE_KICKER1;
constexpr int P3 = P4 / 15;
constexpr int P2 = P3 / 15;

using CategoryCounts = std::array<std::int64_t, 9>;

// Distinct cards drawn from a seeded generator by a partial shuffle.
std::vector<Card> deal(Rng& rng, int count) {
  std::array<Card, DECK_SIZE> deck{};
  for (Card card = 0; card < DECK_SIZE; ++card) deck[card] = card;
  for (int i = 0; i < count; ++i) std::swap(deck[i], deck[i + rng.below(DECK_SIZE - i)]);
  return {deck.begin(), deck.begin() + count};
}

TEST(FastRank, EveryFiveCardSetScoresAsTheEvaluatorSaysWithTheKnownCategoryCounts) {
  // Instrumented builds check every 31st set (a stride prime to the deck, so the sample still
  // meets every suit and rank pattern) and leave the counts to the full build.
  const std::int64_t stride = k_full_size ? 1 : 31;
  CategoryCounts counts{};
  std::int64_t index = 0, mismatches = 0;
  std::array<Card, 5> h{};
  for (h[0] = 0; h[0] < DECK_SIZE; ++h[0])
    for (h[1] = h[0] + 1; h[1] < DECK_SIZE; ++h[1])
      for (h[2] = h[1] + 1; h[2] < DECK_SIZE; ++h[2])
        for (h[3] = h[2] + 1; h[3] < DECK_SIZE; ++h[3])
          for (h[4] = h[3] + 1; h[4] < DECK_SIZE; ++h[4]) {
            if (index++ % stride != 0) continue;
            const int fast = Rank::score(h.data(), 5);
            const int expected = Evaluator::evaluate(h).score;
            if (fast != expected && ++mismatches <= 5) {
              ADD_FAILURE() << cards_text(h) << ": " << fast << " vs " << expected;
            }
            ++counts[expected / P5];
          }
  EXPECT_EQ(index, 2598960);
  EXPECT_EQ(mismatches, 0);
  if (k_full_size) {
    const CategoryCounts expected = {1302540, 1098240, 123552, 54912, 10200, 5108, 3744, 624, 40};
    EXPECT_EQ(counts, expected);
  }
}

TEST(FastRank, TablesAreBuiltAtStartUpWithinAFewHundredKilobytes) {
  // A failed build would leave every score right but slow (the reference), so it is checked here.
  EXPECT_TRUE(Rank::prepare());
  EXPECT_LT(Rank::table_bytes(), std::size_t{400} * 1024);
}

// A hand without a flush scores by its rank multiset alone and a hand with one (at most seven
// cards: no full house or quads beside it) by its flush suit's ranks alone, so checking every rank
// multiset without a flush and every flush with every kind of off-suit filler checks every set.
class FastRankEverySize : public ::testing::TestWithParam<int> {};

TEST_P(FastRankEverySize, EveryRankMultisetAndEveryFlushScoresAsTheEvaluatorSays) {
  const int size = GetParam();
  std::int64_t checked = 0, mismatches = 0;
  const auto check = [&](const std::vector<Card>& cards) {
    ++checked;
    const int fast = Rank::score(cards.data(), size);
    const int expected = Evaluator::evaluate(cards).score;
    if (fast != expected && ++mismatches <= 5) ADD_FAILURE() << cards_text(cards) << ": " << fast << " vs " << expected;
  };
  // Every rank multiset (at most four of a rank), suits dealt round so no suit holds five.
  std::array<int, 13> counts{};
  std::int64_t multisets = 0;
  const auto descend = [&](const auto& self, int rank, int left) -> void {
    if (rank == 13) {
      if (left != 0) return;
      std::vector<Card> cards;
      for (int r = 0; r < 13; ++r)
        for (int k = 0; k < counts[r]; ++k) cards.push_back(make_card(r, static_cast<int>(cards.size()) % 4));
      ++multisets;
      check(cards);
      return;
    }
    for (int c = 0; c <= std::min(left, 4); ++c) {
      counts[rank] = c;
      self(self, rank + 1, left - c);
    }
    counts[rank] = 0;
  };
  descend(descend, 0, size);
  // Every set of five to `size` hearts. The other cards either pair the lowest hearts or hold
  // ranks no heart has, and sit in suits before hearts (spades) or after them (clubs, diamonds).
  std::int64_t flushes = 0;
  for (unsigned mask = 0; mask < (1u << 13); ++mask) {
    const int suited = std::popcount(mask);
    if (suited < 5 || suited > size) continue;
    std::vector<Card> hearts, free_ranks;
    for (int r = 0; r < 13; ++r) {
      if (mask & (1u << r)) hearts.push_back(make_card(r, 1));
      else free_ranks.push_back(r);
    }
    const int extra = size - suited;
    for (const bool pairing : {true, false}) {
      for (const int first_suit : {0, 3}) {
        std::vector<Card> cards = hearts;
        for (int e = 0; e < extra; ++e) {
          const int rank = pairing ? rank_index(hearts[static_cast<std::size_t>(e)]) : free_ranks[static_cast<std::size_t>(e)];
          cards.push_back(make_card(rank, e == 0 ? first_suit : 2));
        }
        ++flushes;
        check(cards);
        if (extra == 0) break;
      }
      if (extra == 0) break;
    }
  }
  EXPECT_EQ(mismatches, 0);
  const std::map<int, std::int64_t> expected_multisets = {{5, 6175}, {6, 18395}, {7, 49205}};
  EXPECT_EQ(multisets, expected_multisets.at(size));
  EXPECT_GE(flushes, 1287);  // the five-heart sets alone
  EXPECT_EQ(checked, multisets + flushes);
}

INSTANTIATE_TEST_SUITE_P(FiveToSevenCards, FastRankEverySize, ::testing::Values(5, 6, 7),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "_cards"; });

struct RandomCase {
  int size;
  int hands;  // in a full-size build; instrumented builds take a fiftieth
};

void PrintTo(const RandomCase& c, std::ostream* out) { *out << c.size << " cards"; }

class FastRankRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(FastRankRandom, RandomSetsScoreAsTheEvaluatorAndTheReferenceSay) {
  const int size = GetParam().size;
  const int hands = k_full_size ? GetParam().hands : GetParam().hands / 50;
  Rng rng(20240611 + size);
  std::int64_t mismatches = 0;
  CategoryCounts seen{};
  for (int i = 0; i < hands; ++i) {
    const std::vector<Card> cards = deal(rng, size);
    const int fast = size == 7 ? Rank::score7(cards.data()) : Rank::score(cards);
    const int expected = Evaluator::evaluate(cards).score;
    const int reference = Rank::score_reference(cards.data(), size);
    if ((fast != expected || reference != expected) && ++mismatches <= 5) {
      ADD_FAILURE() << cards_text(cards) << ": fast " << fast << ", reference " << reference << ", evaluator "
                    << expected;
    }
    ++seen[expected / P5];
  }
  EXPECT_EQ(mismatches, 0);
  // A full-size draw reaches every category, straight flushes included, so no branch goes unchecked.
  if (k_full_size) {
    for (int category = 0; category < 9; ++category) EXPECT_GT(seen[category], 0) << "category " << category;
  }
}

// The seven-card evaluator searches 21 subsets a hand, hence the smaller draw.
INSTANTIATE_TEST_SUITE_P(SixAndSevenCards, FastRankRandom,
                         ::testing::Values(RandomCase{6, 1'000'000}, RandomCase{7, 600'000}),
                         [](const ::testing::TestParamInfo<RandomCase>& info) {
                           return std::to_string(info.param.size) + "_cards";
                         });

TEST(FastRank, EverySevenCardHandFallsIntoTheKnownCategoryCounts) {
  if (!k_full_size) GTEST_SKIP() << "133,784,560 hands: run only in optimised builds without sanitizers";
  CategoryCounts counts{};
  std::array<Card, 7> h{};
  for (h[0] = 0; h[0] < DECK_SIZE; ++h[0])
    for (h[1] = h[0] + 1; h[1] < DECK_SIZE; ++h[1])
      for (h[2] = h[1] + 1; h[2] < DECK_SIZE; ++h[2])
        for (h[3] = h[2] + 1; h[3] < DECK_SIZE; ++h[3])
          for (h[4] = h[3] + 1; h[4] < DECK_SIZE; ++h[4])
            for (h[5] = h[4] + 1; h[5] < DECK_SIZE; ++h[5])
              for (h[6] = h[5] + 1; h[6] < DECK_SIZE; ++h[6]) ++counts[Rank::score7(h.data()) / P5];
  const CategoryCounts expected = {23294460, 58627800, 31433400, 6461620, 6180020, 4047644, 3473184, 224848, 41584};
  EXPECT_EQ(counts, expected);
}

TEST(FastRank, FewerThanFiveCardsScoreWhatIsThereWithMissingKickersZero) {
  struct Case {
    std::vector<Card> cards;
    int score;
  };
  const std::vector<Case> cases = {
      {{}, 0},
      {{make_card(12, 0)}, 14 * P4},
      {{make_card(12, 0), make_card(12, 1)}, 1 * P5 + 14 * P4},
      {{make_card(12, 0), make_card(12, 1), make_card(11, 2)}, 1 * P5 + 14 * P4 + 13 * P3},
      {{make_card(12, 0), make_card(12, 1), make_card(12, 2), make_card(11, 3)}, 3 * P5 + 14 * P4 + 13 * P3},
      {{make_card(11, 0), make_card(11, 1), make_card(7, 2), make_card(7, 3)}, 2 * P5 + 13 * P4 + 9 * P3},
      {{make_card(12, 0), make_card(12, 1), make_card(12, 2), make_card(12, 3)}, 7 * P5 + 14 * P4},
      // Four to a wheel and four of a suit are neither straight nor flush.
      {{make_card(12, 0), make_card(0, 0), make_card(1, 0), make_card(2, 0)}, 14 * P4 + 4 * P3 + 3 * P2 + 2 * 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rank::score(c.cards), c.score) << cards_text(c.cards);
    EXPECT_EQ(Rank::score_reference(c.cards.data(), static_cast<int>(c.cards.size())), c.score)
        << cards_text(c.cards);
  }
}

TEST(FastRank, MoreThanSevenCardsScoreByTheSameSteps) {
  struct Case {
    std::vector<Card> cards;
    int score;
  };
  const std::vector<Case> cases = {
      // Ten cards can hold two five-card suits: the last such suit in suit order is the flush.
      {{make_card(0, 1), make_card(2, 1), make_card(4, 1), make_card(6, 1), make_card(8, 1), make_card(1, 3),
        make_card(3, 3), make_card(5, 3), make_card(7, 3), make_card(11, 3)},
       5 * P5 + 13 * P4 + 9 * P3 + 7 * P2 + 5 * 15 + 3},
      // Eight cards: quads and a full house at once; quads win, the kicker is the best other rank.
      {{make_card(6, 0), make_card(6, 1), make_card(6, 2), make_card(6, 3), make_card(10, 0), make_card(10, 1),
        make_card(10, 2), make_card(2, 0)},
       7 * P5 + 8 * P4 + 12 * P3},
      // The whole deck: the ace-high straight flush of the last suit.
      {[] {
         std::vector<Card> deck;
         for (Card card = 0; card < DECK_SIZE; ++card) deck.push_back(card);
         return deck;
       }(),
       8 * P5 + 14 * P4},
  };
  for (const Case& c : cases) EXPECT_EQ(Rank::score(c.cards), c.score) << cards_text(c.cards);
}

}  // namespace
}  // namespace qm
