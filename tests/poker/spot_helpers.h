// Decision spots for the range model, river solver and advisor tests: hands played through a real
// table with a chosen deal, and bare views whose public facts are set by hand.
#pragma once

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "poker/cards.h"
#include "poker/public_state.h"
#include "poker/table.h"

namespace qm::spots {

inline Card card(std::string_view text) { return parse_card(text); }

inline std::vector<Card> cards(std::initializer_list<std::string_view> texts) {
  std::vector<Card> out;
  for (auto t : texts) out.push_back(parse_card(t));
  return out;
}

// The ordered deck that deals `holes` (per seat id; empty = any cards) and `board` when the hand
// starts with `button` and every seat funded; unspecified places take the lowest unused cards.
inline std::vector<int> deck_for(int seat_count, int button, const std::vector<std::vector<Card>>& holes,
                                 const std::vector<Card>& board) {
  std::vector<int> deck(52, -1);
  const int n = seat_count;
  for (int i = 1; i <= n; ++i) {
    const int seat = (button + i) % n;
    if (seat < static_cast<int>(holes.size()) && holes[static_cast<std::size_t>(seat)].size() == 2) {
      deck[static_cast<std::size_t>(i - 1)] = holes[static_cast<std::size_t>(seat)][0];
      deck[static_cast<std::size_t>(n + i - 1)] = holes[static_cast<std::size_t>(seat)][1];
    }
  }
  const int places[5] = {2 * n + 1, 2 * n + 2, 2 * n + 3, 2 * n + 5, 2 * n + 7};
  for (std::size_t k = 0; k < board.size(); ++k) deck[static_cast<std::size_t>(places[k])] = board[k];
  std::vector<bool> used(52, false);
  for (int c : deck) {
    if (c >= 0) used[static_cast<std::size_t>(c)] = true;
  }
  int next = 0;
  for (int& c : deck) {
    if (c >= 0) continue;
    while (used[static_cast<std::size_t>(next)]) ++next;
    c = next;
    used[static_cast<std::size_t>(next)] = true;
  }
  return deck;
}

struct Move {
  int seat;
  std::string action;
  int amount = 0;
};

// Plays the moves in order, failing the test on any refusal.
inline void play(Table& table, const std::vector<Move>& moves) {
  for (const Move& m : moves) {
    ASSERT_EQ(table.actor, m.seat) << "move " << m.action << " by seat " << m.seat;
    ASSERT_EQ(table.act(m.seat, m.action, m.amount), "") << m.action << " by seat " << m.seat;
  }
}

// A view of seat 0 to act with the public facts given directly and no public actions (so every
// range is uniform). Seats 1 .. opponents are live with `behind` chips; every seat has put
// `invested` in on earlier streets; seat 1 has bet `to_call` on this street.
inline PlayerView bare_view(const std::vector<Card>& hole, const std::vector<Card>& board, int opponents,
                            int invested = 50, int to_call = 0, int behind = 1000) {
  PlayerView view;
  view.viewer = 0;
  for (int id = 0; id <= opponents; ++id) {
    Seat seat;
    seat.id = id;
    seat.stack = behind;
    seat.in_hand = true;
    seat.total_bet = invested + (id == 1 ? to_call : 0);
    seat.street_bet = id == 1 ? to_call : 0;
    if (id == 0) seat.hole = hole;
    view.seats.push_back(seat);
  }
  view.board = board;
  view.phase = board.empty() ? Phase::Preflop : board.size() == 3 ? Phase::Flop : board.size() == 4 ? Phase::Turn : Phase::River;
  view.actor = 0;
  view.button = opponents;
  view.big_blind = 10;
  view.pot = invested * (opponents + 1) + to_call;
  view.current_bet = to_call;
  view.legal.valid = true;
  view.legal.fold = true;
  view.legal.check = to_call == 0;
  view.legal.call = to_call > 0;
  view.legal.call_amount = std::min(to_call, behind);
  view.legal.to_call = to_call;
  view.legal.raise = behind > to_call;
  view.legal.min_raise_to = to_call + std::max(10, to_call);
  view.legal.max_raise_to = behind;
  view.legal.all_in = true;
  return view;
}

// Appends `count` raises of 10 chips each by seats 1..raisers in turn, so every range of those
// seats piles onto the few premium hands.
inline void add_reraises(PlayerView& view, int raisers, int count) {
  int highest = 10;
  for (int i = 0; i < count; ++i) {
    TableEvent e;
    e.kind = EventKind::Action;
    e.seat = 1 + i % raisers;
    e.action = "raise";
    e.to = highest + 10;
    e.paid = 10;
    highest = e.to;
    view.events.push_back(e);
  }
}

}  // namespace qm::spots
