#include "ai/protocol.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/text.h"
#include "ai/trace_log.h"
#include "poker/rng.h"

namespace qm::ai {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr Card card(int rank_idx, int suit_idx) { return make_card(rank_idx, suit_idx); }
// Suits: ♠ ♥ ♦ ♣; rank index 0 = two, 8 = ten, 12 = ace.
constexpr int S = 0, H = 1, D = 2, C = 3;

// A deck with `front` first and every other card after it in order.
std::vector<int> deck_starting(const std::vector<Card>& front) {
  std::vector<int> deck = front;
  for (Card c = 0; c < DECK_SIZE; ++c) {
    if (std::find(front.begin(), front.end(), c) == front.end()) deck.push_back(c);
  }
  return deck;
}

std::vector<std::string> keys(const ordered_json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

void play(Table& table, int seat, std::string_view action, int amount = 0) {
  ASSERT_EQ(table.actor, seat);
  ASSERT_EQ(table.act(seat, action, amount), "");
}

TEST(Protocol, CardsAreWrittenAsRankTextAndSuitSymbol) {
  const std::vector<Card> hand = {card(8, H), card(12, S), card(0, C), card(11, D)};
  EXPECT_EQ(Protocol::cards(hand), (std::vector<std::string>{"10♥", "A♠", "2♣", "K♦"}));
}

// ---------------------------------------------------------------------------------------------
// Decision replies.

LegalActions facing_bet() {  // 20 to call, raises from 40 to 200
  LegalActions legal;
  legal.valid = legal.fold = legal.call = legal.raise = legal.all_in = true;
  legal.call_amount = legal.to_call = 20;
  legal.min_raise_to = 40;
  legal.max_raise_to = 200;
  return legal;
}

LegalActions free_check() {  // nothing to call, raises from 10 to 200
  LegalActions legal;
  legal.valid = legal.fold = legal.check = legal.raise = legal.all_in = true;
  legal.min_raise_to = 10;
  legal.max_raise_to = 200;
  return legal;
}

LegalActions short_stack() {  // the whole stack (45) is less than a full raise (60)
  LegalActions legal = facing_bet();
  legal.min_raise_to = 60;
  legal.max_raise_to = 45;
  return legal;
}

struct DecisionCase {
  const char* name;
  LegalActions legal;
  std::string reply;
  std::string error;        // expected error, or empty
  Decision decision = {};   // expected decision when error is empty
};
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name << ": " << c.reply; }

const std::string FORMAT(Protocol::FORMAT_ERROR);
const std::string NOT_ALLOWED(Protocol::ACTION_ERROR);
const std::string NOT_WHOLE(Protocol::WHOLE_CHIPS_ERROR);
const std::string OUT_OF_RANGE(Protocol::RAISE_RANGE_ERROR);
const std::string NONZERO(Protocol::NONZERO_AMOUNT_ERROR);

std::string nested(int depth) {
  return R"({"action":"fold","amount":0,"x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

class DecisionReplies : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DecisionReplies, AreAcceptedExactlyOrRefusedWithTheFirstFailingCheck) {
  const DecisionCase& c = GetParam();
  const Protocol::DecisionReply result = Protocol::decision(c.reply, c.legal);
  EXPECT_EQ(result.error, c.error);
  if (c.error.empty()) {
    EXPECT_EQ(result.decision, c.decision);
  } else {
    EXPECT_TRUE(result.decision.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DecisionReplies,
    ::testing::Values(
        // The reply form: one object, optionally fenced, nothing else.
        DecisionCase{"FencedJson", facing_bet(), "```json\n{\"action\":\"call\",\"amount\":0}\n```", "", {"call", 0}},
        DecisionCase{"PlainFence", facing_bet(), "  ```\n{\"action\":\"fold\"}```  ", "", {"fold", 0}},
        DecisionCase{"FenceWithoutClosing", facing_bet(), "```json {\"action\":\"fold\"}", "", {"fold", 0}},
        DecisionCase{"SentenceBefore", facing_bet(), "我选择跟注：{\"action\":\"call\",\"amount\":0}", FORMAT},
        DecisionCase{"SentenceAfter", facing_bet(), "{\"action\":\"call\",\"amount\":0} 因为赔率合适", FORMAT},
        DecisionCase{"SentenceBeforeFence", facing_bet(), "好的\n```json\n{\"action\":\"call\"}\n```", FORMAT},
        DecisionCase{"UpperCaseFenceTag", facing_bet(), "```JSON\n{\"action\":\"call\"}\n```", FORMAT},
        DecisionCase{"List", facing_bet(), "[{\"action\":\"call\",\"amount\":0}]", FORMAT},
        DecisionCase{"Empty", facing_bet(), "   ", FORMAT},
        DecisionCase{"TwoObjects", facing_bet(), "{\"action\":\"fold\"}{\"action\":\"call\"}", FORMAT},
        DecisionCase{"NestingAtTheLimit", facing_bet(), nested(64), "", {"fold", 0}},
        DecisionCase{"NestingTooDeep", facing_bet(), nested(65), FORMAT},
        DecisionCase{"NestingFarTooDeep", facing_bet(), nested(200000), FORMAT},
        // The action: known and allowed, checked before the amount.
        DecisionCase{"CheckFacingABet", facing_bet(), R"({"action":"check","amount":0})", NOT_ALLOWED},
        DecisionCase{"CheckFacingABetWithFraction", facing_bet(), R"({"action":"check","amount":40.5})", NOT_ALLOWED},
        DecisionCase{"CallWithNothingToCall", free_check(), R"({"action":"call","amount":0})", NOT_ALLOWED},
        DecisionCase{"UnknownAction", facing_bet(), R"({"action":"bet","amount":40})", NOT_ALLOWED},
        DecisionCase{"ActionCaseMatters", facing_bet(), R"({"action":"ALL_IN","amount":0})", NOT_ALLOWED},
        DecisionCase{"ActionNotText", facing_bet(), R"({"action":1,"amount":0})", NOT_ALLOWED},
        DecisionCase{"NoAction", facing_bet(), R"({"amount":0})", NOT_ALLOWED},
        DecisionCase{"NotThisSeatsTurn", LegalActions{}, R"({"action":"fold","amount":0})", NOT_ALLOWED},
        // The amount: a whole number of chips, as the number it is.
        DecisionCase{"RaiseWithWholeReal", facing_bet(), R"({"action":"raise","amount":40.0})", "", {"raise", 40}},
        DecisionCase{"RaiseWithExponent", facing_bet(), R"({"action":"raise","amount":1.5e2})", "", {"raise", 150}},
        DecisionCase{"RaiseWithFraction", facing_bet(), R"({"action":"raise","amount":40.5})", NOT_WHOLE},
        DecisionCase{"RaiseWithText", facing_bet(), R"({"action":"raise","amount":"40"})", NOT_WHOLE},
        DecisionCase{"RaiseWithBoolean", facing_bet(), R"({"action":"raise","amount":true})", NOT_WHOLE},
        DecisionCase{"RaiseWithNull", facing_bet(), R"({"action":"raise","amount":null})", NOT_WHOLE},
        DecisionCase{"RaiseWithList", facing_bet(), R"({"action":"raise","amount":[40]})", NOT_WHOLE},
        DecisionCase{"RaiseBeyondDoubles", facing_bet(), R"({"action":"raise","amount":1e400})", FORMAT},
        DecisionCase{"CallWithText", facing_bet(), R"({"action":"call","amount":"0"})", NOT_WHOLE},
        // A raise's street total.
        DecisionCase{"RaiseAtMinimum", facing_bet(), R"({"action":"raise","amount":40})", "", {"raise", 40}},
        DecisionCase{"RaiseAtMaximum", facing_bet(), R"({"action":"raise","amount":200})", "", {"raise", 200}},
        DecisionCase{"RaiseBelowMinimum", facing_bet(), R"({"action":"raise","amount":39})", OUT_OF_RANGE},
        DecisionCase{"RaiseAboveMaximum", facing_bet(), R"({"action":"raise","amount":201})", OUT_OF_RANGE},
        DecisionCase{"RaiseWithoutAmount", facing_bet(), R"({"action":"raise"})", OUT_OF_RANGE},
        DecisionCase{"RaiseOfZero", free_check(), R"({"action":"raise","amount":0})", OUT_OF_RANGE},
        DecisionCase{"RaiseNegative", facing_bet(), R"({"action":"raise","amount":-40})", OUT_OF_RANGE},
        DecisionCase{"RaiseHugeReal", facing_bet(), R"({"action":"raise","amount":1e300})", OUT_OF_RANGE},
        DecisionCase{"RaiseHugeNegativeReal", facing_bet(), R"({"action":"raise","amount":-1e300})", OUT_OF_RANGE},
        DecisionCase{"RaiseLargestUnsigned", facing_bet(), R"({"action":"raise","amount":18446744073709551615})",
                     OUT_OF_RANGE},
        DecisionCase{"RaiseWrapsToMinimumAsInt", facing_bet(), R"({"action":"raise","amount":4294967336})",
                     OUT_OF_RANGE},
        DecisionCase{"ShortAllInRaiseAtMaximum", short_stack(), R"({"action":"raise","amount":45})", "",
                     {"raise", 45}},
        DecisionCase{"ShortRaiseBelowMaximum", short_stack(), R"({"action":"raise","amount":44})", OUT_OF_RANGE},
        DecisionCase{"ShortRaiseToTheFullMinimum", short_stack(), R"({"action":"raise","amount":60})", OUT_OF_RANGE},
        // Every other action carries 0.
        DecisionCase{"CheckWithAmount", free_check(), R"({"action":"check","amount":10})", NONZERO},
        DecisionCase{"CheckWithHugeAmount", free_check(), R"({"action":"check","amount":1e300})", NONZERO},
        DecisionCase{"CheckWithWholeRealZero", free_check(), R"({"action":"check","amount":0.0})", "", {"check", 0}},
        DecisionCase{"CallNamingTheCallAmount", facing_bet(), R"({"action":"call","amount":20})", NONZERO},
        DecisionCase{"AllInNamingTheStack", facing_bet(), R"({"action":"all_in","amount":200})", NONZERO},
        DecisionCase{"AllInWithoutAmount", facing_bet(), R"({"action":"all_in"})", "", {"all_in", 0}},
        DecisionCase{"FoldWithExtraKeys", facing_bet(), R"({"action":"fold","amount":0,"reason":"太贵"})", "",
                     {"fold", 0}}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

TEST(Protocol, ObjectExtractionGivesTheParsedObject) {
  const Protocol::ObjectReply fenced = Protocol::object("\n```json\n{\"name\":\"阿杰\",\"n\":[1,2]}\n```\n");
  ASSERT_TRUE(fenced.ok()) << fenced.error;
  EXPECT_EQ(fenced.value, (json{{"name", "阿杰"}, {"n", {1, 2}}}));
  for (const std::string reply : {"\"text\"", "42", "null", "{\"a\":", "{'a':1}", "``````", "{\"a\":\"\xff\"}"}) {
    SCOPED_TRACE(reply);
    const Protocol::ObjectReply refused = Protocol::object(reply);
    EXPECT_EQ(refused.error, FORMAT);
    EXPECT_TRUE(refused.value.is_null());
  }
}

// ---------------------------------------------------------------------------------------------
// Table talk.

struct TalkCase {
  const char* name;
  std::string reply;
  std::string text;   // the accepted line when error is empty
  std::string error;
};
void PrintTo(const TalkCase& c, std::ostream* os) { *os << c.name << ": " << c.reply; }

std::string talk(const std::string& line) { return json{{"text", line}}.dump(); }

class TableTalkReplies : public ::testing::TestWithParam<TalkCase> {};

// Lines said earlier in the hand.
const std::vector<std::string> EARLIER = {"行，这口先让你。", " Nice 一张 River "};

TEST_P(TableTalkReplies, AreAcceptedAsOneFreshLineOrRefused) {
  const TalkCase& c = GetParam();
  const Protocol::TalkReply result = Protocol::table_talk(c.reply, EARLIER);
  EXPECT_EQ(result.error, c.error);
  EXPECT_EQ(result.text, c.text);
}

const std::string TOO_LONG = "发言过长或含控制字符";
const std::string TEMPLATE = "发言包含寒暄或模板内容";
const std::string ROLE = "发言包含角色说明";
const std::string NO_CONTENT = "发言缺少具体内容";
const std::string REPEAT = "重复发言";

INSTANTIATE_TEST_SUITE_P(
    Lines, TableTalkReplies,
    ::testing::Values(
        TalkCase{"Accepted", talk("这一下够狠啊"), "这一下够狠啊", ""},
        TalkCase{"StrippedAndFenced", "```json\n" + talk("  这点筹码就想看下一张？ ") + "\n```", "这点筹码就想看下一张？", ""},
        TalkCase{"EmptyIsSilence", talk(""), "", ""},
        TalkCase{"BlankIsSilence", talk(" \u3000 "), "", ""},
        TalkCase{"Prose", "我说：" + talk("这一下够狠啊"), "", FORMAT},
        TalkCase{"NoText", R"({"line":"这一下够狠啊"})", "", "发言不是文字"},
        TalkCase{"TextNotText", R"({"text":36})", "", "发言不是文字"},
        TalkCase{"ThirtySixCharacters", talk(std::string(12 * 3, 'x').replace(0, 3, "好牌啊")),
                 std::string(12 * 3, 'x').replace(0, 3, "好牌啊"), ""},
        TalkCase{"ThirtySevenCharacters", talk("这" + std::string(36, 'x')), "", TOO_LONG},
        TalkCase{"LineBreakInside", talk("这一下\n够狠啊"), "", TOO_LONG},
        TalkCase{"TabInside", talk("这一下\t够狠啊"), "", TOO_LONG},
        TalkCase{"C1ControlInside", talk("这一下\u0085够狠啊"), "", TOO_LONG},
        TalkCase{"Greeting", talk("你好，这注不小"), "", TEMPLATE},
        TalkCase{"GoodLuckInEnglish", talk("Good Luck, 朋友"), "", TEMPLATE},
        TalkCase{"RoleInEnglish", talk("As an AI, I fold"), "", TEMPLATE},
        TalkCase{"RoleInChinese", talk("作为AI我选择跟"), "", TEMPLATE},
        TalkCase{"Markup", talk("**加注**就对了"), "", TEMPLATE},
        TalkCase{"Link", talk("看这里 https://x.cn"), "", TEMPLATE},
        TalkCase{"Reasoning", talk("<think>先算赔率"), "", TEMPLATE},
        TalkCase{"OpensWithAI", talk("AI也会诈唬的"), "", ROLE},
        TalkCase{"OpensWithModel", talk("模型不会手软"), "", ROLE},
        TalkCase{"StockPhrase", talk("有意思"), "", NO_CONTENT},
        TalkCase{"StockPhraseWithPunctuation", talk("有 意思！！…"), "", NO_CONTENT},
        TalkCase{"LongerStockPhrase", talk("拭目以待。"), "", NO_CONTENT},
        TalkCase{"RepeatWithOtherPunctuation", talk("行 这口先让你！"), "", REPEAT},
        TalkCase{"RepeatInOtherCase", talk("nice一张river"), "", REPEAT},
        TalkCase{"SimilarButNew", talk("行，这口先让你，下口不让"), "行，这口先让你，下口不让", ""}),
    [](const ::testing::TestParamInfo<TalkCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Requests.

// Three seats, button 0 (small blind 1, big blind 2, seat 0 first to act). Seat 1 holds 10♥ A♠,
// seat 2 K♣ K♦, seat 0 2♥ 7♣; the flop is 10♠ 9♦ 4♣.
struct ThreeSeats {
  Table table{{1000, 1000, 1000}, 5, 10, 7};
  ThreeSeats() {
    table.seats[0].name = "张三";
    table.seats[1].name = "小明\x01的名字长过十二个字符呀呀";
    table.seats[2].name = "阿杰";
    const std::vector<Card> front = {card(8, H),  card(11, C), card(0, H),  card(12, S), card(11, D), card(5, C),
                                     card(1, S),  card(8, S),  card(7, D),  card(2, C)};
    EXPECT_EQ(table.start_hand(0, deck_starting(front)), "");
  }
};

const std::vector<std::string> OTHER_HOLES = {"K♣", "K♦", "2♥", "7♣"};

TEST(Protocol, ObservationShowsOnlyTheActorsHoleCardsAndNamesTheUserPlayer) {
  ThreeSeats spot;
  play(spot.table, 0, "raise", 30);
  const PlayerView view = spot.table.view_for(1);
  ordered_json seen = Protocol::observation(view, 1);

  EXPECT_EQ(keys(seen), (std::vector<std::string>{"phase", "hand", "button", "small_blind_seat", "big_blind_seat",
                                                  "big_blind", "pot", "current_bet", "actor", "board", "seats",
                                                  "actions", "legal"}));
  EXPECT_EQ(seen["phase"], "preflop");
  EXPECT_EQ(seen["actor"], 1);
  EXPECT_EQ(seen["pot"], 45);
  EXPECT_EQ(seen["current_bet"], 30);
  ASSERT_EQ(seen["seats"].size(), 3u);
  EXPECT_EQ(seen["seats"][0]["name"], "玩家");
  EXPECT_EQ(seen["seats"][1]["name"], "小明的名字长过十二个字符");
  EXPECT_EQ(seen["seats"][2]["name"], "阿杰");
  EXPECT_EQ(keys(seen["seats"][1]), (std::vector<std::string>{"id", "name", "position", "stack", "street_bet",
                                                              "total_bet", "folded", "in_hand", "your_hole"}));
  EXPECT_EQ(seen["seats"][1]["your_hole"], ordered_json({"10♥", "A♠"}));
  EXPECT_EQ(seen["seats"][1]["position"], "SB");
  EXPECT_EQ(seen["seats"][0]["position"], "BTN");
  EXPECT_FALSE(seen["seats"][0].contains("your_hole"));
  EXPECT_FALSE(seen["seats"][2].contains("your_hole"));
  EXPECT_EQ(seen["actions"],
            ordered_json::parse(R"([{"kind":"blind","seat":1,"phase":"preflop","amount":5},)"
                                R"({"kind":"blind","seat":2,"phase":"preflop","amount":10},)"
                                R"({"kind":"action","seat":0,"phase":"preflop","action":"raise","paid":30,"to":30,)"
                                R"("all_in":false,"full_raise":true}])"));
  EXPECT_EQ(seen["legal"], ordered_json::parse(R"({"fold":true,"check":false,"call":true,"call_amount":25,)"
                                               R"("to_call":25,"raise":true,"min_raise_to":50,"max_raise_to":1000,)"
                                               R"("all_in":true})"));

  ordered_json public_only = Protocol::observation(view, 1, false);
  EXPECT_FALSE(public_only.contains("legal"));
  for (const ordered_json& seat : public_only["seats"]) EXPECT_FALSE(seat.contains("your_hole"));
}

TEST(Protocol, ObservationWithholdsHoleCardsAShowdownViewReveals) {
  ThreeSeats spot;
  play(spot.table, 0, "call");
  play(spot.table, 1, "call");
  play(spot.table, 2, "check");
  for (int street = 0; street < 3; ++street) {
    for (const int seat : {1, 2, 0}) play(spot.table, seat, "check");
  }
  ASSERT_EQ(spot.table.phase, Phase::Complete);
  const PlayerView view = spot.table.view_for(1);
  ASSERT_EQ(view.seats[2].hole.size(), 2u);  // the view itself shows the showdown
  const std::string text = compact(Protocol::observation(view, 1));
  for (const std::string& hidden : OTHER_HOLES) EXPECT_FALSE(text::contains(text, hidden)) << hidden;
  EXPECT_TRUE(text::contains(text, R"("your_hole":["10♥","A♠"])"));
}

TEST(Protocol, ObservationKeepsStreetsOfItsBoardAndTheLatestHundredEvents) {
  ThreeSeats spot;
  play(spot.table, 0, "call");
  play(spot.table, 1, "call");
  play(spot.table, 2, "check");
  for (const int seat : {1, 2, 0}) play(spot.table, seat, "check");
  ASSERT_EQ(spot.table.phase, Phase::Turn);
  PlayerView view = spot.table.view_for(1);

  // A view cut back to the flop: the turn's street event would show the turn card.
  view.board.resize(3);
  ordered_json streets = ordered_json::array();
  const ordered_json cut_back = Protocol::observation(view, 1);
  for (const ordered_json& entry : cut_back.at("actions")) {
    if (entry["kind"] == "street") streets.push_back(entry);
  }
  EXPECT_EQ(streets, ordered_json::parse(R"([{"kind":"street","phase":"flop","board":["10♠","9♦","4♣"]}])"));

  // A board that the street event does not start: left out as well.
  view.board = {card(8, S), card(7, D), card(3, C), card(4, C)};
  const ordered_json other_board = Protocol::observation(view, 1);
  for (const ordered_json& entry : other_board.at("actions")) EXPECT_NE(entry.at("kind"), "street");

  // A long history keeps its last 100 entries; start and finish events are never sent.
  PlayerView busy = spot.table.view_for(1);
  busy.events.clear();
  for (int i = 0; i < 150; ++i) {
    TableEvent event;
    event.kind = i % 5 == 0 ? EventKind::Start : EventKind::Blind;
    event.seat = i;
    busy.events.push_back(event);
  }
  ordered_json actions = Protocol::observation(busy, 1)["actions"];
  ASSERT_EQ(actions.size(), 100u);
  EXPECT_EQ(actions.front()["seat"], 26);  // 120 blinds (i % 5 != 0): the first 20 (i < 25) are dropped
  EXPECT_EQ(actions.back()["seat"], 149);
}

TEST(Protocol, DecisionFactsGiveTheCallArithmeticCappedAtTheActorsStake) {
  // Facing a raise to 30 from the small blind: 25 to call, and every seat's stake counts up to the
  // 30 the actor will have in: 25 + 30 + 5 + 10 = 70.
  ThreeSeats spot;
  play(spot.table, 0, "raise", 30);
  ordered_json facts = Protocol::decision_facts(spot.table.view_for(1), 1);
  EXPECT_EQ(keys(facts), (std::vector<std::string>{"position", "players_still_in_hand", "call_cost_chips",
                                                   "eligible_pot_after_call_chips", "call_break_even_if_no_more_betting",
                                                   "can_check_for_free", "minimum_raise_to_chips",
                                                   "minimum_raise_additional_cost_chips"}));
  EXPECT_EQ(facts["position"], "SB");
  EXPECT_EQ(facts["players_still_in_hand"], 3);
  EXPECT_EQ(facts["call_cost_chips"], 25);
  EXPECT_EQ(facts["eligible_pot_after_call_chips"], 70);
  EXPECT_DOUBLE_EQ(facts["call_break_even_if_no_more_betting"].get<double>(), 25.0 / 70.0);
  EXPECT_EQ(facts["can_check_for_free"], false);
  EXPECT_EQ(facts["minimum_raise_to_chips"], 50);
  EXPECT_EQ(facts["minimum_raise_additional_cost_chips"], 45);

  // A short small blind (50 chips) facing an all-in of 1000: it can win at most 50 from the
  // raiser, so 45 + 50 + 5 + 10 = 110, and raising is not possible.
  Table table({1000, 50, 1000}, 5, 10, 7);
  ASSERT_EQ(table.start_hand(0), "");
  play(table, 0, "all_in");
  ordered_json short_facts = Protocol::decision_facts(table.view_for(1), 1);
  EXPECT_EQ(short_facts["call_cost_chips"], 45);
  EXPECT_EQ(short_facts["eligible_pot_after_call_chips"], 110);
  EXPECT_FALSE(short_facts.contains("minimum_raise_to_chips"));

  // A folded seat's chips still count, but it is no longer in the hand: the big blind calls 20
  // to win 20 + 30 + 5 + 10.
  ThreeSeats folded;
  play(folded.table, 0, "raise", 30);
  play(folded.table, 1, "fold");
  ordered_json after_fold = Protocol::decision_facts(folded.table.view_for(2), 2);
  EXPECT_EQ(after_fold["players_still_in_hand"], 2);
  EXPECT_EQ(after_fold["call_cost_chips"], 20);
  EXPECT_EQ(after_fold["eligible_pot_after_call_chips"], 65);
}

TEST(Protocol, DecisionFactsNameTheMadeHandAndWhetherOnlyTheBoardPlays) {
  // Heads-up, button 0: seat 1 gets deck[0] and deck[2], seat 0 deck[1] and deck[3]; flop
  // deck[5..7], turn deck[9], river deck[11].
  const auto river_facts = [](Card a, Card b) {
    const std::vector<Card> front = {a,          card(11, C), b,          card(11, D), card(0, D), card(3, S),
                                     card(4, H), card(5, D),  card(0, S), card(6, C),  card(2, D), card(7, S)};
    Table table({1000, 1000}, 5, 10, 3);
    EXPECT_EQ(table.start_hand(0, deck_starting(front)), "");
    play(table, 0, "call");
    play(table, 1, "check");
    for (int street = 0; street < 2; ++street) {  // flop and turn checked through
      play(table, 1, "check");
      play(table, 0, "check");
    }
    EXPECT_EQ(table.phase, Phase::River);
    return Protocol::decision_facts(table.view_for(1), 1);
  };
  // The board 5♠ 6♥ 7♦ 8♣ 9♠ is a straight that 2♥ 3♦ cannot improve.
  ordered_json board_plays = river_facts(card(0, H), card(1, D));
  EXPECT_EQ(board_plays["current_made_hand"],
            ordered_json::parse(R"({"name":"顺子","best_five":["5♠","6♥","7♦","8♣","9♠"],"uses_only_board":true})"));
  EXPECT_EQ(board_plays["can_check_for_free"], true);
  // 10♥ J♠ make the higher straight.
  const ordered_json hole_plays = river_facts(card(8, H), card(9, S));
  EXPECT_EQ(hole_plays["current_made_hand"],
            ordered_json::parse(R"({"name":"顺子","best_five":["10♥","J♠","7♦","8♣","9♠"],"uses_only_board":false})"));

  // On the flop the hand is named but the board is not complete, so it never "only plays".
  ThreeSeats spot;
  play(spot.table, 0, "call");
  play(spot.table, 1, "call");
  play(spot.table, 2, "check");
  ordered_json flop = Protocol::decision_facts(spot.table.view_for(1), 1);
  EXPECT_EQ(flop["current_made_hand"],
            ordered_json::parse(R"({"name":"一对","best_five":["10♥","A♠","10♠","9♦","4♣"],"uses_only_board":false})"));
  // Preflop there is no made hand.
  ThreeSeats preflop;
  EXPECT_FALSE(Protocol::decision_facts(preflop.table.view_for(0), 0).contains("current_made_hand"));
}

TEST(Protocol, DecisionRequestCarriesFactsAndDefinitionsAndOnlyTheActorsCards) {
  ThreeSeats spot;
  play(spot.table, 0, "raise", 30);
  const SeatSettings seat{true, "小明", "爱吐槽的老玩家", "", "default"};
  const json memory = {{"hands", 12}, {"hero_vpip", 5}, {"recent", json::array({"玩家河牌加注"})}};
  const std::vector<Message> request =
      Protocol::messages(spot.table.view_for(1), 1, seat, OpponentProfile{-1, 7}, memory);
  ASSERT_EQ(request.size(), 2u);
  EXPECT_EQ(request[0].role, "system");
  EXPECT_EQ(request[1].role, "user");
  EXPECT_TRUE(text::starts_with(request[0].content, "你是离线练习游戏中的德州扑克对手，使用虚拟筹码。"));
  EXPECT_TRUE(text::contains(request[0].content, "输出一个 JSON 对象，不含解释或 Markdown。只输出 {\"action\":"));
  EXPECT_TRUE(text::ends_with(request[0].content, "全押是筹码决策，不是表现激进的默认方式。"));
  EXPECT_FALSE(text::contains(request[0].content, "桌边对白"));

  ordered_json facts = ordered_json::parse(request[1].content);
  EXPECT_EQ(keys(facts), (std::vector<std::string>{"identity", "level_target", "style", "memory", "observation",
                                                   "decision_facts", "memory_definitions"}));
  EXPECT_EQ(facts["identity"], ordered_json::parse(R"({"name":"小明","personality":"爱吐槽的老玩家"})"));
  EXPECT_EQ(facts["level_target"], Protocol::level_target(0));  // −1 is held to the first level
  EXPECT_EQ(facts["style"], "偏激进：更主动争夺底池和半诈唬，但尊重赔率与风险");
  EXPECT_EQ(json(facts["memory"]), memory);
  EXPECT_EQ(facts["observation"], Protocol::observation(spot.table.view_for(1), 1));
  EXPECT_EQ(keys(facts["memory_definitions"]),
            (std::vector<std::string>{"hands", "hero_vpip", "hero_raises", "hero_folds", "recent"}));
  for (const std::string& hidden : OTHER_HOLES) EXPECT_FALSE(text::contains(request[1].content, hidden)) << hidden;
}

TEST(Protocol, TableTalkRequestCarriesNoPrivateCardsAndTheRecentLines) {
  ThreeSeats spot;
  play(spot.table, 0, "raise", 30);
  play(spot.table, 1, "call");
  const json history = json::array({{{"name", "甲"}, {"text", "第一句"}},
                                     {{"name", "乙"}, {"text", "第二句"}},
                                     "不是对白",
                                     {{"name", "丙"}, {"text", "第三句"}},
                                     {{"name", "丁"}, {"text", "第四句"}},
                                     {{"name", "一个长过十二个字符的名字啊啊"}, {"text", 5}},
                                     {{"name", "己"}, {"text", " 第六句\u0007 "}},
                                     {{"text", "第七句"}}});
  const SeatSettings seat{true, "小明", "嘴硬", "", "default"};
  const std::vector<Message> request =
      Protocol::messages(spot.table.view_for(1), 1, seat, OpponentProfile{2, 0}, json::object(), true, history);
  ASSERT_EQ(request.size(), 2u);
  EXPECT_TRUE(text::contains(request[0].content, "输出一个 JSON 对象，不含解释或 Markdown。这次只写桌边对白"));
  EXPECT_TRUE(text::ends_with(request[0].content, "只输出 {\"text\":\"...\"}。"));
  EXPECT_FALSE(text::contains(request[0].content, "decision_facts"));

  for (const std::string_view hole : {"10♥", "A♠", "K♣", "K♦", "2♥", "7♣"}) {
    EXPECT_FALSE(text::contains(request[1].content, hole)) << hole;
  }
  ordered_json facts = ordered_json::parse(request[1].content);
  EXPECT_EQ(keys(facts), (std::vector<std::string>{"identity", "level_target", "style", "memory", "observation",
                                                   "recent_table_talk", "your_last_action"}));
  EXPECT_EQ(facts["level_target"], Protocol::level_target(2));
  EXPECT_FALSE(facts["observation"].contains("legal"));
  // The last six history elements, dictionaries only, cleaned.
  EXPECT_EQ(facts["recent_table_talk"],
            ordered_json::parse(R"([{"name":"丙","text":"第三句"},)"
                                R"({"name":"丁","text":"第四句"},{"name":"一个长过十二个字符的名字","text":""},)"
                                R"({"name":"己","text":"第六句"},{"name":"","text":"第七句"}])"));
  EXPECT_EQ(facts["your_last_action"],
            ordered_json::parse(R"({"kind":"action","seat":1,"phase":"preflop","action":"call","paid":25,"to":30,)"
                                R"("all_in":false,"full_raise":false})"));

  // Before the actor has acted its last action is an empty object.
  ThreeSeats fresh;
  ordered_json quiet = ordered_json::parse(
      Protocol::messages(fresh.table.view_for(1), 1, seat, OpponentProfile{}, json::object(), true)[1].content);
  EXPECT_EQ(quiet["your_last_action"], ordered_json::object());
  EXPECT_EQ(quiet["recent_table_talk"], ordered_json::array());
}

TEST(Protocol, RequestsSurviveTextThatIsNotUtf8) {
  ThreeSeats spot;
  const SeatSettings seat{true, "小\xff明", "性\xfe格", "", "default"};
  const json memory = {{"recent", json::array({std::string("坏\xc3字节")})}};
  for (const bool speech : {false, true}) {
    const std::vector<Message> request =
        Protocol::messages(spot.table.view_for(0), 0, seat, OpponentProfile{}, memory, speech);
    ASSERT_EQ(request.size(), 2u);
    EXPECT_TRUE(ordered_json::accept(request[1].content));
  }
}

// ---------------------------------------------------------------------------------------------
// Freshness of table talk.

TEST(Protocol, TableTalkIsStaleOnceTheActorActsAgainOrTheStreetMoves) {
  ThreeSeats spot;
  Table& table = spot.table;
  play(table, 0, "raise", 30);
  // Seat 0 asked to talk right after its raise.
  const int asked_at = static_cast<int>(table.events.size());
  const Phase asked_in = table.phase;
  const auto current = [&] { return Protocol::speech_current(table.view_for(0), 0, asked_at, asked_in); };
  EXPECT_TRUE(current());
  play(table, 1, "call");
  play(table, 2, "raise", 100);
  EXPECT_TRUE(current()) << "others acting does not make the line stale";
  play(table, 0, "call");
  EXPECT_FALSE(current()) << "the actor acted again";

  // The street moved on without the actor acting again.
  ThreeSeats other;
  play(other.table, 0, "call");
  const int count = static_cast<int>(other.table.events.size());
  EXPECT_TRUE(Protocol::speech_current(other.table.view_for(0), 0, count, Phase::Preflop));
  play(other.table, 1, "call");
  play(other.table, 2, "check");
  EXPECT_FALSE(Protocol::speech_current(other.table.view_for(0), 0, count, Phase::Preflop));

  // Counts outside the events, and a finished hand.
  const PlayerView view = other.table.view_for(0);
  const int size = static_cast<int>(view.events.size());
  EXPECT_TRUE(Protocol::speech_current(view, 0, size, Phase::Flop));
  EXPECT_FALSE(Protocol::speech_current(view, 0, size + 1, Phase::Flop));
  EXPECT_FALSE(Protocol::speech_current(view, 0, -1, Phase::Flop));
  ThreeSeats done;
  play(done.table, 0, "fold");
  play(done.table, 1, "fold");
  ASSERT_EQ(done.table.phase, Phase::Complete);
  EXPECT_FALSE(Protocol::speech_current(done.table.view_for(0), 0, 0, Phase::Complete));
}

// ---------------------------------------------------------------------------------------------
// Against the table engine.

// One candidate reply, and when its amount is written as an integer value in the int range, the
// action and amount the table would be asked for.
struct Candidate {
  std::string reply;
  std::optional<Decision> plain;
};

std::vector<Candidate> candidates(const LegalActions& legal, Rng& rng) {
  std::vector<Candidate> out;
  const std::vector<std::string> actions = {"fold", "check", "call", "raise", "all_in", "bet", "ALL_IN"};
  const std::vector<int> amounts = {0,
                                    -1,
                                    1,
                                    legal.call_amount,
                                    legal.to_call,
                                    legal.min_raise_to - 1,
                                    legal.min_raise_to,
                                    legal.min_raise_to + 1,
                                    legal.max_raise_to - 1,
                                    legal.max_raise_to,
                                    legal.max_raise_to + 1,
                                    rng.range(0, std::max(1, legal.max_raise_to + 50))};
  for (const std::string& action : actions) {
    const std::string head = R"({"action":")" + action + R"(","amount":)";
    for (const int amount : amounts) {
      out.push_back({head + std::to_string(amount) + "}", Decision{action, amount}});
      // The same value as a whole real, sometimes fenced.
      const std::string real = head + std::to_string(amount) + ".0}";
      out.push_back({rng.below(2) == 0 ? real : "```json\n" + real + "\n```", Decision{action, amount}});
    }
    for (const std::string& odd : {std::to_string(legal.min_raise_to) + ".5", std::to_string(legal.max_raise_to) + ".25",
                                  std::string("1e300"), std::string("-1e300"), std::string("4294967336"),
                                  std::string("18446744073709551615"), std::string("1e400"), std::string("\"40\""),
                                  std::string("true"), std::string("null"), std::string("[40]"), std::string("{}")}) {
      out.push_back({head + odd + "}", std::nullopt});
    }
    out.push_back({R"({"action":")" + action + R"("})", Decision{action, 0}});
    out.push_back({"好的 " + head + "0}", std::nullopt});
  }
  out.push_back({R"({"amount":0})", std::nullopt});
  return out;
}

TEST(ProtocolProperty, EveryDecisionTheValidatorAcceptsTheTableAcceptsToo) {
  Rng rng(20240611);
  int accepted = 0;
  int short_all_in_raises = 0;
  std::map<std::string, int> accepted_actions;
  for (int hand = 0; hand < 250; ++hand) {
    const int count = rng.range(2, 9);
    std::vector<int> stacks;
    for (int i = 0; i < count; ++i) stacks.push_back(rng.below(4) == 0 ? rng.range(1, 40) : rng.range(50, 2000));
    Table table(stacks, 5, 10, hand);
    ASSERT_EQ(table.start_hand(), "");
    for (int step = 0; table.phase != Phase::Complete; ++step) {
      ASSERT_LT(step, 500) << "the hand does not end";
      const int actor = table.actor;
      ASSERT_GE(actor, 0);
      const PlayerView view = table.view_for(actor);
      std::vector<Decision> passed;
      for (const Candidate& candidate : candidates(view.legal, rng)) {
        const Protocol::DecisionReply result = Protocol::decision(candidate.reply, view.legal);
        if (result.ok()) {
          Table copy = table;
          ASSERT_EQ(copy.act(actor, result.decision), "") << candidate.reply << " hand " << hand << " step " << step;
          passed.push_back(result.decision);
          ++accepted;
          ++accepted_actions[result.decision.action];
          if (result.decision.action == "raise" && result.decision.amount < view.legal.min_raise_to) {
            ++short_all_in_raises;
          }
        }
        // The validator is no stricter than the engine where the engine reads the amount (a raise)
        // or the reply carries none.
        if (candidate.plain && (candidate.plain->action == "raise" || candidate.plain->amount == 0)) {
          Table copy = table;
          if (copy.act(actor, *candidate.plain).empty()) {
            EXPECT_TRUE(result.ok()) << candidate.reply << " was refused: " << result.error;
          }
        }
      }
      ASSERT_FALSE(passed.empty()) << "folding is always allowed";
      // Folding is accepted most often; play on with something else most of the time.
      const auto pick = [&] { return passed[rng.below(static_cast<int>(passed.size()))]; };
      Decision next = pick();
      if (next.action == "fold" && rng.below(4) != 0) next = pick();
      ASSERT_EQ(table.act(actor, next), "");
    }
  }
  // The walk reached every kind of decision, short all-in raises included.
  EXPECT_GT(accepted, 10000);
  for (const std::string action : {"fold", "check", "call", "raise", "all_in"}) {
    EXPECT_GT(accepted_actions[action], 100) << action;
  }
  EXPECT_GT(short_all_in_raises, 0);
}

TEST(ProtocolProperty, DecisionFactsStayWithinThePotOnRandomViews) {
  Rng rng(77);
  for (int hand = 0; hand < 200; ++hand) {
    const int count = rng.range(2, 9);
    std::vector<int> stacks;
    for (int i = 0; i < count; ++i) stacks.push_back(rng.below(3) == 0 ? rng.range(1, 60) : rng.range(100, 1500));
    Table table(stacks, 5, 10, 1000 + hand);
    ASSERT_EQ(table.start_hand(), "");
    while (table.phase != Phase::Complete) {
      const int actor = table.actor;
      const PlayerView view = table.view_for(actor);
      const ordered_json facts = Protocol::decision_facts(view, actor);
      const int call = facts["call_cost_chips"].get<int>();
      const long long eligible = facts["eligible_pot_after_call_chips"].get<long long>();
      // The call wins back at least the actor's own chips and never more than the whole pot.
      EXPECT_GE(eligible, call + view.seats[actor].total_bet);
      EXPECT_LE(eligible, view.pot + call);
      const double share = facts["call_break_even_if_no_more_betting"].get<double>();
      EXPECT_GE(share, 0.0);
      EXPECT_LT(share, 1.0);
      if (facts.contains("minimum_raise_to_chips")) {
        EXPECT_EQ(facts["minimum_raise_additional_cost_chips"].get<int>(),
                  facts["minimum_raise_to_chips"].get<int>() - view.seats[actor].street_bet);
        EXPECT_LE(facts["minimum_raise_additional_cost_chips"].get<int>(), view.seats[actor].stack);
      }
      const std::string text = compact(Protocol::observation(view, actor));
      for (const Seat& seat : table.seats) {
        if (seat.id == actor) continue;
        for (const Card hole : seat.hole) EXPECT_FALSE(text::contains(text, "\"" + card_text(hole) + "\""));
      }
      const LegalActions& legal = view.legal;
      if (legal.raise && rng.below(4) == 0) {
        const int low = std::min(legal.min_raise_to, legal.max_raise_to);
        ASSERT_EQ(table.act(actor, "raise", rng.range(low, legal.max_raise_to)), "");
      } else {
        ASSERT_EQ(table.act(actor, legal.check ? "check" : rng.below(4) == 0 ? "fold" : "call"), "");
      }
    }
  }
}

}  // namespace
}  // namespace qm::ai
