#include "poker/teaching.h"

#include <gtest/gtest.h>

#include "poker/decision_feedback.h"
#include "spot_helpers.h"

namespace qm {
namespace {

using spots::cards;

// A decision of seat 0 reached through a real table with a chosen deal. Seat 1 is called 小林
// and seat 2 阿岚 so the texts that name a seat read the same in every run.
struct Spot {
  std::vector<int> stacks;
  int button;
  std::vector<Card> hole;
  std::vector<Card> board;
  std::vector<spots::Move> moves;
};

PlayerView view_of(const Spot& spot) {
  Table table(spot.stacks, 5, 10, 3);
  const int n = static_cast<int>(spot.stacks.size());
  EXPECT_EQ(table.start_hand(spot.button, spots::deck_for(n, spot.button, {spot.hole}, spot.board)), "");
  spots::play(table, spot.moves);
  EXPECT_EQ(table.actor, 0);
  PlayerView view = table.view_for(0);
  const char* names[] = {"你", "小林", "阿岚", "米洛", "青禾", "诺亚"};
  for (std::size_t i = 0; i < view.seats.size() && i < 6; ++i) view.seats[i].name = names[i];
  return view;
}

// Heads-up, seat 0 on the button: preflop call and check, then checks to the street asked for;
// `bet` is seat 1's bet on that street (0: it checks to seat 0).
Spot heads_up(std::vector<Card> hole, std::vector<Card> board, int bet = 0) {
  std::vector<spots::Move> moves = {{0, "call"}, {1, "check"}};
  const std::size_t streets = board.size() == 3 ? 1 : board.size() == 4 ? 2 : 3;
  for (std::size_t s = 1; s < streets; ++s) {
    moves.push_back({1, "check"});
    moves.push_back({0, "check"});
  }
  moves.push_back(bet > 0 ? spots::Move{1, "raise", bet} : spots::Move{1, "check"});
  return {{1000, 1000}, 0, std::move(hole), std::move(board), std::move(moves)};
}

// A finished analysis with the fields the texts read.
struct Numbers {
  std::string action = "check";
  int amount = 0;
  int cost = 0;
  int eligible_pot = 40;
  double pot_equity = 0.5;
  double call_ev = 0.0;
  double ev_error = 1.0;
  int opponents = 1;
  double win = 0.5;
  double tie = 0.0;
};

Analysis analysis_of(const Numbers& n, RiverStrategy strategy = {}) {
  Analysis a;
  a.empty = false;
  a.samples = 1600;
  a.action = n.action;
  a.amount = n.amount;
  a.cost = n.cost;
  a.eligible_pot = n.eligible_pot;
  a.pot_equity = n.pot_equity;
  a.equity = n.pot_equity;
  a.win = n.win;
  a.tie = n.tie;
  a.odds = n.eligible_pot > 0 ? static_cast<double>(n.cost) / n.eligible_pot : 0.0;
  a.call_ev = n.call_ev;
  a.ev_error = n.ev_error;
  a.opponents = n.opponents;
  if (strategy.shape == RiverStrategy::Shape::Empty) {
    strategy.shape = RiverStrategy::Shape::Refused;
    strategy.reason = "此处使用范围权益与底池赔率教学，未运行均衡求解。";
  }
  a.strategy = std::move(strategy);
  a.model = "range-1";
  return a;
}

RiverStrategy solved(std::vector<StrategyFrequency> frequencies) {
  RiverStrategy s;
  s.shape = RiverStrategy::Shape::Solved;
  s.supported = true;
  s.converged = true;
  s.frequencies = std::move(frequencies);
  return s;
}

// The spots the tables below share.
const Spot k_river_bet = heads_up(cards({"Ah", "Qd"}), cards({"Ks", "9s", "6c", "3d", "2d"}), 20);
const Spot k_flop_checked = heads_up(cards({"Ah", "5h"}), cards({"Kh", "9h", "4c"}));
const Spot k_river_checked = heads_up(cards({"Ah", "Qd"}), cards({"Ks", "9s", "6c", "3d", "2d"}));
// Three seats, button 2: seat 0 is the small blind and faces the button's raise to 30.
const Spot k_preflop_raised = {{1000, 1000, 1000}, 2, cards({"Qs", "Qd"}), {}, {{2, "raise", 30}}};
// Six seats, button 3: seat 0 is first to act.
const Spot k_under_the_gun = {{1000, 1000, 1000, 1000, 1000, 1000}, 3, cards({"9h", "8h"}), {}, {}};

// ---- Summary ----------------------------------------------------------------------------------

struct SummaryCase {
  const char* name;
  Spot spot;
  Numbers numbers;
  RiverStrategy strategy;
  bool bb;
  std::string expected;
};
void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class TeachingSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(TeachingSummary, NamesTheAdviceAndItsNumbers) {
  const SummaryCase& c = GetParam();
  const Explanation e = Teaching::explain(view_of(c.spot), analysis_of(c.numbers, c.strategy), c.bb);
  EXPECT_EQ(e.summary, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TeachingSummary,
    ::testing::Values(
        SummaryCase{"fold", k_river_bet, {"fold", 0, 20, 60, 0.2, -8.0, 1.0}, {}, true,
                    "跟注要 2 BB，预计分池份额 20.0% 低于回本门槛 33.3%，倾向保留这笔筹码。"},
        SummaryCase{"fold_in_chips", k_river_bet, {"fold", 0, 20, 60, 0.2, -8.0, 1.0}, {}, false,
                    "跟注要 20，预计分池份额 20.0% 低于回本门槛 33.3%，倾向保留这笔筹码。"},
        // Seat 0 has nothing in on the flop yet: the whole raise is new money.
        SummaryCase{"raise", k_flop_checked, {"raise", 15, 0, 20, 0.712}, {}, true,
                    "预计分池份额 71.2%，对当前范围有优势，倾向价值下注到 1.5 BB；本次再投入 1.5 BB。"},
        // The small blind has 5 in: a raise to 90 puts in 85 more.
        SummaryCase{"raise_counts_the_chips_already_in", k_preflop_raised, {"raise", 90, 25, 65, 0.55, 10.0, 2.0, 2},
                    {}, false, "预计分池份额 55.0%，对当前范围有优势，倾向价值下注到 90；本次再投入 85。"},
        // The explanation's closeness is the error alone: |−5| ≤ 5 is close, 5.01 is not.
        SummaryCase{"call_at_the_error_is_close", k_river_bet, {"call", 0, 20, 60, 0.25, -5.0, 5.0}, {}, true,
                    "跟注 2 BB 的门槛是 33.3%，你的预计分池份额为 25.0%；两者接近，属于边缘决策，先避免扩大投入。"},
        SummaryCase{"call_beyond_the_error_is_not", k_river_bet, {"call", 0, 20, 60, 0.25, -5.01, 5.0}, {}, true,
                    "跟注 2 BB 的门槛是 33.3%，你的预计分池份额为 25.0%；当前价格可以接受，优先跟注控制投入。"},
        // Under the 0.15-big-blind floor of the comparison but outside the error: not close here.
        SummaryCase{"call_within_the_floor_only", k_river_bet, {"call", 0, 20, 60, 0.36, 1.4, 1.0}, {}, true,
                    "跟注 2 BB 的门槛是 33.3%，你的预计分池份额为 36.0%；当前价格可以接受，优先跟注控制投入。"},
        SummaryCase{"check_on_the_river", k_river_checked, {"check", 0, 0, 40, 0.48}, {}, true,
                    "现在可以免费过牌，预计分池份额 48.0%；暂不主动扩大底池，保留摊牌机会。"},
        SummaryCase{"check_before_the_river", k_flop_checked, {"check", 0, 0, 20, 0.415}, {}, true,
                    "现在可以免费过牌，预计分池份额 41.5%；暂不主动扩大底池，保留继续看牌的机会。"},
        // A solved river: the advised entry's share, the call's value when folding, the mix.
        SummaryCase{"solved_fold_names_the_call_value", k_river_bet, {"fold", 0, 20, 60, 0.3},
                    solved({{"fold", 0, 0.62, 0.0}, {"call", 0, 0.38, -8.0}}), true,
                    "这次河牌参考弃牌，比例约 62%。跟注的模型净值约 -0.80 BB，弃牌不再投入。这是混合打法，多种操作都有参考比例。"},
        SummaryCase{"solved_raise_names_its_value", k_river_checked, {"raise", 40, 0, 40, 0.6},
                    solved({{"check", 0, 0.45, 12.0}, {"raise", 40, 0.55, 21.0}}), true,
                    "这次河牌参考加到4 BB，比例约 55%。该操作的模型净值约 +2.10 BB；具体替代操作见下方对照。这是混合打法，多种操作都有参考比例。"},
        SummaryCase{"solved_single_choice_is_no_mix", k_river_checked, {"check", 0, 0, 40, 0.4},
                    solved({{"check", 0, 0.97, 12.5}, {"raise", 20, 0.03, 9.0}}), false,
                    "这次河牌参考过牌，比例约 97%。该操作的模型净值约 +12.50 筹码；具体替代操作见下方对照。"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Context ------------------------------------------------------------------------------------

struct ContextCase {
  const char* name;
  Spot spot;
  int opponents;
  std::string expected;
};
void PrintTo(const ContextCase& c, std::ostream* os) { *os << c.name; }

class TeachingContext : public ::testing::TestWithParam<ContextCase> {};

TEST_P(TeachingContext, DescribesTheHandPositionAndBoard) {
  Numbers n;
  n.opponents = GetParam().opponents;
  EXPECT_EQ(Teaching::explain(view_of(GetParam().spot), analysis_of(n), true).context, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TeachingContext,
    ::testing::Values(
        ContextCase{"pocket_pair_in_the_small_blind", k_preflop_raised, 2,
                    "你的手牌：Q♠ Q♦。你在小盲，仍有 2 名对手没有弃牌。这是一手口袋对子，翻牌前还没有成型的公共牌组合。"},
        ContextCase{"suited_under_the_gun", k_under_the_gun, 5,
                    "你的手牌：9♥ 8♥。你在前位，仍有 5 名对手没有弃牌。这是一手同花起手牌，翻牌前还没有成型的公共牌组合。"},
        ContextCase{"offsuit_on_the_button_heads_up",
                    {{1000, 1000}, 0, cards({"Ah", "Kc"}), {}, {}}, 1,
                    "你的手牌：A♥ K♣。你在庄家兼小盲，仍有 1 名对手没有弃牌。这是一手非同花起手牌，翻牌前还没有成型的公共牌组合。"},
        ContextCase{"flop_names_the_board_and_best_hand", k_flop_checked, 1,
                    "你的手牌：A♥ 5♥。你在庄家兼小盲，仍有 1 名对手没有弃牌。\n公共牌：K♥ 9♥ 4♣。当前最佳牌型是高牌。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Teaching, PositionNamesAreTranslatedAndUnknownOnesKept) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"BTN", "庄家"}, {"BTN/SB", "庄家兼小盲"}, {"SB", "小盲"},       {"BB", "大盲"},         {"CO", "庄家右侧"},
      {"HJ", "中后位置"}, {"UTG", "前位"},     {"MP", "中间位置"}, {"未知位置", "未知位置"}};
  for (const auto& [name, text] : table) EXPECT_EQ(Teaching::position_text(name), text) << name;
}

// ---- Notes --------------------------------------------------------------------------------------

struct NotesCase {
  const char* name;
  Spot spot;
  Numbers numbers;
  std::vector<std::string> expected;
};
void PrintTo(const NotesCase& c, std::ostream* os) { *os << c.name; }

class TeachingNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(TeachingNotes, WarnAboutTheBoardTheOpponentsAndThePot) {
  const NotesCase& c = GetParam();
  const PlayerView view = view_of(c.spot);
  Numbers n = c.numbers;
  // Unless a case says otherwise, seat 0 can win the whole pot after calling.
  if (n.eligible_pot < 0) n.eligible_pot = view.pot + n.cost;
  EXPECT_EQ(Teaching::notes(view, analysis_of(n), true), c.expected);
}

const std::string k_checked_note = "最近一项对手行动是小林过牌。";
const std::string k_heads_up_note = "目前只剩一名对手，重点比较这次跟注价格与他可能继续投入的牌。";
Numbers facing(int cost, int eligible = -1) { return {"call", 0, cost, eligible, 0.3, -1.0, 2.0, 1}; }
Numbers free_check() { return {"check", 0, 0, -1}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, TeachingNotes,
    ::testing::Values(
        NotesCase{"board_plays_on_the_river",
                  heads_up(cards({"2h", "3d"}), cards({"As", "Ks", "Qd", "Jc", "Th"}), 20), facing(20),
                  {"你当前的最佳牌力与公共牌相同，不能把牌面上的大牌当作自己的独有优势。",
                   "最近一项对手行动是小林加注，比此前下注提高 2 BB。"}},
        NotesCase{"pair_from_the_board", heads_up(cards({"Ah", "9d"}), cards({"Ks", "Kd", "7c"})), free_check(),
                  {"这一对来自公共牌，你自己的两张手牌没有配成对子，需要靠踢脚牌区分胜负。",
                   "公共牌出现重复点数，要留意对手的三条或葫芦可能。", k_checked_note}},
        NotesCase{"overpair", heads_up(cards({"Qh", "Qd"}), cards({"9s", "7d", "2c"})), free_check(),
                  {"你持有超对，高于公共牌的所有点数；它有价值，但仍不是一定获胜的牌。", k_checked_note}},
        NotesCase{"top_pair", heads_up(cards({"Ah", "Kd"}), cards({"Ks", "7d", "2c"})), free_check(),
                  {"你已配到顶对；面对持续加注，还要比较踢脚牌以及对手两对、三条的可能。", k_checked_note}},
        // A lower pair gets no pair note; nothing else applies, so the field is named.
        NotesCase{"middle_pair_has_no_pair_note", heads_up(cards({"Ah", "7h"}), cards({"Ks", "7d", "2c"})),
                  free_check(), {k_heads_up_note, k_checked_note}},
        // A made flush keeps the three-of-a-suit warning but has no draw.
        NotesCase{"made_flush_on_a_three_suited_board", heads_up(cards({"As", "5s"}), cards({"Ks", "9s", "4s"})),
                  free_check(),
                  {"公共牌已有 3 张同一花色，对手有组成同花的可能；不能只看自己的同花就忽略这一点。", k_checked_note}},
        NotesCase{"two_card_flush_draw_on_the_flop", heads_up(cards({"Ah", "5h"}), cards({"Kh", "9h", "4c"})),
                  free_check(), {"你有♥同花听牌，但补成同花也未必一定获胜。", k_checked_note}},
        NotesCase{"one_card_flush_draw_on_the_turn",
                  heads_up(cards({"Ah", "5c"}), cards({"Kh", "9h", "4h", "2c"})), free_check(),
                  {"公共牌已有 3 张同一花色，对手有组成同花的可能；不能只看自己的高牌就忽略这一点。",
                   "你有♥同花听牌，但补成同花也未必一定获胜。", k_checked_note}},
        NotesCase{"no_draw_on_the_river", heads_up(cards({"Ah", "5h"}), cards({"Kh", "9h", "4c", "2d", "7s"})),
                  free_check(), {k_heads_up_note, k_checked_note}},
        // Before the flop: no board notes, the field and the latest opponent action.
        NotesCase{"preflop_against_a_raise", k_preflop_raised, {"call", 0, 25, -1, 0.4, 5.0, 2.0, 2},
                  {"这手牌面对的是 2 名对手；多人继续入池时，不能照搬双人牌局的跟注标准。",
                   "最近一项对手行动是阿岚加注，比此前下注提高 2 BB。"}},
        NotesCase{"preflop_first_in_has_no_opponent_action", k_under_the_gun, {"fold", 0, 10, 60, 0.12, -2.8, 1.0, 5},
                  {"这手牌面对的是 5 名对手；多人继续入池时，不能照搬双人牌局的跟注标准。"}},
        // Both put 50 in; the opponent bets 300 on the flop and seat 0 has 100 behind: the call
        // is all-in and 200 of the bet is out of seat 0's reach.
        NotesCase{"all_in_call_with_a_part_out_of_reach",
                  {{150, 1000}, 0, cards({"Qc", "Jd"}), cards({"8s", "5h", "2d"}), {{0, "raise", 50}, {1, "call"}, {1, "raise", 300}}},
                  facing(100, 300),
                  {k_heads_up_note, "最近一项对手行动是小林加注，比此前下注提高 30 BB。",
                   "这次跟注会投入你剩下的全部筹码，之后无法再通过弃牌减少损失。",
                   "底池中有你无法争夺的部分，下面的跟注价格只和你有资格赢取的筹码比较。"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Alternatives -------------------------------------------------------------------------------

struct AlternativesCase {
  const char* name;
  Spot spot;
  Numbers numbers;
  RiverStrategy strategy;
  std::vector<std::string> expected;
};
void PrintTo(const AlternativesCase& c, std::ostream* os) { *os << c.name; }

class TeachingAlternatives : public ::testing::TestWithParam<AlternativesCase> {};

TEST_P(TeachingAlternatives, PriceEveryOtherPlay) {
  const AlternativesCase& c = GetParam();
  EXPECT_EQ(Teaching::alternatives(view_of(c.spot), analysis_of(c.numbers, c.strategy), true), c.expected);
}

const std::string k_fold_alternative = "弃牌：从现在起不再投入，但此前投入的筹码不会退回；它们不是继续跟注的理由。";

INSTANTIATE_TEST_SUITE_P(
    Cases, TeachingAlternatives,
    ::testing::Values(
        AlternativesCase{"check_instead_of_the_advised_raise", k_flop_checked, {"raise", 15, 0, 20, 0.7}, {},
                         {"过牌：本次投入为 0。可以控制底池，但也让对手免费继续。",
                          "建议加到 1.5 BB：本次需要再放入 1.5 BB，比过牌多投入 1.5 BB。希望较弱的牌继续跟注；若被再加注，不要自动跟到底。"}},
        AlternativesCase{"minimum_raise_when_checking_is_advised", k_flop_checked, {"check", 0, 0, 20, 0.4}, {},
                         {"过牌：本次投入为 0。没有必要为了继续这手牌而主动下注。",
                          "最小加到 1 BB：本次需要再放入 1 BB，比过牌多投入 1 BB。扩大底池前，要考虑哪些更弱的牌会跟注，哪些更强的牌会继续。"}},
        // Facing 20 into 20 on the river: the call returns round(call_ev + cost) = 26.
        AlternativesCase{"call_that_pays", k_river_bet, {"call", 0, 20, 60, 0.43, 5.8, 3.0}, {},
                         {"跟注：再付 2 BB，可争夺的底池为 6 BB（含这次跟注）。如果之后无人再加钱，预计能分回约 2.6 BB；后面再遇下注时需要重新判断。",
                          "最小加到 4 BB：本次需要再放入 4 BB，比跟注多投入 2 BB。扩大底池前，要考虑哪些更弱的牌会跟注，哪些更强的牌会继续。",
                          k_fold_alternative}},
        AlternativesCase{"call_that_loses", k_river_bet, {"fold", 0, 20, 60, 0.2, -8.0, 1.0}, {},
                         {"跟注：再付 2 BB，可争夺的底池为 6 BB（含这次跟注）。如果之后无人再加钱，预计能分回约 1.2 BB；仍低于这次跟注成本。",
                          "最小加到 4 BB：本次需要再放入 4 BB，比跟注多投入 2 BB。扩大底池前，要考虑哪些更弱的牌会跟注，哪些更强的牌会继续。",
                          k_fold_alternative}},
        AlternativesCase{"solved_raise_is_a_reference", k_river_checked, {"raise", 40, 0, 40, 0.6},
                         solved({{"check", 0, 0.45, 12.0}, {"raise", 40, 0.55, 21.0}}),
                         {"过牌：本次投入为 0。可以控制底池，但也让对手免费继续。",
                          "参考加到 4 BB：本次需要再放入 4 BB，比过牌多投入 4 BB。扩大底池前，要考虑哪些更弱的牌会跟注，哪些更强的牌会继续。"}},
        // All-in for less: no raise is possible, only the call and the fold.
        AlternativesCase{"short_stack_cannot_raise",
                         {{150, 1000}, 0, cards({"Qc", "Jd"}), cards({"8s", "5h", "2d"}), {{0, "raise", 50}, {1, "call"}, {1, "raise", 300}}},
                         {"fold", 0, 100, 300, 0.2, -40.0, 4.0}, {},
                         {"跟注：再付 10 BB，可争夺的底池为 30 BB（含这次跟注）。如果之后无人再加钱，预计能分回约 6 BB；仍低于这次跟注成本。",
                          k_fold_alternative}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Focus and what to watch next ---------------------------------------------------------------

struct FocusCase {
  const char* name;
  Spot spot;
  Numbers numbers;
  std::string focus;
  std::string next;  // the section after "下一步怎么观察"
};
void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class TeachingFocus : public ::testing::TestWithParam<FocusCase> {};

TEST_P(TeachingFocus, NamesThePracticeFocusAndTheNextStep) {
  const FocusCase& c = GetParam();
  const Explanation e = Teaching::explain(view_of(c.spot), analysis_of(c.numbers), true);
  EXPECT_EQ(e.focus, c.focus);
  const std::string heading = "下一步怎么观察\n";
  const std::size_t at = e.details.find(heading);
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = e.details.find("\n\n", at);
  EXPECT_EQ(e.details.substr(at + heading.size(), end - at - heading.size()), c.next);
}

const std::string k_river_next = "河牌已经发完，没有下一张补牌。面对新的下注，按新的价格重新判断，不要因为之前跟过就自动跟到底。";
const std::string k_preflop_next = "翻牌后先确认：是否成对、是否出现听牌，以及还有几名对手继续；不要仅因为翻牌前投入过就坚持到底。";

INSTANTIATE_TEST_SUITE_P(
    Cases, TeachingFocus,
    ::testing::Values(
        FocusCase{"price_of_a_call", k_river_bet, {"call", 0, 20, 60, 0.4, 4.0, 2.0},
                  "本手重点：每付 2 BB，争夺 6 BB；需要约 33.3% 的分池份额才覆盖成本。", k_river_next},
        // A bet of 2 BB into 2 BB needs the opponent to fold half the time.
        FocusCase{"heads_up_raise_needs_folds", k_river_checked, {"raise", 20, 0, 20, 0.7},
                  "本手重点：如果是完全没有摊牌权益的纯诈唬，投入 2 BB 争夺 2 BB，需要对手弃牌超过 50.0% 才回本；这不是当前手牌的建议频率。",
                  k_river_next},
        // Three seats limp to a flop where seat 0, on the button, is checked to.
        FocusCase{"several_opponents",
                  {{1000, 1000, 1000}, 0, cards({"9h", "8h"}), cards({"Kc", "7d", "2s"}),
                   {{0, "call"}, {1, "call"}, {2, "check"}, {1, "check"}, {2, "check"}}},
                  {"check", 0, 0, 30, 0.3, 0.0, 1.0, 2},
                  "本手重点：仍有 2 名对手，下注需要考虑多人继续的范围，不能套用双人防守比例。",
                  "下一张公共牌后重新比较你的高牌与牌面：同花牌、连续点数或更高的牌，都可能改变继续投入的价值。"},
        FocusCase{"heads_up_free_check", k_flop_checked, {"check", 0, 0, 20, 0.4}, "先确定下注的目的，再选择尺寸。",
                  "下一张公共牌后重新比较你的高牌与牌面：同花牌、连续点数或更高的牌，都可能改变继续投入的价值。"},
        FocusCase{"preflop_price", k_under_the_gun, {"fold", 0, 10, 60, 0.12, -2.8, 1.0, 5},
                  "本手重点：每付 1 BB，争夺 6 BB；需要约 16.7% 的分池份额才覆盖成本。", k_preflop_next}),
    [](const auto& info) {
      return std::string(info.param.name);
    });

// ---- The whole explanation ----------------------------------------------------------------------

TEST(Teaching, DetailsJoinTheFiveSectionsAndTheClosingLine) {
  const Explanation e =
      Teaching::explain(view_of(k_river_bet), analysis_of({"fold", 0, 20, 60, 0.2, -8.0, 1.0}), true);
  EXPECT_EQ(e.status, "经验建议 · 此局面未运行 GTO 求解");
  EXPECT_EQ(e.details,
            "这手牌的处境\n"
            "你的手牌：A♥ Q♦。你在庄家兼小盲，仍有 1 名对手没有弃牌。\n公共牌：K♠ 9♠ 6♣ 3♦ 2♦。当前最佳牌型是高牌。\n\n"
            "需要注意什么\n"
            "目前只剩一名对手，重点比较这次跟注价格与他可能继续投入的牌。\n"
            "最近一项对手行动是小林加注，比此前下注提高 2 BB。\n\n"
            "换一种打法会怎样\n"
            "跟注：再付 2 BB，可争夺的底池为 6 BB（含这次跟注）。如果之后无人再加钱，预计能分回约 1.2 BB；仍低于这次跟注成本。\n\n"
            "最小加到 4 BB：本次需要再放入 4 BB，比跟注多投入 2 BB。扩大底池前，要考虑哪些更弱的牌会跟注，哪些更强的牌会继续。\n\n"
            "弃牌：从现在起不再投入，但此前投入的筹码不会退回；它们不是继续跟注的理由。\n\n"
            "本手练习重点\n"
            "本手重点：每付 2 BB，争夺 6 BB；需要约 33.3% 的分池份额才覆盖成本。\n\n"
            "下一步怎么观察\n" +
                k_river_next +
                "\n\n离线近似建议；按当时的信息判断，不以最终输赢评价操作。");
}

TEST(Teaching, HiddenCardsAndTheResultChangeNothing) {
  // Real analyses of a three-way flop and a heads-up river: the opponents' cards filled in two
  // different ways (as a careless caller might pass them) give the same words.
  const Spot three_way = {{1000, 1000, 1000},
                          0,
                          cards({"9s", "8s"}),
                          cards({"Js", "Td", "2s"}),
                          {{0, "call"}, {1, "call"}, {2, "check"}, {1, "raise", 20}, {2, "call"}}};
  for (const Spot& spot : {three_way, k_river_bet}) {
    const PlayerView plain = view_of(spot);
    Advisor advisor(plain, 400);
    while (!advisor.done()) advisor.step();
    const Analysis analysis = advisor.result();
    PlayerView a = plain;
    PlayerView b = plain;
    for (std::size_t i = 1; i < plain.seats.size(); ++i) {
      a.seats[i].hole = {make_card(12, static_cast<int>(i - 1)), make_card(11, static_cast<int>(i - 1))};
      b.seats[i].hole = {make_card(0, static_cast<int>(i)), make_card(1, static_cast<int>(i - 1))};
    }
    b.result.valid = true;
    b.result.showdown = true;
    b.result.payouts.assign(plain.seats.size(), 0);
    for (bool bb : {true, false}) {
      const Explanation x = Teaching::explain(a, analysis, bb);
      const Explanation y = Teaching::explain(b, analysis, bb);
      EXPECT_EQ(x.details, y.details);
      EXPECT_EQ(x.summary, y.summary);
      EXPECT_EQ(Teaching::explain(plain, analysis, bb).details, x.details);
      EXPECT_EQ(Feedback::compare(a, analysis, "call", 0, bb).text, Feedback::compare(b, analysis, "call", 0, bb).text);
    }
  }
}

}  // namespace
}  // namespace qm
