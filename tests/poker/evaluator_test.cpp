// The evaluator: category, kickers and score of the best five of five to seven cards, which five it
// shows, and what it refuses. The hand table is also run through both Rank scorers, so the three
// ways of scoring a hand are held to the same known answers.
#include "poker/evaluator.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "poker/fast_rank.h"

namespace qm {
namespace {

constexpr int P4 = SCORE_KICKER1;      // 15^4
constexpr int P5 = SCORE_CATEGORY;     // 15^5
constexpr int P3 = SCORE_KICKER1 / 15; // 15^3
constexpr int P2 = P3 / 15;            // 15^2

std::vector<Card> parse_cards(const std::string& text) {
  std::vector<Card> cards;
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    const Card card = parse_card(token);
    EXPECT_GE(card, 0) << "bad card in test data: " << token;
    cards.push_back(card);
  }
  return cards;
}

int packed(int category, const std::vector<int>& kickers) {
  int score = category;
  for (int i = 0; i < 5; ++i) score = score * 15 + (i < static_cast<int>(kickers.size()) ? kickers[i] : 0);
  return score;
}

struct HandCase {
  const char* label;
  const char* cards;
  int category;
  std::vector<int> kickers;
};

void PrintTo(const HandCase& c, std::ostream* out) { *out << c.cards; }

class EvaluatorHands : public ::testing::TestWithParam<HandCase> {};

TEST_P(EvaluatorHands, AllThreeScorersGiveTheKnownCategoryKickersAndScore) {
  const HandCase& c = GetParam();
  const std::vector<Card> cards = parse_cards(c.cards);
  const Evaluation evaluation = Evaluator::evaluate(cards);
  ASSERT_FALSE(evaluation.empty());
  EXPECT_EQ(evaluation.category, c.category);
  EXPECT_EQ(evaluation.name, NAMES[c.category]);
  EXPECT_EQ(evaluation.kickers, c.kickers);
  EXPECT_EQ(evaluation.score, packed(c.category, c.kickers));
  EXPECT_EQ(evaluation.cards.size(), 5u);
  EXPECT_EQ(Rank::score(cards), evaluation.score);
  EXPECT_EQ(Rank::score_reference(cards.data(), static_cast<int>(cards.size())), evaluation.score);
}

INSTANTIATE_TEST_SUITE_P(
    KnownHands, EvaluatorHands,
    ::testing::Values(
        HandCase{"wheel", "A♠ 2♥ 3♦ 4♣ 5♠", 4, {5}},
        HandCase{"six_high_straight", "2♠ 3♥ 4♦ 5♣ 6♠", 4, {6}},
        HandCase{"broadway", "10♣ J♦ Q♥ K♠ A♦", 4, {14}},
        HandCase{"no_wraparound_straight", "Q♠ K♥ A♦ 2♣ 3♠", 0, {14, 13, 12, 3, 2}},
        HandCase{"lowest_high_card", "7♠ 5♥ 4♦ 3♣ 2♠", 0, {7, 5, 4, 3, 2}},
        HandCase{"royal_flush", "A♥ K♥ Q♥ J♥ 10♥", 8, {14}},
        HandCase{"steel_wheel", "5♦ 4♦ 3♦ 2♦ A♦", 8, {5}},
        HandCase{"five_card_quads", "9♠ 9♥ 9♦ 9♣ 3♠", 7, {9, 3}},
        HandCase{"five_card_full_house", "4♠ 4♥ J♦ J♣ J♠", 6, {11, 4}},
        HandCase{"five_card_flush", "2♣ 7♣ 9♣ J♣ K♣", 5, {13, 11, 9, 7, 2}},
        HandCase{"five_card_two_pair", "8♠ 8♥ 3♦ 3♣ Q♠", 2, {8, 3, 12}},
        HandCase{"five_card_pair", "6♠ 6♥ A♦ 10♣ 2♠", 1, {6, 14, 10, 2}},
        HandCase{"suited_six_with_offsuit_straight", "2♥ 4♥ 5♥ 6♥ 9♥ K♥ 3♠", 5, {13, 9, 6, 5, 4}},
        HandCase{"flush_over_other_straight", "2♥ 5♥ 9♥ J♥ K♥ 10♠ Q♣", 5, {13, 11, 9, 5, 2}},
        HandCase{"seven_suited_no_straight", "2♥ 4♥ 6♥ 8♥ 10♥ Q♥ A♥", 5, {14, 12, 10, 8, 6}},
        HandCase{"straight_flush_over_higher_straight", "5♥ 6♥ 7♥ 8♥ 9♥ 10♠ J♣", 8, {9}},
        HandCase{"straight_with_a_pair", "5♠ 6♥ 7♦ 8♣ 9♠ 9♥ K♦", 4, {9}},
        HandCase{"wheel_in_seven", "A♠ 2♥ 3♦ 4♣ 5♠ 9♥ K♦", 4, {5}},
        HandCase{"three_pairs_ace_kicker", "K♠ K♥ 9♦ 9♣ 4♠ 4♥ A♦", 2, {13, 9, 14}},
        HandCase{"three_pairs_third_pair_kicks", "K♠ K♥ 9♦ 9♣ 4♠ 4♥ 2♦", 2, {13, 9, 4}},
        HandCase{"two_sets", "Q♠ Q♥ Q♦ 7♣ 7♠ 7♥ 2♦", 6, {12, 7}},
        HandCase{"set_and_two_pairs", "A♠ A♥ A♦ K♣ K♠ Q♥ Q♦", 6, {14, 13}},
        HandCase{"quads_and_set", "8♠ 8♥ 8♦ 8♣ J♠ J♥ J♦", 7, {8, 11}},
        HandCase{"quads_with_pair_and_higher_single", "5♠ 5♥ 5♦ 5♣ K♠ K♥ A♦", 7, {5, 14}},
        HandCase{"set_with_kickers", "9♠ 9♥ 9♦ K♣ 7♠ 4♥ 2♦", 3, {9, 13, 7}},
        HandCase{"pair_with_kickers", "J♠ J♥ 2♦ 4♣ 7♠ 9♥ K♦", 1, {11, 13, 9, 7}},
        HandCase{"high_card_seven", "2♠ 4♥ 6♦ 8♣ 10♠ Q♥ A♦", 0, {14, 12, 10, 8, 6}},
        HandCase{"six_cards_full_house", "3♠ 3♥ 3♦ 6♣ 6♠ A♥", 6, {3, 6}},
        HandCase{"six_cards_straight", "9♠ 10♥ J♦ Q♣ K♠ 2♥", 4, {13}}),
    [](const ::testing::TestParamInfo<HandCase>& info) { return std::string(info.param.label); });

TEST(Evaluator, ScoreBoundsAndStraightOrderAreTheFixedOnes) {
  EXPECT_EQ(Evaluator::evaluate(parse_cards("A♥ K♥ Q♥ J♥ 10♥")).score, 8 * P5 + 14 * P4);
  EXPECT_EQ(Evaluator::evaluate(parse_cards("7♠ 5♥ 4♦ 3♣ 2♠")).score, 7 * P4 + 5 * P3 + 4 * P2 + 3 * 15 + 2);
  const int wheel = Evaluator::evaluate(parse_cards("A♠ 2♥ 3♦ 4♣ 5♠")).score;
  const int six_high = Evaluator::evaluate(parse_cards("2♠ 3♥ 4♦ 5♣ 6♠")).score;
  EXPECT_EQ(wheel, 4 * P5 + 5 * P4);
  EXPECT_EQ(six_high, 4 * P5 + 6 * P4);
  EXPECT_LT(wheel, six_high);
  EXPECT_EQ(Evaluator::evaluate(parse_cards("K♠ K♥ 9♦ 9♣ 4♠ 4♥ A♦")).score, 2 * P5 + 13 * P4 + 9 * P3 + 14 * P2);
  EXPECT_EQ(Evaluator::evaluate(parse_cards("K♠ K♥ 9♦ 9♣ 4♠ 4♥ 2♦")).score, 2 * P5 + 13 * P4 + 9 * P3 + 4 * P2);
}

TEST(Evaluator, ChosenCardsKeepTheInputOrder) {
  // Hole cards first, then the board: the flush uses one hole card and four board cards.
  const Evaluation evaluation = Evaluator::evaluate(parse_cards("2♣ K♥ 9♥ 3♠ 5♥ J♥ 7♥"));
  EXPECT_EQ(evaluation.category, 5);
  EXPECT_EQ(evaluation.cards, parse_cards("K♥ 9♥ 5♥ J♥ 7♥"));
}

TEST(Evaluator, AmongEqualFivesTheEarliestSubsetIsShown) {
  struct Case {
    const char* cards;
    const char* shown;
  };
  const std::vector<Case> cases = {
      // Either ten completes the straight; the subset with the first ten comes first.
      {"10♥ A♠ K♥ 10♠ Q♦ J♣", "10♥ A♠ K♥ Q♦ J♣"},
      // Queens full of sevens three ways; the first two sevens are used.
      {"7♣ Q♠ 7♠ Q♥ 2♦ Q♦ 7♥", "7♣ Q♠ 7♠ Q♥ Q♦"},
      // Quads with either king as the fifth card.
      {"K♠ 5♠ 5♥ K♥ 5♦ 5♣", "K♠ 5♠ 5♥ 5♦ 5♣"},
      // The board plays: no subset with a hole card reaches the board's score.
      {"2♣ 3♦ A♠ K♠ Q♠ J♠ 10♠", "A♠ K♠ Q♠ J♠ 10♠"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Evaluator::evaluate(parse_cards(c.cards)).cards, parse_cards(c.shown)) << c.cards;
  }
}

TEST(Evaluator, SeatsPlayingTheBoardTie) {
  const std::string board = " 5♠ 6♥ 7♦ 8♣ 9♠";
  const std::vector<Card> first = parse_cards("2♣ 2♦" + board);
  const std::vector<Card> second = parse_cards("3♣ 4♦" + board);
  const Evaluation a = Evaluator::evaluate(first);
  const Evaluation b = Evaluator::evaluate(second);
  EXPECT_EQ(a.category, 4);
  EXPECT_EQ(a.score, b.score);
  EXPECT_EQ(Rank::score(first), Rank::score(second));
  EXPECT_EQ(Rank::score(first), a.score);
}

TEST(Evaluator, UnacceptableInputGivesAnEmptyEvaluation) {
  const std::vector<std::vector<Card>> inputs = {
      {},
      {0, 1, 2, 3},                    // four cards
      {0, 1, 2, 3, 4, 5, 6, 7},        // eight cards
      {0, 1, 2, 3, 3},                 // a repeated card
      {0, 13, 26, 39, 0, 5, 6},        // a repeated card among seven
      {0, 1, 2, 3, 52},                // one past the deck
      {-1, 1, 2, 3, 4},                // negative
      {51, 50, 49, 48, 47, 46, 1000},  // far out of range
  };
  for (const auto& cards : inputs) {
    const Evaluation evaluation = Evaluator::evaluate(cards);
    EXPECT_TRUE(evaluation.empty()) << cards_text(cards);
    EXPECT_EQ(evaluation, Evaluation{}) << cards_text(cards);
    EXPECT_EQ(nlohmann::json(evaluation), nlohmann::json::object());
  }
}

TEST(Evaluator, StoredFormHasTheFiveKeysWithTheirValues) {
  const Evaluation evaluation = Evaluator::evaluate(parse_cards("K♠ K♥ 9♦ 9♣ 4♠ 4♥ A♦"));
  const nlohmann::json stored = evaluation;
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored.size(), 5u);
  EXPECT_EQ(stored["score"], 2 * P5 + 13 * P4 + 9 * P3 + 14 * P2);
  EXPECT_EQ(stored["category"], 2);
  EXPECT_EQ(stored["name"], "两对");
  EXPECT_EQ(stored["kickers"], nlohmann::json::array({13, 9, 14}));
  EXPECT_EQ(stored["cards"], nlohmann::json(parse_cards("K♠ K♥ 9♦ 9♣ A♦")));
}

}  // namespace
}  // namespace qm
