#include "poker/seat_bot.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "poker/local_bot.h"
#include "poker/opponent_profiles.h"

namespace qm {
namespace {

// Plays one hand with `bot` deciding for every seat; returns the first refusal, or "".
std::string play_hand(SeatBot& bot, Table& table) {
  if (std::string error = table.start_hand(); !error.empty()) return error;
  for (int step = 0; step < 200 && table.phase != Phase::Complete; ++step) {
    const int seat = table.actor;
    if (std::string error = table.act(seat, bot.choose(table.view_for(seat))); !error.empty()) return error;
  }
  return table.phase == Phase::Complete ? "" : "unfinished";
}

TEST(SeatBot, StyleNameIsLevelAndStyleHeldInRange) {
  const struct {
    int style;
    int level;
    std::string expected;
  } cases[] = {{0, 1, "标准 · 均衡"}, {2, 0, "入门 · 偏激进"}, {1, 2, "进阶（实验） · 偏被动"}, {7, -4, "入门 · 偏激进"}};
  for (const auto& c : cases) {
    EXPECT_EQ(make_seat_bot(-1, c.style, c.level)->style_name(), c.expected);
    EXPECT_EQ(LocalSeatBot(1, c.style, c.level).style_name(), c.expected);
  }
}

// The root builds every computer seat through make_seat_bot; a seeded one must decide exactly
// as the built-in opponent with that seed, style and level does.
TEST(SeatBot, MakeSeatBotIsTheBuiltInOpponentWithItsSeedStyleAndLevel) {
  for (int seed = 1; seed <= 4; ++seed) {
    const int style = seed % 3, level = (seed + 1) % 3;
    auto made = make_seat_bot(seed, style, level);
    LocalBot reference(seed, style, level);
    Table table(std::vector<int>(4, 1000), 5, 10, 100 + seed);
    for (int hand = 0; hand < 4; ++hand) {
      ASSERT_EQ(table.start_hand(), "");
      for (int step = 0; step < 200 && table.phase != Phase::Complete; ++step) {
        const PlayerView view = table.view_for(table.actor);
        const Decision decision = made->choose(view);
        ASSERT_EQ(decision, reference.choose(view)) << seed << " hand " << hand << " step " << step;
        ASSERT_EQ(table.act(table.actor, decision), "");
      }
      const auto funded = std::count_if(table.seats.begin(), table.seats.end(), [](const Seat& s) { return s.stack > 0; });
      if (funded < 2) break;
    }
  }
}

// Settings saved mid-hand reach the seat's player in place: from its next decision it plays as a
// player of the new style and level would with the same random state.
TEST(SeatBot, ANewProfileGovernsTheNextDecisionAndKeepsTheRandomState) {
  auto changed = make_seat_bot(5, 0, 1);
  Table table(std::vector<int>(3, 1000), 5, 10, 42);
  ASSERT_EQ(table.start_hand(), "");
  const PlayerView opening = table.view_for(table.actor);
  ASSERT_EQ(table.act(table.actor, changed->choose(opening)), "");
  // The state the reference starts from: a bot of the old profile after that one decision.
  LocalBot reference(5, 0, 1);
  reference.choose(opening);
  changed->set_profile(2, 0);
  reference.style = 2;
  reference.difficulty = 0;
  EXPECT_EQ(changed->style_name(), "入门 · 偏激进");
  for (int step = 0; step < 200 && table.phase != Phase::Complete; ++step) {
    const PlayerView view = table.view_for(table.actor);
    const Decision decision = changed->choose(view);
    ASSERT_EQ(decision, reference.choose(view)) << step;
    ASSERT_EQ(table.act(table.actor, decision), "");
  }
  changed->set_profile(9, -3);
  EXPECT_EQ(changed->style_name(), "入门 · 偏激进");
}

TEST(LocalSeatBot, EveryDecisionIsAcceptedByTheTable) {
  for (int seed = 0; seed < 6; ++seed) {
    LocalSeatBot bot(seed, seed % 3, seed / 2 % 3);
    Table table(std::vector<int>(2 + seed, 1000), 5, 10, seed);
    for (int hand = 0; hand < 3; ++hand) {
      const auto funded = std::count_if(table.seats.begin(), table.seats.end(), [](const Seat& s) { return s.stack > 0; });
      if (funded < 2) break;  // someone took every chip
      ASSERT_EQ(play_hand(bot, table), "") << seed;
    }
  }
}

}  // namespace
}  // namespace qm
