#include "poker/local_bot.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include <ostream>

#include <gtest/gtest.h>

#include "poker/sizing.h"

#if defined(__SANITIZE_ADDRESS__)
#define QM_BOT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_BOT_UNDER_ASAN 1
#endif
#endif
#ifndef QM_BOT_UNDER_ASAN
#define QM_BOT_UNDER_ASAN 0
#endif

namespace qm {
namespace {

std::vector<Card> cards(const std::string& text) {
  std::vector<Card> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) out.push_back(parse_card(word));
  return out;
}

// A deck that deals `holes` (seat -> two cards) and `board` (up to five cards) at a table of n
// funded seats with the given button; every other card follows in ascending order.
std::vector<int> arranged_deck(int n, int button, const std::map<int, std::string>& holes,
                               const std::string& board_text = "") {
  std::vector<int> deck(52, -1);
  std::set<Card> used;
  for (const auto& [seat, text] : holes) {
    const auto hole = cards(text);
    const int i = ((seat - button - 1) % n + n) % n;  // 0 = first seat after the button
    deck[i] = hole[0];
    deck[n + i] = hole[1];
    used.insert(hole.begin(), hole.end());
  }
  const auto board = cards(board_text);
  const int places[5] = {2 * n + 1, 2 * n + 2, 2 * n + 3, 2 * n + 5, 2 * n + 7};
  for (std::size_t k = 0; k < board.size(); ++k) {
    deck[places[k]] = board[k];
    used.insert(board[k]);
  }
  Card next = 0;
  for (int& slot : deck) {
    if (slot >= 0) continue;
    while (used.count(next)) ++next;
    slot = next++;
  }
  return deck;
}

// ---------------------------------------------------------------- construction and names

TEST(LocalBot, ClampsLevelAndStyleAndNamesThem) {
  EXPECT_EQ(LocalBot().style_name(), "标准 · 均衡");
  EXPECT_EQ(LocalBot(1, 2, 0).style_name(), "入门 · 偏激进");
  EXPECT_EQ(LocalBot(1, 1, 2).style_name(), "进阶（实验） · 偏被动");
  const LocalBot clamped(1, 7, -4);
  EXPECT_EQ(clamped.style, 2);
  EXPECT_EQ(clamped.difficulty, 0);
  EXPECT_EQ(LocalBot::VERSION, "opponent-2");
}

TEST(LocalBot, ViewWithoutLegalActionsGivesNothingAndDrawsNothing) {
  Table table({1000, 1000, 1000}, 5, 10, 3);
  ASSERT_EQ(table.start_hand(0), "");
  LocalBot bot(42, 0, 2);
  const std::uint64_t before = bot.rng_state();
  for (int viewer : {1, 2, -1}) {  // seat 0 is to act
    EXPECT_TRUE(bot.choose(table.view_for(viewer)).empty());
  }
  EXPECT_EQ(bot.rng_state(), before);
}

// ---------------------------------------------------------------- preflop rule

// Six seats, button 0, 1000 chips each (100 BB). Seats before the actor fold.
class SixSeatPreflop : public ::testing::Test {
 protected:
  PlayerView view_after_folds(int actor, const std::string& hole) {
    table = Table(std::vector<int>(6, 1000), 5, 10, 1);
    EXPECT_EQ(table.start_hand(0, arranged_deck(6, 0, {{actor, hole}})), "");
    while (table.actor != actor) EXPECT_EQ(table.act(table.actor, "fold"), "");
    return table.view_for(actor);
  }
  Table table;
};

struct EnterCase {
  int seat;
  const char* hole;
  const char* position;
  double threshold;
  double probability;
  double tolerance;
};
// Failures name the case, not its bytes.
void PrintTo(const EnterCase& c, std::ostream* os) { *os << "seat " << c.seat << " " << c.hole << " " << c.position; }

class UnopenedPotEntry : public SixSeatPreflop, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(UnopenedPotEntry, FollowsThePositionThreshold) {
  const auto& c = GetParam();
  const PlayerView view = view_after_folds(c.seat, c.hole);
  const auto plan = LocalBot::preflop_plan(view, 1, 0);
  EXPECT_EQ(position_name(plan.position), c.position);
  EXPECT_TRUE(plan.opening);
  EXPECT_NEAR(plan.threshold, c.threshold, 1e-12);
  EXPECT_EQ(plan.precision, 32.0);
  EXPECT_NEAR(plan.enter_probability, c.probability, c.tolerance);
  EXPECT_DOUBLE_EQ(plan.raise_chance, 0.85);
  EXPECT_EQ(plan.raise_to, 25);
}

INSTANTIATE_TEST_SUITE_P(Examples, UnopenedPotEntry,
                         ::testing::Values(EnterCase{5, "Kc Qh", "CO", 0.56, 0.9977, 5e-5},
                                           EnterCase{0, "As 5s", "BTN", 0.50, 0.832, 5e-4},
                                           EnterCase{3, "7h 2c", "UTG", 0.64, 2e-8, 1e-8},
                                           EnterCase{4, "Th 9h", "HJ", 0.59, 0.8320, 5e-5}));

TEST_F(SixSeatPreflop, LevelZeroUsesOneThresholdEverywhereAndOpensBigger) {
  for (int seat : {3, 4, 5, 0, 1}) {
    const auto plan = LocalBot::preflop_plan(view_after_folds(seat, "Kc Qh"), 0, 0);
    EXPECT_NEAR(plan.threshold, 0.36, 1e-12) << seat;
    EXPECT_EQ(plan.precision, 10.0);
    EXPECT_EQ(plan.raise_to, 30);
    EXPECT_DOUBLE_EQ(plan.raise_chance, 0.25);
  }
}

TEST_F(SixSeatPreflop, LimpersAddABigBlindEachToTheOpen) {
  table = Table(std::vector<int>(6, 1000), 5, 10, 1);
  ASSERT_EQ(table.start_hand(0, arranged_deck(6, 0, {{5, "As Ks"}})), "");
  ASSERT_EQ(table.act(3, "call"), "");
  ASSERT_EQ(table.act(4, "call"), "");
  const PlayerView view = table.view_for(5);
  const auto level1 = LocalBot::preflop_plan(view, 1, 0);
  EXPECT_EQ(level1.limpers, 2);
  EXPECT_TRUE(level1.opening);
  EXPECT_EQ(level1.raise_to, 45);
  EXPECT_EQ(LocalBot::preflop_plan(view, 0, 0).raise_to, 50);
}

TEST(LocalBotPreflop, HeadsUpButtonUsesTheWideThreshold) {
  Table table({1000, 1000}, 5, 10, 1);
  ASSERT_EQ(table.start_hand(0), "");
  const auto plan = LocalBot::preflop_plan(table.view_for(0), 1, 0);
  EXPECT_EQ(position_name(plan.position), "BTN/SB");
  EXPECT_NEAR(plan.threshold, 0.41, 1e-12);  // calling 5 into 15 is a price of 0.25: no discount
}

// The re-raise size and the premium rule facing one and two raises.
class FacingRaises : public ::testing::Test {
 protected:
  // UTG (3) opens to 30; with `three_bet`, HJ (4) re-raises to 90. Then the seat `actor` is to act.
  PlayerView view(int actor, const std::string& hole, bool three_bet, int stack = 1000) {
    std::vector<int> stacks(6, 1000);
    stacks[actor] = stack;
    table = Table(stacks, 5, 10, 1);
    EXPECT_EQ(table.start_hand(0, arranged_deck(6, 0, {{actor, hole}})), "");
    EXPECT_EQ(table.act(3, "raise", 30), "");
    if (three_bet) {
      EXPECT_EQ(table.act(4, "raise", 90), "");
    }
    while (table.actor != actor) EXPECT_EQ(table.act(table.actor, "fold"), "");
    return table.view_for(actor);
  }
  Table table;
};

TEST_F(FacingRaises, ReRaiseIsThreeTimesInPositionAndThreeAndAHalfOutOfPosition) {
  const auto button = LocalBot::preflop_plan(view(0, "Qs Qh", false), 1, 0);
  EXPECT_TRUE(button.in_position);
  EXPECT_FALSE(button.opening);
  EXPECT_EQ(button.raise_to, 90);
  const auto small_blind = LocalBot::preflop_plan(view(1, "Qs Qh", false), 1, 0);
  EXPECT_FALSE(small_blind.in_position);
  EXPECT_EQ(small_blind.raise_to, 105);
  // A stack short of the size raises all-in.
  EXPECT_EQ(LocalBot::preflop_plan(view(0, "Qs Qh", false, 70), 1, 0).raise_to, 70);
}

TEST_F(FacingRaises, KingsArePremiumAgainstOneRaiseButOnlyAcesAgainstTwo) {
  EXPECT_TRUE(LocalBot::preflop_plan(view(5, "Ks Kh", false), 1, 0).premium);
  EXPECT_FALSE(LocalBot::preflop_plan(view(5, "Ks Kh", true), 1, 0).premium);
  EXPECT_TRUE(LocalBot::preflop_plan(view(5, "As Ah", true), 1, 0).premium);
  EXPECT_TRUE(LocalBot::preflop_plan(view(5, "As Ks", false), 1, 0).premium);
  EXPECT_FALSE(LocalBot::preflop_plan(view(5, "As Kh", false), 1, 0).premium);
  const auto facing_two = LocalBot::preflop_plan(view(5, "Ks Kh", true), 1, 0);
  EXPECT_EQ(facing_two.raises, 2);
  // 0.56 + 0.10 + 0.055, plus the price of calling 90 (ln(9/5) × 0.10).
  EXPECT_NEAR(facing_two.threshold, 0.56 + 0.10 + 0.055 + std::log(9.0 / 5.0) * 0.10, 1e-12);
  EXPECT_DOUBLE_EQ(facing_two.raise_chance, 0.08);
}

TEST_F(SixSeatPreflop, StylesShiftEntryAndRaising) {
  const PlayerView v = view_after_folds(5, "Ts 9s");
  const auto balanced = LocalBot::preflop_plan(v, 1, 0);
  const auto passive = LocalBot::preflop_plan(v, 1, 1);
  const auto aggressive = LocalBot::preflop_plan(v, 1, 2);
  EXPECT_LT(passive.enter_probability, balanced.enter_probability);
  EXPECT_GT(aggressive.enter_probability, balanced.enter_probability);
  EXPECT_NEAR(balanced.raise_chance - passive.raise_chance, 0.11, 1e-12);
  EXPECT_NEAR(aggressive.raise_chance - balanced.raise_chance, 0.11, 1e-12);
}

// The draws follow the plan: enter with its probability, then raise 85% of the time.
TEST_F(SixSeatPreflop, DecisionFrequenciesFollowThePlan) {
  const PlayerView view = view_after_folds(0, "As 5s");  // enters with 0.832
  std::map<std::string, int> counts;
  constexpr int trials = 4000;
  for (int seed = 0; seed < trials; ++seed) {
    LocalBot bot(seed, 0, 1);
    const Decision d = bot.choose(view);
    ++counts[d.action];
    if (d.action == "raise") {
      EXPECT_EQ(d.amount, 25);
    }
  }
  EXPECT_NEAR(counts["raise"] / double(trials), 0.832 * 0.85, 0.03);
  EXPECT_NEAR(counts["call"] / double(trials), 0.832 * 0.15, 0.03);
  EXPECT_NEAR(counts["fold"] / double(trials), 0.168, 0.03);
}

// ---------------------------------------------------------------- position and private draws

TEST(LocalBotPosition, IsTheFirstLiveFundedSeatWalkingBackFromTheButton) {
  Table table({1000, 1000, 1000, 1000}, 5, 10, 1);
  ASSERT_EQ(table.start_hand(0), "");  // button 0; preflop order 3, 0, 1, 2
  EXPECT_TRUE(LocalBot::in_position(table.view_for(0), 0));
  EXPECT_FALSE(LocalBot::in_position(table.view_for(0), 3));
  ASSERT_EQ(table.act(3, "call"), "");
  ASSERT_EQ(table.act(0, "fold"), "");
  EXPECT_TRUE(LocalBot::in_position(table.view_for(3), 3));  // the button folded: the seat before it
  EXPECT_FALSE(LocalBot::in_position(table.view_for(3), 2));
}

struct DrawCase {
  const char* name;
  const char* hole;
  const char* board;
  double draw;
};
// Failures name the case, not its bytes.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class PrivateDraw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(PrivateDraw, CountsOnlyDrawsTheHoleCardsHelp) {
  const auto& c = GetParam();
  EXPECT_NEAR(LocalBot::private_draw(cards(c.hole), cards(c.board)), c.draw, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateDraw,
    ::testing::Values(DrawCase{"flush_draw_with_hole_card", "As 2d", "Ks 7s 4s", 0.20},
                      DrawCase{"four_flush_on_board_alone", "Ac 2d", "Kh 7h 4h 9h", 0.0},
                      DrawCase{"board_straight_draw_alone", "Ad Kc", "5s 6h 7d 8c", 0.0},
                      DrawCase{"open_ender", "Jh Th", "9c 8d 2s", 0.16},
                      DrawCase{"paired_hole_value_does_not_count", "8h 2c", "9c 8d 7s 5d", 0.0},
                      DrawCase{"wheel_ace_counts_low", "Ah Kc", "2d 3c 4s", 0.08},
                      DrawCase{"ace_on_board_is_not_private", "Kc 5h", "Ad 2c 3s", 0.08},
                      DrawCase{"combo_draw", "Jh Th", "9h 8h 2s", 0.36},
                      DrawCase{"river", "Jh Th", "9h 8h 2s 3c 4d", 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- postflop and level 2

// Heads-up flop: seat 0 (button) raised to 100 preflop and seat 1 called, so the pot is 200 and
// seat 1 is first to act. The bot at seat 1 holds a set.
PlayerView heads_up_flop(Table& table, int opponent_stack) {
  table = Table({opponent_stack, 1000}, 5, 10, 1);
  EXPECT_EQ(table.start_hand(0, arranged_deck(2, 0, {{1, "9s 9h"}, {0, "Ac Kd"}}, "9d 5c 2h Js 3c")), "");
  EXPECT_EQ(table.act(0, "raise", 100), "");
  EXPECT_EQ(table.act(1, "call"), "");
  EXPECT_EQ(table.board.size(), 3u);
  return table.view_for(1);
}

TEST(LocalBotSizeComparison, NeverChoosesASizeTheOpponentCannotMatch) {
  Table table;
  // 100 behind: a third of the pot (66) is covered, two thirds (132) and the pot (200) are not.
  const PlayerView view = heads_up_flop(table, 200);
  ASSERT_EQ(Sizing::from_pot(0.33, view), 66);
  int raises = 0;
  for (int seed = 0; seed < 150; ++seed) {
    LocalBot bot(seed, 2, 2);
    const Decision d = bot.choose(view);
    if (d.action == "raise") {
      ++raises;
      EXPECT_EQ(d.amount, 66);
    }
  }
  EXPECT_GT(raises, 30);
  // With deep stacks the larger sizes do get chosen, so the check above has teeth.
  const PlayerView deep = heads_up_flop(table, 1000);
  std::set<int> sizes;
  for (int seed = 0; seed < 150; ++seed) {
    LocalBot bot(seed, 2, 2);
    const Decision d = bot.choose(deep);
    if (d.action == "raise") sizes.insert(d.amount);
  }
  EXPECT_TRUE(sizes.count(132) || sizes.count(200));
}

TEST(LocalBotSizeComparison, RecordsWeightedSamplesOnlyAtLevelTwo) {
  Table table;
  const PlayerView view = heads_up_flop(table, 1000);
  LocalBot expert(5, 0, 2), standard(5, 0, 1);
  expert.choose(view);
  standard.choose(view);
  ASSERT_EQ(expert.samples.size(), 160u);
  EXPECT_TRUE(standard.samples.empty());
  double total = 0.0;
  for (const auto& s : expert.samples) {
    EXPECT_EQ(s.count, 1);
    EXPECT_GT(s.weight, 0.0);
    total += s.weight;
    EXPECT_GE(s.own, 3 * SCORE_CATEGORY);  // at least the set on every completed board
    EXPECT_GE(s.responses[0].strength, 0.03);
  }
  EXPECT_NEAR(total, 1.0, 1e-9);  // the blended weights are a distribution
}

// Replays the draws of the equity estimate (needed cards shuffled per sample) on a copy of the
// generator, so a test can tell how many further draws a decision took.
Rng after_equity_draws(std::uint64_t state, int samples, int unknown, int needed) {
  Rng r(0);
  r.set_state(state);
  for (int n = 0; n < samples; ++n) {
    for (int i = 0; i < needed; ++i) r.below(unknown - i);
  }
  return r;
}

TEST(LocalBotSizeComparison, IsNotRunWithoutALegalRaise) {
  // Flop, three seats: seat 1 bets 30, seat 2 goes all-in short to 45, seat 0 calls; seat 1 may
  // only call 15 or fold.
  Table table({1000, 1000, 55}, 5, 10, 1);
  ASSERT_EQ(table.start_hand(0, arranged_deck(3, 0, {{1, "9s 9h"}}, "9d 5c 2h Js 3c")), "");
  ASSERT_EQ(table.act(0, "call"), "");
  ASSERT_EQ(table.act(1, "call"), "");
  ASSERT_EQ(table.act(2, "check"), "");
  ASSERT_EQ(table.act(1, "raise", 30), "");
  ASSERT_EQ(table.act(2, "all_in"), "");
  ASSERT_EQ(table.act(0, "call"), "");
  const PlayerView view = table.view_for(1);
  ASSERT_FALSE(view.legal.raise);
  ASSERT_TRUE(view.legal.call);
  LocalBot bot(99, 0, 2);
  Rng expected = after_equity_draws(bot.rng_state(), 160, 47, 2 + 2 * 2);
  expected.uniform();  // the call test, and nothing else
  EXPECT_EQ(bot.choose(view).action, "call");
  EXPECT_EQ(bot.rng_state(), expected.state());

  // The same bot with a raise open does take the size comparison's draw.
  Table open;
  const PlayerView raise_view = heads_up_flop(open, 1000);
  LocalBot raiser(99, 0, 2);
  const Rng only_equity = after_equity_draws(raiser.rng_state(), 160, 47, 2 + 2);
  raiser.choose(raise_view);
  EXPECT_NE(raiser.rng_state(), only_equity.state());
}

// ---------------------------------------------------------------- reproducibility

struct Played {
  std::vector<Decision> decisions;
  std::vector<std::uint64_t> states;  // every bot's generator state before each decision
};

// Plays hands at a 6-seat table of bots (one per level and style mix). When `swap_at` is reached,
// every bot is replaced by a fresh one with a different seed and the stored state written back.
Played play(int hands, int swap_at = -1) {
  Table table(std::vector<int>(6, 1000), 5, 10, 77);
  std::vector<LocalBot> bots;
  for (int s = 0; s < 6; ++s) bots.emplace_back(1000 + s, s % 3, (s / 2) % 3);
  Played out;
  int step = 0;
  for (int h = 0; h < hands; ++h) {
    if (table.start_hand() != "") {
      table = Table(std::vector<int>(6, 1000), 5, 10, 77 + h);
      EXPECT_EQ(table.start_hand(), "");
    }
    while (table.actor >= 0) {
      if (step++ == swap_at) {
        for (auto& bot : bots) {
          const std::uint64_t state = bot.rng_state();
          LocalBot fresh(-1, bot.style, bot.difficulty);
          fresh.set_rng_state(state);
          bot = fresh;
        }
      }
      LocalBot& bot = bots[static_cast<std::size_t>(table.actor)];
      out.states.push_back(bot.rng_state());
      const Decision d = bot.choose(table.view_for(table.actor));
      out.decisions.push_back(d);
      EXPECT_EQ(table.act(table.actor, d), "");
    }
  }
  return out;
}

TEST(LocalBotReproducibility, SameSeedsAndViewsRepeatTheDecisions) {
  const Played first = play(12);
  const Played second = play(12);
  ASSERT_GT(first.decisions.size(), 40u);
  EXPECT_EQ(first.decisions, second.decisions);
  std::set<std::string> kinds;
  for (const auto& d : first.decisions) kinds.insert(d.action);
  EXPECT_GE(kinds.size(), 3u);
}

TEST(LocalBotReproducibility, GeneratorStateRoundTripsThroughOneIntegerMidHand) {
  const Played straight = play(12);
  const int middle = static_cast<int>(straight.decisions.size()) / 2 + 1;
  const Played resumed = play(12, middle);
  EXPECT_EQ(straight.decisions, resumed.decisions);
  EXPECT_EQ(straight.states, resumed.states);
}

// ---------------------------------------------------------------- legality under random play

// Sanitised builds run several times slower; 6,000 hands still cover every size, depth and level.
constexpr int LEGALITY_HANDS = QM_BOT_UNDER_ASAN ? 6'000 : 20'000;

TEST(LocalBotLegality, EveryDecisionIsAcceptedAtEveryTableSizeDepthLevelAndStyle) {
  Rng rng(2024);
  // Stack depths in big blinds; the shortest cannot even post the big blind.
  constexpr int depths[] = {0, 1, 3, 8, 25, 50, 100, 200};
  std::map<std::string, int> actions[3];
  std::map<int, int> hands_by_size;
  int decisions = 0;
  for (int hand = 0; hand < LEGALITY_HANDS; ++hand) {
    const int n = 2 + hand % 8;
    const int depth = depths[(hand / 8) % std::size(depths)];
    std::vector<int> stacks;
    for (int s = 0; s < n; ++s) {
      // Mostly the hand's depth, sometimes a random short stack (a few chips to a few blinds).
      const int base = depth == 0 ? 1 + rng.below(9) : depth * 10;
      stacks.push_back(rng.below(4) == 0 ? 1 + rng.below(60) : base + rng.below(base / 4 + 1));
    }
    Table table(stacks, 5, 10, hand);
    ASSERT_EQ(table.start_hand(rng.below(n)), "");
    std::vector<LocalBot> bots;
    for (int s = 0; s < n; ++s) bots.emplace_back(hand * 16 + s, (s + hand) % 3, (s + hand / 3) % 3);
    while (table.actor >= 0) {
      const int actor = table.actor;
      const PlayerView view = table.view_for(actor);
      LocalBot& bot = bots[static_cast<std::size_t>(actor)];
      const Decision d = bot.choose(view);
      ASSERT_FALSE(d.empty()) << "hand " << hand << " seat " << actor;
      ASSERT_EQ(table.act(actor, d), "") << "hand " << hand << " seat " << actor << " " << d.action << " "
                                         << d.amount;
      ++actions[bot.difficulty][d.action];
      ++decisions;
    }
    ++hands_by_size[n];
    ASSERT_EQ(table.phase, Phase::Complete);
  }
  EXPECT_EQ(hands_by_size.size(), 8u);
  EXPECT_GT(decisions, LEGALITY_HANDS * 2);
  for (int level = 0; level < 3; ++level) {
    for (const char* kind : {"fold", "check", "call", "raise"}) {
      EXPECT_GT(actions[level][kind], 50) << "level " << level << " " << kind;
    }
  }
}

}  // namespace
}  // namespace qm
