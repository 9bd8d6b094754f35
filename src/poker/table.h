// Table: the no-limit hold'em rules engine of one table of 2 to 9 seats.
// It deals, validates and applies actions, moves through the streets, refunds uncalled chips,
// builds main and side pots and pays them, and records every step as table events.
// It knows nothing of time, display or who controls a seat. The chip total never changes.
// Player views and hand records (the only shapes in which the rest of the app sees a table)
// are produced here too: see view_for, record_state and completed_record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/cards.h"
#include "poker/evaluator.h"
#include "poker/rng.h"

namespace qm {

enum class Phase { Idle, Preflop, Flop, Turn, River, Complete };
// "idle", "preflop", "flop", "turn", "river", "complete".
std::string_view phase_name(Phase phase);
std::optional<Phase> phase_from_name(std::string_view name);

struct Seat {
  int id = 0;
  std::string name;
  int stack = 0;
  std::vector<Card> hole;
  bool in_hand = false;
  bool folded = false;
  int street_bet = 0;
  int total_bet = 0;
  int acted_at = -1;  // current bet right after this seat's last action this round; -1 = not acted
  // Owner data the engine keeps and copies into views but never reads: the opponent description.
  // (Table::fill_view, Table::moment_for and view_of copy seats field by field: a new field must be
  // added there too.)
  std::string style;

  bool live() const { return in_hand && !folded; }
  bool can_act() const { return live() && stack > 0; }
};

// What legal_actions returns; valid == false is the empty set (not this seat's turn).
struct LegalActions {
  bool valid = false;
  bool fold = false;
  bool check = false;
  bool call = false;
  int call_amount = 0;
  int to_call = 0;
  bool raise = false;
  int min_raise_to = 0;
  int max_raise_to = 0;
  bool all_in = false;

  bool empty() const { return !valid; }
  bool operator==(const LegalActions&) const = default;
};

enum class EventKind { Start, Blind, Action, Street, Refund, Finish };
std::string_view event_kind_name(EventKind kind);

// The stored names of the four betting actions, as events, records and public actions write them.
inline constexpr std::array<std::string_view, 4> ACTION_NAMES = {"fold", "check", "call", "raise"};
// Whether `name` is one of ACTION_NAMES ("all_in" is a request to act(), not a stored action).
// Inline: the range model asks it for every weighted combination.
constexpr bool is_action_name(std::string_view name) {
  for (std::string_view known : ACTION_NAMES) {
    if (known == name) return true;
  }
  return false;
}

// One recorded step of a hand. Only the fields of its kind are meaningful and written to JSON:
//   start: button, hand · blind: seat, amount · action: seat, action, paid, to, all_in, full_raise
//   street: board · refund: seat, amount · finish: pot, showdown, payouts (one entry per seat)
struct TableEvent {
  EventKind kind = EventKind::Start;
  Phase phase = Phase::Idle;
  int seq = 0;
  int button = -1;
  int hand = 0;
  int seat = -1;
  int amount = 0;
  std::string action;  // "fold", "check", "call", "raise"
  int paid = 0;
  int to = 0;
  bool all_in = false;
  bool full_raise = false;
  std::vector<Card> board;
  int pot = 0;
  bool showdown = false;
  std::vector<int> payouts;

  bool operator==(const TableEvent&) const = default;
};

struct PotEntry {
  int amount = 0;
  std::vector<int> eligible;  // seat order
  std::vector<int> winners;   // from the first seat after the button, the button last
  std::map<int, int> shares;  // winner seat -> chips

  bool operator==(const PotEntry&) const = default;
};

// valid == false is the empty result of an unfinished hand.
struct HandResult {
  bool valid = false;
  bool showdown = false;
  int pot = 0;
  std::vector<PotEntry> pots;           // main pot first, then side pots by contribution level
  std::vector<int> payouts;             // per seat, every seat present
  std::map<int, Evaluation> ranks;      // showdown only: live seat -> evaluation
  std::vector<int> contributions;       // per seat, after refunds

  bool operator==(const HandResult&) const = default;
};

// What a seat won or lost in a finished hand: its payout minus its contribution. 0 for an empty
// result or a seat the result does not cover.
int net_result(const HandResult& result, int seat);

// What one seat may see: other seats' hole cards are emptied unless the hand ended in a
// showdown and the seat did not fold. Never holds the deck, burns, pending seats or min raise.
struct PlayerView {
  int viewer = -1;
  std::vector<Seat> seats;  // acted_at is not part of a view and is always -1 here
  std::vector<Card> board;
  Phase phase = Phase::Idle;
  int actor = -1;
  int button = -1;
  int small_blind_seat = -1;
  int big_blind_seat = -1;
  int big_blind = 10;
  int pot = 0;
  int current_bet = 0;
  int hand = 0;
  LegalActions legal;
  std::vector<TableEvent> events;
  HandResult result;
};

// The part of a player view that changes within a hand, in fixed storage: holders of a view for
// every step of a hand (the replay) keep one of these per step and the rest once. The rest is what
// a hand never changes: the viewer, the seats' ids, names and styles, the events (a growing list
// kept once), and the result, which a view either lacks or shows as the hand's final one.
struct SeatMoment {
  int stack = 0;
  int street_bet = 0;
  int total_bet = 0;
  std::array<Card, 2> hole{};  // the first hole_count are the cards the view shows
  std::uint8_t hole_count = 0;
  bool in_hand = false;
  bool folded = false;
};

struct ViewMoment {
  std::array<SeatMoment, 9> seats{};  // a table holds 2 to 9 seats
  std::uint8_t seat_count = 0;
  std::array<Card, 5> board{};
  std::uint8_t board_count = 0;
  Phase phase = Phase::Idle;
  int actor = -1;
  int button = -1;
  int small_blind_seat = -1;
  int big_blind_seat = -1;
  int big_blind = 10;
  int pot = 0;
  int current_bet = 0;
  int hand = 0;
  LegalActions legal;
  bool result = false;  // the view shows the hand's result
};

// The view `moment` stands for: its changing parts, with the lasting ones taken from `lasting`, a
// view by the same viewer of the same hand taken once it has its result (if the moment shows one).
// The events are left empty.
PlayerView view_of(const ViewMoment& moment, const PlayerView& lasting);

// A seat's choice as bots and screens hand it to act(): action "fold", "check", "call", "raise"
// or "all_in", amount the street total for a raise. An empty action is no decision.
struct Decision {
  std::string action;
  int amount = 0;

  bool empty() const { return action.empty(); }
  bool operator==(const Decision&) const = default;
};

// JSON forms, with the keys of the stored records. Maps keyed by seat are written with decimal text keys.
nlohmann::json to_json_value(const LegalActions& legal);  // {} when empty
nlohmann::json to_json_value(const TableEvent& event);
nlohmann::json to_json_value(const PotEntry& pot);
nlohmann::json to_json_value(const HandResult& result);   // {} when empty
nlohmann::json to_json_value(const Seat& seat, bool with_acted_at);
nlohmann::json to_json_value(const PlayerView& view);

class Table {
 public:
  // Preconditions (the caller's duty): 2..9 stacks, every stack >= 0, small blind > 0,
  // big blind >= small blind. A seed >= 0 makes the sequence of shuffles reproducible.
  explicit Table(std::vector<int> stacks = {1000, 1000}, int small_blind = 5, int big_blind = 10,
                 std::int64_t seed = -1);

  // "" or the refusal message; a refusal changes nothing.
  std::string start_hand(int requested_button = -1, const std::vector<int>& ordered_deck = {});
  LegalActions legal_actions(int seat) const;
  // action: "fold", "check", "call", "raise" (raise_to = street total) or "all_in".
  std::string act(int seat, std::string_view action, int raise_to = 0);
  std::string act(int seat, const Decision& decision) { return act(seat, decision.action, decision.amount); }

  int pot_size() const;
  int chip_total() const;

  PlayerView view_for(int viewer) const;
  // view_for with the events list left empty, for holders of many views that keep the list once
  // beside them (every other field is the same as view_for's).
  PlayerView view_without_events(int viewer) const;
  // The changing part of view_for(viewer): view_of(moment_for(v), a later view of v) == view_for(v)
  // without its events.
  ViewMoment moment_for(int viewer) const;
  // Hand record of the current or last hand (schema 1), finished or not.
  nlohmann::json record_state() const;
  // The record once the phase is "complete", else an empty object.
  nlohmann::json completed_record() const;

  const std::vector<int>& starting_deck() const { return starting_deck_; }
  const std::vector<int>& starting_stacks() const { return starting_stacks_; }
  Rng& rng() { return rng_; }
  int seat_count() const { return static_cast<int>(seats.size()); }

  // State that owners read directly (the replay sets hand_number before a start).
  std::vector<Seat> seats;
  int small_blind = 5;
  int big_blind = 10;
  int button = -1;
  int small_blind_seat = -1;
  int big_blind_seat = -1;
  int actor = -1;
  Phase phase = Phase::Idle;
  int hand_number = 0;
  int current_bet = 0;
  int min_raise = 10;  // the minimum raise increment in force
  std::vector<Card> board;
  std::vector<TableEvent> events;
  HandResult result;
  // Called synchronously after every recorded event with the event and seat 0's view at that moment.
  // The view is the table's own, refilled for every call: an observer that keeps it copies it.
  std::function<void(const TableEvent&, const PlayerView&)> event_observer;
  // The same call with seat 0's moment instead of its view, for observers that keep one per event:
  // it costs no list copies, and the table builds no view for it.
  std::function<void(const TableEvent&, const ViewMoment&)> moment_observer;

 private:
  int next_funded(int seat, const std::vector<bool>& funded) const;
  int count_can_act() const;
  int count_live() const;
  void record(TableEvent event);
  bool shows_hole(const Seat& seat, int viewer) const;
  void fill_view(int viewer, PlayerView& view, bool with_events) const;
  void progress_from(int seat);
  void return_uncalled();
  void deal_street();
  void finish_without_showdown();
  void finish_with_showdown();
  void settle(HandResult&& outcome);

  std::vector<bool> pending_;
  std::vector<Card> deck_;
  std::size_t deck_pos_ = 0;
  std::vector<Card> burned_;
  std::vector<int> starting_deck_;
  std::vector<int> starting_stacks_;
  Rng rng_;
  PlayerView observer_view_;  // refilled for each observer call, so its storage is reused
};

}  // namespace qm
