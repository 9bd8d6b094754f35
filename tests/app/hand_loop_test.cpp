#include "app/hand_loop.h"

#include <functional>

#include <gtest/gtest.h>

#include "app_test_support.h"

namespace qm {
namespace {

using test::card;
using test::stacked_deck;

std::vector<std::string> split_entries(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find("\n\n", start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 2;
  }
  return out;
}

using test::heads_up_showdown;

// Three seats of 1000, 300 and 600 all in before the flop: a main pot of 900 for seat 1's aces,
// a side pot of 600 for seat 2's kings, and seat 0's uncalled 400 back.
Table three_way_side_pot() {
  Table table({1000, 300, 600}, 5, 10, 1);
  table.start_hand(0, stacked_deck({{card("As"), card("Ah")}, {card("Ks"), card("Kh")}, {card("Qs"), card("Qh")}},
                                   {card("2c"), card("7d"), card("9c"), card("3h"), card("4s")}));
  table.act(0, "all_in");
  table.act(1, "call");
  table.act(2, "call");
  return table;
}

TEST(HandLoopLog, ListsEveryEventThenEachShowdownHandAndEachPot) {
  const Table table = three_way_side_pot();
  ASSERT_EQ(table.phase, Phase::Complete);
  const std::vector<std::string> expected = {
      "牌局 ID  QM-TEST",
      "第 1 手 · 你 为庄家",
      "小夏 下盲注 5",
      "阿岚 下盲注 10",
      "你 加注到 1000（全押）",
      "小夏 跟注 295（全押）",
      "阿岚 跟注 590（全押）",
      "你 收回未被跟注的 400",
      "翻牌  2♣ 7♦ 9♣",
      "转牌  2♣ 7♦ 9♣ 3♥",
      "河牌  2♣ 7♦ 9♣ 3♥ 4♠",
      "摊牌结算",
      "你：一对\n最佳五张 Q♠ Q♥ 7♦ 9♣ 4♠",
      "小夏：一对\n最佳五张 A♠ A♥ 7♦ 9♣ 4♠",
      "阿岚：一对\n最佳五张 K♠ K♥ 7♦ 9♣ 4♠",
      "主池 900：小夏 +900",
      "边池 1 600：阿岚 +600",
  };
  EXPECT_EQ(split_entries(HandLoop::log_text(table.view_for(0), "QM-TEST", false)), expected);
}

TEST(HandLoopLog, WritesAmountsInBigBlindsWhenTheUnitIsBigBlinds) {
  const std::vector<std::string> entries =
      split_entries(HandLoop::log_text(three_way_side_pot().view_for(0), "QM-TEST", true));
  EXPECT_EQ(entries[2], "小夏 下盲注 0.5 BB");
  EXPECT_EQ(entries[5], "小夏 跟注 29.5 BB（全押）");
  EXPECT_EQ(entries.back(), "边池 1 60 BB：阿岚 +60 BB");
}

TEST(HandLoopLog, SplitPotSharesFollowTheSeatsAfterTheButton) {
  // Both play the royal flush on the board; seat 1 sits after the button and is named first.
  Table table({1000, 1000}, 5, 10, 1);
  table.start_hand(0, stacked_deck({{card("2s"), card("3h")}, {card("2d"), card("3s")}},
                                   {card("Ac"), card("Kc"), card("Qc"), card("Jc"), card("10c")}));
  table.act(0, "call");
  table.act(1, "check");
  for (int street = 0; street < 3; ++street) {
    table.act(1, "check");
    table.act(0, "check");
  }
  const std::vector<std::string> entries = split_entries(HandLoop::log_text(table.view_for(0), "QM-X", false));
  EXPECT_EQ(entries.back(), "主池 20：小夏 +10，你 +10");
  EXPECT_EQ(entries[entries.size() - 2], "小夏：同花顺\n最佳五张 A♣ K♣ Q♣ J♣ 10♣");
}

TEST(HandLoopLog, HandWonWithoutShowdownHasNoHandsOrPots) {
  Table table({1000, 1000}, 5, 10, 1);
  table.start_hand(0);
  table.act(0, "raise", 30);
  table.act(1, "fold");
  const std::vector<std::string> entries = split_entries(HandLoop::log_text(table.view_for(0), "QM-X", false));
  const std::vector<std::string> tail(entries.end() - 4, entries.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"你 加注到 30", "小夏 弃牌", "你 收回未被跟注的 20", "弃牌结束 · 分配底池"}));
}

TEST(HandLoopLog, CheckAndPlainCallCarryNoExtras) {
  Table table({1000, 1000}, 5, 10, 1);
  table.start_hand(0);
  table.act(0, "call");
  table.act(1, "check");
  const std::vector<std::string> entries = split_entries(HandLoop::log_text(table.view_for(0), "QM-X", false));
  EXPECT_EQ(entries[4], "你 跟注 5");
  EXPECT_EQ(entries[5], "小夏 过牌");
  EXPECT_EQ(entries.size(), 7u);  // id, start, two blinds, two actions, the flop
}

// ---- Turn line -------------------------------------------------------------------------------

struct TurnCase {
  const char* name;
  std::function<PlayerView()> view;
  HandLoop::TurnLineState state;
  std::string expected;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const TurnCase& c, std::ostream* out) { *out << c.name; }

PlayerView user_to_act() {
  static Table table = [] {
    Table t({1000, 1000, 1000}, 5, 10, 1);
    t.start_hand(2);  // seat 0 is the small blind, seat 1 the big blind, seat 2 acts first
    t.act(2, "call");
    return t;
  }();
  return table.view_for(0);
}

PlayerView computer_to_act() {
  static Table table = [] {
    Table t({1000, 1000, 1000}, 5, 10, 1);
    t.start_hand(2);
    return t;
  }();
  return table.view_for(0);
}

PlayerView user_folded() {
  static Table table = [] {
    Table t({1000, 1000, 1000}, 5, 10, 1);
    t.start_hand(2);
    t.act(2, "call");
    t.act(0, "fold");
    return t;
  }();
  return table.view_for(0);
}

PlayerView showdown_lost() {
  static const Table table = heads_up_showdown();
  return table.view_for(0);
}

PlayerView folded_out() {
  static Table table = [] {
    Table t({1000, 1000}, 5, 10, 1);
    t.start_hand(0);
    t.act(0, "fold");
    return t;
  }();
  return table.view_for(0);
}

HandLoop::TurnLineState with(std::function<void(HandLoop::TurnLineState&)> change) {
  HandLoop::TurnLineState state;
  change(state);
  return state;
}

class TurnLine : public testing::TestWithParam<TurnCase> {};

TEST_P(TurnLine, ReadsAsTheHandStands) {
  EXPECT_EQ(HandLoop::turn_line(GetParam().view(), GetParam().state), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TurnLine,
    testing::Values(
        TurnCase{"UserToAct", user_to_act, {}, "轮到你行动"},
        TurnCase{"ComputerToAct", computer_to_act, {}, "阿岚 准备行动…"},
        TurnCase{"Paused", user_to_act, with([](auto& s) { s.blocked = true; }), "牌局已暂停"},
        TurnCase{"FoldedWithFastFold", user_folded, {}, "你已弃牌 · 正在观看其余玩家（快进）"},
        TurnCase{"FoldedWithoutFastFold", user_folded, with([](auto& s) { s.fast_fold = false; }),
                 "你已弃牌 · 正在观看其余玩家"},
        TurnCase{"PausedWinsOverFolded", user_folded, with([](auto& s) { s.blocked = true; }), "牌局已暂停"},
        TurnCase{"ShowdownLost", showdown_lost, {}, "你 · 净输 1 BB · 摊牌结束"},
        TurnCase{"FoldEndsWithoutShowdown", folded_out, with([](auto& s) { s.use_bb = false; }), "你 · 净输 5 · 本手结束"},
        TurnCase{"CompleteIgnoresPause", folded_out, with([](auto& s) { s.blocked = true; }), "你 · 净输 0.5 BB · 本手结束"},
        TurnCase{"SavedStatusStaysOff", folded_out, with([](auto& s) { s.save_status = "记录已保存"; }),
                 "你 · 净输 0.5 BB · 本手结束"},
        TurnCase{"FailedSaveOnItsOwnLine", folded_out,
                 with([](auto& s) { s.save_status = "保存失败 · 请检查存储空间；返回此页会重试"; }),
                 "你 · 净输 0.5 BB · 本手结束\n保存失败 · 请检查存储空间；返回此页会重试"},
        TurnCase{"EarlierUnsavedHandStaysOnShow", user_to_act,
                 with([](auto& s) { s.save_status = "保存失败 · 没有写入牌局文件夹的权限；返回此页会重试"; }),
                 "轮到你行动\n保存失败 · 没有写入牌局文件夹的权限；返回此页会重试"},
        TurnCase{"ModelThinking", computer_to_act, with([](auto& s) { s.model_thinking = true; }), "阿岚 · 在线思考中…"},
        TurnCase{"SessionAndPreferenceFailures", user_to_act,
                 with([](auto& s) {
                   s.session_save_failed = true;
                   s.preferences_status = "设置保存失败，请检查存储空间";
                 }),
                 "轮到你行动 · 当前进度保存失败，请检查存储空间 · 设置保存失败，请检查存储空间"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Explanation -----------------------------------------------------------------------------

TEST(HandLoopExplanation, FollowsTeachingSwitchAndHandState) {
  const std::string tail =
      "\nBB 是大盲：本桌 1 BB = 10 筹码。快捷档位只选金额，不会自动下注。\n"
      "底池比例：先计入跟注，再按比例加注；不足最小加注会自动调整。";
  Table check_table({1000, 1000}, 5, 10, 1);
  check_table.start_hand(1);  // seat 1 on the button calls; the big blind (seat 0) may check
  check_table.act(1, "call");
  const struct {
    const char* name;
    PlayerView view;
    bool live;
    bool use_bb;
    std::string expected;
  } cases[] = {
      {"teaching off", user_to_act(), false, true, "对局教学已关闭 · 下方保留公开行动记录。"},
      {"showdown", showdown_lost(), true, true,
       "每人选出最佳五张，逐个结算主池和边池。同牌力平分，多出的零头按庄家左侧顺序分配。\n"
       "可向下查看各玩家牌型与分池结果。"},
      {"no showdown", folded_out(), true, true, "只剩一位玩家未弃牌，无需摊牌即可赢得底池。无人跟注的多余投入已退回。"},
      {"to call in BB", user_to_act(), true, true, "需要跟注 0.5 BB。" + tail},
      {"to call in chips", user_to_act(), true, false, "需要跟注 5。" + tail},
      {"free check", check_table.view_for(0), true, true, "可以免费过牌。" + tail},
      {"computer to act", computer_to_act(), true, true,
       "电脑按座位顺序独立行动，不共享底牌。金色边框标出当前行动者。\n"
       "翻牌前由大盲后第一个玩家行动；翻牌后从庄家左侧开始。\n"
       "可切换速度，或暂停后查看记录。"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HandLoop::explanation_text(c.view, c.live, c.use_bb), c.expected) << c.name;
  }
}

// ---- Names, header, stamp, files -------------------------------------------------------------

TEST(HandLoopHeader, NamesTableSizeAndHandAndTheIdInTheTooltip) {
  EXPECT_EQ(HandLoop::header_text(6, 12), "6 人桌 · 第 12 手");
  EXPECT_EQ(HandLoop::header_tooltip("QM-B447B2F7475D1708"), "ID QM-B447B2F7475D1708");
}

TEST(HandLoopStamp, IdentifiesSessionHandEventCountAndActor) {
  EXPECT_EQ(HandLoop::action_stamp(nullptr, "1700000000-5"), "");
  Table table({1000, 1000, 1000}, 5, 10, 1);
  table.start_hand(2);
  EXPECT_EQ(HandLoop::action_stamp(&table, "1700000000-5"), "1700000000-5:1:3:2");
  table.act(2, "call");
  EXPECT_EQ(HandLoop::action_stamp(&table, "1700000000-5"), "1700000000-5:1:4:0");
}

TEST(HandLoopFiles, SessionIdAndHandFileNamesFollowTheirFormats) {
  const std::string id = HandLoop::session_id_text(1735000000, 123456);
  EXPECT_EQ(id, "1735000000-123456");
  EXPECT_EQ(HandLoop::hand_file_name(id, 7), "1735000000-123456-0007.json");
  EXPECT_EQ(HandLoop::hand_file_name(id, 12345), "1735000000-123456-12345.json");
}

// ---- Delays and back presses -----------------------------------------------------------------

TEST(HandLoopDelay, SpeedChoosesTheDelayAndFastFoldOverridesIt) {
  const struct {
    int speed;
    bool folded;
    bool fast_fold;
    int expected;
  } cases[] = {
      {0, false, true, 1000}, {1, false, true, 650}, {2, false, true, 250}, {1, true, true, 80},
      {0, true, true, 80},    {1, true, false, 650}, {9, false, true, 250}, {-3, false, false, 1000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HandLoop::computer_delay_ms(c.speed, c.folded, c.fast_fold), c.expected)
        << c.speed << " " << c.folded << " " << c.fast_fold;
  }
}

TEST(HandLoopBack, PressesCloserThan350MsCountOnce) {
  const struct {
    const char* name;
    std::vector<std::int64_t> presses;
    std::vector<bool> accepted;
  } cases[] = {
      {"200 ms apart", {5000, 5200}, {true, false}},
      {"400 ms apart", {5000, 5400}, {true, true}},
      {"exactly 350 ms", {5000, 5350}, {true, true}},
      {"ignored press does not restart the wait", {5000, 5200, 5360}, {true, false, true}},
      {"first press right at start-up", {0, 100}, {true, false}},
  };
  for (const auto& c : cases) {
    HandLoop::BackGate gate;
    std::vector<bool> got;
    for (std::int64_t at : c.presses) got.push_back(gate.accept(at));
    EXPECT_EQ(got, c.accepted) << c.name;
  }
}

// ---- All-in, check/call, rebuy ---------------------------------------------------------------

TEST(HandLoopCheckCall, ResolvesAgainstTheLegalSet) {
  Table table({1000, 1000}, 5, 10, 1);
  table.start_hand(0);
  EXPECT_EQ(HandLoop::resolve_check_call("check_call", table.legal_actions(0)), "call");
  table.act(0, "call");
  EXPECT_EQ(HandLoop::resolve_check_call("check_call", table.legal_actions(1)), "check");
  table.act(1, "raise", 1000);
  EXPECT_EQ(HandLoop::resolve_check_call("raise", table.legal_actions(0)), "raise");
}

TEST(HandLoopRebuy, TheQuestionNamesTheDepthAndTheTableSize) {
  EXPECT_EQ(HandLoop::rebuy_message(100, 6), "所有座位将恢复为 100 BB，重新开始 6 人练习桌。已完成的历史牌局会保留。");
}

}  // namespace
}  // namespace qm
