#include "poker/decision_feedback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qm::Feedback {

namespace {

// One number into a printf pattern, at whatever length the text needs.
std::string printf_text(const char* format, double value) {
  const int n = std::snprintf(nullptr, 0, format, value);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, value);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// A loss in the chosen unit, unsigned.
std::string amount_text(double value, int big_blind, bool bb) {
  return bb ? printf_text("%.2f BB", value / std::max(1, big_blind)) : printf_text("%.2f 筹码", value);
}

}  // namespace

std::string value_text(double value, int big_blind, bool bb) {
  return bb ? printf_text("%+.2f BB", value / std::max(1, big_blind)) : printf_text("%+.2f 筹码", value);
}

bool mixed(const RiverStrategy& strategy) { return strategy.supported && strategy.converged; }

std::string status(const Analysis& analysis) {
  const RiverStrategy& s = analysis.strategy;
  if (s.budget_limited) return "计算达到时间预算 · 先采用经验建议";
  if (s.supported && s.converged) return "河牌抽象策略 · 已达模型内目标";
  if (s.supported) return "河牌求解未达目标 · 先采用经验建议";
  return "经验建议 · 此局面未运行 GTO 求解";
}

Comparison compare(const PlayerView& view, const Analysis& analysis, std::string_view action, int amount, bool bb) {
  const int big_blind = view.big_blind;
  Comparison out;

  // 1. A solver table scores the action against its best entry.
  if (mixed(analysis.strategy)) {
    double best = -std::numeric_limits<double>::infinity();
    const StrategyFrequency* selected = nullptr;
    for (const StrategyFrequency& f : analysis.strategy.frequencies) {
      if (std::isfinite(f.ev)) best = std::max(best, f.ev);
      if (f.action == action && (action != "raise" || f.amount == amount)) selected = &f;
    }
    if (!selected) {
      out.label = "未覆盖此尺度";
      out.text = "你的下注尺寸不在这次求解的行动树中，不能据此判断优劣。可对照表中尺寸，再重打这个局面。";
      return out;
    }
    out.label = selected->frequency >= 0.05 ? "参考混合打法" : "低频选择";
    out.text = printf_text("这次模型给该操作 %.1f%% 的参考比例；低频不等于绝不能采用。", selected->frequency * 100.0);
    if (std::isfinite(selected->ev) && std::isfinite(best)) {
      out.scored = true;
      out.ev = selected->ev;
      out.loss = std::max(0.0, best - selected->ev);
      out.text += "\n该操作模型 EV " + value_text(selected->ev, big_blind, bb) + "；比表中最高值少约 " +
                  amount_text(out.loss, big_blind, bb) +
                  "。此差值只针对当前牌力档和受限树，不是本手实际输掉的筹码。";
    }
    return out;
  }

  // 2. Within the error (and never under 0.15 big blinds) folding and calling are not told apart.
  const bool close = analysis.cost > 0 &&
                     std::abs(analysis.call_ev) <= std::max(analysis.ev_error, 0.15 * big_blind);
  if (close && (action == "fold" || action == "call")) {
    out.label = "边缘决策";
    out.text = "跟注与弃牌的差距接近估算误差。先检查对手范围是否合理，不把这次选择记成明确错误。";
    return out;
  }

  // 3. Otherwise only a class: the advice's kind or another choice, without a loss.
  out.label = "不同选择";
  if (action == analysis.action) {
    out.label = action == "raise" && amount != analysis.amount ? "同类打法，金额不同" : "与建议一致";
  }
  out.text = "尚未比较完整行动树，不为这个操作给出精确损失。";
  if ((action == "fold" || action == "call") && analysis.cost > 0) {
    out.text += "\n若后续无人再投入，跟注的估计净值为 " + value_text(analysis.call_ev, big_blind, bb) + "，抽样区间约 " +
                value_text(analysis.call_ev - analysis.ev_error, big_blind, bb) + " 至 " +
                value_text(analysis.call_ev + analysis.ev_error, big_blind, bb) + "；弃牌从现在起不再损失筹码。";
  } else {
    out.text += "问自己：哪些更弱的牌会付钱，哪些更强的牌会弃牌？若两者都不明确，先考虑控制底池。";
  }
  return out;
}

}  // namespace qm::Feedback
