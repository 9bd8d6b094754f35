#include "poker/decision_feedback.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "spot_helpers.h"

namespace qm {
namespace {

using spots::cards;

TEST(Feedback, ValueTextCarriesTheSignAndTwoDecimalsInEitherUnit) {
  struct Case {
    double value;
    bool bb;
    const char* expected;
  };
  for (const Case& c : {Case{-12.5, false, "-12.50 筹码"}, Case{-12.5, true, "-1.25 BB"}, Case{7.0, true, "+0.70 BB"},
                        Case{7.0, false, "+7.00 筹码"}, Case{0.0, true, "+0.00 BB"}, Case{125.0, true, "+12.50 BB"}}) {
    EXPECT_EQ(Feedback::value_text(c.value, 10, c.bb), c.expected) << c.value << (c.bb ? " BB" : " chips");
  }
}

RiverStrategy solved(std::vector<StrategyFrequency> frequencies, bool converged = true) {
  RiverStrategy s;
  s.shape = RiverStrategy::Shape::Solved;
  s.supported = true;
  s.converged = converged;
  s.frequencies = std::move(frequencies);
  return s;
}

TEST(Feedback, StatusNamesWhatTheAnalysisRestsOn) {
  RiverStrategy limited = solved({{"check", 0, 1.0, 0.0}}, false);
  limited.budget_limited = true;
  RiverStrategy refused;
  refused.shape = RiverStrategy::Shape::Refused;
  RiverStrategy preparing;
  preparing.shape = RiverStrategy::Shape::Preparing;
  preparing.preparing = true;
  const std::vector<std::pair<RiverStrategy, std::string>> table = {
      {limited, "计算达到时间预算 · 先采用经验建议"},
      {solved({{"check", 0, 1.0, 0.0}}), "河牌抽象策略 · 已达模型内目标"},
      {solved({{"check", 0, 1.0, 0.0}}, false), "河牌求解未达目标 · 先采用经验建议"},
      {refused, "经验建议 · 此局面未运行 GTO 求解"},
      {preparing, "经验建议 · 此局面未运行 GTO 求解"},
  };
  for (const auto& [strategy, text] : table) {
    Analysis a;
    a.strategy = strategy;
    EXPECT_EQ(Feedback::status(a), text);
  }
}

// Heads-up river, checked down; seat 1 bets 20 into 20 (a 10-chip blind).
PlayerView river_view() {
  Table table({1000, 1000}, 5, 10, 2);
  EXPECT_EQ(table.start_hand(0, spots::deck_for(2, 0, {cards({"Ah", "Qd"})}, cards({"Ks", "9s", "6s", "3s", "2d"}))), "");
  spots::play(table, {{0, "call"}, {1, "check"}, {1, "check"}, {0, "check"}, {1, "check"}, {0, "check"}, {1, "raise", 20}});
  return table.view_for(0);
}

Analysis analysis(std::string action, int amount, int cost, double call_ev, double ev_error, RiverStrategy strategy = {}) {
  Analysis a;
  a.empty = false;
  a.action = std::move(action);
  a.amount = amount;
  a.cost = cost;
  a.eligible_pot = 60;
  a.call_ev = call_ev;
  a.ev_error = ev_error;
  a.strategy = std::move(strategy);
  return a;
}

struct CompareCase {
  const char* name;
  Analysis analysis;
  std::string action;
  int amount;
  bool bb;
  std::string label;
  std::string text;
  bool scored;
  double loss;
  double ev;
};
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class FeedbackCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(FeedbackCompare, JudgesTheActionTakenAgainstTheAnalysis) {
  const CompareCase& c = GetParam();
  const Comparison got = Feedback::compare(river_view(), c.analysis, c.action, c.amount, c.bb);
  EXPECT_EQ(got.label, c.label);
  EXPECT_EQ(got.text, c.text);
  EXPECT_EQ(got.scored, c.scored);
  if (c.scored) {
    EXPECT_DOUBLE_EQ(got.loss, c.loss);
    EXPECT_DOUBLE_EQ(got.ev, c.ev);
  }
}

const RiverStrategy k_table = solved({{"fold", 0, 0.30, 0.0}, {"call", 0, 0.66, 6.0}, {"raise", 60, 0.04, 2.5}});
const std::string k_no_tree = "尚未比较完整行动树，不为这个操作给出精确损失。";
const std::string k_ask = "问自己：哪些更弱的牌会付钱，哪些更强的牌会弃牌？若两者都不明确，先考虑控制底池。";
const std::string k_close_text = "跟注与弃牌的差距接近估算误差。先检查对手范围是否合理，不把这次选择记成明确错误。";

INSTANTIATE_TEST_SUITE_P(
    Cases, FeedbackCompare,
    ::testing::Values(
        // A converged table: the best entry loses nothing, a rare one its gap to the best ...
        CompareCase{"solved_best_entry_loses_nothing", analysis("call", 0, 20, 6.0, 1.0, k_table), "call", 0, true,
                    "参考混合打法",
                    "这次模型给该操作 66.0% 的参考比例；低频不等于绝不能采用。\n该操作模型 EV +0.60 BB；比表中最高值少约 0.00 BB。此差值只针对当前牌力档和受限树，不是本手实际输掉的筹码。",
                    true, 0.0, 6.0},
        CompareCase{"solved_rare_raise_of_a_tree_size", analysis("call", 0, 20, 6.0, 1.0, k_table), "raise", 60, false,
                    "低频选择",
                    "这次模型给该操作 4.0% 的参考比例；低频不等于绝不能采用。\n该操作模型 EV +2.50 筹码；比表中最高值少约 3.50 筹码。此差值只针对当前牌力档和受限树，不是本手实际输掉的筹码。",
                    true, 3.5, 2.5},
        // ... a fold at the 5 % line is still a reference play ...
        CompareCase{"solved_fold_at_the_frequency_line",
                    analysis("call", 0, 20, 6.0, 1.0, solved({{"fold", 0, 0.05, 0.0}, {"call", 0, 0.95, 6.0}})), "fold", 0,
                    true, "参考混合打法",
                    "这次模型给该操作 5.0% 的参考比例；低频不等于绝不能采用。\n该操作模型 EV +0.00 BB；比表中最高值少约 0.60 BB。此差值只针对当前牌力档和受限树，不是本手实际输掉的筹码。",
                    true, 6.0, 0.0},
        // ... and a size the tree does not hold is not judged.
        CompareCase{"solved_size_outside_the_tree", analysis("call", 0, 20, 6.0, 1.0, k_table), "raise", 75, true,
                    "未覆盖此尺度",
                    "你的下注尺寸不在这次求解的行动树中，不能据此判断优劣。可对照表中尺寸，再重打这个局面。", false, 0, 0},
        // An entry without a value is labelled but not scored.
        CompareCase{"solved_entry_without_a_value",
                    analysis("call", 0, 20, 6.0, 1.0,
                             solved({{"fold", 0, 0.5, std::numeric_limits<double>::quiet_NaN()}, {"call", 0, 0.5, 6.0}})),
                    "fold", 0, true, "参考混合打法", "这次模型给该操作 50.0% 的参考比例；低频不等于绝不能采用。", false, 0, 0},
        // The comparison's closeness: at least 0.15 big blinds (1.5 chips here) ...
        CompareCase{"fold_at_the_blind_floor_is_close", analysis("call", 0, 20, -1.5, 0.5), "fold", 0, true, "边缘决策",
                    k_close_text, false, 0, 0},
        CompareCase{"call_beyond_the_blind_floor_is_not_close", analysis("fold", 0, 20, -1.51, 0.5), "call", 0, true,
                    "不同选择",
                    k_no_tree + "\n若后续无人再投入，跟注的估计净值为 -0.15 BB，抽样区间约 -0.20 BB 至 -0.10 BB；弃牌从现在起不再损失筹码。",
                    false, 0, 0},
        // ... or the error when that is larger.
        CompareCase{"call_at_the_error_is_close", analysis("fold", 0, 20, -3.0, 3.0), "call", 0, true, "边缘决策",
                    k_close_text, false, 0, 0},
        CompareCase{"fold_beyond_the_error_agrees", analysis("fold", 0, 20, -3.01, 3.0), "fold", 0, false, "与建议一致",
                    k_no_tree + "\n若后续无人再投入，跟注的估计净值为 -3.01 筹码，抽样区间约 -6.01 筹码 至 -0.01 筹码；弃牌从现在起不再损失筹码。",
                    false, 0, 0},
        // Closeness only excuses folding and calling.
        CompareCase{"raise_in_a_close_spot_is_another_choice", analysis("call", 0, 20, 0.5, 3.0), "raise", 60, true,
                    "不同选择", k_no_tree + k_ask, false, 0, 0},
        CompareCase{"raise_of_another_size", analysis("raise", 60, 20, 9.0, 2.0), "raise", 80, true, "同类打法，金额不同",
                    k_no_tree + k_ask, false, 0, 0},
        CompareCase{"raise_of_the_advised_size", analysis("raise", 60, 20, 9.0, 2.0), "raise", 60, true, "与建议一致",
                    k_no_tree + k_ask, false, 0, 0},
        // With nothing to pay there is no close call and no call value to quote.
        CompareCase{"free_check", analysis("check", 0, 0, 0.0, 2.0), "check", 0, true, "与建议一致", k_no_tree + k_ask, false,
                    0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Feedback, ANonConvergedTableIsNotScored) {
  const Comparison got =
      Feedback::compare(river_view(), analysis("call", 0, 20, 6.0, 1.0, solved(k_table.frequencies, false)), "raise", 75);
  EXPECT_EQ(got.label, "不同选择");
  EXPECT_FALSE(got.scored);
}

}  // namespace
}  // namespace qm
