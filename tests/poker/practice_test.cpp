// Practice positions: a stored hand brought back to one of seat 0's decisions, with the original
// deal or with every hidden card dealt again from the ranges, the decision points of a replay,
// the reliability labels and the eight demonstration hands.
#include <algorithm>
#include <set>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "poker/history.h"
#include "poker/practice.h"
#include "table_test_support.h"

namespace qm {
namespace {

using nlohmann::json;
using test::card;

struct Step {
  int seat;
  const char* action;
  int to = 0;
};

// Plays the steps in order, each by the seat that is to act.
void play(Table& table, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    ASSERT_EQ(table.actor, step.seat) << "before " << step.action;
    ASSERT_EQ(table.act(step.seat, step.action, step.to), "") << step.seat << " " << step.action;
  }
}

// Six seats, button 0. Preflop: UTG (3) folds, 4 calls, 5 folds, seat 0 raises to 30, the small
// blind (1) folds, the big blind (2) and 4 call. Flop: 2 and 4 check, seat 0 bets 40, 2 calls, 4
// folds. Turn and river checked through. Action events: seat 0 acts at 3, 9, 13 and 15.
json six_seat_hand() {
  Table table(std::vector<int>(6, 1000), 5, 10, 3);
  const std::vector<int> deck = test::stacked_deck(
      {{card("Kd"), card("Kc")}, {card("7s"), card("2h")}, {card("9c"), card("8c")}, {card("Qh"), card("Jh")},
       {card("5d"), card("5c")}, {card("Ah"), card("Ks")}},
      {card("Td"), card("6s"), card("2c"), card("3h"), card("Jd")});
  // stacked_deck deals from the seat after the button: seats 1, 2, 3, 4, 5, 0.
  EXPECT_EQ(table.start_hand(0, deck), "");
  play(table, {{3, "fold"}, {4, "call"}, {5, "fold"}, {0, "raise", 30}, {1, "fold"}, {2, "call"}, {4, "call"},
               {2, "check"}, {4, "check"}, {0, "raise", 40}, {2, "call"}, {4, "fold"},
               {2, "check"}, {0, "check"},
               {2, "check"}, {0, "check"}});
  EXPECT_EQ(table.phase, Phase::Complete);
  return table.completed_record();
}

// Heads-up, seat 0 on the button: calls, faces a flop bet of 50 and calls, then moves all-in on
// the turn and is called. Seat 0 acts at 0, 3 and 5.
json all_in_hand() {
  Table table({1000, 1000}, 5, 10, 4);
  EXPECT_EQ(table.start_hand(0), "");
  play(table, {{0, "call"}, {1, "check"}, {1, "raise", 50}, {0, "call"}, {1, "check"}, {0, "raise", 940}, {1, "call"}});
  EXPECT_EQ(table.phase, Phase::Complete);
  return table.completed_record();
}

std::vector<json> action_events(const std::vector<TableEvent>& events, std::size_t count) {
  std::vector<json> out;
  for (const TableEvent& event : events) {
    if (event.kind == EventKind::Action && out.size() < count) out.push_back(to_json_value(event));
  }
  return out;
}

void finish(Practice& practice) {
  for (int guard = 0; guard < 100000 && !practice.done(); ++guard) practice.step();
  ASSERT_TRUE(practice.done());
}

TEST(PracticePrefix, CountZeroStopsAfterTheBlindsAndTheLastCountReproducesTheHand) {
  const json record = six_seat_hand();
  const Practice::Prefix start = Practice::prefix(record, 0);
  ASSERT_TRUE(start.ok()) << start.error;
  ASSERT_EQ(start.game->events.size(), 3u);
  EXPECT_EQ(start.game->events[1].kind, EventKind::Blind);
  EXPECT_EQ(start.game->events[2].kind, EventKind::Blind);
  EXPECT_EQ(start.game->actor, 3);
  EXPECT_EQ(start.game->hand_number, record["hand"].get<int>());

  const Practice::Prefix whole = Practice::prefix(record, 16);
  ASSERT_TRUE(whole.ok()) << whole.error;
  EXPECT_EQ(whole.game->phase, Phase::Complete);
  EXPECT_EQ(whole.game->completed_record()["events"], record["events"]);
  EXPECT_EQ(whole.game->completed_record()["result"], record["result"]);

  for (int count : {-1, 17}) EXPECT_EQ(Practice::prefix(record, count).error, Practice::BAD_INDEX) << count;
}

TEST(PracticePrefix, AnotherDeckDealsOtherCardsUnderTheSameActions) {
  const json record = six_seat_hand();
  std::vector<int> deck = record["deck"].get<std::vector<int>>();
  std::reverse(deck.begin(), deck.end());
  const Practice::Prefix moved = Practice::prefix(record, 9, deck);
  ASSERT_TRUE(moved.ok()) << moved.error;
  EXPECT_EQ(moved.game->starting_deck(), deck);
  EXPECT_EQ(action_events(moved.game->events, 9), action_events(Practice::prefix(record, 9).game->events, 9));
}

struct Refusal {
  const char* name;
  int point;
  const char* mode;
  std::function<json(json)> edit;
  std::string message;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class PracticeRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(PracticeRefuses, WithItsMessage) {
  const Refusal& c = GetParam();
  Practice practice(c.edit(six_seat_hand()), c.point, c.mode, 1);
  EXPECT_EQ(practice.error, c.message);
  EXPECT_FALSE(practice.ready);
  EXPECT_TRUE(practice.done());
  practice.step();  // a failed builder stays failed
  EXPECT_EQ(practice.error, c.message);
}

const auto keep = [](json record) { return record; };

INSTANTIATE_TEST_SUITE_P(
    Practice, PracticeRefuses,
    testing::Values(
        Refusal{"AnotherSeatsAction", 4, "original", keep, "请选择自己的行动时刻"},
        Refusal{"TheSmallBlindsFoldInSampledMode", 4, "sampled", keep, "请选择自己的行动时刻"},
        Refusal{"TheEndOfTheHand", 16, "original", keep, "请选择自己的行动时刻"},
        Refusal{"AnIndexPastTheActions", 17, "original", keep, "决策序号无效"},
        Refusal{"ANegativeIndex", -1, "sampled", keep, "决策序号无效"},
        Refusal{"AnUnknownMode", 3, "mixed", keep, "未知练习模式"},
        Refusal{"AnUnfinishedHand", 3, "original",
                [](json record) {
                  // Cut off before the river's last check.
                  json& events = record["events"];
                  std::size_t last = events.size();
                  while (last > 0 && events[last - 1]["kind"] != "action") --last;
                  events.erase(events.begin() + static_cast<std::ptrdiff_t>(last) - 1, events.end());
                  return record;
                },
                "记录尚未完成"},
        Refusal{"AnEditedResult", 3, "original",
                [](json record) {
                  record["result"]["pot"] = 1;
                  return record;
                },
                "记录与规则重算结果不一致"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(PracticeBuilder, OriginalModeIsReadyAtSeatZerosDecisionWithTheRecordedCards) {
  const json record = six_seat_hand();
  Practice practice(record, 9, "original", 1);
  ASSERT_EQ(practice.error, "");
  EXPECT_TRUE(practice.ready);
  const History::ReplayResult replay = History::replay(record);
  const std::vector<Practice::DecisionPoint> points = Practice::points(replay);
  const PlayerView expected = replay.view_at(points[1].frame);
  const PlayerView view = practice.game->view_for(0);
  EXPECT_EQ(view.actor, 0);
  EXPECT_EQ(view.board, expected.board);
  EXPECT_EQ(view.seats[0].hole, expected.seats[0].hole);
  EXPECT_EQ(view.pot, expected.pot);
  EXPECT_TRUE(view.legal == expected.legal);
  EXPECT_EQ(practice.game->starting_deck(), record["deck"].get<std::vector<int>>());
}

TEST(PracticeBuilder, SampledModeKeepsWhatSeatZeroSawAndDealsEveryHiddenCardAgain) {
  const json record = six_seat_hand();
  const Practice::Prefix original = Practice::prefix(record, 9);
  Practice practice(record, 9, "sampled", 21);
  ASSERT_EQ(practice.error, "");
  EXPECT_FALSE(practice.ready);
  finish(practice);
  ASSERT_EQ(practice.error, "");
  ASSERT_TRUE(practice.ready);
  const Table& game = *practice.game;
  EXPECT_EQ(game.seats[0].hole, original.game->seats[0].hole);
  EXPECT_EQ(game.board, original.game->board);
  EXPECT_EQ(game.actor, 0);
  EXPECT_EQ(action_events(game.events, 9), action_events(original.game->events, 9));
  EXPECT_TRUE(game.legal_actions(0) == original.game->legal_actions(0));
  // Every other seat dealt in has new cards, the three that folded before the flop included.
  for (int seat = 1; seat < 6; ++seat) {
    EXPECT_NE(game.seats[seat].hole, original.game->seats[seat].hole) << "seat " << seat;
  }
  // The deck is still a deck: 52 different cards.
  const std::vector<int>& deck = game.starting_deck();
  EXPECT_EQ(std::set<int>(deck.begin(), deck.end()).size(), 52u);
  // The rest of the hand plays on the new deal.
  ASSERT_EQ(practice.game->act(0, "check"), "");
}

TEST(PracticeBuilder, SampledDealDependsOnTheSeedOnlyNotOnHowTheStepsAreSpread) {
  const json record = six_seat_hand();
  Practice one_by_one(record, 3, "sampled", 77);
  finish(one_by_one);
  Practice in_one_frame(record, 3, "sampled", 77);
  run_for(in_one_frame, 60'000'000, {});
  Practice other_seed(record, 3, "sampled", 78);
  finish(other_seed);
  ASSERT_TRUE(one_by_one.ready && in_one_frame.ready && other_seed.ready);
  EXPECT_EQ(one_by_one.game->starting_deck(), in_one_frame.game->starting_deck());
  EXPECT_NE(one_by_one.game->starting_deck(), other_seed.game->starting_deck());
}

// Nine seats with deep stacks; before seat 0's decision at `laps` every other seat has min-raised
// `laps` times preflop (seat 0 calling each lap), so every range piles onto aces and kings: eight
// seats cannot all hold them without sharing a card. The hand then checks down.
std::pair<json, int> raising_war(int laps) {
  Table table(std::vector<int>(9, 1000000), 5, 10, 9);
  EXPECT_EQ(table.start_hand(0), "");
  int actions = 0;
  int decision = -1;
  for (int lap = 0; lap < laps; ++lap) {
    // One lap: seats 3 … 8 raise by the minimum; seat 0 calls (or, in the last lap, decides);
    // the blinds raise again.
    for (int seat : {3, 4, 5, 6, 7, 8}) {
      EXPECT_EQ(table.act(seat, "raise", table.legal_actions(seat).min_raise_to), "");
      ++actions;
    }
    if (lap == laps - 1) {
      decision = actions;
      break;
    }
    EXPECT_EQ(table.act(0, "call"), "");
    ++actions;
    for (int seat : {1, 2}) {
      EXPECT_EQ(table.act(seat, "raise", table.legal_actions(seat).min_raise_to), "");
      ++actions;
    }
  }
  EXPECT_EQ(table.actor, 0);
  for (int guard = 0; guard < 200 && table.phase != Phase::Complete; ++guard) {
    const LegalActions legal = table.legal_actions(table.actor);
    EXPECT_EQ(table.act(table.actor, legal.check ? "check" : "call"), "");
  }
  EXPECT_EQ(table.phase, Phase::Complete);
  return {table.completed_record(), decision};
}

TEST(PracticeBuilder, RangesThatAlwaysClashFailAfter4096DrawsWhileLooserOnesDeal) {
  const auto [war, late] = raising_war(30);
  Practice clashing(war, late, "sampled", 5);
  ASSERT_EQ(clashing.error, "");
  finish(clashing);
  EXPECT_EQ(clashing.error, "此次范围采样未成功，请重试。");
  EXPECT_EQ(clashing.draws(), Practice::DRAW_ATTEMPTS);
  EXPECT_FALSE(clashing.ready);

  const auto [calm, early] = raising_war(1);
  Practice dealing(calm, early, "sampled", 5);
  finish(dealing);
  EXPECT_EQ(dealing.error, "");
  EXPECT_TRUE(dealing.ready);
  EXPECT_LT(dealing.draws(), Practice::DRAW_ATTEMPTS);
}

TEST(PracticePoints, NumberDecisionsAcrossAllSeatsWithTopicsAndTags) {
  const History::ReplayResult six = History::replay(six_seat_hand());
  ASSERT_TRUE(six.ok()) << six.error;
  const History::ReplayResult shove = History::replay(all_in_hand());
  ASSERT_TRUE(shove.ok()) << shove.error;

  using Expected = std::tuple<int, std::string, std::vector<std::string>>;
  const auto summary = [](const History::ReplayResult& replay) {
    std::vector<Expected> out;
    for (const Practice::DecisionPoint& p : Practice::points(replay)) {
      EXPECT_TRUE(replay.frames[p.frame].decision);
      EXPECT_EQ(p.view.actor, 0);
      EXPECT_FALSE(p.view.legal.empty());
      out.emplace_back(p.point, p.topic, p.tags);
    }
    return out;
  };
  EXPECT_EQ(summary(six), (std::vector<Expected>{{3, "翻前入池", {"加注尺度"}},
                                                {9, "加注尺度", {"加注尺度"}},
                                                {13, "加注尺度", {}},
                                                {15, "河牌判断", {}}}));
  EXPECT_EQ(summary(shove), (std::vector<Expected>{{0, "翻前入池", {}},
                                                  {3, "面对下注", {}},
                                                  {5, "加注尺度", {"全押", "大额投入", "加注尺度"}}}));
}

TEST(PracticeReliability, NamesTheSolverTheCoinFlipAndTheRuleOfThumb) {
  Analysis solved;
  solved.strategy.supported = true;
  solved.strategy.converged = true;
  solved.cost = 20;
  Analysis close_call;
  close_call.cost = 20;
  close_call.call_ev = -1.5;
  close_call.ev_error = 2.0;
  Analysis clear_call = close_call;
  clear_call.call_ev = 9.0;
  Analysis free_check;
  free_check.ev_error = 2.0;
  Analysis unconverged = solved;
  unconverged.strategy.converged = false;
  unconverged.call_ev = 6.0;
  unconverged.ev_error = 2.0;
  EXPECT_EQ(Practice::reliability(solved), "受限双人河牌参考 · 抽象范围与有限下注树");
  EXPECT_EQ(Practice::reliability(close_call), "边缘判断 · 抽样误差内难以区分");
  for (const Analysis& a : {clear_call, free_check, unconverged}) {
    EXPECT_EQ(Practice::reliability(a), "经验建议 · 范围推断与跟注价格，未比较完整后续策略");
  }
}

TEST(PracticeFixtures, EightCompleteHandsThatAreTheSameOnEveryBuild) {
  const std::vector<json> fixtures = Practice::fixtures();
  ASSERT_EQ(fixtures.size(), 8u);
  // Known answers: the deals follow from the project's own generator, so they never drift.
  const std::vector<std::string> ids = {
      "QM-9A7CA3B12C2D27A7", "QM-61879B8BAFD33F37", "QM-9F4C63D2AB7A6715", "QM-5EE317957BEB3E5D",
      "QM-43EB2111867DF8A2", "QM-B6610FC3498AAB38", "QM-467B0CDFF675BDBD", "QM-811F4FB0C3A17B87"};
  for (int i = 0; i < 8; ++i) {
    const json& record = fixtures[i];
    EXPECT_EQ(History::verify(record), "") << i;
    EXPECT_EQ(record["starting_stacks"], json(std::vector<int>(std::array{2, 6, 9}[i % 3], 500))) << i;
    EXPECT_EQ(record["button"], 0);
    EXPECT_EQ(record["fixture"], true);
    EXPECT_EQ(record["saved_at"], "固定练习");
    EXPECT_EQ(record["id"], History::hand_id(record));
    EXPECT_EQ(History::hand_id(record), ids[i]) << i;
    // Odd hands raise once in every street that allows it; even ones never raise.
    const bool raised = std::any_of(record["events"].begin(), record["events"].end(),
                                    [](const json& e) { return e.value("action", "") == "raise"; });
    EXPECT_EQ(raised, i % 2 == 1) << i;
  }
  EXPECT_EQ(Practice::fixtures(), fixtures);
}

}  // namespace
}  // namespace qm
