#include "poker/outcome.h"

#include <cstdlib>

#include "poker/money.h"

namespace qm::Outcome {

int net(const PlayerView& view, int seat) { return net_result(view.result, seat); }

std::string net_text(const PlayerView& view, int seat, bool use_bb) {
  const int value = net(view, seat);
  if (value > 0) return "净赢 +" + UI::money(value, view.big_blind, use_bb);
  if (value < 0) return "净输 " + UI::money(std::abs(value), view.big_blind, use_bb);
  return "不输不赢 " + UI::money(0, view.big_blind, use_bb);
}

std::string summary(const PlayerView& view) {
  const auto& pots = view.result.pots;
  auto label = [&](std::size_t i) {
    if (pots.size() == 1) return std::string("底池");
    return i == 0 ? std::string("主池") : "边池 " + std::to_string(i);
  };
  std::string split;
  for (std::size_t i = 0; i < pots.size(); ++i) {
    if (pots[i].winners.size() > 1) split += (split.empty() ? "" : "、") + label(i);
  }
  if (!split.empty()) return "平分" + split;
  if (pots.size() > 1) return "主池 / 边池已分配";
  std::string names;
  for (std::size_t i = 0; i < view.result.payouts.size() && i < view.seats.size(); ++i) {
    if (view.result.payouts[i] > 0) names += (names.empty() ? "" : "、") + view.seats[i].name;
  }
  return names + "赢得底池";
}

}  // namespace qm::Outcome
