// Helpers shared by the table, player view and random play-out tests: stacked decks that put
// chosen cards in chosen hands, a whole-state snapshot for "a refusal changes nothing", and a
// replay of a stored hand record through a fresh table (the record's self-verification).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "poker/cards.h"
#include "poker/table.h"

namespace qm::test {

using nlohmann::json;

// One move of a scripted hand: the seat that must be to act, its action, a raise's street total.
struct Step {
  int seat;
  std::string action;
  int to = 0;
};

// Applies the steps in order; each must be the actor's move and must be accepted.
inline ::testing::AssertionResult play(Table& table, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (table.actor != step.seat) {
      return ::testing::AssertionFailure() << "step " << i << ": actor is " << table.actor << ", expected " << step.seat;
    }
    const std::string error = table.act(step.seat, step.action, step.to);
    if (!error.empty()) return ::testing::AssertionFailure() << "step " << i << " (" << step.action << "): " << error;
  }
  return ::testing::AssertionSuccess();
}

// Plays the steps to the end of the hand and returns its record with `names` as the seat names
// (seats beyond the list get empty names), as a stored hand file has them.
inline json play_to_record(Table& table, const std::vector<Step>& steps, std::vector<std::string> names) {
  EXPECT_TRUE(play(table, steps));
  EXPECT_EQ(table.phase, Phase::Complete);
  json record = table.completed_record();
  names.resize(static_cast<std::size_t>(table.seat_count()));
  record["seat_names"] = names;
  return record;
}

// Card from a short text such as "As", "Td", "10h"; -1 when not a card.
inline Card card(std::string_view text) { return parse_card(text); }

// A 52-card deck in which the i-th funded seat after the button (deal order) receives holes[i] and
// the board reads `board` (up to five cards); every other position holds the unused cards in order.
inline std::vector<int> stacked_deck(const std::vector<std::array<Card, 2>>& holes, const std::vector<Card>& board) {
  const int n = static_cast<int>(holes.size());
  std::vector<int> deck(DECK_SIZE, -1);
  for (int i = 0; i < n; ++i) {
    deck[i] = holes[i][0];
    deck[n + i] = holes[i][1];
  }
  const std::array<int, 5> board_positions = {2 * n + 1, 2 * n + 2, 2 * n + 3, 2 * n + 5, 2 * n + 7};
  for (std::size_t i = 0; i < board.size() && i < board_positions.size(); ++i) deck[board_positions[i]] = board[i];
  std::array<bool, DECK_SIZE> used{};
  for (int c : deck) {
    if (c >= 0) used[c] = true;
  }
  int next = 0;
  for (int& c : deck) {
    if (c >= 0) continue;
    while (used[next]) ++next;
    c = next;
    used[next] = true;
  }
  return deck;
}

// Everything an owner can observe of a table, in one comparable value.
// The worked heads-up hand as a completed record: seat 0 (button) calls, seat 1 checks; on the flop
// seat 1 checks, seat 0 bets 20, seat 1 folds. Deck 0..51 in order, so its id is a known answer.
inline json worked_hand() {
  Table table({1000, 1000}, 5, 10, 1);
  std::vector<int> deck(DECK_SIZE);
  std::iota(deck.begin(), deck.end(), 0);
  EXPECT_EQ(table.start_hand(0, deck), "");
  EXPECT_EQ(table.act(0, "call"), "");
  EXPECT_EQ(table.act(1, "check"), "");
  EXPECT_EQ(table.act(1, "check"), "");
  EXPECT_EQ(table.act(0, "raise", 20), "");
  EXPECT_EQ(table.act(1, "fold"), "");
  return table.completed_record();
}

inline json snapshot(Table& table) {
  json out;
  out["record"] = table.record_state();
  out["completed"] = table.completed_record();
  json views = json::array();
  for (int viewer = -1; viewer <= table.seat_count(); ++viewer) views.push_back(to_json_value(table.view_for(viewer)));
  out["views"] = views;
  json seats = json::array();
  json legal = json::array();
  for (int i = 0; i < table.seat_count(); ++i) {
    seats.push_back(to_json_value(table.seats[i], true));
    legal.push_back(to_json_value(table.legal_actions(i)));
  }
  out["seats"] = seats;
  out["legal"] = legal;
  out["fields"] = {{"small_blind", table.small_blind},     {"big_blind", table.big_blind},
                   {"button", table.button},               {"small_blind_seat", table.small_blind_seat},
                   {"big_blind_seat", table.big_blind_seat}, {"actor", table.actor},
                   {"phase", phase_name(table.phase)},     {"hand_number", table.hand_number},
                   {"current_bet", table.current_bet},     {"min_raise", table.min_raise},
                   {"board", table.board},                 {"pot", table.pot_size()},
                   {"chip_total", table.chip_total()}};
  out["starting_deck"] = table.starting_deck();
  out["starting_stacks"] = table.starting_stacks();
  out["rng"] = std::to_string(table.rng().state());
  return out;
}

// Seat k's cards may reach viewer v only when k is v, or when the hand is over after a showdown and
// k did not fold; a view never carries acted_at, and its legal set is the viewer's own. Checked for
// every seat and for viewer numbers that are no seat. "" or what leaked.
inline std::string view_leak(const Table& table) {
  const bool shown = table.phase == Phase::Complete && table.result.valid && table.result.showdown;
  for (int viewer = -1; viewer <= table.seat_count() + 1; ++viewer) {
    const PlayerView view = table.view_for(viewer);
    const std::string who = "viewer " + std::to_string(viewer);
    if (view.seats.size() != table.seats.size()) return who + ": wrong number of seats";
    for (int k = 0; k < table.seat_count(); ++k) {
      const bool visible = k == viewer || (shown && table.seats[k].live());
      const std::vector<Card> expected = visible ? table.seats[k].hole : std::vector<Card>{};
      if (view.seats[k].hole != expected) return who + ": wrong hole cards of seat " + std::to_string(k);
      if (view.seats[k].acted_at != -1) return who + ": acted_at in the view";
    }
    const LegalActions legal = table.legal_actions(viewer);
    if (!(view.legal == legal)) return who + ": legal set is not the viewer's";
    if (legal.valid != (viewer == table.actor && table.actor >= 0)) return who + ": legal set while not to act";
  }
  return "";
}

// The integer check every reader of stored JSON applies: a finite number equal to its integer part.
inline std::optional<int> stored_int(const json& value) {
  if (!value.is_number()) return std::nullopt;
  const double d = value.get<double>();
  if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e9) return std::nullopt;
  return static_cast<int>(d);
}

inline std::optional<std::vector<int>> stored_ints(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<int> out;
  for (const json& item : value) {
    auto v = stored_int(item);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

// Turns every integer into a double, as the platform's JSON reader hands numbers back.
inline json as_doubles(const json& value) {
  if (value.is_object()) {
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = as_doubles(it.value());
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const json& item : value) out.push_back(as_doubles(item));
    return out;
  }
  if (value.is_number_integer()) return json(static_cast<double>(value.get<std::int64_t>()));
  return value;
}

// Plays a stored record again through a fresh table from its deck, button, blinds, stacks and
// "action" events. "" when the recomputed events and result equal the stored ones; else what differs.
inline std::string replay_mismatch(const json& record) {
  if (!record.is_object()) return "not an object";
  auto stacks = stored_ints(record.value("starting_stacks", json()));
  auto deck = stored_ints(record.value("deck", json()));
  auto button = stored_int(record.value("button", json()));
  auto hand = stored_int(record.value("hand", json()));
  auto small = stored_int(record.value("small_blind", json()));
  auto big = stored_int(record.value("big_blind", json()));
  if (!stacks || !deck || !button || !hand || !small || !big) return "missing header field";
  if (!record.contains("events") || !record["events"].is_array()) return "missing events";
  Table table(*stacks, *small, *big, 0);
  table.hand_number = *hand - 1;
  if (auto error = table.start_hand(*button, *deck); !error.empty()) return "start refused: " + error;
  for (const json& event : record["events"]) {
    if (!event.is_object() || !event.contains("kind") || !event["kind"].is_string()) return "bad event";
    if (event["kind"].get<std::string>() != "action") continue;
    auto seat = stored_int(event.value("seat", json()));
    auto to = stored_int(event.value("to", json()));
    if (!seat || !to || !event.contains("action") || !event["action"].is_string()) return "bad action event";
    if (auto error = table.act(*seat, event["action"].get<std::string>(), *to); !error.empty()) {
      return "action refused: " + error;
    }
  }
  // Both sides pass through a JSON write and read so that their number types agree.
  const json replayed = json::parse(table.record_state().dump(), nullptr, false);
  const json stored = json::parse(record.dump(), nullptr, false);
  if (replayed["events"] != stored["events"]) return "events differ";
  if (replayed["result"] != stored.value("result", json())) return "result differs";
  return "";
}

// Heads-up, seat 0 on the button; both check it down to a board on which seat 1's kings beat
// seat 0's queens.
inline Table heads_up_showdown() {
  Table table({1000, 1000}, 5, 10, 1);
  table.start_hand(0, stacked_deck({{card("Ks"), card("Kh")}, {card("Qs"), card("Qh")}},
                                   {card("2c"), card("7d"), card("9c"), card("3h"), card("4s")}));
  table.act(0, "call");
  table.act(1, "check");
  for (int street = 0; street < 3; ++street) {
    table.act(1, "check");
    table.act(0, "check");
  }
  return table;
}

}  // namespace qm::test
