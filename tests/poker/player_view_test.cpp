// Player views and hand records: what each seat may see (never another seat's hidden cards), the
// exact shape of a view, and records that survive a JSON write and read and still replay.
#include <ostream>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "poker/table.h"
#include "table_test_support.h"

namespace qm {
namespace {

using nlohmann::json;
using test::card;
using test::stacked_deck;

struct Step {
  int seat;
  std::string action;
  int amount = 0;
};

struct HandCase {
  std::string name;
  std::vector<int> stacks;
  std::vector<Step> steps;  // the whole hand
  bool showdown;
};
// Failures name the case, not its bytes.
void PrintTo(const HandCase& c, std::ostream* os) { *os << c.name; }

class PlayerViewHiding : public ::testing::TestWithParam<HandCase> {};

TEST_P(PlayerViewHiding, NoViewerSeesAHiddenCardAtAnyMoment) {
  const HandCase& c = GetParam();
  Table table(c.stacks, 5, 10, 31);
  EXPECT_EQ(test::view_leak(table), "");
  ASSERT_EQ(table.start_hand(), "");
  EXPECT_EQ(test::view_leak(table), "");
  for (const Step& step : c.steps) {
    ASSERT_EQ(table.actor, step.seat);
    ASSERT_EQ(table.act(step.seat, step.action, step.amount), "");
    EXPECT_EQ(test::view_leak(table), "");
  }
  ASSERT_EQ(table.phase, Phase::Complete);
  EXPECT_EQ(table.result.showdown, c.showdown);
}

// A moment keeps only what changes within a hand; completed with the viewer's view of the hand's
// end it must give back exactly the view of its moment, for every viewer, at every step and inside
// every event (where the table is mid-way through an action).
TEST_P(PlayerViewHiding, AMomentCompletedWithTheLastViewIsTheViewOfItsMoment) {
  const HandCase& c = GetParam();
  Table table(c.stacks, 5, 10, 31);
  table.seats[1].name = "北风";
  table.seats[1].style = "标准 · 均衡";
  const int viewers = table.seat_count() + 1;  // every seat, and -1 for someone not seated
  std::vector<std::vector<ViewMoment>> moments(viewers);
  std::vector<std::vector<json>> views(viewers);
  const auto take = [&] {
    for (int viewer = -1; viewer < table.seat_count(); ++viewer) {
      moments[viewer + 1].push_back(table.moment_for(viewer));
      views[viewer + 1].push_back(to_json_value(table.view_without_events(viewer)));
    }
  };
  int observed = 0;
  table.moment_observer = [&](const TableEvent& event, const ViewMoment& moment) {
    EXPECT_EQ(event.seq, observed++);
    EXPECT_EQ(to_json_value(view_of(moment, table.view_for(0))), to_json_value(table.view_without_events(0)));
    take();
  };
  ASSERT_EQ(table.start_hand(), "");
  for (const Step& step : c.steps) {
    take();
    ASSERT_EQ(table.act(step.seat, step.action, step.amount), "");
  }
  ASSERT_EQ(table.phase, Phase::Complete);
  EXPECT_EQ(observed, static_cast<int>(table.events.size()));
  for (int viewer = -1; viewer < table.seat_count(); ++viewer) {
    SCOPED_TRACE("viewer " + std::to_string(viewer));
    const PlayerView last = table.view_for(viewer);
    for (std::size_t i = 0; i < moments[viewer + 1].size(); ++i) {
      ASSERT_EQ(to_json_value(view_of(moments[viewer + 1][i], last)), views[viewer + 1][i]) << "step " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerViewHiding,
    ::testing::Values(
        // Everyone folds: the winner's cards stay hidden too.
        HandCase{"FoldOutPreflop", {1000, 1000, 1000, 1000}, {{3, "fold"}, {0, "raise", 40}, {1, "fold"}, {2, "fold"}},
                 false},
        HandCase{"FoldOutOnTheFlop", {1000, 1000, 1000},
                 {{0, "call"}, {1, "call"}, {2, "check"}, {1, "raise", 20}, {2, "fold"}, {0, "fold"}}, false},
        // Seat 3 folds preflop, seat 1 on the flop; seats 0 and 2 show down.
        HandCase{"ShowdownWithFoldedSeats", {1000, 1000, 1000, 1000},
                 {{3, "fold"}, {0, "call"}, {1, "call"}, {2, "check"},
                  {1, "raise", 10}, {2, "call"}, {0, "call"},
                  {1, "check"}, {2, "raise", 50}, {0, "call"}, {1, "fold"},
                  {2, "check"}, {0, "check"}},
                 true},
        HandCase{"AllInRunOutWithASitOut", {200, 0, 1000, 1000},
                 {{0, "all_in"}, {2, "call"}, {3, "fold"}}, true}),
    [](const auto& info) { return info.param.name; });

TEST(PlayerView, HoldsExactlyItsKeysAndTheOwnersExtraSeatData) {
  Table table({1000, 1000, 1000}, 5, 10, 32);
  table.seats[1].style = "紧凶";
  ASSERT_EQ(table.start_hand(), "");
  ASSERT_EQ(table.act(0, "raise", 30), "");
  const json view = to_json_value(table.view_for(1));
  std::set<std::string> keys;
  for (auto it = view.begin(); it != view.end(); ++it) keys.insert(it.key());
  // No deck, burns, pending seats or minimum raise increment; the small blind is not in a view.
  EXPECT_EQ(keys, (std::set<std::string>{"seats", "board", "phase", "actor", "button", "small_blind_seat",
                                         "big_blind_seat", "big_blind", "pot", "current_bet", "hand", "legal",
                                         "events", "result"}));
  std::set<std::string> seat_keys;
  for (auto it = view["seats"][0].begin(); it != view["seats"][0].end(); ++it) seat_keys.insert(it.key());
  EXPECT_EQ(seat_keys, (std::set<std::string>{"id", "name", "stack", "hole", "in_hand", "folded", "street_bet",
                                              "total_bet"}));
  EXPECT_EQ(view["seats"][1]["style"], "紧凶");
  EXPECT_EQ(view["pot"], 45);  // current street bets included
  EXPECT_EQ(view["current_bet"], 30);
  EXPECT_EQ(view["legal"]["min_raise_to"], 50);
  EXPECT_EQ(view["phase"], "preflop");
  EXPECT_EQ(view["hand"], 1);
  EXPECT_EQ(view["events"].size(), table.events.size());
  EXPECT_EQ(view["result"], json::object());
}

TEST(HandRecord, BeforeTheFirstHandHoldsHandZeroAndEmptyLists) {
  Table table({1000, 1000, 1000}, 5, 10, 33);
  const json record = table.record_state();
  EXPECT_EQ(record, json::parse(R"({"schema_version": 1, "hand": 0, "button": -1,
      "seat_names": ["你", "小夏", "阿岚"], "small_blind": 5, "big_blind": 10,
      "starting_stacks": [], "deck": [], "events": [], "result": {}})"));
  EXPECT_EQ(table.completed_record(), json::object());
}

TEST(HandRecord, DuringAHandHoldsTheEventsSoFarAndNoResult) {
  Table table({1000, 0, 1000}, 5, 10, 34);
  ASSERT_EQ(table.start_hand(), "");
  ASSERT_EQ(table.act(table.actor, "call"), "");
  EXPECT_EQ(table.completed_record(), json::object());
  const json record = table.record_state();
  json events = json::array();
  for (const TableEvent& event : table.events) events.push_back(to_json_value(event));
  EXPECT_EQ(record["events"], events);
  EXPECT_EQ(record["result"], json::object());
  EXPECT_EQ(record["starting_stacks"], json::parse("[1000, 0, 1000]"));
  EXPECT_EQ(record["deck"], json(table.starting_deck()));
  EXPECT_EQ(record["hand"], 1);
  ASSERT_EQ(table.act(table.actor, "fold"), "");
  EXPECT_EQ(table.completed_record(), table.record_state());
}

// A showdown with a side pot, a split and a sit-out seat: every kind of seat-keyed map is present.
Table played_record_table() {
  const std::vector<Card> board = {card("As"), card("Ks"), card("Qs"), card("Js"), card("Ts")};
  // Button 0 with four funded seats: deal order 1, 2, 4, 0.
  Table table({300, 100, 500, 0, 500}, 5, 10, 35);
  table.seats[2].style = "松凶";
  table.hand_number = 41;
  const std::vector<int> deck =
      stacked_deck({{card("2h"), card("3h")}, {card("2d"), card("3d")}, {card("4c"), card("5c")}, {card("6h"), card("7d")}},
                   board);
  EXPECT_EQ(table.start_hand(0, deck), "");
  for (const Step& step : std::vector<Step>{{4, "raise", 150}, {0, "all_in"}, {1, "all_in"}, {2, "fold"}, {4, "call"}}) {
    EXPECT_EQ(table.actor, step.seat);
    EXPECT_EQ(table.act(step.seat, step.action, step.amount), "");
  }
  EXPECT_EQ(table.phase, Phase::Complete);
  return table;
}

TEST(HandRecord, WrittenToJsonAndReadBackStillReplaysToTheSameEventsAndResult) {
  const Table table = played_record_table();
  const json record = table.completed_record();
  const json read_back = json::parse(record.dump(), nullptr, false);
  ASSERT_FALSE(read_back.is_discarded());
  EXPECT_EQ(read_back, record);
  EXPECT_EQ(read_back["hand"], 42);
  // Seat-keyed maps come back with decimal text keys, every seat present in the payouts.
  for (const json& payouts : {read_back["result"]["payouts"], read_back["events"].back()["payouts"]}) {
    std::vector<std::string> keys;
    for (auto it = payouts.begin(); it != payouts.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  }
  EXPECT_TRUE(read_back["result"]["ranks"].contains("4"));
  EXPECT_FALSE(read_back["result"]["ranks"].contains("2"));  // folded
  // Every number as a double, as the platform's reader hands them back: the replay must still agree.
  EXPECT_EQ(test::replay_mismatch(read_back), "");
  EXPECT_EQ(test::replay_mismatch(test::as_doubles(read_back)), "");
}

struct Tamper {
  std::string name;
  void (*edit)(json& record);
};
// Failures name the case, not its bytes.
void PrintTo(const Tamper& c, std::ostream* os) { *os << c.name; }

class HandRecordTamper : public ::testing::TestWithParam<Tamper> {};

// Guards the replay check above: a record whose deck, actions or result were edited must not pass.
TEST_P(HandRecordTamper, ReplayNoLongerAgrees) {
  json record = played_record_table().completed_record();
  ASSERT_EQ(test::replay_mismatch(record), "");
  GetParam().edit(record);
  EXPECT_NE(test::replay_mismatch(record), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandRecordTamper,
    ::testing::Values(
        // Position 9 is the first flop card with four seats dealt in.
        Tamper{"SwappedHoleAndBoardCard", [](json& r) { std::swap(r["deck"][0], r["deck"][9]); }},
        Tamper{"DifferentRaiseTotal", [](json& r) {
                 for (json& e : r["events"]) {
                   if (e["kind"] == "action" && e["action"] == "raise") {
                     e["to"] = 160;
                     break;
                   }
                 }
               }},
        Tamper{"EditedPayout", [](json& r) { r["result"]["payouts"]["0"] = 0; }},
        Tamper{"EditedStartingStack", [](json& r) { r["starting_stacks"][1] = 90; }},
        Tamper{"EditedButton", [](json& r) { r["button"] = 1; }}),
    [](const auto& info) { return info.param.name; });

TEST(HandRecord, HoldsEveryHiddenCardAndTheSeatNames) {
  const Table table = played_record_table();
  const json record = table.completed_record();
  EXPECT_EQ(record["seat_names"], json::parse(R"(["你", "小夏", "阿岚", "米洛", "青禾"])"));
  EXPECT_EQ(record["deck"].size(), 52u);
  EXPECT_EQ(record["starting_stacks"], json::parse("[300, 100, 500, 0, 500]"));
  // The folded seat's cards are in the record, though no view shows them.
  const std::vector<int> deck = record["deck"].get<std::vector<int>>();
  EXPECT_EQ(table.seats[2].hole, (std::vector<Card>{deck[1], deck[5]}));
}

}  // namespace
}  // namespace qm
