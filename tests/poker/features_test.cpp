#include "poker/features.h"

#include <map>
#include <set>
#include <sstream>

#include <ostream>

#include <gtest/gtest.h>

#include "poker/rng.h"

namespace qm {
namespace {

std::vector<Card> cards(const std::string& text) {
  std::vector<Card> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    const Card c = parse_card(word);
    EXPECT_GE(c, 0) << word;
    out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------- preflop strength

struct StrengthCase {
  const char* hole;
  double expected;
};
// Failures name the case, not its bytes.
void PrintTo(const StrengthCase& c, std::ostream* os) { *os << c.hole; }

class PreflopStrength : public ::testing::TestWithParam<StrengthCase> {};

TEST_P(PreflopStrength, MatchesTheWorkedGradesToFourDecimals) {
  const auto& c = GetParam();
  EXPECT_NEAR(Ranges::preflop_strength(cards(c.hole)), c.expected, 5e-5) << c.hole;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PreflopStrength,
    ::testing::Values(StrengthCase{"As Ks", 0.9067}, StrengthCase{"As Kh", 0.8167}, StrengthCase{"Ad Qd", 0.8233},
                      StrengthCase{"Kc Qh", 0.75}, StrengthCase{"Th 9h", 0.64}, StrengthCase{"As 5s", 0.55},
                      StrengthCase{"Ac 5d", 0.46}, StrengthCase{"3s 2s", 0.1733}, StrengthCase{"7h 2c", 0.0867},
                      StrengthCase{"3d 2c", 0.0833}, StrengthCase{"2s 2h", 0.52}, StrengthCase{"Kd Kc", 0.938},
                      StrengthCase{"Ah As", 0.976}, StrengthCase{"Ks As", 0.9067}));

TEST(PreflopStrengthRange, StaysInsideItsBoundsForAllHands) {
  double lowest = 1.0, highest = 0.0;
  for (Card a = 0; a < 52; ++a) {
    for (Card b = a + 1; b < 52; ++b) {
      const double s = Ranges::preflop_strength(a, b);
      EXPECT_DOUBLE_EQ(s, Ranges::preflop_strength(b, a));
      lowest = std::min(lowest, s);
      if (rank_index(a) != rank_index(b)) highest = std::max(highest, s);
    }
  }
  EXPECT_NEAR(lowest, 2.0 / 30.0, 1e-12);  // 42o; nothing reaches the 0.03 floor
  EXPECT_NEAR(Ranges::preflop_strength(cards("4c 2d")), lowest, 1e-12);
  EXPECT_LE(highest, 0.94);
  EXPECT_DOUBLE_EQ(Ranges::preflop_strength(cards("As")), 0.03);
}

// ---------------------------------------------------------------- features

struct FeatureCase {
  const char* name;
  const char* hole;
  const char* board;
  double strength;
  double draw;
};
// Failures name the case, not its bytes.
void PrintTo(const FeatureCase& c, std::ostream* os) { *os << c.name << " (" << c.hole << " on " << c.board << ")"; }

class HandFeatures : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(HandFeatures, GradeMadeStrengthAndDraw) {
  const auto& c = GetParam();
  const Features f = Ranges::features(cards(c.hole), cards(c.board));
  EXPECT_NEAR(f.strength, c.strength, 5e-7);
  EXPECT_NEAR(f.draw, c.draw, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, HandFeatures,
    ::testing::Values(
        FeatureCase{"nut_flush_draw_high_card", "As Ks", "Qs 7s 2h", 0.058, 0.20},
        FeatureCase{"open_ender_clamped", "Jh Th", "9c 8d 2s", 0.03, 0.16},
        FeatureCase{"overpair", "Kd Kc", "Qs 7h 2c", 0.49, 0.0},
        FeatureCase{"board_pair_only", "Ah 5d", "7s 7c 2d", 0.202, 0.0},
        FeatureCase{"top_pair", "Ah Kd", "Ks 7c 2d", 0.49, 0.0},
        FeatureCase{"board_two_pair_is_not_ours", "Ah 3d", "Ks Kc 7d 7h", 0.66 - 0.18 + 5 * 0.004, 0.0},
        FeatureCase{"two_pair_with_hole_card", "Ah 7d", "Ks Kc 7h", 0.66 + 5 * 0.004, 0.0},
        FeatureCase{"set", "9h 9d", "9s 4c 2h", 0.78 + 1 * 0.004, 0.0},
        FeatureCase{"made_flush_adds_no_flush_draw", "Ah 2h", "Kh 7h 4h", 0.91 + 6 * 0.004, 0.0},
        FeatureCase{"four_flush_on_board_alone", "Ac 2d", "Kh 7h 4h 9h", 0.13 + 6 * 0.018 - 0.18, 0.20},
        FeatureCase{"wheel_gutshot", "As 2h", "3d 4c 9s", 0.13 + 6 * 0.018 - 0.18, 0.08},
        FeatureCase{"broadway_draw_both_ends", "Ks Qh", "Jd Tc 2s", 0.13 + 5 * 0.018 - 0.18, 0.16},
        FeatureCase{"made_straight_still_draws_higher", "6s 5h", "4d 3c 2s", 0.86 - 2 * 0.004, 0.08 * 2},
        FeatureCase{"quads", "8s 8h", "8d 8c 2s", 0.99, 0.0},
        FeatureCase{"straight_flush_clamped_to_one", "9h 8h", "7h 6h 5h", 1.0, 0.16},
        FeatureCase{"river_has_no_draw", "As Ks", "Qs 7s 2h 3d 9c", 0.058, 0.0},
        FeatureCase{"preflop_uses_starting_grade", "As Ks", "", 23.0 / 30.0 + 0.09 + 0.05, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandFeaturesInput, MalformedCardsGiveTheLowestGradeInsteadOfCrashing) {
  EXPECT_EQ(Ranges::features(std::vector<Card>{0, 99}, cards("Qs 7s 2h")), (Features{0.03, 0.0}));
  EXPECT_EQ(Ranges::features(std::vector<Card>{0}, cards("Qs 7s 2h")), (Features{0.03, 0.0}));
  EXPECT_EQ(Ranges::features(cards("As Ks"), std::vector<Card>{1, 2, 3, 4, 5, 6}), (Features{0.03, 0.0}));
}

TEST(HandFeaturesInput, StrengthAndDrawStayInTheirRanges) {
  Rng rng(3);
  for (int i = 0; i < 20000; ++i) {
    std::vector<Card> deck(52);
    for (int c = 0; c < 52; ++c) deck[c] = c;
    const int board_size = 3 + rng.below(3);
    for (int k = 0; k < 2 + board_size; ++k) std::swap(deck[k], deck[k + rng.below(52 - k)]);
    const std::span<const Card> hole(deck.data(), 2), board(deck.data() + 2, board_size);
    const Features f = Ranges::features(hole, board);
    ASSERT_GE(f.strength, 0.03);
    ASSERT_LE(f.strength, 1.0);
    ASSERT_TRUE(f.draw == 0.0 || (f.draw >= 0.08 - 1e-12 && f.draw <= 0.36 + 1e-12)) << f.draw;
    if (board_size == 5) {
      ASSERT_EQ(f.draw, 0.0);
    }
  }
}

// ---------------------------------------------------------------- public actions

// Three seats, button 0 (small blind 1, big blind 2): a raise, a call, a fold, then a flop
// check, bet and call.
class PublicActions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(table.start_hand(0), "");
    ASSERT_EQ(table.act(0, "raise", 30), "");
    ASSERT_EQ(table.act(1, "call"), "");
    ASSERT_EQ(table.act(2, "fold"), "");
    ASSERT_EQ(table.act(1, "check"), "");
    ASSERT_EQ(table.act(0, "raise", 40), "");
    ASSERT_EQ(table.act(1, "call"), "");
  }
  Table table{{1000, 1000, 1000}, 5, 10, 5};
};

TEST_F(PublicActions, CarryPotCostSizeRaisesAndActivePlayers) {
  const PlayerView view = table.view_for(2);
  const auto actions = Ranges::public_actions(view);
  ASSERT_EQ(actions.size(), 6u);
  const std::vector<Card> flop(view.board.begin(), view.board.begin() + 3);
  struct Expected {
    int seat;
    const char* action;
    bool flop;
    int pot, cost, size, raises, active;
  };
  const Expected expected[] = {
      {0, "raise", false, 15, 10, 20, 0, 3}, {1, "call", false, 45, 25, 0, 1, 3},
      {2, "fold", false, 70, 20, 0, 1, 3},   {1, "check", true, 70, 0, 0, 0, 2},
      {0, "raise", true, 70, 0, 40, 0, 2},   {1, "call", true, 110, 40, 0, 1, 2}};
  for (std::size_t i = 0; i < actions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(actions[i].seat, expected[i].seat);
    EXPECT_EQ(actions[i].action, expected[i].action);
    EXPECT_EQ(actions[i].board, expected[i].flop ? flop : std::vector<Card>{});
    EXPECT_EQ(actions[i].pot, expected[i].pot);
    EXPECT_EQ(actions[i].cost, expected[i].cost);
    EXPECT_EQ(actions[i].size, expected[i].size);
    EXPECT_EQ(actions[i].raises, expected[i].raises);
    EXPECT_EQ(actions[i].active, expected[i].active);
  }
}

TEST_F(PublicActions, StopAtAFlopThatIsNotTheStartOfTheViewsBoard) {
  PlayerView view = table.view_for(2);
  view.board.clear();  // a practice position cut back to the preflop
  EXPECT_EQ(Ranges::public_actions(view).size(), 3u);
  view = table.view_for(2);
  view.board[0] = view.board[0] == 0 ? 1 : 0;  // a different flop
  EXPECT_EQ(Ranges::public_actions(view).size(), 3u);
}

TEST_F(PublicActions, IgnoreForeignSeatsUnknownActionsAndStopAtFinish) {
  PlayerView view = table.view_for(2);
  TableEvent bogus;
  bogus.kind = EventKind::Action;
  bogus.seat = 7;
  bogus.action = "raise";
  view.events.insert(view.events.begin() + 4, bogus);
  bogus.seat = 1;
  bogus.action = "dance";
  view.events.insert(view.events.begin() + 4, bogus);
  TableEvent finish;
  finish.kind = EventKind::Finish;
  view.events.insert(view.events.begin() + 6, finish);  // after the first real action
  const auto actions = Ranges::public_actions(view);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].seat, 0);
}

TEST(PublicActionsBlinds, SetTheStreetBetSoTheSmallBlindOwesFiveAndTheBigBlindNothing) {
  Table table({1000, 1000, 1000}, 5, 10, 9);
  ASSERT_EQ(table.start_hand(0), "");
  ASSERT_EQ(table.act(0, "call"), "");
  ASSERT_EQ(table.act(1, "call"), "");
  ASSERT_EQ(table.act(2, "check"), "");
  const auto actions = Ranges::public_actions(table.view_for(0));
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[1].seat, 1);
  EXPECT_EQ(actions[1].cost, 5);
  EXPECT_EQ(actions[1].pot, 25);
  EXPECT_EQ(actions[2].cost, 0);
  EXPECT_EQ(actions[2].pot, 30);
}

// ---------------------------------------------------------------- positions

TEST(Positions, FollowTheOffsetTableForEveryTableSize) {
  const std::map<int, std::vector<std::string_view>> names = {
      {2, {"BTN/SB", "BB"}},
      {3, {"BTN", "SB", "BB"}},
      {4, {"BTN", "SB", "BB", "CO"}},
      {5, {"BTN", "SB", "BB", "UTG", "CO"}},
      {6, {"BTN", "SB", "BB", "UTG", "HJ", "CO"}},
      {7, {"BTN", "SB", "BB", "UTG", "MP", "HJ", "CO"}},
      {8, {"BTN", "SB", "BB", "UTG", "MP", "MP", "HJ", "CO"}},
      {9, {"BTN", "SB", "BB", "UTG", "MP", "MP", "MP", "HJ", "CO"}}};
  for (const auto& [n, by_offset] : names) {
    for (int button = 0; button < n; ++button) {
      std::vector<Seat> seats(n);
      for (int i = 0; i < n; ++i) {
        seats[i].id = i;
        seats[i].in_hand = true;
      }
      for (int offset = 0; offset < n; ++offset) {
        const int seat = (button + offset) % n;
        EXPECT_EQ(Ranges::position(seats, button, seat), by_offset[offset])
            << "n=" << n << " button=" << button << " offset=" << offset;
      }
    }
  }
}

TEST(Positions, CountOnlySeatsDealtIn) {
  std::vector<Seat> seats(6);
  for (int i = 0; i < 6; ++i) {
    seats[i].id = i;
    seats[i].in_hand = i != 2 && i != 4;  // four dealt in: 0, 1, 3, 5
  }
  EXPECT_EQ(Ranges::position(seats, 5, 5), "BTN");
  EXPECT_EQ(Ranges::position(seats, 5, 0), "SB");
  EXPECT_EQ(Ranges::position(seats, 5, 1), "BB");
  EXPECT_EQ(Ranges::position(seats, 5, 3), "CO");
  EXPECT_EQ(Ranges::position(seats, 5, 2), "未知位置");  // not dealt in
  EXPECT_EQ(Ranges::position(seats, 4, 0), "未知位置");  // button not dealt in
  EXPECT_EQ(Ranges::position(seats, 5, 17), "未知位置");
}

TEST(Positions, ReadAJsonStateWithoutThrowing) {
  using json = nlohmann::json;
  json state = {{"button", 2.0},
                {"seats", json::array({{{"id", 0}, {"in_hand", true}},
                                       {{"id", 1.0}, {"in_hand", true}},
                                       {{"id", 2}, {"in_hand", true}},
                                       {{"id", "3"}, {"in_hand", true}},
                                       {{"id", 4}, {"in_hand", 1}},
                                       7})}};
  EXPECT_EQ(Ranges::position(state, 2), "BTN");
  EXPECT_EQ(Ranges::position(state, 0), "SB");
  EXPECT_EQ(Ranges::position(state, 1), "BB");
  EXPECT_EQ(Ranges::position(state, 3), "未知位置");
  state.erase("button");  // 0 when absent
  EXPECT_EQ(Ranges::position(state, 0), "BTN");
  for (const json& odd : {json(), json(3), json::array(), json{{"seats", "x"}}, json{{"button", "x"}}}) {
    EXPECT_EQ(Ranges::position(odd, 0), "未知位置");
  }
}

TEST(Positions, NamesRoundTrip) {
  for (Position p : {Position::ButtonSmallBlind, Position::Button, Position::SmallBlind, Position::BigBlind,
                     Position::Cutoff, Position::Hijack, Position::UnderTheGun, Position::Middle}) {
    EXPECT_EQ(position_from_name(position_name(p)), p);
  }
  EXPECT_EQ(position_from_name("LJ"), Position::Unknown);
}

// ---------------------------------------------------------------- likelihood

PublicAction utg_open() {
  PublicAction o;
  o.seat = 3;
  o.action = "raise";
  o.pot = 15;
  o.cost = 10;
  o.size = 20;
  o.raises = 0;
  o.active = 6;
  return o;
}

struct LikelihoodCase {
  const char* hole;
  const char* action;
  double expected;
};
// Failures name the case, not its bytes.
void PrintTo(const LikelihoodCase& c, std::ostream* os) { *os << c.hole << " " << c.action; }

class UtgOpenLikelihood : public ::testing::TestWithParam<LikelihoodCase> {};

TEST_P(UtgOpenLikelihood, MatchesTheWorkedValues) {
  const auto& c = GetParam();
  PublicAction o = utg_open();
  o.action = c.action;
  EXPECT_NEAR(Ranges::likelihood(cards(c.hole), o, "UTG", 100.0), c.expected, 5e-5) << c.hole << " " << c.action;
}

INSTANTIATE_TEST_SUITE_P(Examples, UtgOpenLikelihood,
                         ::testing::Values(LikelihoodCase{"Ac Ad", "raise", 0.7359},
                                           LikelihoodCase{"Kc Qh", "raise", 0.5102},
                                           LikelihoodCase{"7h 2c", "raise", 0.0353},
                                           LikelihoodCase{"7h 2c", "fold", 0.9625}));

TEST(Likelihood, ThresholdShiftsWithPositionActivePlayersAndDepth) {
  // Decreasing thresholds raise the same hand's raise likelihood: late position, heads-up, short stacks.
  const auto hole = cards("Kc Qh");
  const PublicAction o = utg_open();
  const double utg = Ranges::likelihood(hole, o, "UTG", 100);
  const double co = Ranges::likelihood(hole, o, "CO", 100);
  const double short_utg = Ranges::likelihood(hole, o, "UTG", 25);
  PublicAction heads_up = o;
  heads_up.active = 2;
  const double hu = Ranges::likelihood(hole, heads_up, "BTN/SB", 100);
  EXPECT_LT(utg, co);
  EXPECT_LT(utg, short_utg);
  EXPECT_LT(co, hu);
  // Exact: CO drops the 0.045 and takes −0.04, so its threshold is 0.614.
  const double co_raise = std::clamp(0.035 + 0.72 / (1 + std::exp(-13 * (0.75 - 0.614))), 0.025, 0.88);
  EXPECT_NEAR(co, co_raise, 1e-12);
  // The string and enum forms agree, and an unknown position is treated as early.
  EXPECT_DOUBLE_EQ(Ranges::likelihood(hole, o, Position::Cutoff, 100), co);
  EXPECT_DOUBLE_EQ(Ranges::likelihood(hole, o, "未知位置", 100), Ranges::likelihood(hole, o, "MP", 100));
}

TEST(Likelihood, UnknownActionIsNeutral) {
  PublicAction o = utg_open();
  o.action = "all_in";
  EXPECT_EQ(Ranges::likelihood(cards("Ac Ad"), o, "UTG", 100), 1.0);
}

TEST(Likelihood, StaysWithinItsBoundsForEveryAction) {
  Rng rng(8);
  for (int i = 0; i < 20000; ++i) {
    std::vector<Card> deck(52);
    for (int c = 0; c < 52; ++c) deck[c] = c;
    const int board_size = std::array{0, 3, 4, 5}[rng.below(4)];
    for (int k = 0; k < 2 + board_size; ++k) std::swap(deck[k], deck[k + rng.below(52 - k)]);
    PublicAction o;
    o.board.assign(deck.begin() + 2, deck.begin() + 2 + board_size);
    o.pot = rng.below(3000);
    o.cost = rng.below(2) ? 0 : rng.below(5000);
    o.size = rng.below(2) ? 0 : rng.below(5000);
    o.raises = rng.below(6);
    o.active = 1 + rng.below(9);
    const auto position = static_cast<Position>(rng.below(9));
    const double depth = rng.uniform() * 300;
    const std::span<const Card> hole(deck.data(), 2);
    for (const char* action : {"fold", "check", "call", "raise"}) {
      o.action = action;
      const double p = Ranges::likelihood(hole, o, position, depth);
      ASSERT_GE(p, 0.025);
      ASSERT_LE(p, o.action == "raise" ? 0.88 : 0.975);
    }
  }
}

// ---------------------------------------------------------------- hand classes

TEST(HandClasses, NameHighRankFirstWithSuitedness) {
  EXPECT_EQ(Ranges::hand_class(cards("Ks As")), "AKs");
  EXPECT_EQ(Ranges::hand_class(cards("9h 9c")), "99");
  EXPECT_EQ(Ranges::hand_class(cards("2d 7s")), "72o");
  EXPECT_EQ(Ranges::hand_class(cards("Th Tc")), "TT");
  EXPECT_EQ(Ranges::hand_class(cards("As")), "");
  EXPECT_EQ(Ranges::hand_class(std::vector<Card>{3, 52}), "");
}

TEST(HandClasses, MapAllCombinationsOntoThe169Classes) {
  std::map<std::string, int> counts;
  for (Card a = 0; a < 52; ++a) {
    for (Card b = a + 1; b < 52; ++b) ++counts[Ranges::hand_class(a, b)];
  }
  ASSERT_EQ(counts.size(), 169u);
  for (const auto& [name, n] : counts) {
    const int expected = name.size() == 2 ? 6 : (name[2] == 's' ? 4 : 12);
    EXPECT_EQ(n, expected) << name;
  }
  const auto& all = Ranges::all_hand_classes();
  ASSERT_EQ(all.size(), 169u);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 169u);
  for (const auto& name : all) EXPECT_TRUE(counts.count(name)) << name;
  EXPECT_EQ(all.front(), "AA");
}

}  // namespace
}  // namespace qm
