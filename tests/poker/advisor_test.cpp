#include "poker/advisor.h"

#include <array>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "poker/fast_rank.h"
#include "spot_helpers.h"

namespace qm {
namespace {

using spots::cards;

#if defined(__SANITIZE_ADDRESS__)
constexpr int k_reference_samples = 200000;
#else
constexpr int k_reference_samples = 1000000;
#endif

void run(Advisor& advisor, int batch = 4) {
  for (int guard = 0; !advisor.is_done() && guard < 2000000; ++guard) advisor.step(batch);
  ASSERT_TRUE(advisor.is_done());
}

std::string analysis_text(const PlayerView& view, int samples = 1600, bool solver = true) {
  Advisor advisor(view, samples, solver);
  run(advisor);
  return to_json_value(advisor.result()).dump();
}

// ---------------------------------------------------------------------------------------------
// Ground truth: with no public actions every range is uniform, so seat 0's equity is the mean
// showdown share over every deal of the unknown cards.

double share(int own, std::span<const int> others) {
  int best = own;
  for (int s : others) best = std::max(best, s);
  if (own < best) return 0.0;
  int holders = 1;
  for (int s : others) holders += s == best;
  return 1.0 / holders;
}

int score7(Card a, Card b, const std::array<Card, 5>& board) {
  const std::array<Card, 7> seven = {a, b, board[0], board[1], board[2], board[3], board[4]};
  return Rank::score(seven.data(), 7);
}

// Exact mean share: heads-up over every opponent holding and run-out, or for two opponents on
// the river over every ordered pair of disjoint holdings.
double exact_equity(const std::vector<Card>& hole, const std::vector<Card>& board, int opponents) {
  std::vector<Card> unknown;
  for (Card c = 0; c < 52; ++c) {
    if (std::find(hole.begin(), hole.end(), c) == hole.end() && std::find(board.begin(), board.end(), c) == board.end()) {
      unknown.push_back(c);
    }
  }
  const std::size_t u = unknown.size();
  std::array<Card, 5> full{};
  std::copy(board.begin(), board.end(), full.begin());
  double total = 0.0;
  double count = 0.0;
  if (opponents == 2) {
    EXPECT_EQ(board.size(), 5u);
    const int own = score7(hole[0], hole[1], full);
    std::vector<std::pair<Combo, int>> holdings;
    for (std::size_t i = 0; i < u; ++i) {
      for (std::size_t j = i + 1; j < u; ++j) holdings.push_back({{unknown[i], unknown[j]}, score7(unknown[i], unknown[j], full)});
    }
    for (const auto& [first, s1] : holdings) {
      for (const auto& [second, s2] : holdings) {
        if (first.overlaps(second)) continue;
        const int others[2] = {s1, s2};
        total += share(own, others);
        count += 1.0;
      }
    }
    return total / count;
  }
  const std::size_t missing = 5 - board.size();
  for (std::size_t i = 0; i < u; ++i) {
    for (std::size_t j = i + 1; j < u; ++j) {
      std::vector<Card> rest;
      for (std::size_t k = 0; k < u; ++k) {
        if (k != i && k != j) rest.push_back(unknown[k]);
      }
      auto score_with = [&] {
        const int others[1] = {score7(unknown[i], unknown[j], full)};
        total += share(score7(hole[0], hole[1], full), others);
        count += 1.0;
      };
      if (missing == 0) {
        score_with();
      } else if (missing == 1) {
        for (Card r : rest) {
          full[4] = r;
          score_with();
        }
      } else {
        for (std::size_t a = 0; a < rest.size(); ++a) {
          for (std::size_t b = a + 1; b < rest.size(); ++b) {
            full[3] = rest[a];
            full[4] = rest[b];
            score_with();
          }
        }
      }
    }
  }
  return total / count;
}

// An independent Monte Carlo (its own generator and dealing) where enumeration is too large.
double reference_equity(const std::vector<Card>& hole, const std::vector<Card>& board, int opponents, int samples) {
  std::vector<Card> unknown;
  for (Card c = 0; c < 52; ++c) {
    if (std::find(hole.begin(), hole.end(), c) == hole.end() && std::find(board.begin(), board.end(), c) == board.end()) {
      unknown.push_back(c);
    }
  }
  std::mt19937_64 gen(20240611);
  const std::size_t need = 2 * static_cast<std::size_t>(opponents) + 5 - board.size();
  double total = 0.0;
  std::array<Card, 5> full{};
  std::copy(board.begin(), board.end(), full.begin());
  std::vector<int> others(static_cast<std::size_t>(opponents));
  for (int s = 0; s < samples; ++s) {
    for (std::size_t i = 0; i < need; ++i) {
      std::uniform_int_distribution<std::size_t> pick(i, unknown.size() - 1);
      std::swap(unknown[i], unknown[pick(gen)]);
    }
    std::size_t next = 2 * static_cast<std::size_t>(opponents);
    for (std::size_t k = board.size(); k < 5; ++k) full[k] = unknown[next++];
    for (int o = 0; o < opponents; ++o) {
      others[static_cast<std::size_t>(o)] = score7(unknown[2 * static_cast<std::size_t>(o)], unknown[2 * static_cast<std::size_t>(o) + 1], full);
    }
    total += share(score7(hole[0], hole[1], full), others);
  }
  return total / samples;
}

struct EquityCase {
  const char* name;
  std::vector<Card> hole;
  std::vector<Card> board;
  int opponents;
  bool exact;
};
void PrintTo(const EquityCase& c, std::ostream* os) { *os << c.name; }

class AdvisorEquity : public ::testing::TestWithParam<EquityCase> {};

TEST_P(AdvisorEquity, UniformRangesMatchTheTrueEquityWithinThreeStandardErrors) {
  const EquityCase& c = GetParam();
  const int n = 20000;
  Advisor advisor(spots::bare_view(c.hole, c.board, c.opponents), n, false);
  run(advisor, 64);
  const Analysis analysis = advisor.result();
  ASSERT_EQ(analysis.samples, n);
  const double truth = c.exact ? exact_equity(c.hole, c.board, c.opponents)
                               : reference_equity(c.hole, c.board, c.opponents, k_reference_samples);
  // The share lies in [0, 1], so its variance is at most p (1 - p).
  const double se = std::sqrt(truth * (1 - truth) / n);
  const double truth_se = c.exact ? 0.0 : std::sqrt(truth * (1 - truth) / k_reference_samples);
  EXPECT_NEAR(analysis.equity, truth, 3.0 * std::hypot(se, truth_se)) << "truth " << truth;
  // Everyone put in the same: one tier, so the pot share is the showdown share.
  EXPECT_NEAR(analysis.pot_equity, analysis.equity, 1e-12);
  EXPECT_LE(analysis.equity, analysis.win + analysis.tie + 1e-12);
  EXPECT_GE(analysis.equity, analysis.win - 1e-12);
  EXPECT_DOUBLE_EQ(analysis.acceptance, 1.0 * n / advisor.attempts());
}

INSTANTIATE_TEST_SUITE_P(
    Spots, AdvisorEquity,
    ::testing::Values(EquityCase{"flop_heads_up", cards({"Ah", "Kd"}), cards({"Qs", "7s", "2h"}), 1, true},
                      EquityCase{"turn_heads_up", cards({"9c", "8c"}), cards({"Tc", "7d", "2h", "Ks"}), 1, true},
                      EquityCase{"river_heads_up", cards({"Jh", "Jd"}), cards({"As", "9s", "6c", "3d", "2h"}), 1, true},
                      EquityCase{"flop_two_opponents", cards({"Qh", "Qc"}), cards({"Js", "8d", "3c"}), 2, false},
                      EquityCase{"turn_two_opponents", cards({"As", "5s"}), cards({"Ks", "9s", "4d", "2c"}), 2, false},
                      EquityCase{"river_two_opponents", cards({"Kh", "Qh"}), cards({"Kc", "Td", "7s", "4h", "2c"}), 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

// A real hand of three seats (button 0): everyone calls preflop, seat 1 bets the flop, seat 2
// calls; seat 0 is to act with 9♠8♠ on J♠ T♦ 2♠.
PlayerView three_way_flop(std::vector<Card> hole1 = cards({"Ac", "Kc"}), std::vector<Card> hole2 = cards({"7h", "7d"})) {
  Table table({1000, 1000, 1000}, 5, 10, 1);
  const auto deck = spots::deck_for(3, 0, {cards({"9s", "8s"}), hole1, hole2}, cards({"Js", "Td", "2s"}));
  EXPECT_EQ(table.start_hand(0, deck), "");
  spots::play(table, {{0, "call"}, {1, "call"}, {2, "check"}, {1, "raise", 20}, {2, "call"}});
  return table.view_for(0);
}

TEST(Advisor, SameDecisionGivesIdenticalAnalyses) {
  const PlayerView view = three_way_flop();
  const std::string first = analysis_text(view);
  EXPECT_EQ(first, analysis_text(view));
  EXPECT_NE(first.find("\"samples\":1600"), std::string::npos);
}

TEST(Advisor, NeverReadsHiddenCards) {
  // The view hides other seats' cards; filling them in by hand must change nothing.
  PlayerView plain = three_way_flop();
  PlayerView peeked = plain;
  peeked.seats[1].hole = cards({"Ac", "Kc"});
  peeked.seats[2].hole = cards({"7h", "7d"});
  PlayerView other = plain;
  other.seats[1].hole = cards({"2c", "3c"});
  other.seats[2].hole = cards({"Qh", "Qd"});
  EXPECT_EQ(Advisor::cache_key(peeked), Advisor::cache_key(other));
  EXPECT_EQ(Advisor::cache_key(peeked), Advisor::cache_key(plain));
  EXPECT_EQ(analysis_text(peeked), analysis_text(other));

  // Heads-up on the river the solver runs too; its frequencies must not see the cards either.
  Table table({1000, 1000}, 5, 10, 2);
  const auto deck = spots::deck_for(2, 0, {cards({"Ah", "Qd"}), cards({"Kh", "Kd"})}, cards({"Ks", "9s", "6s", "3s", "2d"}));
  ASSERT_EQ(table.start_hand(0, deck), "");
  spots::play(table, {{0, "call"}, {1, "check"}, {1, "check"}, {0, "check"}, {1, "check"}, {0, "check"}, {1, "raise", 20}});
  PlayerView river_a = table.view_for(0);
  PlayerView river_b = river_a;
  river_a.seats[1].hole = cards({"Kh", "Kd"});
  river_b.seats[1].hole = cards({"Th", "4c"});
  const std::string a = analysis_text(river_a);
  EXPECT_EQ(a, analysis_text(river_b));
  EXPECT_NE(a.find("\"scope\":\"河牌抽象 CFR\""), std::string::npos);
}

TEST(Advisor, ShortAllInCallLeavesOutTheUnmatchedPart) {
  // Both put 50 in preflop; the opponent bets 300 on the flop and seat 0 has 100 behind.
  Table table({150, 1000}, 5, 10, 4);
  ASSERT_EQ(table.start_hand(0), "");
  spots::play(table, {{0, "raise", 50}, {1, "call"}, {1, "raise", 300}});
  Advisor advisor(table.view_for(0), 400, false);
  EXPECT_EQ(advisor.cost(), 100);
  EXPECT_EQ(advisor.eligible_pot(), 300);
  run(advisor);
  const Analysis analysis = advisor.result();
  EXPECT_EQ(analysis.cost, 100);
  EXPECT_EQ(analysis.eligible_pot, 300);
  EXPECT_DOUBLE_EQ(analysis.odds, 1.0 / 3.0);
  EXPECT_NEAR(analysis.pot_equity, analysis.equity, 1e-12);  // the one tier seat 0 can win
  EXPECT_NEAR(analysis.call_ev, analysis.pot_equity * 300 - 100, 1e-9);
}

struct TierCase {
  const char* name;
  std::vector<int> totals;   // per seat, before seat 0's call
  std::vector<bool> folded;  // per seat
  int cost;
  std::vector<PotTier> expected;
};
void PrintTo(const TierCase& c, std::ostream* os) { *os << c.name; }

class AdvisorTiers : public ::testing::TestWithParam<TierCase> {};

TEST_P(AdvisorTiers, KeepOnlyTheTiersSeatZeroCanWin) {
  const TierCase& c = GetParam();
  PublicState state;
  for (std::size_t i = 0; i < c.totals.size(); ++i) {
    state.seats.push_back({static_cast<int>(i), 1000, 0, c.totals[i], true, c.folded[i]});
  }
  EXPECT_EQ(Advisor::pot_tiers(state, c.cost), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdvisorTiers,
    ::testing::Values(
        TierCase{"short_call", {50, 350}, {false, false}, 100, {{300, {0, 1}}}},
        TierCase{"even_pot", {60, 60, 60}, {false, false, false}, 0, {{180, {0, 1, 2}}}},
        // A folded seat's chips count in every tier its contribution reached; tiers are not merged.
        TierCase{"folded_seat_in_lower_tier", {100, 300, 50}, {false, false, true}, 0, {{150, {0, 1}}, {100, {0, 1}}}},
        TierCase{"side_pot_above_seat_zero", {100, 300, 300, 0}, {false, false, false, true}, 0,
                 {{300, {0, 1, 2}}}},
        TierCase{"covering_seat_zero", {400, 100, 250}, {false, false, false}, 0,
                 {{300, {0, 1, 2}}, {300, {0, 2}}, {150, {0}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Before the flop in an unraised pot, a live seat that still owes chips counts as matching the
// current bet (up to its stack); in a raised pot and on later streets only what is in counts.
struct ProjectedTierCase {
  const char* name;
  Phase phase;
  int current_bet;
  std::vector<int> street;  // per seat, this street, before seat 0's call (earlier streets: 50 each)
  std::vector<int> stacks;  // per seat, behind
  std::vector<bool> folded;
  int cost;
  std::vector<PotTier> expected;
};
void PrintTo(const ProjectedTierCase& c, std::ostream* os) { *os << c.name; }

class AdvisorProjectedTiers : public ::testing::TestWithParam<ProjectedTierCase> {};

TEST_P(AdvisorProjectedTiers, CountTheSeatsStillToActOnlyInUnraisedPreflopPots) {
  const ProjectedTierCase& c = GetParam();
  PublicState state;
  state.phase = c.phase;
  state.current_bet = c.current_bet;
  state.big_blind = 10;
  const int earlier = c.phase == Phase::Preflop ? 0 : 50;
  for (std::size_t i = 0; i < c.street.size(); ++i) {
    state.seats.push_back({static_cast<int>(i), c.stacks[i], c.street[i], earlier + c.street[i], true, c.folded[i]});
  }
  EXPECT_EQ(Advisor::pot_tiers(state, c.cost), c.expected);
}

const std::vector<int> k_deep(6, 1000);
const std::vector<bool> k_none_folded(6, false);

INSTANTIATE_TEST_SUITE_P(
    Cases, AdvisorProjectedTiers,
    ::testing::Values(
        // Under the gun: three seats behind, the small blind completing and the big blind in.
        ProjectedTierCase{"unopened_under_the_gun", Phase::Preflop, 10, {0, 0, 0, 0, 5, 10}, k_deep, k_none_folded, 10,
                          {{60, {0, 1, 2, 3, 4, 5}}}},
        ProjectedTierCase{"limped_pot", Phase::Preflop, 10, {0, 10, 0, 0, 5, 10}, k_deep, k_none_folded, 10,
                          {{60, {0, 1, 2, 3, 4, 5}}}},
        // A seat behind with 4 chips left can only reach the first tier.
        ProjectedTierCase{"short_seat_behind", Phase::Preflop, 10, {0, 0, 0, 0, 5, 10}, {1000, 4, 1000, 1000, 1000, 1000},
                          k_none_folded, 10, {{24, {0, 1, 2, 3, 4, 5}}, {30, {0, 2, 3, 4, 5}}}},
        // Folded seats owe nothing; their blinds stay where they reached.
        ProjectedTierCase{"folded_seats_are_not_projected", Phase::Preflop, 10, {0, 0, 0, 0, 5, 10}, k_deep,
                          {false, true, true, false, true, false}, 10, {{20, {0, 3, 5}}, {15, {0, 3, 5}}}},
        ProjectedTierCase{"raised_pot_counts_what_is_in", Phase::Preflop, 40, {10, 40, 0, 0, 5, 10}, k_deep,
                          k_none_folded, 30, {{20, {0, 1, 4, 5}}, {15, {0, 1, 5}}, {60, {0, 1}}}},
        ProjectedTierCase{"flop_counts_what_is_in", Phase::Flop, 20, {0, 20, 0, 0, 0, 0}, k_deep, k_none_folded, 20,
                          {{300, {0, 1, 2, 3, 4, 5}}, {40, {0, 1}}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AdviceCase {
  const char* name;
  AdviceInputs inputs;
  Advice expected;
};
void PrintTo(const AdviceCase& c, std::ostream* os) { *os << c.name; }

const std::string k_fold_reason = "按公开行动推断的对手范围，预计可分回的筹码不足以覆盖跟注成本，倾向弃牌。";
const std::string k_call_reason = "跟注成本与预计可分回的筹码相容；先控制投入，留意后续下注压力。";
const std::string k_close_reason =
    "这是接近临界的决策，模拟误差内难以区分跟注与弃牌；建议控制投入，并结合对手的实际范围判断。";
const std::string k_free_reason = "可以免费继续看牌；牌力优势不足以明确支持价值下注时，过牌控制底池。";
const std::string k_raise_reason =
    "相对推断范围有牌力优势，可考虑价值下注。此金额是经验档位，仍需考虑对手继续范围；不是加注 EV 的最优解。";

class AdvisorAdvice : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(AdvisorAdvice, FollowsThePriceAndTheEquityBar) {
  EXPECT_EQ(Advisor::advise(GetParam().inputs), GetParam().expected);
}

// AdviceInputs: cost, call_ev, ev_error, equity, opponents, big_blind, check, raise, value raise, unopened.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdvisorAdvice,
    ::testing::Values(
        // At a 10-chip blind, cost 20 and a mean return of 15: -5 < -max(3, 1.5) folds ...
        AdviceCase{"clear_loss_folds", {20, -5.0, 3.0, 0.2, 1, 10, false, true, 60}, {"fold", 0, k_fold_reason}},
        // ... while an error of 6 covers it: a close call.
        AdviceCase{"loss_within_error_calls", {20, -5.0, 6.0, 0.2, 1, 10, false, true, 60}, {"call", 0, k_close_reason}},
        // The floor of 0.15 big blinds keeps a tiny loss with a tiny error a call.
        AdviceCase{"loss_below_the_blind_floor", {20, -1.4, 0.5, 0.2, 1, 10, false, true, 60}, {"call", 0, k_call_reason}},
        AdviceCase{"profitable_call", {20, 12.0, 4.0, 0.5, 1, 10, false, true, 60}, {"call", 0, k_call_reason}},
        AdviceCase{"free_check_never_folds", {0, -40.0, 2.0, 0.1, 1, 10, true, true, 30}, {"check", 0, k_free_reason}},
        AdviceCase{"free_check_with_the_edge_raises", {0, 30.0, 2.0, 0.75, 1, 10, true, true, 30}, {"raise", 30, k_raise_reason}},
        AdviceCase{"edge_but_no_legal_raise", {0, 30.0, 2.0, 0.75, 1, 10, true, false, 0}, {"check", 0, k_free_reason}},
        // Heads-up the bar is max(0.6, 0.5 + 0.2) = 0.7; against three it is 0.6.
        AdviceCase{"below_the_heads_up_bar", {0, 30.0, 2.0, 0.69, 1, 10, true, true, 30}, {"check", 0, k_free_reason}},
        AdviceCase{"above_the_three_way_bar", {20, 30.0, 2.0, 0.61, 3, 10, false, true, 90}, {"raise", 90, k_raise_reason}},
        AdviceCase{"edge_within_error_does_not_raise", {20, 3.0, 5.0, 0.8, 1, 10, false, true, 90}, {"call", 0, k_close_reason}},
        // First in (unopened) against five: the bar is 1/6 + 0.05, far under the 0.6 that aces
        // against five random hands never reach ...
        AdviceCase{"first_in_clears_the_open_bar", {10, 8.0, 1.2, 0.30, 5, 10, false, true, 30, true}, {"raise", 30, k_raise_reason}},
        AdviceCase{"first_in_just_under_the_open_bar", {10, 2.5, 1.0, 0.2166, 5, 10, false, true, 30, true}, {"call", 0, k_call_reason}},
        // ... a limp that does not pay for itself folds even within the sampling error (the
        // same numbers in an opened pot are a close call) ...
        AdviceCase{"first_in_losing_limp_folds", {10, -0.5, 1.0, 0.158, 5, 10, false, true, 30, true}, {"fold", 0, k_fold_reason}},
        AdviceCase{"opened_pot_keeps_the_error_tolerance", {10, -0.5, 1.0, 0.158, 5, 10, false, true, 30, false}, {"call", 0, k_close_reason}},
        // ... one that breaks even stays a call, and a strong hand without a legal raise calls.
        AdviceCase{"first_in_break_even_limp_calls", {10, 0.0, 1.0, 0.1667, 5, 10, false, true, 30, true}, {"call", 0, k_close_reason}},
        AdviceCase{"first_in_strong_without_a_raise_calls", {10, 8.0, 1.2, 0.30, 5, 10, false, false, 0, true}, {"call", 0, k_call_reason}},
        // The open bar also needs the value to be clear of the error.
        AdviceCase{"first_in_edge_within_error_limps", {10, 1.0, 1.5, 0.30, 5, 10, false, true, 30, true}, {"call", 0, k_close_reason}}),
    [](const auto& info) { return std::string(info.param.name); });

// Six seats, button 3: seat 4 posts the small blind, seat 5 the big blind and seat 0 acts first.
PlayerView six_seat_preflop(const std::vector<Card>& hole) {
  Table table({1000, 1000, 1000, 1000, 1000, 1000}, 5, 10, 9);
  const auto deck = spots::deck_for(6, 3, {hole}, {});
  EXPECT_EQ(table.start_hand(3, deck), "");
  EXPECT_EQ(table.actor, 0);
  return table.view_for(0);
}

TEST(Advisor, FirstInPreflopTheSeatsStillToActArePartOfThePot) {
  // Under the gun at six seats: the three seats behind and the small blind count as matching the
  // big blind, so the pot seat 0 plays for is 60 and its share is its showdown share.
  Advisor advisor(six_seat_preflop(cards({"9h", "8h"})), 400, false);
  EXPECT_EQ(advisor.cost(), 10);
  EXPECT_EQ(advisor.eligible_pot(), 60);
  ASSERT_EQ(advisor.tiers().size(), 1u);
  EXPECT_EQ(advisor.tiers()[0].eligible, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  run(advisor);
  const Analysis analysis = advisor.result();
  EXPECT_NEAR(analysis.pot_equity, analysis.equity, 1e-12);
  EXPECT_DOUBLE_EQ(analysis.odds, 1.0 / 6.0);
}

TEST(Advisor, FirstInPreflopStrongHandsRaiseAndWeakHandsFold) {
  // Kings under the gun against five used to be advised to limp, and so did J3o with 0.112.
  struct Case {
    const char* name;
    std::vector<Card> hole;
    const char* action;
  };
  for (const Case& c : {Case{"kings", cards({"Ks", "Kd"}), "raise"}, Case{"aces", cards({"Ac", "Ad"}), "raise"},
                        Case{"ace_king_offsuit", cards({"Ah", "Kc"}), "raise"},
                        Case{"jack_three_offsuit", cards({"Jd", "3c"}), "fold"},
                        Case{"seven_two_offsuit", cards({"7c", "2d"}), "fold"}}) {
    SCOPED_TRACE(c.name);
    Advisor advisor(six_seat_preflop(c.hole), 1600, false);
    run(advisor);
    const Analysis analysis = advisor.result();
    EXPECT_EQ(analysis.action, c.action) << "equity " << analysis.equity;
    if (c.action == std::string("raise")) {
      EXPECT_EQ(analysis.amount, 30);  // three big blinds, unraised
      EXPECT_GT(analysis.equity, 1.0 / 6.0 + 0.05);
    } else {
      EXPECT_LT(analysis.call_ev, 0.0);
    }
  }
}

struct StrategyCase {
  const char* name;
  RiverStrategy strategy;
  Advice expected;
};
void PrintTo(const StrategyCase& c, std::ostream* os) { *os << c.name; }

RiverStrategy solved(std::vector<StrategyFrequency> frequencies, bool converged, bool budget_limited = false) {
  RiverStrategy s;
  s.shape = RiverStrategy::Shape::Solved;
  s.supported = true;
  s.converged = converged;
  s.budget_limited = budget_limited;
  s.frequencies = std::move(frequencies);
  return s;
}

RiverStrategy refused() {
  RiverStrategy s;
  s.shape = RiverStrategy::Shape::Refused;
  s.reason = "仍有多名玩家：本求解器只覆盖剩两人的河牌，不将双人频率套用到多人。";
  return s;
}

const std::string k_solver_reason =
    "频率来自双方范围的受限博弈：下注既可能获取价值，也可能用弱牌争取弃牌。下方 EV "
    "比较的是你所在牌力档位，不能只按裸胜率决定，也不应每次都选最高频行动。";
const Advice k_base{"call", 0, "base"};

class AdvisorFollowsStrategy : public ::testing::TestWithParam<StrategyCase> {};

TEST_P(AdvisorFollowsStrategy, TakesTheMostFrequentRootActionOnlyWhenConverged) {
  EXPECT_EQ(Advisor::follow_strategy(k_base, GetParam().strategy), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdvisorFollowsStrategy,
    ::testing::Values(
        StrategyCase{"fold_when_fold_is_most_frequent",
                     solved({{"fold", 0, 0.7, 0.0}, {"call", 0, 0.2, 30.0}, {"raise", 120, 0.1, 20.0}}, true),
                     {"fold", 0, k_solver_reason}},
        StrategyCase{"raise_carries_its_amount",
                     solved({{"check", 0, 0.3, 30.0}, {"raise", 33, 0.6, 40.0}, {"raise", 100, 0.1, 35.0}}, true),
                     {"raise", 33, k_solver_reason}},
        StrategyCase{"first_in_tree_order_on_a_tie",
                     solved({{"check", 0, 0.5, 30.0}, {"raise", 50, 0.5, 40.0}}, true), {"check", 0, k_solver_reason}},
        StrategyCase{"not_converged_keeps_the_advice", solved({{"fold", 0, 1.0, 0.0}}, false), k_base},
        StrategyCase{"budget_limited_keeps_the_advice", solved({{"fold", 0, 1.0, 0.0}}, true, true), k_base},
        StrategyCase{"refused_keeps_the_advice", refused(), k_base}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
  const char* name;
  std::vector<spots::Move> moves;  // heads-up, seat 0 on the button, until seat 0 is to act
  int expected;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class AdvisorValueRaise : public ::testing::TestWithParam<SizeCase> {};

TEST_P(AdvisorValueRaise, IsThreeBlindsUnraisedPreflopElseHalfThePotAfterCalling) {
  Table table({1000, 1000}, 5, 10, 5);
  ASSERT_EQ(table.start_hand(0), "");
  spots::play(table, GetParam().moves);
  ASSERT_EQ(table.actor, 0);
  EXPECT_EQ(Advisor::value_raise_to(Advisor::information(table.view_for(0))), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdvisorValueRaise,
    ::testing::Values(SizeCase{"unraised_preflop", {}, 30},
                      // Facing 40 with 10 in: 40 + round((50 + 30) / 2).
                      SizeCase{"raised_preflop", {{0, "call"}, {1, "raise", 40}}, 80},
                      // An unbet flop of 20: half is 10, the minimum bet.
                      SizeCase{"unbet_flop", {{0, "call"}, {1, "check"}, {1, "check"}}, 10},
                      // Facing 15 into 20: 15 + round((35 + 15) / 2).
                      SizeCase{"flop_facing_a_bet", {{0, "call"}, {1, "check"}, {1, "raise", 15}}, 40},
                      // A raise above the stack is held at the all-in total.
                      SizeCase{"capped_at_the_stack", {{0, "call"}, {1, "raise", 990}}, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  PlayerView view;
  std::string error;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

PlayerView changed(PlayerView view, const std::function<void(PlayerView&)>& edit) {
  edit(view);
  return view;
}

const PlayerView k_flop = spots::bare_view(cards({"Ah", "Kd"}), cards({"Qs", "7s", "2h"}), 2);
const std::string k_not_a_decision = "请选择轮到你行动的决策点";

class AdvisorError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(AdvisorError, IsReportedAsTheOnlyField) {
  Advisor advisor(GetParam().view);
  EXPECT_TRUE(advisor.is_done());
  advisor.step();
  const nlohmann::ordered_json json = to_json_value(advisor.result());
  EXPECT_EQ(json, (nlohmann::ordered_json{{"error", GetParam().error}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdvisorError,
    ::testing::Values(
        ErrorCase{"another_seat_to_act", changed(k_flop, [](PlayerView& v) { v.actor = 1; }), k_not_a_decision},
        ErrorCase{"no_legal_actions", changed(k_flop, [](PlayerView& v) { v.legal = {}; }), k_not_a_decision},
        ErrorCase{"one_hole_card", changed(k_flop, [](PlayerView& v) { v.seats[0].hole.pop_back(); }), k_not_a_decision},
        ErrorCase{"hole_card_on_the_board", changed(k_flop, [](PlayerView& v) { v.seats[0].hole[0] = v.board[0]; }),
                  k_not_a_decision},
        ErrorCase{"hand_complete", changed(k_flop, [](PlayerView& v) { v.phase = Phase::Complete; }), k_not_a_decision},
        ErrorCase{"everyone_else_folded",
                  changed(k_flop, [](PlayerView& v) { v.seats[1].folded = v.seats[2].folded = true; }),
                  "没有需要对比的对手"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Advisor, RangesThatAlmostAlwaysClashEndWithTheClashErrorRatherThanAHang) {
  // Four opponents re-raise eighty times each: every range piles onto AA and KK, of which seat
  // 0's A♠K♠ leaves three combinations each, all sharing cards.
  PlayerView view = spots::bare_view(cards({"As", "Ks"}), {}, 4);
  spots::add_reraises(view, 4, 320);
  const int target = 200;
  Advisor advisor(view, target);
  int steps = 0;
  while (!advisor.is_done() && steps < 100000) {
    advisor.step(4);
    ++steps;
  }
  ASSERT_TRUE(advisor.is_done());
  EXPECT_EQ(advisor.error(), "范围冲突过多，未得到足够有效样本；本次不提供建议。");
  EXPECT_GT(advisor.attempts(), 500 * target);
  EXPECT_LE(advisor.attempts(), 500 * target + 64);
  EXPECT_LT(advisor.samples(), target);
}

// Heads-up river, both checked down to it, the opponent bets 20 into 20.
PlayerView heads_up_river() {
  Table table({1000, 1000}, 5, 10, 2);
  const auto deck = spots::deck_for(2, 0, {cards({"Ah", "Qd"}), {}}, cards({"Ks", "9s", "6s", "3s", "2d"}));
  EXPECT_EQ(table.start_hand(0, deck), "");
  spots::play(table, {{0, "call"}, {1, "check"}, {1, "check"}, {0, "check"}, {1, "check"}, {0, "check"}, {1, "raise", 20}});
  return table.view_for(0);
}

TEST(Advisor, ConvergedRiverSolveDecidesTheAdvice) {
  Advisor advisor(heads_up_river());
  run(advisor);
  ASSERT_NE(advisor.solver(), nullptr);
  EXPECT_EQ(advisor.solver()->iterations(), 1200);
  const Analysis analysis = advisor.result();
  const RiverStrategy& s = analysis.strategy;
  ASSERT_EQ(s.shape, RiverStrategy::Shape::Solved);
  ASSERT_TRUE(s.converged);
  EXPECT_EQ(Advisor::follow_strategy({}, s), (Advice{analysis.action, analysis.amount, analysis.reason}));
  EXPECT_EQ(analysis.reason, k_solver_reason);
  EXPECT_EQ(s.precision, 0);
  EXPECT_EQ(s.buckets, 8);
  EXPECT_EQ(s.frequencies.front().action, "fold");
}

// Screens spread a job over frames as their budgets allow; the analysis must not depend on that.
TEST(Advisor, AnalysisDoesNotDependOnHowTheStepsAreSpread) {
  for (const PlayerView& view : {three_way_flop(), heads_up_river()}) {
    Advisor sliced(view);
    run(sliced, 1);
    const std::string expected = to_json_value(sliced.result()).dump();
    Advisor coarse(view);
    run(coarse, 64);
    EXPECT_EQ(to_json_value(coarse.result()).dump(), expected);
    // Frame by frame through the Job shape, each step "taking" 70 µs of a 3.5 ms budget.
    Advisor framed(view);
    std::int64_t now = 0;
    int frames = 0;
    while (!framed.done() && frames < 1000000) {
      run_for(framed, 3500, [&] { return now += 70; });
      ++frames;
    }
    ASSERT_TRUE(framed.done());
    EXPECT_GT(frames, 1);
    EXPECT_EQ(to_json_value(framed.result()).dump(), expected);
  }
}

TEST(Advisor, SolverBudgetTimesOutAndResumesWhereItStopped) {
  Advisor advisor(heads_up_river());
  std::int64_t now = 1000000;
  advisor.set_clock([&] { return now; });
  advisor.set_solver_budget_ms(40);
  int guard = 0;
  while (!advisor.is_done() && ++guard < 100000) {
    advisor.step(4);
    if (advisor.solver() && advisor.solver()->ready()) now += 1000;  // each solver step "takes" 1 ms
  }
  ASSERT_TRUE(advisor.is_done());
  ASSERT_TRUE(advisor.timed_out());
  const int stopped_at = advisor.solver()->iterations();
  EXPECT_GT(stopped_at, 0);
  EXPECT_LT(stopped_at, 1200);
  const Analysis limited = advisor.result();
  EXPECT_TRUE(limited.strategy.budget_limited);
  EXPECT_FALSE(limited.strategy.converged);
  EXPECT_EQ(limited.strategy.reason.rfind("已达本次计算时间预算；当前频率仅供观察，继续精细计算可追加预算。", 0), 0u);
  const nlohmann::ordered_json json = to_json_value(limited);
  EXPECT_EQ(json["strategy"]["budget_limited"], true);
  EXPECT_EQ(json["strategy"]["converged"], false);
  EXPECT_EQ(json["strategy"]["iterations"], stopped_at);

  // Stepping a timed-out job changes nothing; resume() grants a fresh budget from now, and
  // the job, driven through the Job shape alone, carries on to the end.
  advisor.step(4);
  EXPECT_EQ(advisor.solver()->iterations(), stopped_at);
  now += 1000000;  // long after the budget ran out: the fresh budget counts from the resume
  advisor.resume();
  EXPECT_FALSE(advisor.is_done());
  EXPECT_FALSE(advisor.timed_out());
  Job& job = advisor;
  const auto position = [&] { return std::pair(advisor.solver()->iterations(), advisor.solver()->chance_cursor()); };
  const auto before = position();
  job.step();
  EXPECT_NE(position(), before);
  advisor.set_solver_budget_ms(100000);
  job.resume();
  while (!job.done() && ++guard < 200000) run_for(job, 5000, [&] { return now += 1000; });
  EXPECT_FALSE(job.timed_out());
  EXPECT_EQ(advisor.solver()->iterations(), 1200);
  const Analysis finished = advisor.result();
  EXPECT_FALSE(finished.strategy.budget_limited);
  // The resumed solve ends where an uninterrupted one does.
  Advisor straight(heads_up_river());
  run(straight);
  EXPECT_EQ(to_json_value(finished).dump(), to_json_value(straight.result()).dump());
}

TEST(Advisor, ProgressTextAndStrategyFollowTheStagesOfTheJob) {
  Advisor advisor(heads_up_river());
  EXPECT_EQ(advisor.progress_text(), "正在更新对手范围 · 0 / 990 组合");
  EXPECT_EQ(to_json_value(advisor.result()), nlohmann::ordered_json::object());  // no sample yet
  advisor.step(4);
  EXPECT_EQ(advisor.progress_text(), "正在更新对手范围 · 12 / 990 组合");
  while (!advisor.ranges()->ready()) advisor.step(4);
  EXPECT_EQ(advisor.progress_text(), "正在估算范围权益 · 0 / 1600");
  advisor.step(4);
  EXPECT_EQ(advisor.progress_text(), "正在估算范围权益 · 4 / 1600");
  Analysis partial = advisor.result();
  EXPECT_EQ(partial.samples, 4);
  EXPECT_EQ(to_json_value(partial.strategy),
            (nlohmann::ordered_json{{"supported", false}, {"reason", "此处使用范围权益与底池赔率教学，未运行均衡求解。"}}));
  while (advisor.samples() < advisor.target()) advisor.step(4);
  EXPECT_EQ(advisor.progress_text(), "正在准备河牌策略的双方公开范围…");
  advisor.step(4);
  ASSERT_NE(advisor.solver(), nullptr);
  EXPECT_FALSE(advisor.solver()->ready());
  EXPECT_EQ(advisor.progress_text(), "正在准备河牌策略的双方公开范围…");
  EXPECT_EQ(to_json_value(advisor.result().strategy),
            (nlohmann::ordered_json{{"supported", false}, {"preparing", true}, {"precision", 0},
                                    {"reason", "抽象树仍在准备中，尚无可用策略频率。"}}));
  while (!advisor.solver()->ready()) advisor.step(4);
  EXPECT_EQ(advisor.progress_text(), "正在求解河牌抽象策略 · 0 / 1200");
  for (int s = 0; s < 8; ++s) advisor.step(4);
  EXPECT_EQ(advisor.progress_text(), "正在求解河牌抽象策略 · 1 / 1200");
  EXPECT_FALSE(advisor.is_done());
}

TEST(Advisor, OffTheRiverTheSolverRefusesAndTheJobEndsAfterSampling) {
  Advisor advisor(three_way_flop(), 200);
  run(advisor);
  ASSERT_NE(advisor.solver(), nullptr);
  const Analysis analysis = advisor.result();
  EXPECT_EQ(analysis.samples, 200);
  EXPECT_EQ(to_json_value(analysis.strategy),
            (nlohmann::ordered_json{{"supported", false}, {"reason", "尚未到河牌：当前提供范围权益与价格分析，未求解后续街。"}}));

  Advisor no_solver(three_way_flop(), 200, false);
  run(no_solver);
  EXPECT_EQ(no_solver.solver(), nullptr);
  EXPECT_EQ(no_solver.result().strategy.reason, "此处使用范围权益与底池赔率教学，未运行均衡求解。");
}

TEST(Advisor, AnalysisJsonHasEveryFieldInOrder) {
  Advisor advisor(three_way_flop(), 300);
  run(advisor);
  const Analysis analysis = advisor.result();
  const nlohmann::ordered_json json = to_json_value(analysis);
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"equity", "win", "tie", "pot_equity", "cost", "eligible_pot", "odds",
                                            "call_ev", "ev_error", "samples", "opponents", "action", "amount",
                                            "reason", "ranges", "strategy", "model", "acceptance", "equity_error"}));
  EXPECT_EQ(json["model"], "range-1");
  EXPECT_EQ(json["opponents"], 2);
  EXPECT_EQ(json["ranges"].size(), 2u);
  EXPECT_EQ(json["ranges"][0]["seat"], 1);
  EXPECT_EQ(json["cost"], 20);
  EXPECT_EQ(json["eligible_pot"], 90);  // 10 + 20 from each of three seats
  EXPECT_DOUBLE_EQ(json["equity_error"].get<double>(), 0.98 / std::sqrt(300.0));
  EXPECT_DOUBLE_EQ(analysis.odds, 20.0 / 90.0);
  EXPECT_NEAR(analysis.call_ev, analysis.pot_equity * 90 - 20, 1e-9);
}

TEST(Advisor, PublicStateTextHasItsKeysInOrder) {
  const nlohmann::ordered_json state = nlohmann::ordered_json::parse(Advisor::cache_key(three_way_flop()));
  std::vector<std::string> keys;
  for (const auto& item : state.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"seats", "hole", "board", "phase", "actor", "big_blind", "pot",
                                            "current_bet", "legal", "button", "actions", "model", "solver_version"}));
  EXPECT_EQ(state["seats"][1], (nlohmann::ordered_json{{"id", 1}, {"stack", 970}, {"street_bet", 20}, {"total_bet", 30},
                                                        {"in_hand", true}, {"folded", false}}));
  EXPECT_EQ(state["actions"].size(), 5u);
  EXPECT_EQ(state["actions"][3]["action"], "raise");
  EXPECT_EQ(state["solver_version"], "river-3-multisize");
  EXPECT_EQ(state["legal"]["call_amount"], 20);
}

}  // namespace
}  // namespace qm
