#include "poker/range_model.h"

#include <array>
#include <cmath>
#include <numeric>
#include <set>

#include <gtest/gtest.h>

#include "poker/fast_rank.h"
#include "spot_helpers.h"

namespace qm {
namespace {

using spots::card;
using spots::cards;

void prepare_all(RangeModel& model, int batch = 16) {
  for (int guard = 0; !model.ready() && guard < 100000; ++guard) model.prepare_step(batch);
  ASSERT_TRUE(model.ready());
}

// Three seats, button 0 (stacks 1000, 400, 2500): seat 1 raises to 30, seat 2 calls, seat 0
// calls; on the flop seat 1 bets 40 and seat 2 calls; seat 0 is to act.
struct ThreeWayFlop {
  Table table{{1000, 400, 2500}, 5, 10, 1};
  std::vector<Card> hole = cards({"Ah", "Kd"});
  std::vector<Card> board = cards({"Qs", "7s", "2h"});
  PublicState state;

  ThreeWayFlop() {
    const auto deck = spots::deck_for(3, 0, {hole, {}, {}}, board);
    EXPECT_EQ(table.start_hand(0, deck), "");
    spots::play(table, {{0, "call"}, {1, "raise", 30}, {2, "call"}, {0, "call"}, {1, "raise", 40}, {2, "call"}});
    state = public_state(table.view_for(0));
  }
  std::vector<Card> blockers() const {
    std::vector<Card> out = hole;
    out.insert(out.end(), board.begin(), board.end());
    return out;
  }
};

TEST(RangeModel, SeatWithoutActionsHasAUniformRange) {
  const PlayerView view = spots::bare_view(cards({"Ah", "Kd"}), cards({"Qs", "7s", "2h"}), 2);
  const PublicState state = public_state(view);
  const std::vector<Card> blockers = cards({"Ah", "Kd", "Qs", "7s", "2h"});
  RangeModel model(state, {1, 2}, blockers);
  EXPECT_EQ(model.combos().size(), 1081u);  // 47 choose 2
  prepare_all(model);
  for (const RangeSummary& summary : model.summaries()) {
    EXPECT_EQ(summary.actions, 0);
    EXPECT_EQ(summary.available_combos, 1081);
    EXPECT_NEAR(summary.effective_combos, 1081.0, 1e-6);
  }
}

TEST(RangeModel, WeightsAreTheNormalisedProductOfEachSeatsLikelihoods) {
  ThreeWayFlop spot;
  RangeModel model(spot.state, {1, 2}, spot.blockers());
  // Effective depth: the shorter of own chips and the deepest other seat's, in big blinds.
  EXPECT_DOUBLE_EQ(model.depth_at(0), 40.0);
  EXPECT_DOUBLE_EQ(model.depth_at(1), 100.0);
  EXPECT_EQ(model.position_at(0), "SB");
  EXPECT_EQ(model.position_at(1), "BB");
  ASSERT_EQ(model.observations_at(0).size(), 2u);
  ASSERT_EQ(model.observations_at(1).size(), 2u);
  prepare_all(model, 12);

  for (std::size_t k = 0; k < 2; ++k) {
    std::vector<double> expected;
    for (const Combo& combo : model.combos()) {
      const std::array<Card, 2> hole = {combo.first, combo.second};
      double product = 1.0;
      for (const PublicAction& action : spot.state.actions) {
        if (action.seat != model.ids()[k]) continue;
        product *= Ranges::likelihood(hole, action, model.position_at(k), model.depth_at(k));
      }
      expected.push_back(product);
    }
    const double total = std::accumulate(expected.begin(), expected.end(), 0.0);
    const std::vector<double>& weights = model.weights_at(k);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_NEAR(weights[i], expected[i] / total, 1e-12) << "seat " << model.ids()[k] << " combo " << i;
    }
  }
}

TEST(RangeModel, BlockedCardsNeverAppearInCombosDrawsOrSummaries) {
  ThreeWayFlop spot;
  const std::vector<Card> blockers = spot.blockers();
  RangeModel model(spot.state, {1, 2}, blockers);
  prepare_all(model);
  auto blocked = [&](const Combo& c) {
    return std::find(blockers.begin(), blockers.end(), c.first) != blockers.end() ||
           std::find(blockers.begin(), blockers.end(), c.second) != blockers.end();
  };
  for (const Combo& c : model.combos()) {
    ASSERT_FALSE(blocked(c));
    ASSERT_LT(c.first, c.second);
  }
  Rng rng(7);
  for (int i = 0; i < 2000; ++i) {
    for (const Combo& c : model.draw_joint(rng)) ASSERT_FALSE(blocked(c));
  }
  for (const RangeSummary& summary : model.summaries()) {
    int counted = 0;
    for (const auto& [name, count] : summary.class_counts) counted += count;
    EXPECT_EQ(counted, summary.available_combos);
    // Ah, Kd and Qs are blocked: three combinations each of AA, KK and QQ remain.
    EXPECT_EQ(summary.class_counts.at("AA"), 3);
    EXPECT_EQ(summary.class_counts.at("KK"), 3);
    EXPECT_EQ(summary.class_counts.at("QQ"), 3);
    EXPECT_EQ(summary.class_counts.at("JJ"), 6);
  }
}

// Enough raises that the weakest products underflow and the strongest stay many orders above
// them: the floor keeps every probability positive and the CDF strictly increasing.
PublicState with_raises(int raises, std::vector<Card> board) {
  PlayerView view = spots::bare_view(cards({"2c", "3d"}), board, 1);
  view.events.clear();
  if (!board.empty()) {
    TableEvent street;
    street.kind = EventKind::Street;
    street.board = board;
    view.events.push_back(street);
  }
  int highest = 0;
  for (int i = 0; i < raises; ++i) {
    TableEvent e;
    e.kind = EventKind::Action;
    e.seat = 1;
    e.action = "raise";
    e.to = highest + 20;
    e.paid = 20;
    highest = e.to;
    view.events.push_back(e);
  }
  return public_state(view);
}

struct CdfCase {
  const char* name;
  int raises;
  std::vector<Card> board;
  bool below_rounding;  // some probability is too small to move a running sum past one half
};
void PrintTo(const CdfCase& c, std::ostream* os) { *os << c.name; }

class RangeModelCdf : public ::testing::TestWithParam<CdfCase> {};

TEST_P(RangeModelCdf, CdfStrictlyIncreasesAndEndsAtExactlyOne) {
  const CdfCase& c = GetParam();
  const PublicState state = with_raises(c.raises, c.board);
  std::vector<Card> blockers = state.hole;
  blockers.insert(blockers.end(), c.board.begin(), c.board.end());
  RangeModel model(state, {1}, blockers);
  prepare_all(model);
  const std::vector<double>& cdf = model.cdf_at(0);
  const std::vector<double>& weights = model.weights_at(0);
  ASSERT_EQ(cdf.size(), model.combos().size());
  EXPECT_EQ(cdf.back(), 1.0);
  EXPECT_GT(cdf.front(), 0.0);
  if (c.below_rounding) {
    EXPECT_LT(*std::min_element(weights.begin(), weights.end()), 0x1p-54);
  }
  for (std::size_t i = 0; i < cdf.size(); ++i) {
    ASSERT_GT(weights[i], 0.0) << i;
    if (i > 0) {
      ASSERT_LT(cdf[i - 1], cdf[i]) << i;
    }
  }
  // Every combination keeps a draw interval: its quantile just below its CDF entry returns it.
  for (std::size_t i = 0; i < cdf.size(); ++i) {
    ASSERT_EQ(model.at_quantile_index(0, std::nextafter(cdf[i], 0.0)), model.combos()[i]) << i;
  }
  // The lookup is the first entry strictly above p, at the entries themselves and anywhere else.
  auto first_above = [&](double p) {
    const auto at = std::upper_bound(cdf.begin(), cdf.end(), p);
    return model.combos()[std::min<std::size_t>(cdf.size() - 1, static_cast<std::size_t>(at - cdf.begin()))];
  };
  Rng rng(5);
  for (std::size_t i = 0; i < cdf.size(); ++i) {
    ASSERT_EQ(model.at_quantile_index(0, cdf[i]), first_above(cdf[i])) << i;
    const double u = rng.uniform();
    ASSERT_EQ(model.at_quantile_index(0, u), first_above(u)) << u;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RangeModelCdf,
    ::testing::Values(CdfCase{"uniform", 0, {}, false}, CdfCase{"some_preflop_raises", 6, {}, false},
                      // The products of the weakest river hands fall to the floor while the
                      // flushes stay far above it: wider than double precision can add up.
                      CdfCase{"underflowing_river_raises", 12, cards({"Ks", "9s", "6s", "3s", "2d"}), true},
                      CdfCase{"floor_everywhere", 80, cards({"Ks", "9s", "6s", "3s", "2d"}), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RangeModel, QuantileLookupReturnsTheFirstCombinationStrictlyAboveP) {
  ThreeWayFlop spot;
  RangeModel model(spot.state, {1}, spot.blockers());
  prepare_all(model);
  const std::vector<double>& cdf = model.cdf_at(0);
  const std::vector<Combo>& combos = model.combos();
  EXPECT_EQ(model.at_quantile(1, 0.0), combos.front());
  EXPECT_EQ(model.at_quantile(1, std::nextafter(1.0, 0.0)), combos.back());
  for (std::size_t i : {std::size_t{0}, std::size_t{100}, std::size_t{500}, combos.size() - 2}) {
    EXPECT_EQ(model.at_quantile(1, cdf[i]), combos[i + 1]) << i;  // p equal to an entry moves past it
  }
  EXPECT_FALSE(model.at_quantile(5, 0.5).valid());  // not a modelled seat
}

double class_mass(const RangeSummary& s, std::initializer_list<const char*> names) {
  double total = 0.0;
  for (const char* n : names) {
    if (auto it = s.classes.find(n); it != s.classes.end()) total += it->second;
  }
  return total;
}

TEST(RangeModel, AggressiveActionsShiftMassTowardStrongClasses) {
  // Preflop: seat 1 raises, seat 2 re-raises, seat 1 re-raises again, seat 2 only calls.
  Table table({2000, 2000, 2000}, 5, 10, 3);
  const auto deck = spots::deck_for(3, 0, {cards({"9c", "8c"}), {}, {}}, {});
  ASSERT_EQ(table.start_hand(0, deck), "");
  spots::play(table, {{0, "call"}, {1, "raise", 40}, {2, "raise", 120}, {0, "call"}, {1, "raise", 360}, {2, "call"}});
  const PublicState state = public_state(table.view_for(0));
  RangeModel model(state, {1, 2}, state.hole);
  prepare_all(model);
  const RangeSummary& aggressor = model.summaries()[0];
  const RangeSummary& caller = model.summaries()[1];
  const auto premium = {"AA", "KK", "QQ", "JJ", "AKs", "AKo", "AQs"};
  const auto trash = {"72o", "83o", "62o", "93o", "42o", "52o"};
  RangeModel uniform(public_state(spots::bare_view(state.hole, {}, 2)), {1}, state.hole);
  prepare_all(uniform);
  const RangeSummary& prior = uniform.summaries()[0];

  EXPECT_GT(class_mass(aggressor, premium), 4.0 * class_mass(prior, premium));
  EXPECT_LT(class_mass(aggressor, trash), 0.2 * class_mass(prior, trash));
  EXPECT_GT(class_mass(aggressor, premium), class_mass(caller, premium));
  EXPECT_LT(aggressor.effective_combos, 0.5 * aggressor.available_combos);
  ASSERT_EQ(aggressor.top.size(), 6u);
  for (std::size_t i = 1; i < aggressor.top.size(); ++i) EXPECT_GE(aggressor.top[i - 1].mass, aggressor.top[i].mass);
  // Nothing ranks outside the top six above its last entry.
  for (const auto& [name, mass] : aggressor.classes) {
    const bool listed = std::any_of(aggressor.top.begin(), aggressor.top.end(), [&](const ClassMass& m) { return m.hand == name; });
    if (!listed) {
      EXPECT_LE(mass, aggressor.top.back().mass) << name;
    }
  }
}

TEST(RangeModel, RiverRaisesShiftMassTowardMadeHands) {
  const std::vector<Card> board = cards({"Ks", "9h", "6d", "3c", "2s"});
  const PublicState raised = with_raises(3, board);
  const PublicState quiet = with_raises(0, board);
  std::vector<Card> blockers = raised.hole;
  blockers.insert(blockers.end(), board.begin(), board.end());
  RangeModel model(raised, {1}, blockers);
  RangeModel prior(quiet, {1}, blockers);
  prepare_all(model);
  prepare_all(prior);
  auto two_pair_or_better = [&](const RangeModel& m) {
    double mass = 0.0;
    for (std::size_t i = 0; i < m.combos().size(); ++i) {
      std::array<Card, 7> seven = {m.combos()[i].first, m.combos()[i].second, board[0], board[1], board[2], board[3], board[4]};
      if (score_category(Rank::score(seven.data(), 7)) >= 2) mass += m.weights_at(0)[i];
    }
    return mass;
  };
  EXPECT_GT(two_pair_or_better(model), 3.0 * two_pair_or_better(prior));
}

TEST(RangeModel, JointDrawsOfClashingRangesAreOftenEmptyAndNeverOverlap) {
  // Both seats re-raise many times: each range piles onto the few premium pairs.
  PlayerView view = spots::bare_view(cards({"As", "Kh"}), {}, 2);
  spots::add_reraises(view, 2, 40);
  const PublicState state = public_state(view);
  RangeModel model(state, {1, 2}, state.hole);
  prepare_all(model);
  Rng rng(11);
  int empty = 0;
  const int draws = 4000;
  for (int i = 0; i < draws; ++i) {
    const std::vector<Combo> joint = model.draw_joint(rng);
    if (joint.empty()) {
      ++empty;
      continue;
    }
    ASSERT_EQ(joint.size(), 2u);
    ASSERT_FALSE(joint[0].overlaps(joint[1]));
  }
  EXPECT_GT(empty, draws / 4);
  EXPECT_LT(empty, draws);
}

TEST(RangeModel, TopHasFewerThanSixClassesOnlyWhenFewerExist) {
  // Leave six cards: As Ah Ad Ac Ks Kh make AA, KK, AKs and AKo only.
  std::vector<Card> blockers;
  const std::vector<Card> keep = cards({"As", "Ah", "Ad", "Ac", "Ks", "Kh"});
  for (Card c = 0; c < 52; ++c) {
    if (std::find(keep.begin(), keep.end(), c) == keep.end()) blockers.push_back(c);
  }
  const PublicState state = public_state(spots::bare_view(cards({"2c", "3d"}), {}, 1));
  RangeModel model(state, {1}, blockers);
  EXPECT_EQ(model.combos().size(), 15u);
  prepare_all(model);
  const RangeSummary& summary = model.summaries()[0];
  EXPECT_EQ(summary.top.size(), 4u);
  EXPECT_EQ(summary.classes.size(), 4u);
  EXPECT_EQ(summary.class_counts.at("AA"), 6);
  EXPECT_EQ(summary.class_counts.at("KK"), 1);
  EXPECT_EQ(summary.class_counts.at("AKs"), 2);
  EXPECT_EQ(summary.class_counts.at("AKo"), 6);
}

TEST(RangeModel, PreparationIsSlicedAndFinishesExactlyOnce) {
  ThreeWayFlop spot;
  RangeModel model(spot.state, {1, 2}, spot.blockers());
  ASSERT_EQ(model.combos().size(), 1081u);
  int steps = 0;
  while (!model.ready()) {
    EXPECT_TRUE(model.summaries().empty());
    model.prepare_step(12);
    ++steps;
    ASSERT_LE(model.cursor(), 1081);
  }
  EXPECT_EQ(steps, 91);  // 1081 combinations in steps of 12
  EXPECT_EQ(model.cursor(), 1081);
  const std::vector<double> weights = model.weights_at(0);
  const double first_mass = model.summaries()[0].top[0].mass;
  model.prepare_step(12);
  EXPECT_EQ(model.summaries().size(), 2u);
  EXPECT_EQ(model.weights_at(0), weights);
  EXPECT_EQ(model.summaries()[0].top[0].mass, first_mass);
}

TEST(RangeModel, SummaryJsonHasTheFieldsInOrder) {
  ThreeWayFlop spot;
  RangeModel model(spot.state, {2}, spot.blockers());
  prepare_all(model);
  const nlohmann::ordered_json json = to_json_value(model.summaries()[0]);
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"seat", "position", "actions", "effective_combos", "available_combos",
                                            "top", "classes", "class_counts"}));
  EXPECT_EQ(json["seat"], 2);
  EXPECT_EQ(json["position"], "BB");
  EXPECT_EQ(json["top"].size(), 6u);
  EXPECT_TRUE(json["top"][0].contains("hand"));
  EXPECT_TRUE(json["top"][0].contains("mass"));
}

}  // namespace
}  // namespace qm
