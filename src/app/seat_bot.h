// SeatBot: how the root asks a computer seat for its decision. The root owns one per computer
// seat and only ever hands it that seat's own player view. make_seat_bot is the single place
// that picks the implementation: the built-in opponent (LocalBot) for every computer seat.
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
};

// The built-in opponent behind the same interface.
class LocalSeatBot final : public SeatBot {
 public:
  LocalSeatBot(std::int64_t seed, int style, int level);
  ~LocalSeatBot() override;
  Decision choose(const PlayerView& view) override;
  std::string style_name() const override;

 private:
  std::unique_ptr<LocalBot> bot_;
};

// The bot for one computer seat: seed (negative = random), style 0..2 and level 0..2.
std::unique_ptr<SeatBot> make_seat_bot(std::int64_t seed, int style, int level);

}  // namespace qm
