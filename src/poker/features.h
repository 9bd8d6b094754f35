// Ranges (hand features): the pure functions every judge of a hand shares.
// They turn a player view into public actions, name a seat's position, grade a starting hand,
// grade a hand on a board (made strength and draw), give the probability that a hand would have
// taken an observed action, and name the 169 starting-hand classes. No state, no randomness,
// no allocation beyond their results; their constants fix how the bot, the range model, the
// advisor, the river solver and the teaching texts judge a hand, so they must not drift.
// Guarantees: strength is in [0.03, 1.0] (preflop [0.03, 0.976]); draw is 0 or in [0.08, 0.36];
// likelihood is in [0.025, 0.975] (a raise at most 0.88), or exactly 1.0 for an unknown action.
// Malformed input (wrong card counts, seats outside the list) never crashes: it is skipped.
// They form the Ranges module that the range model builds on: callers write Ranges::features(...).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/cards.h"
#include "poker/table.h"

namespace qm {

// One "action" event as the other seats saw it, with the betting context it was taken in.
struct PublicAction {
  int seat = -1;
  std::string action;        // "fold", "check", "call" or "raise"
  std::vector<Card> board;   // community cards when the action was taken (empty preflop)
  int pot = 0;               // chips in the pot just before the action, blinds and earlier streets included
  int cost = 0;              // chips needed to match the street's highest bet (never negative)
  int size = 0;              // how far the action raised the street's highest bet (0 unless it did)
  int raises = 0;            // "raise" actions earlier on the same street
  int active = 0;            // players not yet folded at that moment, among those dealt in

  bool operator==(const PublicAction&) const = default;
};

// Made strength and draw of a hand on a board.
struct Features {
  double strength = 0.0;  // 0.03..1.0 after the board; preflop 0.03..0.976
  double draw = 0.0;      // 0, or 0.08..0.36 on the flop and turn

  bool operator==(const Features&) const = default;
};

// Position of a seat among the seats dealt into a hand.
enum class Position { Unknown, ButtonSmallBlind, Button, SmallBlind, BigBlind, Cutoff, Hijack, UnderTheGun, Middle };

// "未知位置", "BTN/SB", "BTN", "SB", "BB", "CO", "HJ", "UTG", "MP".
std::string_view position_name(Position position);
// The inverse of position_name; Unknown for any other text.
Position position_from_name(std::string_view name);
// BTN, BTN/SB, CO and BB: the seats that act last or close the action before the flop.
bool is_late_position(Position position);

// JSON form of a public action, with the field names as keys.
nlohmann::json to_json_value(const PublicAction& action);
nlohmann::json to_json_value(const Features& features);

namespace Ranges {

// Rank letters of hand classes, index = rank index.
inline constexpr std::string_view RANK_LETTERS = "23456789TJQKA";

// The view's "action" events as public actions, in event order. The walk stops at "finish",
// and at a "street" whose board is not the start of the view's board (a board cut back on purpose).
std::vector<PublicAction> public_actions(const PlayerView& view);

// Position of `seat` among the seats dealt in (`in_hand`), counted from the button.
// Unknown when the seat or the button was not dealt in.
Position seat_position(const PlayerView& view, int seat);
// The same over explicit seats and button (for the advisor's public state and tests).
Position seat_position(std::span<const Seat> seats, int button, int seat);
// The same over the ascending ids of the seats dealt in.
Position seat_position_among(std::span<const int> dealt_in_ids, int button, int seat);
// The same over a JSON public state or view: reads "seats" ("id", "in_hand") and "button" (0 when
// absent). Entries of the wrong type are skipped; never throws.
Position seat_position(const nlohmann::json& state, int seat);

// The position's name (see position_name) for a view, seats, or a JSON state.
std::string_view position(const PlayerView& view, int seat);
std::string_view position(std::span<const Seat> seats, int button, int seat);
std::string_view position(const nlohmann::json& state, int seat);

// Grade of two hole cards before the flop: pairs 0.52 + (rank value − 2) × 0.038 (AA 0.976);
// unpaired hands from rank sum, suitedness and gap, clamped to [0.03, 0.94].
double preflop_strength(Card first, Card second);
// Needs exactly two cards; any other count gives 0.03, the lowest grade.
double preflop_strength(std::span<const Card> hole);

// Made strength and board-inclusive draw of hole + board. Fewer than three board cards:
// preflop_strength and draw 0. The draw is 0 on the river.
Features features(std::span<const Card> hole, std::span<const Card> board);

// Probability weight that a hand with `hole` would take the observed action, given the actor's
// position and its effective depth in big blinds. Callers use the values as relative weights only.
double likelihood(std::span<const Card> hole, const PublicAction& observed, std::string_view position,
                  double depth_bb);
double likelihood(std::span<const Card> hole, const PublicAction& observed, Position position, double depth_bb);
// The same from features already computed for hole on observed.board (hot loops over many
// combinations on one street compute them once).
double likelihood(const Features& features, const PublicAction& observed, Position position, double depth_bb);

// "AKs", "72o", "TT"; "" unless exactly two valid cards.
std::string hand_class(std::span<const Card> hole);
std::string hand_class(Card first, Card second);

// The 169 class names: pairs, then suited, then offsuit, each from the highest ranks down.
const std::vector<std::string>& all_hand_classes();

}  // namespace Ranges
}  // namespace qm
