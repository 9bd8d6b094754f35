// LocalBot: the built-in computer opponent. Given the player view of the seat to act it returns
// one legal decision within the call, with no network. Three levels (入门, 标准, 进阶（实验）)
// differ in how much they read the opponents' public actions (unweighted, likelihood-weighted,
// weighted and size-comparing); three styles (均衡, 偏被动, 偏激进) shift how often it bets.
// Guarantees: every decision is accepted by Table::act for that view's table; a view with an
// empty legal set gives an empty decision and draws nothing; every random choice comes from the
// bot's own generator in a fixed order, so a seeded bot facing the same views repeats itself, and
// the generator's whole state is one integer (rng_state / set_rng_state) that can be stored and
// restored mid-hand. Between decisions the bot keeps only that state and the last level-2 samples.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "poker/features.h"
#include "poker/rng.h"
#include "poker/table.h"

namespace qm {

class LocalBot {
 public:
  // Stored in hand records as "bot_version".
  static constexpr std::string_view VERSION = "opponent-2";
  static constexpr int MAX_OPPONENTS = 8;

  // One weighted showdown sample of a level-2 postflop decision, read by the size comparison.
  struct Sample {
    int own = 0;                                       // own hand score on the completed board
    int count = 0;                                     // opponents, in seat order
    std::array<int, MAX_OPPONENTS> scores{};           // their hand scores
    std::array<Features, MAX_OPPONENTS> responses{};   // features of their cards on the current board
    double weight = 0.0;
  };

  // Style and level are clamped to 0..2; a negative seed draws a random generator state.
  explicit LocalBot(std::int64_t seed = -1, int style = 0, int level = 1);

  // The decision for the acting seat's own view (its hole cards visible, actor = its seat):
  // "fold", "check", "call", or "raise" with amount = the street total. Empty when the view's
  // legal set is empty.
  Decision choose(const PlayerView& view);

  // Level name, " · ", style name, e.g. "标准 · 均衡".
  std::string style_name() const;

  std::uint64_t rng_state() const { return rng.state(); }
  void set_rng_state(std::uint64_t state) { rng.set_state(state); }

  // The deterministic part of the preflop rule for the acting seat of `view` (level and style
  // clamped): the entry threshold, how likely the seat enters, whether the hand is premium, how
  // likely an entering hand raises, and the total such a raise goes to (0 when raising is illegal).
  struct PreflopPlan {
    double strength = 0.0;
    Position position = Position::Unknown;
    int active = 0;
    bool opening = false;
    bool in_position = false;
    int raises = 0;
    int limpers = 0;
    double threshold = 0.0;
    double precision = 0.0;
    double enter_probability = 0.0;
    bool premium = false;
    double raise_chance = 0.0;
    int raise_to = 0;
  };
  static PreflopPlan preflop_plan(const PlayerView& view, int level, int style);

  // True when `seat` is the first live seat with chips met walking back from the button
  // (button, the seat before it, and so on): the seat that acts last after the flop.
  static bool in_position(const PlayerView& view, int seat);

  // The bot's own draw: a flush draw needs a hole card among the four suited cards, and a
  // straight draw needs a hole value (not on the board) inside the window. 0 on the river.
  static double private_draw(std::span<const Card> hole, std::span<const Card> board);

  // The table loop writes these when the settings change a seat's profile; they apply from the
  // next decision (values outside 0..2 are held within range when used).
  int style = 0;
  int difficulty = 1;
  Rng rng;
  std::vector<Sample> samples;

 private:
  Decision preflop(const PlayerView& view, int level, int style_index);
  Decision postflop(const PlayerView& view, const Seat& me, int level, int style_index);
  double equity_estimate(const PlayerView& view, const Seat& me, std::span<const int> opponents, int level);
  int size_comparison(const PlayerView& view, const Seat& me, std::span<const int> opponents, double equity,
                      double realization, double draw, int style_index);
  bool chance(double edge, double precision);
};

}  // namespace qm
