#include "ui/review_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "poker/decision_feedback.h"
#include "poker/money.h"
#include "poker/river_cfr.h"
#include "poker/shown_names.h"
#include "poker/teaching.h"
#include "ui/replay_rules.h"

namespace qm::ReviewRules {

namespace {

std::string format(const char* pattern, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

std::string percent(double share) { return format("%.1f%%", share * 100.0); }

std::string seat_name(const PlayerView& view, int seat) {
  if (seat >= 0 && seat < static_cast<int>(view.seats.size())) return view.seats[static_cast<std::size_t>(seat)].name;
  return std::to_string(seat);
}

}  // namespace

std::string precise_money(double chips, int big_blind, bool bb) {
  return bb ? format("%.3f BB", chips / std::max(1, big_blind)) : format("%.2f 筹码", chips);
}

std::string action_words(std::string_view action, int amount, int big_blind, bool bb) {
  std::string text = action_text(action);
  if (action == "raise") text += "到 " + UI::money(amount, big_blind, bb);
  return text;
}

std::string recommendation(const Analysis& analysis, int big_blind, bool bb) {
  return "建议你" + action_words(analysis.action, analysis.amount, big_blind, bb);
}

std::string equity_line(const Analysis& analysis) { return "预计分池份额 " + percent(analysis.pot_equity); }

std::string price_line(const Analysis& analysis, int big_blind, bool bb) {
  if (analysis.cost <= 0) return "现在可以免费过牌";
  return "跟注 " + UI::money(analysis.cost, big_blind, bb) + " · 回本门槛 " + percent(analysis.odds);
}

std::string strategy_line(const RiverStrategy& strategy, int big_blind, bool bb) {
  if (strategy.supported) {
    return "模型内可利用度 ε：" + precise_money(strategy.exploitability, big_blind, bb) + " / 目标 " +
           precise_money(strategy.tolerance, big_blind, bb) + "\n" + strategy.reason +
           "\n表中 EV 是当前牌力档位的未来净值，不是精确底牌的收益；未达目标时频率只供观察。";
  }
  return strategy.reason.empty() ? EMPIRICAL_ONLY : strategy.reason;
}

std::vector<std::array<std::string, 3>> strategy_rows(const RiverStrategy& strategy, int big_blind, bool bb) {
  std::vector<std::array<std::string, 3>> rows;
  if (!strategy.supported || strategy.frequencies.empty()) return rows;
  rows.push_back({"可选打法", "参考比例", "模型 EV"});
  for (const StrategyFrequency& f : strategy.frequencies) {
    rows.push_back({action_words(f.action, f.amount, big_blind, bb), percent(f.frequency),
                    std::isfinite(f.ev) ? precise_money(f.ev, big_blind, bb) : std::string("—")});
  }
  return rows;
}

std::string strategy_rows_key(const RiverStrategy& strategy, bool bb) {
  return to_json_value(strategy).dump() + (bb ? "|bb" : "|chips");
}

std::string settlement_summary(const PlayerView& view, bool bb) {
  const HandResult& result = view.result;
  const int big_blind = view.big_blind;
  std::string text = "本手净变化（已扣投入）";
  for (const Seat& seat : view.seats) {
    text += "\n" + seat.name + "  " + UI::money(net_result(result, seat.id), big_blind, bb);
  }
  for (std::size_t p = 0; p < result.pots.size(); ++p) {
    const PotEntry& pot = result.pots[p];
    text += "\n" + (p == 0 ? std::string("主池") : "边池 " + std::to_string(p)) + " " +
            UI::money(pot.amount, big_blind, bb);
    for (const auto& [seat, share] : pot.shares) {
      text += "\n" + seat_name(view, seat) + " 分得 " + UI::money(share, big_blind, bb);
    }
  }
  for (const auto& [seat, evaluation] : result.ranks) {
    if (evaluation.empty()) continue;
    text += "\n" + seat_name(view, seat) + " · " + evaluation.name + "\n" + Teaching::cards_text(evaluation.cards);
  }
  return text;
}

Detail detail_case(const DetailState& s) {
  if (s.running) return Detail::Progress;
  if (s.teaching && s.has_analysis && s.error) return Detail::Error;
  if (s.teaching && s.has_analysis) return Detail::Advice;
  if (s.complete) return Detail::Settlement;
  if (!s.teaching) return Detail::TeachingOff;
  return s.hero ? Detail::HeroIdle : Detail::StepIdle;
}

std::string detail_text(Detail which, const std::string& progress, const std::string& error, const PlayerView& view,
                        bool bb) {
  switch (which) {
    case Detail::Progress: return progress + RUNNING_TAIL;
    case Detail::Error: return error;
    case Detail::Advice: return "";
    case Detail::Settlement: return settlement_summary(view, bb);
    case Detail::TeachingOff: return TEACHING_OFF_TEXT;
    case Detail::HeroIdle:
    case Detail::StepIdle: break;
  }
  return std::string(which == Detail::HeroIdle ? HERO_IDLE : STEP_IDLE) +
         "\n\n回放在你的决策点自动暂停。公共牌只随步骤揭示，对手底牌仅在实际摊牌时显示。\n\n右上角可随时切换 BB / 筹码；1 BB = " +
         std::to_string(view.big_blind) + " 筹码。";
}

AdviceTexts advice_texts(const PlayerView& view, const Analysis& analysis, bool bb, const std::string& feedback) {
  AdviceTexts out;
  const int big_blind = view.big_blind;
  const Explanation e = Teaching::explain(view, analysis, bb);
  out.recommendation = recommendation(analysis, big_blind, bb);
  out.equity = equity_line(analysis);
  out.price = price_line(analysis, big_blind, bb);
  out.reason = e.summary + feedback;
  out.method = e.status;
  out.details = e.details + "\n\n" + Practice::reliability(analysis);
  return out;
}

std::string feedback_line(const PlayerView& view, const Analysis& analysis, const ReviewAnalysis::Taken& taken,
                          bool bb) {
  const Comparison c = Feedback::compare(view, analysis, taken.action, taken.amount, bb);
  return "\n\n当时选择：" + action_words(taken.action, taken.amount, view.big_blind, bb) + " · " + c.label + "\n" + c.text;
}

QString details_rich_text(const std::string& details, const QColor& gold) {
  const QStringList lines = QString::fromStdString(details).split(QLatin1Char('\n'));
  QStringList out;
  out.reserve(lines.size());
  for (const QString& line : lines) {
    const bool heading = std::any_of(HEADINGS.begin(), HEADINGS.end(), [&line](std::string_view h) {
      return line == QString::fromUtf8(h.data(), static_cast<qsizetype>(h.size()));
    });
    const QString escaped = line.toHtmlEscaped();
    out << (heading ? QStringLiteral("<b style=\"color:%1\">%2</b>").arg(gold.name(), escaped) : escaped);
  }
  return out.join(QStringLiteral("<br>"));
}

FineButton fine_button(bool teaching, bool hero, Phase phase, bool running, const Analysis& shown, bool pending) {
  FineButton out;
  const RiverStrategy& s = shown.strategy;
  out.visible = teaching && hero && phase == Phase::River && !running && (s.supported || s.preparing) &&
                (s.precision == 0 || s.budget_limited);
  out.label = pending ? FINE_CONTINUE : FINE;
  return out;
}

std::string range_item(const std::string& name, const std::string& position) { return name + " · " + position; }

std::string range_hint(const std::string& name) { return name + " · 轻点格子查看占比\n滑动仅滚动，不改变选择"; }

std::string range_note(const RangeSummary& summary) {
  std::string hands;
  for (std::size_t i = 0; i < summary.top.size() && i < 3; ++i) {
    if (i > 0) hands += "、";
    hands += summary.top[i].hand;
  }
  return "已观察到 " + std::to_string(summary.actions) + " 次行动，候选手牌中包括 " + hands +
         "。\n这是当时可能持牌的估计，不是对手实际底牌。";
}

std::string cell_hint(const std::string& name, const std::string& hand, double share) {
  return name + " · " + hand + " · " + format("%.2f%%", share * 100.0) + "\n手牌类别占比，不是胜率 · s 同花 / o 不同花";
}

std::string decision_item(const Practice::DecisionPoint& point) {
  std::string detail;
  for (const std::string& tag : point.tags) {
    if (!detail.empty()) detail += " / ";
    detail += tag;
  }
  if (detail.empty()) detail = point.topic;
  return ReplayRules::phase_label(point.view.phase) + " · " + detail;
}

std::vector<std::string> decision_items(const std::vector<Practice::DecisionPoint>& points) {
  std::vector<std::string> items;
  items.reserve(points.size());
  for (const Practice::DecisionPoint& point : points) items.push_back(decision_item(point));
  return items;
}

}  // namespace qm::ReviewRules
