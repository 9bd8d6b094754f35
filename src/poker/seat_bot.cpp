#include "poker/seat_bot.h"

#include <algorithm>

#include "poker/local_bot.h"

namespace qm {

LocalSeatBot::LocalSeatBot(std::int64_t seed, int style, int level)
    : bot_(std::make_unique<LocalBot>(seed, style, level)) {}

LocalSeatBot::~LocalSeatBot() = default;

Decision LocalSeatBot::choose(const PlayerView& view) { return bot_->choose(view); }

std::string LocalSeatBot::style_name() const { return bot_->style_name(); }

void LocalSeatBot::set_profile(int style, int level) {
  bot_->style = std::clamp(style, 0, 2);
  bot_->difficulty = std::clamp(level, 0, 2);
}

std::unique_ptr<SeatBot> make_seat_bot(std::int64_t seed, int style, int level) {
  return std::make_unique<LocalSeatBot>(seed, style, level);
}

}  // namespace qm
