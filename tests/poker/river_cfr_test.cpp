#include "poker/river_cfr.h"

#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

#include "spot_helpers.h"

namespace qm {
namespace {

using spots::cards;

// Kuhn poker: J, Q, K; ante 1 each; the first player checks or bets 1, and so on. Seat 0's
// value is m × outcome + c relative to its half of the pot of 2.
CfrGame kuhn() {
  CfrGame game;
  game.buckets = 3;
  game.joint.assign(9, 0.0);
  game.outcomes.assign(9, 0.0);
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      if (a == b) continue;
      game.joint[static_cast<std::size_t>(a * 3 + b)] = 1.0 / 6.0;
      game.outcomes[static_cast<std::size_t>(a * 3 + b)] = a > b ? 1.0 : -1.0;
    }
  }
  game.terminals = {{1.0, 0.0}, {0.0, -1.0}, {2.0, 0.0}, {0.0, 1.0}};
  // -1 check-check showdown, -2 seat 0 folds to a bet, -3 bet-call showdown, -4 seat 1 folds.
  game.nodes = {{0, {"check", "bet"}, {1, 3}, {0, 0}},
                {1, {"check", "bet"}, {-1, 2}, {0, 0}},
                {0, {"fold", "call"}, {-2, -3}, {0, 1}},
                {1, {"fold", "call"}, {-4, -3}, {1, 0}}};
  return game;
}

TEST(CfrSolver, KuhnPokerConvergesToTheKnownValueAndEquilibrium) {
  CfrSolver solver(kuhn());
  std::vector<double> exploitability;
  for (int target : {10, 100, 1000, 10000}) {
    solver.run(1 << 30, target);
    ASSERT_EQ(solver.iterations(), target);
    exploitability.push_back(solver.exploitability());
  }
  for (std::size_t i = 1; i < exploitability.size(); ++i) EXPECT_LT(exploitability[i], exploitability[i - 1]);
  EXPECT_LT(exploitability.back(), 5e-3);
  EXPECT_NEAR(solver.game_value(), -1.0 / 18.0, 2e-3);
  // The second player's equilibrium strategy is unique: bluff a jack a third of the time after a
  // check, call a bet with a queen a third of the time, always bet and call with a king.
  EXPECT_NEAR(solver.average_strategy(1, 0)[1], 1.0 / 3.0, 0.02);
  EXPECT_NEAR(solver.average_strategy(3, 1)[1], 1.0 / 3.0, 0.02);
  EXPECT_NEAR(solver.average_strategy(1, 2)[1], 1.0, 0.02);
  EXPECT_NEAR(solver.average_strategy(3, 2)[1], 1.0, 0.02);
  EXPECT_NEAR(solver.average_strategy(3, 0)[1], 0.0, 0.02);
  // The first player bets a king three times as often as a jack and never bets a queen.
  const double jack_bet = solver.average_strategy(0, 0)[1];
  EXPECT_NEAR(solver.average_strategy(0, 2)[1], 3.0 * jack_bet, 0.05);
  EXPECT_NEAR(solver.average_strategy(0, 1)[1], 0.0, 0.02);
}

TEST(CfrSolver, StopsAtTheTargetAndWrapsTheCursorAfterEveryPair) {
  CfrSolver solver(kuhn());
  solver.run(4, 5);
  EXPECT_EQ(solver.cursor(), 4);
  EXPECT_EQ(solver.iterations(), 0);
  solver.run(5, 5);
  EXPECT_EQ(solver.cursor(), 0);
  EXPECT_EQ(solver.iterations(), 1);
  solver.run(1000, 5);
  EXPECT_EQ(solver.iterations(), 5);
  EXPECT_EQ(solver.cursor(), 0);
}

const std::vector<Card> k_river = cards({"Ks", "9s", "6s", "3s", "2d"});

void prepare(River& river) {
  for (int guard = 0; !river.ready() && river.supported() && guard < 10000; ++guard) river.step();
}

struct RefusalCase {
  const char* name;
  PublicState state;
  std::string reason;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

PublicState three_way_river_with_folded_big_spender() {
  PlayerView view = spots::bare_view(cards({"Ah", "Qd"}), k_river, 2);
  view.seats[2].folded = true;
  view.seats[2].total_bet = 200;
  return public_state(view);
}

PublicState opponent_all_in_nothing_due() {
  PlayerView view = spots::bare_view(cards({"Ah", "Qd"}), k_river, 1);
  view.seats[1].stack = 0;
  return public_state(view);
}

class RiverRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RiverRefusal, RefusesWithItsReason) {
  River river(GetParam().state);
  EXPECT_FALSE(river.supported());
  EXPECT_EQ(river.reason(), GetParam().reason);
  river.step();
  EXPECT_FALSE(river.ready());
  const RiverStrategy result = river.result();
  EXPECT_EQ(result.shape, RiverStrategy::Shape::Refused);
  EXPECT_EQ(to_json_value(result), (nlohmann::ordered_json{{"supported", false}, {"reason", GetParam().reason}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RiverRefusal,
    ::testing::Values(
        RefusalCase{"flop", public_state(spots::bare_view(cards({"Ah", "Qd"}), cards({"Ks", "9s", "6s"}), 1)),
                    "尚未到河牌：当前提供范围权益与价格分析，未求解后续街。"},
        RefusalCase{"three_players", public_state(spots::bare_view(cards({"Ah", "Qd"}), k_river, 2)),
                    "仍有多名玩家：本求解器只覆盖剩两人的河牌，不将双人频率套用到多人。"},
        // Facing 300 with 100 behind: the call is short, the pot would need a side pot.
        RefusalCase{"short_call", public_state(spots::bare_view(cards({"Ah", "Qd"}), k_river, 1, 50, 300, 100)),
                    "存在短码跟注或之前的贡献差：当前不求解边池或不同权益资格。"},
        RefusalCase{"folded_seat_put_in_more", three_way_river_with_folded_big_spender(),
                    "有其他座位的超额贡献：当前不求解这类边池。"},
        RefusalCase{"opponent_all_in_nothing_due", opponent_all_in_nothing_due(),
                    "仅支持河牌剩两人、仍可合法行动且无边池的受限场景。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(River, SupportedReasonNamesTheAbstractionOfEachPrecision) {
  const PublicState state = public_state(spots::bare_view(cards({"Ah", "Qd"}), k_river, 1));
  const River coarse(state, 1200, 0);
  const River fine(state, 2400, 1);
  ASSERT_TRUE(coarse.supported());
  EXPECT_EQ(coarse.reason(),
            "8 档牌力、每方 64 个范围样本；三分之一/半池/满池/有效全押，最小/半池/底池/有效全押再加注。每条分支最多 2 "
            "次进攻（含已发生的下注与加注）；档内阻断差异被合并。");
  EXPECT_EQ(fine.reason(),
            "12 档牌力、每方 96 个范围样本；三分之一/半池/满池/有效全押，最小/半池/底池/有效全押再加注。每条分支最多 3 "
            "次进攻（含已发生的下注与加注）；档内阻断差异被合并。");
  EXPECT_EQ(fine.buckets(), 12);
  EXPECT_EQ(fine.range_samples(), 96);
  EXPECT_EQ(fine.target(), 2400);
  EXPECT_EQ(coarse.result().shape, RiverStrategy::Shape::Empty);
  EXPECT_TRUE(to_json_value(coarse.result()).empty());
}

// The node reached from `node` by the action labelled `label`.
int child(const CfrGame& game, int node, const std::string& label) {
  const CfrNode& n = game.nodes[static_cast<std::size_t>(node)];
  const auto at = std::find(n.actions.begin(), n.actions.end(), label);
  EXPECT_NE(at, n.actions.end()) << label;
  return at == n.actions.end() ? 0 : n.children[static_cast<std::size_t>(at - n.actions.begin())];
}

std::vector<std::string> labels(const CfrGame& game, int node) { return game.nodes[static_cast<std::size_t>(node)].actions; }

TEST(River, TreeFollowsTheSizesAndTheAggressionLimit) {
  // Seat 0 first to act, pot 100, both 1000 behind.
  River river(public_state(spots::bare_view(cards({"Ah", "Qd"}), k_river, 1)));
  prepare(river);
  ASSERT_TRUE(river.ready());
  const CfrGame& game = river.game();
  using L = std::vector<std::string>;
  EXPECT_EQ(labels(game, 0), (L{"check", "raise_33", "raise_50", "raise_100", "raise_1000"}));
  ASSERT_EQ(river.root_actions().size(), 5u);
  EXPECT_EQ(river.root_actions()[0].action, "check");
  EXPECT_EQ(river.root_actions()[0].amount, 0);
  EXPECT_EQ(river.root_actions()[1].action, "raise");
  EXPECT_EQ(river.root_actions()[1].amount, 33);
  EXPECT_EQ(river.root_actions()[4].amount, 1000);

  // Facing 33 into 133: minimum 66, half pot 33 + 83, pot 33 + 166, all-in.
  const int facing = child(game, 0, "raise_33");
  EXPECT_EQ(game.nodes[static_cast<std::size_t>(facing)].player, 1);
  EXPECT_EQ(labels(game, facing), (L{"fold", "call", "raise_66", "raise_116", "raise_199", "raise_1000"}));
  // Two aggressive actions reached: seat 0 may only fold or call.
  EXPECT_EQ(labels(game, child(game, facing, "raise_116")), (L{"fold", "call"}));
  // An all-in leaves nothing to raise.
  EXPECT_EQ(labels(game, child(game, 0, "raise_1000")), (L{"fold", "call"}));

  // After seat 0 checks, the opponent's check ends the street; its bet can still be raised once.
  const int checked = child(game, 0, "check");
  EXPECT_EQ(labels(game, checked), (L{"check", "raise_33", "raise_50", "raise_100", "raise_1000"}));
  EXPECT_LT(child(game, checked, "check"), 0);
  const int check_raise = child(game, checked, "raise_50");
  EXPECT_EQ(labels(game, check_raise), (L{"fold", "call", "raise_100", "raise_150", "raise_250", "raise_1000"}));
  EXPECT_EQ(labels(game, child(game, check_raise, "raise_150")), (L{"fold", "call"}));
  EXPECT_EQ(game.nodes[static_cast<std::size_t>(check_raise)].bets, (std::array<int, 2>{0, 50}));

  // Utilities relative to half the pot: folding to the bet of 50 loses seat 0's half (50).
  const CfrTerminal& fold = game.terminals[static_cast<std::size_t>(-child(game, check_raise, "fold") - 1)];
  EXPECT_DOUBLE_EQ(fold.m, 0.0);
  EXPECT_DOUBLE_EQ(fold.c, -50.0);
  const CfrTerminal& call = game.terminals[static_cast<std::size_t>(-child(game, check_raise, "call") - 1)];
  EXPECT_DOUBLE_EQ(call.m, 100.0);  // the final pot of 200, halved
  EXPECT_DOUBLE_EQ(call.c, 0.0);
}

TEST(River, CheckAfterTheOpponentsRiverCheckGoesStraightToShowdown) {
  PlayerView view = spots::bare_view(cards({"Ah", "Qd"}), k_river, 1);
  TableEvent street;
  street.kind = EventKind::Street;
  street.board = k_river;
  TableEvent check;
  check.kind = EventKind::Action;
  check.seat = 1;
  check.action = "check";
  view.events = {street, check};
  River river(public_state(view));
  prepare(river);
  ASSERT_TRUE(river.ready());
  const int root_check = river.game().nodes[0].children[0];
  ASSERT_LT(root_check, 0);
  const CfrTerminal& showdown = river.game().terminals[static_cast<std::size_t>(-root_check - 1)];
  EXPECT_DOUBLE_EQ(showdown.m, 50.0);
  EXPECT_DOUBLE_EQ(showdown.c, 0.0);
}

TEST(River, FacingABetRootFoldAndCallCarryNoAmount) {
  // The opponent bet 40 into 100; seat 0 has 1000 behind.
  River river(public_state(spots::bare_view(cards({"Ah", "Qd"}), k_river, 1, 50, 40)));
  prepare(river);
  ASSERT_TRUE(river.ready());
  const std::vector<RootAction>& root = river.root_actions();
  ASSERT_EQ(root.size(), 6u);
  EXPECT_EQ(root[0].action, "fold");
  EXPECT_EQ(root[0].amount, 0);
  EXPECT_EQ(root[1].action, "call");
  EXPECT_EQ(root[1].amount, 0);
  // Minimum 80, half pot 40 + 90, pot 40 + 180, all-in; the bet counts as the first aggression.
  const std::vector<int> raises = {root[2].amount, root[3].amount, root[4].amount, root[5].amount};
  EXPECT_EQ(raises, (std::vector<int>{80, 130, 220, 1000}));
  EXPECT_EQ(labels(river.game(), river.game().nodes[0].children[2]), (std::vector<std::string>{"fold", "call"}));
}

TEST(River, OneIterationTakesEightStepsAtPrecisionZero) {
  River river(public_state(spots::bare_view(cards({"Ah", "Qd"}), k_river, 1)));
  prepare(river);
  ASSERT_TRUE(river.ready());
  for (int s = 0; s < 7; ++s) river.step();
  EXPECT_EQ(river.iterations(), 0);
  EXPECT_EQ(river.chance_cursor(), 56);
  river.step();
  EXPECT_EQ(river.iterations(), 1);
  EXPECT_EQ(river.chance_cursor(), 0);
  for (int s = 0; s < 16; ++s) river.step();
  EXPECT_EQ(river.iterations(), 3);
}

TEST(River, BoardThatPlaysForEveryoneUsesOneBucketAndEveryOutcomeIsZero) {
  River river(public_state(spots::bare_view(cards({"2h", "3d"}), cards({"As", "Ks", "Qs", "Js", "Ts"}), 1)));
  prepare(river);
  ASSERT_TRUE(river.ready());
  ASSERT_EQ(river.cutoffs().size(), 7u);
  for (int cutoff : river.cutoffs()) EXPECT_EQ(cutoff, river.cutoffs().front());
  const CfrGame& game = river.game();
  EXPECT_DOUBLE_EQ(game.joint[0], 1.0);
  for (std::size_t cell = 0; cell < game.outcomes.size(); ++cell) {
    EXPECT_EQ(game.outcomes[cell], 0.0) << cell;
    if (cell > 0) {
      EXPECT_EQ(game.joint[cell], 0.0) << cell;
    }
  }
  while (river.iterations() < river.target()) river.step(16);
  const RiverStrategy result = river.result();
  ASSERT_EQ(result.shape, RiverStrategy::Shape::Solved);
  EXPECT_EQ(result.bucket, 0);
  // Nobody can win more than the split: checking is worth exactly half the pot.
  EXPECT_NEAR(result.frequencies[0].ev, 50.0, 0.5);
  EXPECT_LE(result.exploitability, result.tolerance);
}

TEST(River, ExploitabilityFallsWithIterationsOnAPolarisedSpot) {
  // Four spades on board: every holding is a flush or next to nothing.
  River river(public_state(spots::bare_view(cards({"Ah", "Qd"}), k_river, 1)));
  prepare(river);
  ASSERT_TRUE(river.ready());
  std::vector<double> exploitability;
  for (int target : {10, 100, 1200}) {
    while (river.iterations() < target) river.step();
    exploitability.push_back(river.exploitability());
  }
  EXPECT_GT(exploitability[0], exploitability[1]);
  EXPECT_GT(exploitability[1], exploitability[2]);
  const RiverStrategy result = river.result();
  ASSERT_EQ(result.shape, RiverStrategy::Shape::Solved);
  EXPECT_EQ(result.iterations, 1200);
  EXPECT_DOUBLE_EQ(result.tolerance, 1.0);
  EXPECT_LE(result.exploitability, result.tolerance);
  EXPECT_TRUE(result.converged);
}

TEST(River, ResultGivesFrequenciesAndEvsOfSeatZerosBucket) {
  River river(public_state(spots::bare_view(cards({"Ah", "Qd"}), k_river, 1, 50, 40)));
  prepare(river);
  while (river.iterations() < 300) river.step(4);
  const RiverStrategy result = river.result();
  ASSERT_EQ(result.shape, RiverStrategy::Shape::Solved);
  EXPECT_TRUE(result.facing_bet);
  double total = 0.0;
  for (const StrategyFrequency& f : result.frequencies) total += f.frequency;
  EXPECT_NEAR(total, 1.0, 1e-12);
  EXPECT_NEAR(result.frequencies[0].ev, 0.0, 1e-9);  // folding adds nothing and wins nothing

  // The call closes the street at once: its value follows from the joint row alone.
  const CfrGame& game = river.game();
  const int b = result.bucket;
  const CfrTerminal& call = game.terminals[static_cast<std::size_t>(-game.nodes[0].children[1] - 1)];
  double mass = 0.0;
  double value = 0.0;
  for (int j = 0; j < game.buckets; ++j) {
    const double p = game.joint[static_cast<std::size_t>(b * game.buckets + j)];
    mass += p;
    value += p * (call.m * game.outcomes[static_cast<std::size_t>(b * game.buckets + j)] + call.c);
  }
  ASSERT_GT(mass, 0.0);
  EXPECT_NEAR(result.frequencies[1].ev, value / mass + 70.0, 1e-9);

  const nlohmann::ordered_json json = to_json_value(result);
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"supported", "scope", "reason", "frequencies", "iterations",
                                            "exploitability", "converged", "tolerance", "bucket", "range_samples",
                                            "nodes", "buckets", "precision", "aggression_limit", "version",
                                            "facing_bet"}));
  EXPECT_EQ(json["scope"], "河牌抽象 CFR");
  EXPECT_EQ(json["version"], "river-3-multisize");
  EXPECT_EQ(json["frequencies"][2]["action"], "raise");
  EXPECT_EQ(json["frequencies"][2]["amount"], 80);
}

TEST(River, ProfileAndBucketsCoverEveryInformationSet) {
  River river(public_state(spots::bare_view(cards({"Ah", "Qd"}), k_river, 1)), 50, 1);
  prepare(river);
  ASSERT_TRUE(river.ready());
  while (river.iterations() < river.target()) river.step(4);
  const auto profile = river.profile();
  const CfrGame& game = river.game();
  ASSERT_EQ(profile.size(), game.nodes.size() * 12);
  for (std::size_t i = 0; i < profile.size(); ++i) {
    EXPECT_EQ(profile[i].size(), game.nodes[i / 12].actions.size());
    EXPECT_NEAR(std::accumulate(profile[i].begin(), profile[i].end(), 0.0), 1.0, 1e-12);
  }
  // Equal-count quantiles: the cutoffs never decrease and the buckets span every score.
  ASSERT_EQ(river.cutoffs().size(), 11u);
  for (std::size_t k = 1; k < river.cutoffs().size(); ++k) EXPECT_LE(river.cutoffs()[k - 1], river.cutoffs()[k]);
  EXPECT_EQ(river.bucket_of(0), 0);
  EXPECT_EQ(river.bucket_of(1 << 30), 11);
  double joint = std::accumulate(game.joint.begin(), game.joint.end(), 0.0);
  EXPECT_NEAR(joint, 1.0, 1e-12);
}

}  // namespace
}  // namespace qm
