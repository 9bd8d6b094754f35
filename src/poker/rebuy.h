// When a table is bought back in at full depth. Two tables, two rules:
//  - the practice table (the app) plays on while it can: the user rebuys only once they have no
//    chips left, or once fewer than two seats have chips;
//  - the self-play table (the command line) keeps every seat in play, so it rebuys as soon as any
//    seat has no chips; otherwise a broke seat would sit out and the table would shrink.
#pragma once

#include <span>

#include "poker/table.h"

namespace qm::Rebuy {

// The practice table's rule, read from seat 0's view: only after a finished hand, and then when
// seat 0 has no chips or fewer than two seats have chips.
bool needs_rebuy(const PlayerView& view);

// The self-play table's rule: some seat has no chips.
bool any_seat_busted(std::span<const Seat> seats);

}  // namespace qm::Rebuy
