// SeatBot: how a table's owner asks a computer seat for its decision. The owner keeps one per
// computer seat and only ever hands it that seat's own player view. It lives in the core so that
// every kind of seat player (the built-in opponent here, model seats in the services layer)
// implements one interface without knowing the app. make_seat_bot is the single place that
// builds the built-in opponent (LocalBot) behind it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "poker/table.h"

namespace qm {

class LocalBot;

class SeatBot {
 public:
  virtual ~SeatBot() = default;
  // A legal decision for the view's actor; an empty decision when the view has no legal set.
  virtual Decision choose(const PlayerView& view) = 0;
  // Level name, " · ", style name, as the seat's tooltip shows it.
  virtual std::string style_name() const = 0;
  // New settings for the seat (style and level 0..2, held in range), in force from the next
  // decision; what the player learnt and its random state stay.
  virtual void set_profile(int style, int level) = 0;
};

// The built-in opponent behind the same interface.
class LocalSeatBot final : public SeatBot {
 public:
  LocalSeatBot(std::int64_t seed, int style, int level);
  ~LocalSeatBot() override;
  Decision choose(const PlayerView& view) override;
  std::string style_name() const override;
  void set_profile(int style, int level) override;

 private:
  std::unique_ptr<LocalBot> bot_;
};

// The bot for one computer seat: seed (negative = random), style 0..2 and level 0..2.
std::unique_ptr<SeatBot> make_seat_bot(std::int64_t seed, int style, int level);

}  // namespace qm
