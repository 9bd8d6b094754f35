// Rules of the table engine on hands whose every card and action is fixed: positions and dealing,
// betting rounds, minimum raises and re-opening, refunds, side pots and odd chips, button and blind
// movement after a bust, and refusals that must leave the table exactly as it was.
#include "poker/table.h"

#include <ostream>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "table_test_support.h"

namespace qm {
namespace {

using nlohmann::json;
using test::card;
using test::snapshot;
using test::stacked_deck;

struct Step {
  int seat;
  std::string action;
  int amount = 0;
};

// Applies the steps in order; each must be the actor's move and must be accepted.
::testing::AssertionResult play(Table& table, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (table.actor != step.seat) {
      return ::testing::AssertionFailure() << "step " << i << ": actor is " << table.actor << ", expected " << step.seat;
    }
    const std::string error = table.act(step.seat, step.action, step.amount);
    if (!error.empty()) {
      return ::testing::AssertionFailure() << "step " << i << " (" << step.action << ") refused: " << error;
    }
  }
  return ::testing::AssertionSuccess();
}

// Checks when possible, else calls, until the hand is over.
void check_down(Table& table) {
  for (int guard = 0; table.actor >= 0 && guard < 100; ++guard) {
    const LegalActions legal = table.legal_actions(table.actor);
    ASSERT_EQ(table.act(table.actor, legal.check ? "check" : "call"), "");
  }
  ASSERT_EQ(table.phase, Phase::Complete);
}

json event_json(const Table& table, int index) { return to_json_value(table.events.at(index)); }

std::vector<std::string> kinds_from(const Table& table, std::size_t first) {
  std::vector<std::string> out;
  for (std::size_t i = first; i < table.events.size(); ++i) out.emplace_back(event_kind_name(table.events[i].kind));
  return out;
}

// A board that helps nobody: no pair, no flush, no straight with any of the hole cards used below.
const std::vector<Card> DRY_BOARD = {card("2c"), card("7d"), card("9h"), card("Js"), card("3c")};
const std::vector<Card> ROYAL_BOARD = {card("As"), card("Ks"), card("Qs"), card("Js"), card("Ts")};

TEST(Table, WorkedHandProducesExactlyTheDocumentedEvents) {
  Table table({1000, 1000}, 5, 10, 7);
  ASSERT_EQ(table.start_hand(), "");
  ASSERT_TRUE(play(table, {{0, "call"}, {1, "check"}, {1, "check"}, {0, "raise", 20}, {1, "fold"}}));

  const std::vector<int>& deck = table.starting_deck();
  const json expected = json::array({
      {{"kind", "start"}, {"phase", "preflop"}, {"seq", 0}, {"button", 0}, {"hand", 1}},
      {{"kind", "blind"}, {"phase", "preflop"}, {"seq", 1}, {"seat", 0}, {"amount", 5}},
      {{"kind", "blind"}, {"phase", "preflop"}, {"seq", 2}, {"seat", 1}, {"amount", 10}},
      {{"kind", "action"}, {"phase", "preflop"}, {"seq", 3}, {"seat", 0}, {"action", "call"}, {"paid", 5}, {"to", 10},
       {"all_in", false}, {"full_raise", false}},
      {{"kind", "action"}, {"phase", "preflop"}, {"seq", 4}, {"seat", 1}, {"action", "check"}, {"paid", 0}, {"to", 10},
       {"all_in", false}, {"full_raise", false}},
      {{"kind", "street"}, {"phase", "flop"}, {"seq", 5}, {"board", {deck[5], deck[6], deck[7]}}},
      {{"kind", "action"}, {"phase", "flop"}, {"seq", 6}, {"seat", 1}, {"action", "check"}, {"paid", 0}, {"to", 0},
       {"all_in", false}, {"full_raise", false}},
      {{"kind", "action"}, {"phase", "flop"}, {"seq", 7}, {"seat", 0}, {"action", "raise"}, {"paid", 20}, {"to", 20},
       {"all_in", false}, {"full_raise", true}},
      {{"kind", "action"}, {"phase", "flop"}, {"seq", 8}, {"seat", 1}, {"action", "fold"}, {"paid", 0}, {"to", 0},
       {"all_in", false}, {"full_raise", false}},
      {{"kind", "refund"}, {"phase", "flop"}, {"seq", 9}, {"seat", 0}, {"amount", 20}},
      {{"kind", "finish"}, {"phase", "complete"}, {"seq", 10}, {"pot", 20}, {"showdown", false},
       {"payouts", {{"0", 20}, {"1", 0}}}},
  });
  json actual = json::array();
  for (const TableEvent& event : table.events) actual.push_back(to_json_value(event));
  EXPECT_EQ(actual, expected);

  EXPECT_EQ(table.seats[0].stack, 1010);
  EXPECT_EQ(table.seats[1].stack, 990);
  const json expected_result = {
      {"showdown", false},
      {"pot", 20},
      {"pots", json::array({{{"amount", 20}, {"eligible", {0}}, {"winners", {0}}, {"shares", {{"0", 20}}}}})},
      {"payouts", {{"0", 20}, {"1", 0}}},
      {"ranks", json::object()},
      {"contributions", {10, 10}}};
  EXPECT_EQ(to_json_value(table.result), expected_result);
  EXPECT_EQ(table.phase, Phase::Complete);
  EXPECT_EQ(table.actor, -1);
}

TEST(Table, HeadsUpButtonPostsSmallBlindIsDealtSecondAndActsFirstOnlyBeforeTheFlop) {
  Table table({1000, 1000}, 5, 10, 3);
  for (int hand = 0; hand < 2; ++hand) {
    SCOPED_TRACE("hand " + std::to_string(hand + 1));
    ASSERT_EQ(table.start_hand(), "");
    const int button = hand == 0 ? 0 : 1;  // the button alternates heads-up
    const int other = 1 - button;
    EXPECT_EQ(table.button, button);
    EXPECT_EQ(table.small_blind_seat, button);
    EXPECT_EQ(table.big_blind_seat, other);
    const std::vector<int>& deck = table.starting_deck();
    EXPECT_EQ(table.seats[other].hole, (std::vector<Card>{deck[0], deck[2]}));
    EXPECT_EQ(table.seats[button].hole, (std::vector<Card>{deck[1], deck[3]}));
    EXPECT_EQ(table.actor, button);
    ASSERT_TRUE(play(table, {{button, "call"}, {other, "check"}}));
    for (Phase street : {Phase::Flop, Phase::Turn, Phase::River}) {
      ASSERT_EQ(table.phase, street);
      ASSERT_TRUE(play(table, {{other, "check"}, {button, "check"}}));
    }
    EXPECT_EQ(table.phase, Phase::Complete);
    EXPECT_TRUE(table.result.showdown);
  }
}

struct DealCase {
  std::string name;
  std::vector<int> stacks;
  int button;
};
// Failures name the case, not its bytes.
void PrintTo(const DealCase& c, std::ostream* os) { *os << c.name; }

class TableDealing : public ::testing::TestWithParam<DealCase> {};

TEST_P(TableDealing, SeatsAndBoardTakeTheirCardsFromFixedDeckPositions) {
  const DealCase& c = GetParam();
  Rng rng(static_cast<std::int64_t>(c.stacks.size() * 31 + c.button));
  std::vector<int> deck(52);
  std::iota(deck.begin(), deck.end(), 0);
  for (int i = 51; i >= 1; --i) std::swap(deck[i], deck[rng.below(i + 1)]);

  Table table(c.stacks, 5, 10, 1);
  ASSERT_EQ(table.start_hand(c.button, deck), "");
  EXPECT_EQ(table.starting_deck(), deck);
  std::vector<int> order;  // s1..sn: funded seats from the first one after the button
  const int seats = table.seat_count();
  for (int step = 1; step <= seats; ++step) {
    const int seat = (c.button + step) % seats;
    if (c.stacks[seat] > 0) order.push_back(seat);
  }
  const int n = static_cast<int>(order.size());
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(table.seats[order[i - 1]].hole, (std::vector<Card>{deck[i - 1], deck[n + i - 1]})) << "seat " << order[i - 1];
  }
  for (int seat = 0; seat < seats; ++seat) {
    if (c.stacks[seat] == 0) {
      EXPECT_TRUE(table.seats[seat].hole.empty()) << "seat " << seat;
    }
  }
  check_down(table);
  EXPECT_EQ(table.board, (std::vector<Card>{deck[2 * n + 1], deck[2 * n + 2], deck[2 * n + 3], deck[2 * n + 5],
                                            deck[2 * n + 7]}));
  EXPECT_EQ(table.record_state()["deck"], json(deck));
}

INSTANTIATE_TEST_SUITE_P(Cases, TableDealing,
                         ::testing::Values(DealCase{"HeadsUpButtonOne", {1000, 1000}, 1},
                                           DealCase{"ThreeSeatsButtonTwo", {500, 500, 500}, 2},
                                           DealCase{"SixSeatsWithSitOuts", {0, 300, 0, 800, 50, 0}, 4},
                                           DealCase{"NineSeatsButtonFour", {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, 4},
                                           DealCase{"NineSeatsButtonLast", {100, 0, 100, 0, 100, 0, 100, 0, 100}, 8}),
                         [](const auto& info) { return info.param.name; });

TEST(Table, SeededTablesDealTheSameSequenceOfDecks) {
  Table first({1000, 1000, 1000}, 5, 10, 11);
  Table second({1000, 1000, 1000}, 5, 10, 11);
  Table other({1000, 1000, 1000}, 5, 10, 12);
  bool any_difference = false;
  for (int hand = 0; hand < 5; ++hand) {
    ASSERT_EQ(first.start_hand(), "");
    ASSERT_EQ(second.start_hand(), "");
    ASSERT_EQ(other.start_hand(), "");
    EXPECT_EQ(first.starting_deck(), second.starting_deck());
    any_difference = any_difference || first.starting_deck() != other.starting_deck();
    std::vector<int> sorted = first.starting_deck();
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> all(52);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all);
    for (Table* table : {&first, &second, &other}) check_down(*table);
  }
  EXPECT_TRUE(any_difference);
}

TEST(Table, FoldingRoundToTheBigBlindRefundsTheUncalledPartAndPaysWithoutShowdown) {
  for (int n = 2; n <= 9; ++n) {
    SCOPED_TRACE(std::to_string(n) + " seats");
    Table table(std::vector<int>(n, 1000), 5, 10, n);
    ASSERT_EQ(table.start_hand(), "");
    const int big = table.big_blind_seat;
    while (table.actor >= 0 && table.actor != big) ASSERT_EQ(table.act(table.actor, "fold"), "");
    ASSERT_EQ(table.phase, Phase::Complete);
    const std::size_t last = table.events.size() - 1;
    EXPECT_EQ(event_json(table, static_cast<int>(last) - 1),
              (json{{"kind", "refund"}, {"phase", "preflop"}, {"seq", last - 1}, {"seat", big}, {"amount", 5}}));
    const json finish = event_json(table, static_cast<int>(last));
    EXPECT_EQ(finish["pot"], 10);
    EXPECT_EQ(finish["showdown"], false);
    EXPECT_EQ(finish["payouts"][std::to_string(big)], 10);
    EXPECT_EQ(table.seats[big].stack, 1005);
    EXPECT_EQ(table.seats[table.small_blind_seat].stack, 995);
    EXPECT_TRUE(table.result.ranks.empty());
    EXPECT_TRUE(table.board.empty());
  }
}

TEST(Table, BigBlindKeepsItsOptionWhenEveryoneOnlyCalls) {
  Table table({1000, 1000, 1000}, 5, 10, 5);
  ASSERT_EQ(table.start_hand(), "");
  ASSERT_TRUE(play(table, {{0, "call"}, {1, "call"}}));
  ASSERT_EQ(table.actor, 2);
  ASSERT_EQ(table.phase, Phase::Preflop);
  const LegalActions legal = table.legal_actions(2);
  EXPECT_TRUE(legal.check);
  EXPECT_FALSE(legal.call);
  EXPECT_TRUE(legal.raise);
  EXPECT_EQ(legal.to_call, 0);
  EXPECT_EQ(legal.min_raise_to, 20);
  ASSERT_TRUE(play(table, {{2, "check"}}));
  EXPECT_EQ(table.phase, Phase::Flop);
  EXPECT_EQ(table.actor, 1);  // first seat after the button
}

TEST(Table, MinimumRaiseFollowsTheLastFullRaiseAndResetsOnEachStreet) {
  Table table({1000, 1000, 36}, 5, 10, 9);
  ASSERT_EQ(table.start_hand(), "");
  EXPECT_EQ(table.legal_actions(0).min_raise_to, 20);
  ASSERT_TRUE(play(table, {{0, "raise", 30}}));
  EXPECT_TRUE(table.events.back().full_raise);
  EXPECT_EQ(table.legal_actions(1).min_raise_to, 50);
  EXPECT_EQ(table.act(1, "raise", 45), "不足最小加注；只有全押可例外");
  ASSERT_TRUE(play(table, {{1, "call"}, {2, "call"}}));
  ASSERT_EQ(table.phase, Phase::Flop);
  EXPECT_EQ(table.legal_actions(1).min_raise_to, 10);
  EXPECT_EQ(table.act(1, "raise", 5), "不足最小加注；只有全押可例外");
  ASSERT_TRUE(play(table, {{1, "check"}}));
  // Seat 2 has 6 chips left: a bet below the minimum is allowed only as its whole stack.
  const LegalActions short_stack = table.legal_actions(2);
  EXPECT_TRUE(short_stack.raise);
  EXPECT_EQ(short_stack.min_raise_to, 10);
  EXPECT_EQ(short_stack.max_raise_to, 6);
  ASSERT_TRUE(play(table, {{2, "raise", 6}}));
  EXPECT_FALSE(table.events.back().full_raise);
  EXPECT_TRUE(table.events.back().all_in);
  // The short bet did not change the increment in force.
  EXPECT_EQ(table.legal_actions(0).min_raise_to, 16);
  EXPECT_EQ(table.legal_actions(0).call_amount, 6);
}

struct ReopenCase {
  std::string name;
  std::vector<int> stacks;  // seat 3 is A, seat 4 is B, seat 0 (the button) is C
  std::vector<Step> steps;
  LegalActions expected;  // A's legal set when the action is back on A
};
// Failures name the case, not its bytes.
void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

class TableReopening : public ::testing::TestWithParam<ReopenCase> {};

TEST_P(TableReopening, RaisingReopensOnlyAfterAFullIncrement) {
  const ReopenCase& c = GetParam();
  Table table(c.stacks, 5, 10, 4);
  ASSERT_EQ(table.start_hand(0), "");
  ASSERT_TRUE(play(table, c.steps));
  ASSERT_EQ(table.actor, 3);
  EXPECT_EQ(to_json_value(table.legal_actions(3)), to_json_value(c.expected));
  // B's all-in above A's raise was short of a full raise.
  EXPECT_FALSE(table.events[4].full_raise);
  EXPECT_TRUE(table.events[4].all_in);
  EXPECT_EQ(table.events[4].action, "raise");
}

LegalActions legal_set(bool call, int call_amount, int to_call, bool raise, int min_to, int max_to, bool all_in) {
  LegalActions legal;
  legal.valid = true;
  legal.fold = true;
  legal.check = to_call == 0;
  legal.call = call;
  legal.call_amount = call_amount;
  legal.to_call = to_call;
  legal.raise = raise;
  legal.min_raise_to = min_to;
  legal.max_raise_to = max_to;
  legal.all_in = all_in;
  return legal;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableReopening,
    ::testing::Values(
        ReopenCase{"ShortAllInLeavesCallOrFold",
                   {1000, 1000, 1000, 1000, 45},
                   {{3, "raise", 30}, {4, "all_in"}, {0, "fold"}, {1, "fold"}, {2, "call"}},
                   legal_set(true, 15, 15, false, 65, 1000, false)},
        ReopenCase{"ShortAllInWhenTheCallTakesTheWholeStack",
                   {1000, 1000, 1000, 40, 45},
                   {{3, "raise", 30}, {4, "all_in"}, {0, "fold"}, {1, "fold"}, {2, "call"}},
                   legal_set(true, 10, 15, false, 65, 40, true)},
        ReopenCase{"TwoShortAllInsTogetherReopen",
                   {60, 1000, 1000, 1000, 45},
                   {{3, "raise", 30}, {4, "all_in"}, {0, "all_in"}, {1, "fold"}, {2, "call"}},
                   legal_set(true, 30, 30, true, 80, 1000, true)},
        ReopenCase{"TwoShortAllInsAddingUpToExactlyTheIncrement",
                   {50, 1000, 1000, 1000, 40},
                   {{3, "raise", 30}, {4, "all_in"}, {0, "all_in"}, {1, "fold"}, {2, "call"}},
                   legal_set(true, 20, 20, true, 70, 1000, true)},
        ReopenCase{"TwoShortAllInsButNobodyElseWithChips",
                   {60, 1000, 1000, 1000, 45},
                   {{3, "raise", 30}, {4, "all_in"}, {0, "all_in"}, {1, "fold"}, {2, "fold"}},
                   legal_set(true, 30, 30, false, 80, 1000, false)}),
    [](const auto& info) { return info.param.name; });

TEST(Table, ShortAllInRefusesRaiseAndAllInButTheCallStillCompletes) {
  Table table({1000, 1000, 1000, 40, 45}, 5, 10, 4);
  ASSERT_EQ(table.start_hand(0), "");
  ASSERT_TRUE(play(table, {{3, "raise", 30}, {4, "all_in"}, {0, "fold"}, {1, "fold"}, {2, "call"}}));
  EXPECT_EQ(table.act(3, "raise", 100), "当前不允许该操作");
  // A's stack does not cover the call, so all-in is the call for the whole stack.
  ASSERT_EQ(table.act(3, "all_in"), "");
  EXPECT_EQ(to_json_value(table.events.at(8)),
            (json{{"kind", "action"}, {"phase", "preflop"}, {"seq", 8}, {"seat", 3}, {"action", "call"}, {"paid", 10},
                  {"to", 40}, {"all_in", true}, {"full_raise", false}}));
}

TEST(Table, UncalledPartOfABetReturnsBeforeTheRunOut) {
  Table table({1000, 130}, 5, 10, 2);
  ASSERT_EQ(table.start_hand(), "");
  ASSERT_TRUE(play(table, {{0, "call"}, {1, "check"}, {1, "check"}, {0, "raise", 300}}));
  const LegalActions facing = table.legal_actions(1);
  EXPECT_EQ(facing.to_call, 300);
  EXPECT_EQ(facing.call_amount, 120);
  EXPECT_EQ(facing.max_raise_to, 120);
  EXPECT_FALSE(facing.raise);
  EXPECT_TRUE(facing.all_in);
  const std::size_t before = table.events.size();
  ASSERT_TRUE(play(table, {{1, "call"}}));
  EXPECT_EQ(kinds_from(table, before), (std::vector<std::string>{"action", "refund", "street", "street", "finish"}));
  EXPECT_EQ(event_json(table, static_cast<int>(before) + 1),
            (json{{"kind", "refund"}, {"phase", "flop"}, {"seq", before + 1}, {"seat", 0}, {"amount", 180}}));
  EXPECT_TRUE(table.result.showdown);
  EXPECT_EQ(table.result.pot, 260);
  EXPECT_EQ(table.result.contributions, (std::vector<int>{130, 130}));
  EXPECT_EQ(table.board.size(), 5u);
  EXPECT_EQ(table.chip_total(), 1130);
}

TEST(Table, BigBlindShortOfTheBlindIsAllInAndTheSmallBlindGetsTheExcessBack) {
  Table table({1000, 3}, 5, 10, 6);
  std::vector<int> bets_at_refund;
  table.event_observer = [&](const TableEvent& event, const PlayerView& view) {
    if (event.kind == EventKind::Refund) bets_at_refund.push_back(view.current_bet);
  };
  ASSERT_EQ(table.start_hand(), "");
  EXPECT_EQ(kinds_from(table, 0), (std::vector<std::string>{"start", "blind", "blind", "refund", "street", "street",
                                                             "street", "finish"}));
  EXPECT_EQ(event_json(table, 2), (json{{"kind", "blind"}, {"phase", "preflop"}, {"seq", 2}, {"seat", 1}, {"amount", 3}}));
  EXPECT_EQ(event_json(table, 3), (json{{"kind", "refund"}, {"phase", "preflop"}, {"seq", 3}, {"seat", 0}, {"amount", 2}}));
  EXPECT_EQ(bets_at_refund, (std::vector<int>{5}));  // the bet to match became the small blind's 5
  EXPECT_EQ(table.phase, Phase::Complete);
  EXPECT_EQ(table.result.pot, 6);
  EXPECT_TRUE(table.result.showdown);
  EXPECT_EQ(table.chip_total(), 1003);
}

TEST(Table, SidePotsFollowContributionLevelsAndFoldedChipsStayInTheirTier) {
  // A = seat 0 (100), B = seat 1 (300), C = seat 2, D = seat 3 who folds after putting in 50.
  const std::vector<Card> board = DRY_BOARD;
  const std::vector<int> deck = stacked_deck({{card("As"), card("Ah")},   // seat 0: best
                                              {card("Ks"), card("Kh")},   // seat 1: second
                                              {card("Qs"), card("Qh")},   // seat 2
                                              {card("4d"), card("5d")}},  // seat 3
                                             board);
  Table table({100, 300, 1000, 1000}, 5, 10, 8);
  ASSERT_EQ(table.start_hand(3, deck), "");
  ASSERT_TRUE(play(table, {{2, "raise", 50}, {3, "call"}, {0, "all_in"}, {1, "all_in"}, {2, "call"}, {3, "fold"}}));
  ASSERT_EQ(table.phase, Phase::Complete);
  const json result = to_json_value(table.result);
  EXPECT_EQ(result["pots"], json::parse(R"([
      {"amount": 350, "eligible": [0, 1, 2], "winners": [0], "shares": {"0": 350}},
      {"amount": 400, "eligible": [1, 2], "winners": [1], "shares": {"1": 400}}])"));
  EXPECT_EQ(result["payouts"], json::parse(R"({"0": 350, "1": 400, "2": 0, "3": 0})"));
  EXPECT_EQ(result["contributions"], json::parse("[100, 300, 300, 50]"));
  EXPECT_EQ(result["pot"], 750);
  EXPECT_EQ(table.seats[0].stack, 350);
  EXPECT_EQ(table.seats[1].stack, 400);
  EXPECT_EQ(table.seats[2].stack, 700);
  EXPECT_EQ(table.seats[3].stack, 950);
  // Each seat's net result is its payout minus its contribution: what its stack gained or lost.
  const std::vector<int> starting = {100, 300, 1000, 1000};
  for (int seat = 0; seat < 4; ++seat) {
    EXPECT_EQ(net_result(table.result, seat), table.seats[seat].stack - starting[seat]) << "seat " << seat;
  }
  EXPECT_EQ(net_result(table.result, 4), 0);
  EXPECT_EQ(net_result(table.result, -1), 0);
  EXPECT_EQ(net_result(HandResult{}, 0), 0);
  // Ranks hold exactly the live seats, each the evaluation of its hole cards followed by the board.
  ASSERT_EQ(table.result.ranks.size(), 3u);
  for (int seat : {0, 1, 2}) {
    std::vector<Card> cards = table.seats[seat].hole;
    cards.insert(cards.end(), board.begin(), board.end());
    EXPECT_EQ(table.result.ranks.at(seat), Evaluator::evaluate(cards)) << "seat " << seat;
  }
  EXPECT_FALSE(table.result.ranks.contains(3));
}

struct RankCase {
  std::string name;
  std::array<Card, 2> hole;  // seat 0's cards; seat 1 holds 2h 3d
  std::vector<Card> board;
};
// Failures name the case, not its bytes.
void PrintTo(const RankCase& c, std::ostream* os) { *os << c.name; }

class TableShowdownRanks : public ::testing::TestWithParam<RankCase> {};

// The showdown builds its evaluations without the evaluator's search; they must be the same records,
// down to which five cards are reported when several fives make the same hand.
TEST_P(TableShowdownRanks, MatchTheEvaluatorIncludingTheChosenFive) {
  const RankCase& c = GetParam();
  Table table({1000, 1000}, 5, 10, 14);
  // Heads-up with button 0, seat 1 is dealt first.
  ASSERT_EQ(table.start_hand(0, stacked_deck({{card("2h"), card("3d")}, c.hole}, c.board)), "");
  check_down(table);
  ASSERT_TRUE(table.result.showdown);
  for (int seat : {0, 1}) {
    std::vector<Card> cards = table.seats[seat].hole;
    cards.insert(cards.end(), table.board.begin(), table.board.end());
    EXPECT_EQ(to_json_value(table.result)["ranks"][std::to_string(seat)], json(Evaluator::evaluate(cards)))
        << "seat " << seat;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableShowdownRanks,
    ::testing::Values(
        RankCase{"BoardPlays", {card("4c"), card("5c")}, ROYAL_BOARD},
        RankCase{"WheelWithASixOnBoard", {card("Ah"), card("2s")}, {card("3c"), card("4d"), card("5h"), card("9s"), card("Kd")}},
        RankCase{"SixOfOneSuitWithAnOffSuitStraight",
                 {card("Kh"), card("8d")}, {card("4h"), card("5h"), card("6h"), card("7h"), card("Jh")}},
        RankCase{"QuadsAndTripsUseTheTripsAsKicker",
                 {card("9s"), card("9h")}, {card("9d"), card("9c"), card("4s"), card("4h"), card("4d")}},
        RankCase{"ThreePairsKeepTheBestKicker",
                 {card("Ks"), card("Kh")}, {card("9d"), card("9c"), card("4s"), card("4h"), card("Ad")}},
        RankCase{"TwoSetsMakeAFullHouse",
                 {card("8s"), card("8h")}, {card("8d"), card("Qc"), card("Qs"), card("Qh"), card("2d")}},
        RankCase{"StraightFlushOverAHigherStraight",
                 {card("5s"), card("Ad")}, {card("6s"), card("7s"), card("8s"), card("9s"), card("Tc")}}),
    [](const auto& info) { return info.param.name; });

struct SplitCase {
  std::string name;
  std::vector<int> stacks;
  int button;
  std::vector<Step> steps;  // then everyone checks down
  int pot;
  std::vector<int> winners;  // in payout order from the button's left
  std::vector<int> shares;
};
// Failures name the case, not its bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class TableSplitPots : public ::testing::TestWithParam<SplitCase> {};

TEST_P(TableSplitPots, OddChipsGoToTheWinnersNearestTheButtonsLeft) {
  const SplitCase& c = GetParam();
  std::vector<std::array<Card, 2>> holes = {{card("2h"), card("3h")}, {card("2d"), card("3d")},
                                            {card("2c"), card("4c")}, {card("4h"), card("5d")}};
  holes.resize(c.stacks.size());
  Table table(c.stacks, 5, 10, 10);
  ASSERT_EQ(table.start_hand(c.button, stacked_deck(holes, ROYAL_BOARD)), "");
  ASSERT_TRUE(play(table, c.steps));
  check_down(table);
  ASSERT_EQ(table.result.pots.size(), 1u);
  const PotEntry& pot = table.result.pots[0];
  EXPECT_EQ(pot.amount, c.pot);
  EXPECT_EQ(pot.winners, c.winners);
  for (std::size_t i = 0; i < c.winners.size(); ++i) {
    EXPECT_EQ(pot.shares.at(c.winners[i]), c.shares[i]) << "winner " << c.winners[i];
    EXPECT_EQ(table.result.payouts[c.winners[i]], c.shares[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableSplitPots,
    ::testing::Values(
        SplitCase{"TwentyFiveTwoWays", {1000, 1000, 1000}, 0, {{0, "call"}, {1, "fold"}, {2, "check"}}, 25, {2, 0}, {13, 12}},
        SplitCase{"TwentyFiveTwoWaysAcrossSeatZero", {1000, 1000, 1000}, 1, {{1, "call"}, {2, "fold"}, {0, "check"}}, 25,
                  {0, 1}, {13, 12}},
        SplitCase{"HundredThreeWays", {1000, 1000, 1000, 1000}, 0,
                  {{3, "raise", 30}, {0, "call"}, {1, "call"}, {2, "fold"}}, 100, {1, 3, 0}, {34, 33, 33}}),
    [](const auto& info) { return info.param.name; });

TEST(Table, SeatsWithoutChipsSitOutAndTheOthersPlayHeadsUp) {
  Table table({0, 1000, 1000, 0}, 5, 10, 12);
  ASSERT_EQ(table.start_hand(), "");
  EXPECT_EQ(table.button, 1);
  EXPECT_EQ(table.small_blind_seat, 1);
  EXPECT_EQ(table.big_blind_seat, 2);
  const std::vector<int>& deck = table.starting_deck();
  EXPECT_EQ(table.seats[2].hole, (std::vector<Card>{deck[0], deck[2]}));
  EXPECT_EQ(table.seats[1].hole, (std::vector<Card>{deck[1], deck[3]}));
  for (int seat : {0, 3}) {
    EXPECT_TRUE(table.seats[seat].hole.empty());
    EXPECT_FALSE(table.seats[seat].in_hand);
  }
  std::vector<int> actors;
  while (table.actor >= 0) {
    actors.push_back(table.actor);
    const LegalActions legal = table.legal_actions(table.actor);
    ASSERT_EQ(table.act(table.actor, legal.check ? "check" : "call"), "");
  }
  for (int actor : actors) EXPECT_TRUE(actor == 1 || actor == 2) << actor;
  EXPECT_EQ(table.record_state()["starting_stacks"], json::parse("[0, 1000, 1000, 0]"));
  EXPECT_EQ(table.events.back().payouts.size(), 4u);
  EXPECT_EQ(table.seats[0].stack + table.seats[3].stack, 0);
}

struct BustCase {
  std::string name;
  std::vector<int> stacks;
  std::vector<std::array<Card, 2>> holes;  // deal order from seat 1 (the button is seat 0)
  std::vector<Step> steps;
  int busted;
  int next_button, next_small_blind, next_big_blind;
};
// Failures name the case, not its bytes.
void PrintTo(const BustCase& c, std::ostream* os) { *os << c.name; }

class TableBustRotation : public ::testing::TestWithParam<BustCase> {};

TEST_P(TableBustRotation, ButtonAndBlindsMoveOverTheSeatsThatStillHaveChips) {
  const BustCase& c = GetParam();
  Table table(c.stacks, 5, 10, 13);
  ASSERT_EQ(table.start_hand(-1, stacked_deck(c.holes, DRY_BOARD)), "");
  ASSERT_EQ(table.button, 0);
  ASSERT_TRUE(play(table, c.steps));
  ASSERT_EQ(table.phase, Phase::Complete);
  ASSERT_EQ(table.seats[c.busted].stack, 0);

  ASSERT_EQ(table.start_hand(), "");
  EXPECT_EQ(table.button, c.next_button);
  EXPECT_EQ(table.small_blind_seat, c.next_small_blind);
  EXPECT_EQ(table.big_blind_seat, c.next_big_blind);
  EXPECT_FALSE(table.seats[c.busted].in_hand);
  EXPECT_TRUE(table.seats[c.busted].hole.empty());
  // Heads-up from here on, the big blind of one hand has the button in the next.
  if (c.stacks.size() == 3) {  // three seats less one busted: heads-up
    for (int hand = 0; hand < 3; ++hand) {
      const int previous_big = table.big_blind_seat;
      const int previous_small = table.small_blind_seat;
      ASSERT_EQ(table.act(table.actor, "fold"), "");
      ASSERT_EQ(table.start_hand(), "");
      EXPECT_EQ(table.button, previous_big);
      EXPECT_EQ(table.small_blind_seat, previous_big);
      EXPECT_EQ(table.big_blind_seat, previous_small);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableBustRotation,
    ::testing::Values(
        // Seat 0 (button) shoves, seat 1 calls with aces, seat 2 folds: seat 0 is out.
        BustCase{"ButtonBustsThreeHanded", {1000, 1000, 1000},
                 {{card("As"), card("Ah")}, {card("4d"), card("5d")}, {card("Ks"), card("Kh")}},
                 {{0, "all_in"}, {1, "all_in"}, {2, "fold"}}, 0, 2, 2, 1},
        // Seat 0 shoves with aces, seat 1 folds, the big blind calls with kings: seat 2 is out.
        BustCase{"BigBlindBustsThreeHanded", {1000, 1000, 1000},
                 {{card("4d"), card("5d")}, {card("Ks"), card("Kh")}, {card("As"), card("Ah")}},
                 {{0, "all_in"}, {1, "fold"}, {2, "all_in"}}, 2, 1, 1, 0},
        // Four-handed, the small blind busts: the button moves to the next seat with chips.
        BustCase{"SmallBlindBustsFourHanded", {1000, 1000, 1000, 1000},
                 {{card("Ks"), card("Kh")}, {card("4d"), card("5d")}, {card("As"), card("Ah")}, {card("6d"), card("8c")}},
                 {{3, "all_in"}, {0, "fold"}, {1, "all_in"}, {2, "fold"}}, 1, 2, 3, 0}),
    [](const auto& info) { return info.param.name; });

// ---- Refusals: the message, and not a single observable change. ----

struct StartRefusal {
  std::string name;
  std::vector<int> stacks;
  bool finish_a_hand_first;
  bool leave_a_hand_running;
  int button;
  std::vector<int> deck;
  std::string message;
};
// Failures name the case, not its bytes.
void PrintTo(const StartRefusal& c, std::ostream* os) { *os << c.name; }

std::vector<int> ordered_deck() {
  std::vector<int> deck(52);
  std::iota(deck.begin(), deck.end(), 0);
  return deck;
}

std::vector<int> deck_with(std::size_t position, int value) {
  std::vector<int> deck = ordered_deck();
  deck[position] = value;
  return deck;
}

std::vector<int> deck_of_size(std::size_t size) {
  std::vector<int> deck = ordered_deck();
  if (size < deck.size()) deck.resize(size);
  while (deck.size() < size) deck.push_back(static_cast<int>(deck.size() % 52));
  return deck;
}

class TableStartRefusal : public ::testing::TestWithParam<StartRefusal> {};

TEST_P(TableStartRefusal, GivesItsMessageAndChangesNothing) {
  const StartRefusal& c = GetParam();
  Table table(c.stacks, 5, 10, 21);
  if (c.finish_a_hand_first || c.leave_a_hand_running) {
    ASSERT_EQ(table.start_hand(), "");
    if (c.finish_a_hand_first) check_down(table);
  }
  const json before = snapshot(table);
  EXPECT_EQ(table.start_hand(c.button, c.deck), c.message);
  EXPECT_EQ(snapshot(table), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableStartRefusal,
    ::testing::Values(
        StartRefusal{"HandUnderWay", {1000, 1000, 1000}, false, true, -1, {}, "当前牌局尚未结束"},
        StartRefusal{"HandUnderWayOutranksBadButtonAndDeck", {1000, 1000, 1000}, false, true, 7, deck_of_size(3),
                     "当前牌局尚未结束"},
        StartRefusal{"OneFundedSeat", {0, 1000, 0}, false, false, -1, {}, "至少需要两名有筹码的玩家"},
        StartRefusal{"NoFundedSeatOutranksBadButton", {0, 0}, false, false, 1, deck_of_size(51),
                     "至少需要两名有筹码的玩家"},
        StartRefusal{"ButtonWithoutChips", {1000, 0, 1000}, false, false, 1, {}, "庄家座位无效"},
        StartRefusal{"ButtonPastTheLastSeat", {1000, 0, 1000}, false, false, 3, {}, "庄家座位无效"},
        StartRefusal{"ButtonBelowMinusOne", {1000, 0, 1000}, true, false, -2, {}, "庄家座位无效"},
        StartRefusal{"BadButtonOutranksBadDeck", {1000, 0, 1000}, false, false, 1, deck_of_size(51), "庄家座位无效"},
        StartRefusal{"DeckOf51Cards", {1000, 1000}, false, false, -1, deck_of_size(51), "牌堆必须包含 52 张不同的有效牌"},
        StartRefusal{"DeckOf53Cards", {1000, 1000}, true, false, -1, deck_of_size(53), "牌堆必须包含 52 张不同的有效牌"},
        StartRefusal{"DeckWithARepeatedCard", {1000, 1000}, false, false, 0, deck_with(51, 0),
                     "牌堆必须包含 52 张不同的有效牌"},
        StartRefusal{"DeckWithCard52", {1000, 1000}, true, false, -1, deck_with(10, 52), "牌堆必须包含 52 张不同的有效牌"},
        StartRefusal{"DeckWithANegativeCard", {1000, 1000}, false, false, -1, deck_with(0, -1),
                     "牌堆必须包含 52 张不同的有效牌"}),
    [](const auto& info) { return info.param.name; });

struct ActSetup {
  std::vector<int> stacks;
  int button;
  std::vector<Step> steps;
};

const ActSetup PREFLOP = {{1000, 1000, 1000}, 0, {}};  // seat 0 faces the big blind
const ActSetup FLOP_UNBET = {{1000, 1000, 1000}, 0, {{0, "call"}, {1, "call"}, {2, "check"}}};  // seat 1 to act
const ActSetup SHORT_ALL_IN = {{1000, 1000, 1000, 1000, 45}, 0,
                               {{3, "raise", 30}, {4, "all_in"}, {0, "fold"}, {1, "fold"}, {2, "call"}}};  // seat 3
const ActSetup COMPLETE = {{1000, 1000}, 0, {{0, "fold"}}};

struct ActRefusal {
  std::string name;
  const ActSetup* setup;
  int seat;
  std::string action;
  int amount;
  std::string message;
};
// Failures name the case, not its bytes.
void PrintTo(const ActRefusal& c, std::ostream* os) { *os << c.name; }

class TableActRefusal : public ::testing::TestWithParam<ActRefusal> {};

TEST_P(TableActRefusal, GivesItsMessageAndChangesNothing) {
  const ActRefusal& c = GetParam();
  auto build = [&](Table& table) {
    ASSERT_EQ(table.start_hand(c.setup->button), "");
    ASSERT_TRUE(play(table, c.setup->steps));
  };
  Table table(c.setup->stacks, 5, 10, 22);
  Table twin(c.setup->stacks, 5, 10, 22);
  build(table);
  build(twin);
  const json before = snapshot(table);
  EXPECT_EQ(table.act(c.seat, c.action, c.amount), c.message);
  EXPECT_EQ(snapshot(table), before);
  // Hidden state (pending seats, deck position) must be untouched too: the hand and the next one
  // play out exactly as on a table that never saw the refused call.
  for (Table* t : {&table, &twin}) {
    if (t->phase != Phase::Complete) check_down(*t);
    ASSERT_EQ(t->start_hand(), "");
    check_down(*t);
  }
  EXPECT_EQ(table.record_state(), twin.record_state());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableActRefusal,
    ::testing::Values(
        ActRefusal{"SeatNotToAct", &PREFLOP, 1, "call", 0, "尚未轮到该玩家行动"},
        ActRefusal{"NoSuchSeatMinusOne", &PREFLOP, -1, "fold", 0, "尚未轮到该玩家行动"},
        ActRefusal{"NoSuchSeatPastTheEnd", &PREFLOP, 9, "fold", 0, "尚未轮到该玩家行动"},
        ActRefusal{"TurnOutranksUnknownAction", &PREFLOP, 2, "bet", 0, "尚未轮到该玩家行动"},
        ActRefusal{"UnknownAction", &PREFLOP, 0, "bet", 50, "未知操作"},
        ActRefusal{"EmptyAction", &PREFLOP, 0, "", 0, "未知操作"},
        ActRefusal{"ActionNamesAreCaseSensitive", &PREFLOP, 0, "Call", 0, "未知操作"},
        ActRefusal{"CheckFacingABet", &PREFLOP, 0, "check", 0, "当前不允许该操作"},
        ActRefusal{"RaiseToTheCurrentBet", &PREFLOP, 0, "raise", 10, "加注总额超出范围"},
        ActRefusal{"RaiseAboveTheStack", &PREFLOP, 0, "raise", 1001, "加注总额超出范围"},
        ActRefusal{"RaiseBelowTheMinimum", &PREFLOP, 0, "raise", 19, "不足最小加注；只有全押可例外"},
        ActRefusal{"CallWithNothingToCall", &FLOP_UNBET, 1, "call", 0, "当前不允许该操作"},
        ActRefusal{"BetOfNothing", &FLOP_UNBET, 1, "raise", 0, "加注总额超出范围"},
        ActRefusal{"BetBelowTheBigBlind", &FLOP_UNBET, 1, "raise", 9, "不足最小加注；只有全押可例外"},
        ActRefusal{"RaiseWhenNotReopened", &SHORT_ALL_IN, 3, "raise", 100, "当前不允许该操作"},
        ActRefusal{"RaiseFlagOutranksAmount", &SHORT_ALL_IN, 3, "raise", 5, "当前不允许该操作"},
        ActRefusal{"AllInWhenNotReopened", &SHORT_ALL_IN, 3, "all_in", 0, "当前不能全押加注"},
        ActRefusal{"ActAfterTheHandCompleted", &COMPLETE, 1, "check", 0, "尚未轮到该玩家行动"},
        ActRefusal{"ActorMinusOneAfterTheHand", &COMPLETE, -1, "fold", 0, "尚未轮到该玩家行动"}),
    [](const auto& info) { return info.param.name; });

TEST(Table, ObserverSeesEveryEventOnceWithSeatZerosViewOfThatMoment) {
  Table table({1000, 1000}, 5, 10, 7);
  std::vector<json> seen_events;
  std::vector<PlayerView> seen_views;
  table.event_observer = [&](const TableEvent& event, const PlayerView& view) {
    seen_events.push_back(to_json_value(event));
    seen_views.push_back(view);
  };
  ASSERT_EQ(table.start_hand(), "");
  ASSERT_TRUE(play(table, {{0, "call"}, {1, "check"}, {1, "check"}, {0, "raise", 20}, {1, "fold"}}));
  ASSERT_EQ(seen_events.size(), table.events.size());
  for (std::size_t i = 0; i < seen_events.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_EQ(seen_events[i], to_json_value(table.events[i]));
    EXPECT_EQ(seen_views[i].viewer, 0);
    EXPECT_EQ(seen_views[i].events.size(), i + 1);
    EXPECT_TRUE(seen_views[i].seats[1].hole.empty());
  }
  EXPECT_EQ(seen_views[5].board.size(), 3u);       // the flop event sees the flop
  EXPECT_EQ(seen_views[5].phase, Phase::Flop);
  EXPECT_TRUE(seen_views.back().result.valid);     // the finish event sees the result
}

TEST(Table, ObserverViewsAreTheFullViewsOfTheirMomentAndViewsWithoutEventsLackOnlyTheEvents) {
  {
    // The observer's view is refilled in place for every event: nothing of an earlier one may stay.
    Table table({1000, 1000, 1000}, 5, 10, 9);
    std::vector<json> seen;
    std::vector<json> expected;
    table.event_observer = [&](const TableEvent&, const PlayerView& view) {
      seen.push_back(to_json_value(view));
      expected.push_back(to_json_value(table.view_for(0)));
    };
    ASSERT_EQ(table.start_hand(), "");
    while (table.actor >= 0) {
      const LegalActions legal = table.legal_actions(table.actor);
      ASSERT_EQ(table.act(table.actor, legal.check ? "check" : "call"), "");
    }
    ASSERT_EQ(seen.size(), table.events.size());
    EXPECT_EQ(seen, expected);
    // The showdown's last view shows every live seat's cards.
    EXPECT_EQ(seen.back()["seats"][1]["hole"].size(), 2u);
  }
  Table table({1000, 1000}, 5, 10, 7);
  ASSERT_EQ(table.start_hand(), "");
  PlayerView full = table.view_for(1);
  const PlayerView bare = table.view_without_events(1);
  EXPECT_FALSE(full.events.empty());
  EXPECT_TRUE(bare.events.empty());
  full.events.clear();
  EXPECT_EQ(to_json_value(bare), to_json_value(full));
  EXPECT_TRUE(bare.seats[0].hole.empty());
  EXPECT_EQ(bare.seats[1].hole.size(), 2u);
}

}  // namespace
}  // namespace qm
