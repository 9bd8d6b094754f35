#include "poker/sizing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::Sizing {

std::int64_t round_half_away(double value) {
  if (std::isnan(value)) return 0;
  // Saturate well inside int64 so the later clamp to an int range never overflows.
  constexpr double limit = 9.0e15;
  if (value >= limit) return static_cast<std::int64_t>(limit);
  if (value <= -limit) return -static_cast<std::int64_t>(limit);
  return static_cast<std::int64_t>(std::round(value));  // std::round rounds halves away from zero
}

int clamp_target(std::int64_t target, const LegalActions& legal) {
  if (legal.empty() || !legal.raise) return 0;
  const std::int64_t high = legal.max_raise_to;
  const std::int64_t low = std::min<std::int64_t>(legal.min_raise_to, high);
  return static_cast<int>(std::clamp(target, low, high));
}

int clamp_target(double target, const LegalActions& legal) {
  if (std::isnan(target)) target = -std::numeric_limits<double>::infinity();
  return clamp_target(round_half_away(target), legal);
}

int from_bb(double bb_amount, int big_blind, const LegalActions& legal) {
  return clamp_target(round_half_away(bb_amount * static_cast<double>(big_blind)), legal);
}

int from_pot(double fraction, int pot, int current_bet, const LegalActions& legal) {
  if (legal.empty()) return 0;
  if (std::isnan(fraction)) fraction = 0.0;
  const double after_call = static_cast<double>(pot) + static_cast<double>(legal.to_call);
  return clamp_target(static_cast<std::int64_t>(current_bet) + round_half_away(after_call * fraction), legal);
}

int from_pot(double fraction, const PlayerView& view) {
  return from_pot(fraction, view.pot, view.current_bet, view.legal);
}

}  // namespace qm::Sizing
