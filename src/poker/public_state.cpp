#include "poker/public_state.h"

#include "poker/range_model.h"
#include "poker/river_cfr.h"

namespace qm {

using ordered_json = nlohmann::ordered_json;

const PublicSeat* PublicState::seat(int id) const {
  if (id >= 0 && id < static_cast<int>(seats.size()) && seats[static_cast<std::size_t>(id)].id == id) {
    return &seats[static_cast<std::size_t>(id)];
  }
  for (const PublicSeat& s : seats) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

PublicState public_state(const PlayerView& view) {
  PublicState state;
  state.seats.reserve(view.seats.size());
  for (const Seat& s : view.seats) {
    state.seats.push_back({s.id, s.stack, s.street_bet, s.total_bet, s.in_hand, s.folded});
  }
  if (!view.seats.empty()) state.hole = view.seats.front().hole;
  state.board = view.board;
  state.phase = view.phase;
  state.actor = view.actor;
  state.big_blind = view.big_blind;
  state.pot = view.pot;
  state.current_bet = view.current_bet;
  state.legal = view.legal;
  state.button = view.button < 0 ? 0 : view.button;
  state.actions = Ranges::public_actions(view);
  state.model = std::string(RangeModel::VERSION);
  state.solver_version = std::string(River::VERSION);
  return state;
}

ordered_json to_json_value(const PublicState& state) {
  ordered_json seats = ordered_json::array();
  for (const PublicSeat& s : state.seats) {
    seats.push_back({{"id", s.id},
                     {"stack", s.stack},
                     {"street_bet", s.street_bet},
                     {"total_bet", s.total_bet},
                     {"in_hand", s.in_hand},
                     {"folded", s.folded}});
  }
  ordered_json legal = ordered_json::object();
  if (!state.legal.empty()) {
    legal = {{"fold", state.legal.fold},
             {"check", state.legal.check},
             {"call", state.legal.call},
             {"call_amount", state.legal.call_amount},
             {"to_call", state.legal.to_call},
             {"raise", state.legal.raise},
             {"min_raise_to", state.legal.min_raise_to},
             {"max_raise_to", state.legal.max_raise_to},
             {"all_in", state.legal.all_in}};
  }
  ordered_json actions = ordered_json::array();
  for (const PublicAction& a : state.actions) {
    actions.push_back({{"seat", a.seat},
                       {"action", a.action},
                       {"board", a.board},
                       {"pot", a.pot},
                       {"cost", a.cost},
                       {"size", a.size},
                       {"raises", a.raises},
                       {"active", a.active}});
  }
  ordered_json out = ordered_json::object();
  out["seats"] = std::move(seats);
  out["hole"] = state.hole;
  out["board"] = state.board;
  out["phase"] = phase_name(state.phase);
  out["actor"] = state.actor;
  out["big_blind"] = state.big_blind;
  out["pot"] = state.pot;
  out["current_bet"] = state.current_bet;
  out["legal"] = std::move(legal);
  out["button"] = state.button;
  out["actions"] = std::move(actions);
  out["model"] = state.model;
  out["solver_version"] = state.solver_version;
  return out;
}

std::string public_state_text(const PublicState& state) { return to_json_value(state).dump(); }

}  // namespace qm
