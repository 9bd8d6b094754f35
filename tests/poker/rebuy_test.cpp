#include "poker/rebuy.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

std::vector<Seat> seats_with(const std::vector<int>& stacks) {
  std::vector<Seat> seats;
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    Seat seat;
    seat.id = static_cast<int>(i);
    seat.stack = stacks[i];
    seats.push_back(seat);
  }
  return seats;
}

PlayerView finished(const std::vector<int>& stacks) {
  PlayerView view;
  view.phase = Phase::Complete;
  view.seats = seats_with(stacks);
  return view;
}

// The two tables differ exactly where a seat other than the user is broke while two or more
// seats still have chips: the practice table plays on, the self-play table rebuys.
TEST(Rebuy, PracticeTableRebuysWhenTheUserOrAllButOneSeatIsBrokeSelfPlayWhenAnySeatIs) {
  struct Case {
    std::vector<int> stacks;
    bool practice;
    bool self_play;
  };
  const Case cases[] = {
      {{0, 2000}, true, true},
      {{3000, 0, 0}, true, true},
      {{1500, 0, 1500}, false, true},
      {{1000, 500, 500}, false, false},
      {{0, 1000, 1000}, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rebuy::needs_rebuy(finished(c.stacks)), c.practice) << ::testing::PrintToString(c.stacks);
    EXPECT_EQ(Rebuy::any_seat_busted(seats_with(c.stacks)), c.self_play) << ::testing::PrintToString(c.stacks);
  }
}

TEST(Rebuy, PracticeTableWaitsForTheHandToFinish) {
  PlayerView running = finished({0, 2000});
  running.phase = Phase::River;  // all in and waiting: not finished, so no rebuy yet
  EXPECT_FALSE(Rebuy::needs_rebuy(running));
  EXPECT_FALSE(Rebuy::needs_rebuy(PlayerView{}));
}

}  // namespace
}  // namespace qm
