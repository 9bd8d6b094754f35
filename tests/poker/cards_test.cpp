// The card encoding: rank, suit and value of a card number, the texts cards are shown under, and
// the parser that reads them back (symbols, letters, "10" and "T").
#include "poker/cards.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

TEST(Cards, NumbersMapToRankAndSuitAsTheEncodingFixes) {
  struct Case {
    Card card;
    int rank_index;
    int suit_index;
    int rank_value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 2, "2♠"},   {8, 8, 0, 10, "10♠"}, {9, 9, 0, 11, "J♠"},  {12, 12, 0, 14, "A♠"},
      {13, 0, 1, 2, "2♥"},  {21, 8, 1, 10, "10♥"}, {38, 12, 2, 14, "A♦"}, {51, 12, 3, 14, "A♣"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    EXPECT_EQ(rank_index(c.card), c.rank_index);
    EXPECT_EQ(suit_index(c.card), c.suit_index);
    EXPECT_EQ(rank_value(c.card), c.rank_value);
    EXPECT_EQ(make_card(c.rank_index, c.suit_index), c.card);
    EXPECT_EQ(card_text(c.card), c.text);
  }
}

TEST(Cards, EveryCardHasItsOwnTextAndOutOfRangeValuesShowAQuestionMark) {
  std::set<std::string> texts;
  for (Card card = 0; card < DECK_SIZE; ++card) texts.insert(card_text(card));
  EXPECT_EQ(texts.size(), 52u);
  EXPECT_EQ(card_text(-1), "?");
  EXPECT_EQ(card_text(52), "?");
}

TEST(Cards, ListsJoinCardTextsWithSingleSpaces) {
  const std::vector<Card> cards = {12, 21, 0};
  EXPECT_EQ(cards_text(cards), "A♠ 10♥ 2♠");
  EXPECT_EQ(cards_text(std::vector<Card>{}), "");
  EXPECT_EQ(cards_text(std::vector<Card>{51}), "A♣");
}

TEST(Cards, ParsingTheShownTextGivesBackEveryCard) {
  for (Card card = 0; card < DECK_SIZE; ++card) {
    EXPECT_EQ(parse_card(card_text(card)), card) << card_text(card);
  }
}

TEST(Cards, ParsingAcceptsLettersForRanksAndSuitsInEitherCase) {
  struct Case {
    const char* text;
    Card card;
  };
  const std::vector<Case> cases = {
      {"As", 12}, {"as", 12}, {"AS", 12}, {"Th", 21}, {"th", 21}, {"10h", 21}, {"10♥", 21},
      {"2c", 39}, {"Kd", 37}, {"qD", 36}, {"j♣", 48}, {"9s", 7},  {"5♦", 29},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_card(c.text), c.card) << c.text;
}

TEST(Cards, ParsingRejectsAnythingThatIsNotExactlyOneCard) {
  for (const char* text : {"", "A", "10", "1♠", "0s", "11h", "1s", "Ax", "A♠x", "A♠ ", " A♠", "AsKs", "Z♠", "♠A",
                           "10 h", "T10"}) {
    EXPECT_EQ(parse_card(text), -1) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace qm
