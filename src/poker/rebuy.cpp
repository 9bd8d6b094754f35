#include "poker/rebuy.h"

#include <algorithm>

namespace qm::Rebuy {

bool needs_rebuy(const PlayerView& view) {
  if (view.phase != Phase::Complete || view.seats.empty()) return false;
  const auto funded = std::count_if(view.seats.begin(), view.seats.end(), [](const Seat& s) { return s.stack > 0; });
  return view.seats[0].stack <= 0 || funded < 2;
}

bool any_seat_busted(std::span<const Seat> seats) {
  return std::any_of(seats.begin(), seats.end(), [](const Seat& s) { return s.stack <= 0; });
}

}  // namespace qm::Rebuy
