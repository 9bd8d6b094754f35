// Sizing: the three rules that turn a sizing wish (a raise total, a number of big blinds, a
// fraction of the pot) into a legal raise total for the seat to act. The action dock, the
// built-in bot and the advisor all size through these, so the same wish always gives the same
// total. Totals are street totals (the seat's whole street bet after the raise), never increments.
// Guarantees: the result is 0 (no raise possible: empty legal set or "raise" false) or a total in
// [min(min_raise_to, max_raise_to), max_raise_to], so it is always accepted by Table::act as a
// raise; a seat that cannot reach the minimum raise gets its all-in total from every wish.
// Non-finite or absurd wishes are held within the same bounds (NaN counts as the smallest wish).
#pragma once

#include <cstdint>

#include "poker/table.h"

namespace qm::Sizing {

// Rounds to the nearest whole chip, halves away from zero; saturates at the int range, NaN gives 0.
std::int64_t round_half_away(double value);

// 0 when raising is not legal; otherwise target held in [min(min_raise_to, max_raise_to), max_raise_to].
int clamp_target(std::int64_t target, const LegalActions& legal);
int clamp_target(double target, const LegalActions& legal);
// Plain chip counts would otherwise be ambiguous between the two forms above.
inline int clamp_target(int target, const LegalActions& legal) {
  return clamp_target(static_cast<std::int64_t>(target), legal);
}

// clamp_target of bb_amount × big_blind rounded half away from zero.
int from_bb(double bb_amount, int big_blind, const LegalActions& legal);

// The share `fraction` of the pot as it stands after the seat's own call (view pot + to_call),
// added on top of the current bet: clamp_target(current_bet + round((pot + to_call) × fraction)).
// 0 when the view's legal set is empty.
int from_pot(double fraction, const PlayerView& view);
// The same from explicit facts, for callers that hold a public state rather than a view.
int from_pot(double fraction, int pot, int current_bet, const LegalActions& legal);

}  // namespace qm::Sizing
