// Public state: the public facts of one decision, built from seat 0's player view alone.
// It is what the advisor, the range model and the river solver reason from, so it holds no
// names and no other seat's cards. Its compact JSON text (keys in a fixed order) is the key of
// the screens' analysis caches, the seed of the advisor's generator and the "information" the
// chat coach sends; two views with the same public facts give the same text.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/cards.h"
#include "poker/features.h"
#include "poker/table.h"

namespace qm {

struct PublicSeat {
  int id = 0;
  int stack = 0;
  int street_bet = 0;
  int total_bet = 0;
  bool in_hand = false;
  bool folded = false;

  bool live() const { return in_hand && !folded; }
  bool operator==(const PublicSeat&) const = default;
};

struct PublicState {
  std::vector<PublicSeat> seats;  // indexed by seat id
  std::vector<Card> hole;         // seat 0's cards
  std::vector<Card> board;
  Phase phase = Phase::Idle;
  int actor = -1;
  int big_blind = 10;
  int pot = 0;
  int current_bet = 0;
  LegalActions legal;  // seat 0's legal set
  int button = 0;
  std::vector<PublicAction> actions;
  std::string model;           // the range model's version text
  std::string solver_version;  // the river solver's version text

  // nullptr when no seat has that id.
  const PublicSeat* seat(int id) const;
  bool operator==(const PublicState&) const = default;
};

// Copies the public facts out of seat 0's view (a button of -1 becomes 0).
PublicState public_state(const PlayerView& view);

// Keys in this order: seats, hole, board, phase, actor, big_blind, pot, current_bet, legal,
// button, actions, model, solver_version.
nlohmann::ordered_json to_json_value(const PublicState& state);
// The compact JSON text of to_json_value.
std::string public_state_text(const PublicState& state);

}  // namespace qm
