#include "poker/features.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "poker/fast_rank.h"
#include "poker/store_io.h"

namespace qm {

namespace {

using json = nlohmann::json;

constexpr std::array<std::string_view, 9> k_position_names = {
    "未知位置", "BTN/SB", "BTN", "SB", "BB", "CO", "HJ", "UTG", "MP"};

constexpr bool valid_card(Card card) { return card >= 0 && card < DECK_SIZE; }

double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// A stored integer within int range, through the shared integer check.
bool json_integral(const json& value, int& out) {
  if (!Store::is_integer(value, INT32_MIN, INT32_MAX)) return false;
  out = static_cast<int>(Store::integer_value(value));
  return true;
}

// Each window of five consecutive values (the ace also counts as 1) that lacks exactly one value
// records that value; 0.08 per distinct recorded value, at most two of them.
double straight_draw(unsigned mask) {
  if (mask & (1u << 14)) mask |= 1u << 1;
  unsigned recorded = 0;
  for (int top = 5; top <= 14; ++top) {
    const unsigned window = 0x1Fu << (top - 4);
    const unsigned absent = window & ~mask;
    if (absent != 0 && (absent & (absent - 1)) == 0) recorded |= absent;
  }
  const int count = std::popcount(recorded);
  return std::min(0.16, 0.08 * count);
}

}  // namespace

std::string_view position_name(Position position) {
  const auto index = static_cast<std::size_t>(position);
  return index < k_position_names.size() ? k_position_names[index] : k_position_names[0];
}

Position position_from_name(std::string_view name) {
  for (std::size_t i = 1; i < k_position_names.size(); ++i) {
    if (k_position_names[i] == name) return static_cast<Position>(i);
  }
  return Position::Unknown;
}

bool is_late_position(Position position) {
  return position == Position::Button || position == Position::ButtonSmallBlind || position == Position::Cutoff ||
         position == Position::BigBlind;
}

json to_json_value(const PublicAction& action) {
  return {{"seat", action.seat},   {"action", action.action}, {"board", action.board},
          {"pot", action.pot},     {"cost", action.cost},     {"size", action.size},
          {"raises", action.raises}, {"active", action.active}};
}

json to_json_value(const Features& features) {
  return {{"strength", features.strength}, {"draw", features.draw}};
}

namespace Ranges {

std::vector<PublicAction> public_actions(const PlayerView& view) {
  std::vector<PublicAction> out;
  const int seat_count = static_cast<int>(view.seats.size());
  std::vector<int> street_bets(view.seats.size(), 0);
  std::vector<Card> board;
  int pot = 0;
  int highest = 0;
  int raises = 0;
  int active = static_cast<int>(std::count_if(view.seats.begin(), view.seats.end(),
                                              [](const Seat& s) { return s.in_hand; }));
  for (const TableEvent& event : view.events) {
    switch (event.kind) {
      case EventKind::Blind: {
        if (event.seat < 0 || event.seat >= seat_count) break;
        const int amount = std::max(0, event.amount);
        street_bets[event.seat] = amount;
        pot += amount;
        highest = std::max(highest, amount);
        break;
      }
      case EventKind::Street: {
        // A view whose board was cut back (a practice position) must not see the later streets.
        if (event.board.size() > view.board.size() ||
            !std::equal(event.board.begin(), event.board.end(), view.board.begin())) {
          return out;
        }
        board = event.board;
        std::fill(street_bets.begin(), street_bets.end(), 0);
        highest = 0;
        raises = 0;
        break;
      }
      case EventKind::Action: {
        if (event.seat < 0 || event.seat >= seat_count || !is_action_name(event.action)) break;
        const int paid = std::max(0, event.paid);
        const int to = std::max(0, event.to);
        PublicAction action;
        action.seat = event.seat;
        action.action = event.action;
        action.board = board;
        action.pot = pot;
        action.cost = std::max(0, highest - street_bets[event.seat]);
        action.size = std::max(0, to - highest);
        action.raises = raises;
        action.active = active;
        out.push_back(std::move(action));
        pot += paid;
        street_bets[event.seat] = to;
        highest = std::max(highest, to);
        if (event.action == "raise") ++raises;
        if (event.action == "fold") --active;
        break;
      }
      case EventKind::Finish:
        return out;
      default:
        break;
    }
  }
  return out;
}

Position seat_position_among(std::span<const int> dealt_in_ids, int button, int seat) {
  const int n = static_cast<int>(dealt_in_ids.size());
  const auto button_at = std::find(dealt_in_ids.begin(), dealt_in_ids.end(), button);
  const auto seat_at = std::find(dealt_in_ids.begin(), dealt_in_ids.end(), seat);
  if (button_at == dealt_in_ids.end() || seat_at == dealt_in_ids.end()) return Position::Unknown;
  const int start = static_cast<int>(button_at - dealt_in_ids.begin());
  const int index = static_cast<int>(seat_at - dealt_in_ids.begin());
  const int offset = (index - start + n) % n;
  if (offset == 0) return n == 2 ? Position::ButtonSmallBlind : Position::Button;
  if (n == 2) return Position::BigBlind;
  if (offset == 1) return Position::SmallBlind;
  if (offset == 2) return Position::BigBlind;
  if (offset == n - 1) return Position::Cutoff;
  if (offset == n - 2 && n >= 6) return Position::Hijack;
  if (offset == 3) return Position::UnderTheGun;
  return Position::Middle;
}

Position seat_position(std::span<const Seat> seats, int button, int seat) {
  // Tables hold at most nine seats; a fixed buffer keeps this allocation-free for the bot's hot path.
  std::array<int, 16> buffer{};
  std::vector<int> spill;
  int count = 0;
  for (const Seat& s : seats) {
    if (!s.in_hand) continue;
    if (count < static_cast<int>(buffer.size())) buffer[static_cast<std::size_t>(count)] = s.id;
    else spill.push_back(s.id);
    ++count;
  }
  if (spill.empty()) {
    std::sort(buffer.begin(), buffer.begin() + count);
    return seat_position_among(std::span<const int>(buffer.data(), static_cast<std::size_t>(count)), button, seat);
  }
  spill.insert(spill.end(), buffer.begin(), buffer.end());
  std::sort(spill.begin(), spill.end());
  return seat_position_among(spill, button, seat);
}

Position seat_position(const PlayerView& view, int seat) { return seat_position(view.seats, view.button, seat); }

Position seat_position(const json& state, int seat) {
  if (!state.is_object()) return Position::Unknown;
  int button = 0;
  if (const auto it = state.find("button"); it != state.end()) {
    if (!json_integral(*it, button)) return Position::Unknown;
  }
  std::vector<int> ids;
  if (const auto it = state.find("seats"); it != state.end() && it->is_array()) {
    for (const json& entry : *it) {
      if (!entry.is_object()) continue;
      const auto id = entry.find("id");
      const auto in_hand = entry.find("in_hand");
      int value = 0;
      if (id == entry.end() || in_hand == entry.end() || !in_hand->is_boolean()) continue;
      if (!json_integral(*id, value) || !in_hand->get<bool>()) continue;
      ids.push_back(value);
    }
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return seat_position_among(ids, button, seat);
}

std::string_view position(const PlayerView& view, int seat) { return position_name(seat_position(view, seat)); }
std::string_view position(std::span<const Seat> seats, int button, int seat) {
  return position_name(seat_position(seats, button, seat));
}
std::string_view position(const json& state, int seat) { return position_name(seat_position(state, seat)); }

double preflop_strength(Card first, Card second) {
  if (!valid_card(first) || !valid_card(second)) return 0.03;
  const int high = std::max(rank_value(first), rank_value(second));
  const int low = std::min(rank_value(first), rank_value(second));
  if (high == low) return 0.52 + (high - 2) * 0.038;
  double value = (high + low - 4) / 30.0;
  if (suit_index(first) == suit_index(second)) value += 0.09;
  if (high - low == 1) {
    value += 0.05;
  } else if (high - low > 4) {
    value -= 0.08;
  }
  if (high == 14 && low <= 5) value += 0.04;
  return std::clamp(value, 0.03, 0.94);
}

double preflop_strength(std::span<const Card> hole) {
  return hole.size() == 2 ? preflop_strength(hole[0], hole[1]) : 0.03;
}

Features features(std::span<const Card> hole, std::span<const Card> board) {
  if (board.size() < 3) return {preflop_strength(hole), 0.0};
  if (hole.size() != 2 || board.size() > 5 || !std::all_of(hole.begin(), hole.end(), valid_card) ||
      !std::all_of(board.begin(), board.end(), valid_card)) {
    return {0.03, 0.0};
  }
  std::array<Card, 7> cards{};
  std::copy(hole.begin(), hole.end(), cards.begin());
  std::copy(board.begin(), board.end(), cards.begin() + 2);
  const int count = 2 + static_cast<int>(board.size());
  const int score = Rank::score(cards.data(), count);
  const int category = score_category(score);
  const int lead = score_first_kicker(score);

  static constexpr std::array<double, 9> base = {0.13, 0.40, 0.66, 0.78, 0.86, 0.91, 0.96, 0.99, 1.0};
  double strength = base[static_cast<std::size_t>(std::clamp(category, 0, 8))];
  strength += (lead - 8) * (category <= 1 ? 0.018 : 0.004);
  if (category <= 2) {
    // A pair or two pair that lies wholly on the board is everyone's hand, not ours.
    bool private_pair = rank_index(hole[0]) == rank_index(hole[1]);
    for (Card b : board) {
      if (rank_index(b) == rank_index(hole[0]) || rank_index(b) == rank_index(hole[1])) private_pair = true;
    }
    if (!private_pair) strength -= 0.18;
  }

  double draw = 0.0;
  if (board.size() <= 4) {
    std::array<int, 4> suits{};
    unsigned mask = 0;
    for (int i = 0; i < count; ++i) {
      ++suits[static_cast<std::size_t>(suit_index(cards[i]))];
      mask |= 1u << rank_value(cards[i]);
    }
    if (*std::max_element(suits.begin(), suits.end()) == 4) draw += 0.20;
    draw += straight_draw(mask);
  }
  return {std::clamp(strength, 0.03, 1.0), draw};
}

double likelihood(const Features& f, const PublicAction& o, Position position, double depth_bb) {
  const bool preflop = o.board.empty();
  const bool late = is_late_position(position);
  const double facing = std::max(1.0, static_cast<double>(o.pot) + o.cost);
  const double pressure = o.cost / facing;
  const double size_ratio = o.size / facing;

  double threshold;
  if (preflop) {
    threshold = 0.59 + 0.055 * std::min(o.raises, 3);
    if (!late && o.active >= 6) threshold += 0.045;
    if (o.active == 2) {
      threshold -= 0.10;
    } else if (late) {
      threshold -= 0.04;
    }
    if (depth_bb <= 25) threshold -= 0.04;
  } else {
    threshold = 0.60 + std::min(0.10, std::max(0, o.active - 2) * 0.025);
  }
  threshold += std::min(0.12, size_ratio * 0.08);

  const double aggression = sigmoid(13.0 * (f.strength + 0.6 * f.draw - threshold));
  const double c = preflop ? 0.19 : 0.10;
  const double keep_going = sigmoid(12.0 * (f.strength + f.draw - pressure - c));
  const double raise = std::clamp(0.035 + 0.72 * aggression + 0.15 * f.draw, 0.025, 0.88);

  if (o.action == "raise") return raise;
  if (o.action == "call") return std::max(0.025, (1.0 - raise) * keep_going);
  if (o.action == "fold") return std::max(0.025, (1.0 - raise) * (1.0 - keep_going));
  if (o.action == "check") return std::max(0.025, 1.0 - raise);
  return 1.0;
}

double likelihood(std::span<const Card> hole, const PublicAction& observed, Position position, double depth_bb) {
  if (!is_action_name(observed.action)) return 1.0;
  return likelihood(features(hole, observed.board), observed, position, depth_bb);
}

double likelihood(std::span<const Card> hole, const PublicAction& observed, std::string_view position,
                  double depth_bb) {
  return likelihood(hole, observed, position_from_name(position), depth_bb);
}

std::string hand_class(Card first, Card second) {
  if (!valid_card(first) || !valid_card(second)) return {};
  const int high = std::max(rank_index(first), rank_index(second));
  const int low = std::min(rank_index(first), rank_index(second));
  std::string out;
  out += RANK_LETTERS[static_cast<std::size_t>(high)];
  out += RANK_LETTERS[static_cast<std::size_t>(low)];
  if (high != low) out += suit_index(first) == suit_index(second) ? 's' : 'o';
  return out;
}

std::string hand_class(std::span<const Card> hole) {
  return hole.size() == 2 ? hand_class(hole[0], hole[1]) : std::string();
}

const std::vector<std::string>& all_hand_classes() {
  static const std::vector<std::string> classes = [] {
    std::vector<std::string> out;
    out.reserve(169);
    for (int r = 12; r >= 0; --r) out.push_back(hand_class(make_card(r, 0), make_card(r, 1)));
    for (int suited = 1; suited >= 0; --suited) {
      for (int high = 12; high >= 1; --high) {
        for (int low = high - 1; low >= 0; --low) {
          out.push_back(hand_class(make_card(high, 0), make_card(low, suited ? 0 : 1)));
        }
      }
    }
    return out;
  }();
  return classes;
}

}  // namespace Ranges
}  // namespace qm
