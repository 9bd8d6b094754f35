#include "poker/table.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "poker/fast_rank.h"
#include "poker/player_names.h"

namespace qm {

using nlohmann::json;

namespace {

constexpr std::array<std::string_view, 6> PHASE_NAMES = {"idle", "preflop", "flop", "turn", "river", "complete"};
constexpr std::array<std::string_view, 6> KIND_NAMES = {"start", "blind", "action", "street", "refund", "finish"};

// How many kickers each category packs into its score.
constexpr std::array<int, 9> KICKER_COUNT = {5, 4, 3, 3, 1, 5, 2, 2, 1};

// The evaluation Evaluator::evaluate reports for these cards, built from the fast scorer: the score of
// all the cards is the best five's, the kickers are unpacked from it, and the chosen five is the first
// subset by positions in lexicographic order that reaches it, which is the one the evaluator's search
// keeps. The evaluator builds a full record for each of the 21 subsets, which at a nine-seat showdown
// costs several times as much as all the rest of the hand.
Evaluation showdown_evaluation(const Card* cards, int count) {
  Evaluation out;
  out.score = Rank::score(cards, count);
  out.category = score_category(out.score);
  out.name = std::string(NAMES[out.category]);
  int unit = SCORE_KICKER1;
  for (int i = 0; i < KICKER_COUNT[out.category]; ++i, unit /= 15) out.kickers.push_back(out.score / unit % 15);
  std::array<Card, 5> five{};
  for (int a = 0; a < count; ++a)
    for (int b = a + 1; b < count; ++b)
      for (int c = b + 1; c < count; ++c)
        for (int d = c + 1; d < count; ++d)
          for (int e = d + 1; e < count; ++e) {
            five = {cards[a], cards[b], cards[c], cards[d], cards[e]};
            if (Rank::score(five.data(), 5) == out.score) {
              out.cards.assign(five.begin(), five.end());
              return out;
            }
          }
  // Unreachable while the two scorers agree; the evaluator's own answer is the safe one if not.
  return Evaluator::evaluate(std::span<const Card>(cards, static_cast<std::size_t>(count)));
}

json seat_map(const std::vector<int>& per_seat) {
  json out = json::object();
  for (std::size_t i = 0; i < per_seat.size(); ++i) out[std::to_string(i)] = per_seat[i];
  return out;
}

}  // namespace

std::string_view phase_name(Phase phase) { return PHASE_NAMES[static_cast<int>(phase)]; }

std::optional<Phase> phase_from_name(std::string_view name) {
  for (std::size_t i = 0; i < PHASE_NAMES.size(); ++i) {
    if (PHASE_NAMES[i] == name) return static_cast<Phase>(i);
  }
  return std::nullopt;
}

std::string_view event_kind_name(EventKind kind) { return KIND_NAMES[static_cast<int>(kind)]; }

int net_result(const HandResult& result, int seat) {
  if (!result.valid || seat < 0 || seat >= static_cast<int>(result.payouts.size()) ||
      seat >= static_cast<int>(result.contributions.size())) {
    return 0;
  }
  return result.payouts[static_cast<std::size_t>(seat)] - result.contributions[static_cast<std::size_t>(seat)];
}

json to_json_value(const LegalActions& legal) {
  if (!legal.valid) return json::object();
  return {{"fold", legal.fold},
          {"check", legal.check},
          {"call", legal.call},
          {"call_amount", legal.call_amount},
          {"to_call", legal.to_call},
          {"raise", legal.raise},
          {"min_raise_to", legal.min_raise_to},
          {"max_raise_to", legal.max_raise_to},
          {"all_in", legal.all_in}};
}

json to_json_value(const TableEvent& event) {
  json out = {{"kind", event_kind_name(event.kind)}, {"phase", phase_name(event.phase)}, {"seq", event.seq}};
  switch (event.kind) {
    case EventKind::Start:
      out["button"] = event.button;
      out["hand"] = event.hand;
      break;
    case EventKind::Blind:
    case EventKind::Refund:
      out["seat"] = event.seat;
      out["amount"] = event.amount;
      break;
    case EventKind::Action:
      out["seat"] = event.seat;
      out["action"] = event.action;
      out["paid"] = event.paid;
      out["to"] = event.to;
      out["all_in"] = event.all_in;
      out["full_raise"] = event.full_raise;
      break;
    case EventKind::Street:
      out["board"] = event.board;
      break;
    case EventKind::Finish:
      out["pot"] = event.pot;
      out["showdown"] = event.showdown;
      out["payouts"] = seat_map(event.payouts);
      break;
  }
  return out;
}

json to_json_value(const PotEntry& pot) {
  json shares = json::object();
  for (const auto& [seat, chips] : pot.shares) shares[std::to_string(seat)] = chips;
  return {{"amount", pot.amount}, {"eligible", pot.eligible}, {"winners", pot.winners}, {"shares", shares}};
}

json to_json_value(const HandResult& result) {
  if (!result.valid) return json::object();
  json pots = json::array();
  for (const auto& pot : result.pots) pots.push_back(to_json_value(pot));
  json ranks = json::object();
  for (const auto& [seat, evaluation] : result.ranks) ranks[std::to_string(seat)] = evaluation;
  return {{"showdown", result.showdown},
          {"pot", result.pot},
          {"pots", pots},
          {"payouts", seat_map(result.payouts)},
          {"ranks", ranks},
          {"contributions", result.contributions}};
}

json to_json_value(const Seat& seat, bool with_acted_at) {
  json out = {{"id", seat.id},
              {"name", seat.name},
              {"stack", seat.stack},
              {"hole", seat.hole},
              {"in_hand", seat.in_hand},
              {"folded", seat.folded},
              {"street_bet", seat.street_bet},
              {"total_bet", seat.total_bet}};
  if (with_acted_at) out["acted_at"] = seat.acted_at;
  if (!seat.style.empty()) out["style"] = seat.style;
  return out;
}

json to_json_value(const PlayerView& view) {
  json seats = json::array();
  for (const auto& seat : view.seats) seats.push_back(to_json_value(seat, false));
  json events = json::array();
  for (const auto& event : view.events) events.push_back(to_json_value(event));
  return {{"seats", seats},
          {"board", view.board},
          {"phase", phase_name(view.phase)},
          {"actor", view.actor},
          {"button", view.button},
          {"small_blind_seat", view.small_blind_seat},
          {"big_blind_seat", view.big_blind_seat},
          {"big_blind", view.big_blind},
          {"pot", view.pot},
          {"current_bet", view.current_bet},
          {"hand", view.hand},
          {"legal", to_json_value(view.legal)},
          {"events", events},
          {"result", to_json_value(view.result)}};
}

Table::Table(std::vector<int> stacks, int small_blind_size, int big_blind_size, std::int64_t seed)
    : small_blind(small_blind_size), big_blind(big_blind_size), min_raise(big_blind_size), rng_(seed) {
  seats.resize(stacks.size());
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    seats[i].id = static_cast<int>(i);
    seats[i].name = PlayerNames::default_name(static_cast<int>(i));
    seats[i].stack = stacks[i];
  }
  pending_.assign(seats.size(), false);
}

int Table::next_funded(int seat, const std::vector<bool>& funded) const {
  const int n = seat_count();
  for (int step = 1; step <= n; ++step) {
    const int candidate = ((seat + step) % n + n) % n;
    if (funded[candidate]) return candidate;
  }
  return -1;
}

int Table::count_can_act() const {
  return static_cast<int>(std::count_if(seats.begin(), seats.end(), [](const Seat& s) { return s.can_act(); }));
}

int Table::count_live() const {
  return static_cast<int>(std::count_if(seats.begin(), seats.end(), [](const Seat& s) { return s.live(); }));
}

int Table::pot_size() const {
  return std::accumulate(seats.begin(), seats.end(), 0, [](int sum, const Seat& s) { return sum + s.total_bet; });
}

int Table::chip_total() const {
  return std::accumulate(seats.begin(), seats.end(), pot_size(), [](int sum, const Seat& s) { return sum + s.stack; });
}

std::string Table::start_hand(int requested_button, const std::vector<int>& ordered_deck) {
  const int n = seat_count();
  // Every check comes before any change, so a refusal leaves the table as it was.
  if (phase != Phase::Idle && phase != Phase::Complete) return "当前牌局尚未结束";
  std::vector<bool> funded(n);
  int funded_count = 0;
  for (int i = 0; i < n; ++i) {
    funded[i] = seats[i].stack > 0;
    funded_count += funded[i];
  }
  if (funded_count < 2) return "至少需要两名有筹码的玩家";
  if (requested_button != -1 && (requested_button < 0 || requested_button >= n || !funded[requested_button])) {
    return "庄家座位无效";
  }
  if (!ordered_deck.empty()) {
    std::uint64_t seen = 0;
    bool valid = ordered_deck.size() == DECK_SIZE;
    for (int card : ordered_deck) {
      if (!valid) break;
      if (card < 0 || card >= DECK_SIZE || (seen >> card & 1)) valid = false;
      else seen |= 1ULL << card;
    }
    if (!valid) return "牌堆必须包含 52 张不同的有效牌";
  }

  // Button. Heads-up after a previous hand, step twice from the last big blind, so
  // the seat that just posted the big blind never posts it twice in a row.
  int new_button;
  if (requested_button >= 0) {
    new_button = requested_button;
  } else if (funded_count == 2 && big_blind_seat >= 0) {
    new_button = next_funded(next_funded(big_blind_seat, funded), funded);
  } else {
    new_button = next_funded(button, funded);
  }

  // Reset the hand: seats, deck (given or shuffled), button, number and the bet to match.
  board.clear();
  burned_.clear();
  events.clear();
  result = HandResult{};
  starting_stacks_.resize(n);
  for (int i = 0; i < n; ++i) {
    Seat& seat = seats[i];
    starting_stacks_[i] = seat.stack;
    seat.hole.clear();
    seat.in_hand = seat.stack > 0;
    seat.folded = false;
    seat.street_bet = 0;
    seat.total_bet = 0;
    seat.acted_at = -1;
  }
  if (!ordered_deck.empty()) {
    deck_ = ordered_deck;
  } else {
    deck_.resize(DECK_SIZE);
    std::iota(deck_.begin(), deck_.end(), 0);
    for (int i = DECK_SIZE - 1; i >= 1; --i) std::swap(deck_[i], deck_[rng_.below(i + 1)]);
  }
  starting_deck_ = deck_;
  deck_pos_ = 0;
  button = new_button;
  ++hand_number;
  phase = Phase::Preflop;
  current_bet = big_blind;
  min_raise = big_blind;
  actor = -1;

  // Blind seats: heads-up the button posts the small blind.
  small_blind_seat = funded_count == 2 ? button : next_funded(button, funded);
  big_blind_seat = next_funded(small_blind_seat, funded);

  // Two rounds of one card each, starting left of the button.
  const int first = next_funded(button, funded);
  for (int round = 0; round < 2; ++round) {
    int seat = first;
    for (int k = 0; k < funded_count; ++k) {
      seats[seat].hole.push_back(deck_[deck_pos_++]);
      seat = next_funded(seat, funded);
    }
  }

  // Start and blinds; the bet to match stays the full big blind even when it is short.
  TableEvent start;
  start.kind = EventKind::Start;
  start.button = button;
  start.hand = hand_number;
  record(std::move(start));
  for (const auto& [seat_id, blind] : {std::pair{small_blind_seat, small_blind}, std::pair{big_blind_seat, big_blind}}) {
    Seat& seat = seats[seat_id];
    const int posted = std::min(blind, seat.stack);
    seat.stack -= posted;
    seat.street_bet += posted;
    seat.total_bet += posted;
    TableEvent event;
    event.kind = EventKind::Blind;
    event.seat = seat_id;
    event.amount = posted;
    record(std::move(event));
  }

  // Everyone who can act still has to; the first to act is left of the big blind.
  for (int i = 0; i < n; ++i) pending_[i] = seats[i].can_act();
  progress_from(big_blind_seat);
  return "";
}

LegalActions Table::legal_actions(int seat) const {
  LegalActions legal;
  if (actor < 0 || seat != actor || phase == Phase::Complete || phase == Phase::Idle) return legal;
  const Seat& s = seats[seat];
  const int due = std::max(0, current_bet - s.street_bet);
  const int maximum = s.street_bet + s.stack;
  const bool reopened = s.acted_at == -1 || current_bet - s.acted_at >= min_raise;
  const bool may_raise = reopened && maximum > current_bet && count_can_act() >= 2;
  legal.valid = true;
  legal.fold = true;
  legal.check = due == 0;
  legal.call = due > 0;
  legal.call_amount = std::min(due, s.stack);
  legal.to_call = due;
  legal.raise = may_raise;
  legal.min_raise_to = current_bet + min_raise;
  legal.max_raise_to = maximum;
  legal.all_in = maximum <= current_bet || may_raise;
  return legal;
}

std::string Table::act(int seat, std::string_view requested, int raise_to) {
  const LegalActions legal = legal_actions(seat);
  if (!legal.valid) return "尚未轮到该玩家行动";
  std::string_view action = requested;
  int total = raise_to;
  if (action == "all_in") {
    if (!legal.all_in) return "当前不能全押加注";
    if (legal.max_raise_to <= current_bet) {
      action = "call";
    } else {
      action = "raise";
      total = legal.max_raise_to;
    }
  }
  if (!is_action_name(action)) return "未知操作";
  const bool allowed = (action == "fold" && legal.fold) || (action == "check" && legal.check) ||
                       (action == "call" && legal.call) || (action == "raise" && legal.raise);
  if (!allowed) return "当前不允许该操作";
  if (action == "raise") {
    if (total <= current_bet || total > legal.max_raise_to) return "加注总额超出范围";
    if (total < legal.min_raise_to && total != legal.max_raise_to) return "不足最小加注；只有全押可例外";
  }

  Seat& s = seats[seat];
  pending_[seat] = false;
  int paid = 0;
  bool full_raise = false;
  if (action == "fold") {
    s.folded = true;
  } else if (action == "call") {
    paid = legal.call_amount;
  } else if (action == "raise") {
    const int increment = total - current_bet;
    full_raise = increment >= min_raise;
    if (full_raise) min_raise = increment;
    paid = total - s.street_bet;
    current_bet = total;
    // Any raise, full or not, gives every other seat that can act a new turn.
    for (int i = 0; i < seat_count(); ++i) pending_[i] = i != seat && seats[i].can_act();
  }
  s.stack -= paid;
  s.street_bet += paid;
  s.total_bet += paid;
  s.acted_at = current_bet;

  TableEvent event;
  event.kind = EventKind::Action;
  event.seat = seat;
  event.action = std::string(action);
  event.paid = paid;
  event.to = s.street_bet;
  event.all_in = s.stack == 0;
  event.full_raise = full_raise;
  record(std::move(event));
  progress_from(seat);
  return "";
}

void Table::progress_from(int from) {
  const int n = seat_count();
  // One live seat left: no showdown.
  if (count_live() == 1) {
    actor = -1;
    return_uncalled();
    finish_without_showdown();
    return;
  }
  // Seats that cannot act are not waited for; when at most one can still act, it only has to
  // match the highest bet.
  for (int i = 0; i < n; ++i) {
    if (!seats[i].can_act()) pending_[i] = false;
  }
  if (count_can_act() <= 1) {
    int highest = 0;
    for (const Seat& s : seats) highest = std::max(highest, s.street_bet);
    current_bet = highest;
    for (int i = 0; i < n; ++i) pending_[i] = seats[i].can_act() && seats[i].street_bet < current_bet;
  }
  // The next pending seat after `from`, `from` itself last.
  for (int step = 1; step <= n; ++step) {
    const int candidate = (from + step) % n;
    if (pending_[candidate]) {
      actor = candidate;
      return;
    }
  }
  // The round is over.
  actor = -1;
  return_uncalled();
  if (phase == Phase::River) {
    finish_with_showdown();
    return;
  }
  // Next street, or the whole run-out when nobody is left to bet.
  deal_street();
  if (count_can_act() <= 1) {
    while (phase != Phase::River) deal_street();
    finish_with_showdown();
    return;
  }
  for (int i = 0; i < n; ++i) pending_[i] = seats[i].can_act();
  for (int step = 1; step <= n; ++step) {
    const int candidate = (button + step) % n;
    if (pending_[candidate]) {
      actor = candidate;
      return;
    }
  }
}

void Table::return_uncalled() {
  int top_seat = -1;
  int highest = -1;
  int second = -1;
  for (const Seat& s : seats) {
    if (s.street_bet > highest) {
      second = highest;
      highest = s.street_bet;
      top_seat = s.id;
    } else if (s.street_bet > second) {
      second = s.street_bet;
    }
  }
  second = std::max(second, 0);
  if (top_seat < 0 || highest <= second) return;
  const int amount = highest - second;
  Seat& s = seats[top_seat];
  s.street_bet -= amount;
  s.total_bet -= amount;
  s.stack += amount;
  TableEvent event;
  event.kind = EventKind::Refund;
  event.seat = top_seat;
  event.amount = amount;
  record(std::move(event));
}

void Table::deal_street() {
  phase = phase == Phase::Preflop ? Phase::Flop : phase == Phase::Flop ? Phase::Turn : Phase::River;
  current_bet = 0;
  min_raise = big_blind;
  for (Seat& s : seats) {
    s.street_bet = 0;
    s.acted_at = -1;
  }
  burned_.push_back(deck_[deck_pos_++]);
  const int count = phase == Phase::Flop ? 3 : 1;
  for (int i = 0; i < count; ++i) board.push_back(deck_[deck_pos_++]);
  TableEvent event;
  event.kind = EventKind::Street;
  event.board = board;
  record(std::move(event));
}

void Table::finish_without_showdown() {
  HandResult outcome;
  outcome.valid = true;
  outcome.showdown = false;
  outcome.pot = pot_size();
  outcome.payouts.assign(seats.size(), 0);
  const auto winner = std::find_if(seats.begin(), seats.end(), [](const Seat& s) { return s.live(); });
  PotEntry pot;
  pot.amount = outcome.pot;
  pot.eligible = {winner->id};
  pot.winners = {winner->id};
  pot.shares[winner->id] = outcome.pot;
  outcome.pots.push_back(std::move(pot));
  outcome.payouts[winner->id] = outcome.pot;
  settle(std::move(outcome));
}

void Table::finish_with_showdown() {
  const int n = seat_count();
  HandResult outcome;
  outcome.valid = true;
  outcome.showdown = true;
  outcome.pot = pot_size();
  outcome.payouts.assign(n, 0);

  // Evaluate every live seat: hole cards first, then the board.
  std::vector<int> scores(n, -1);
  for (const Seat& s : seats) {
    if (!s.live()) continue;
    std::array<Card, 7> cards{};
    const int count = static_cast<int>(s.hole.size() + board.size());
    std::copy(board.begin(), board.end(), std::copy(s.hole.begin(), s.hole.end(), cards.begin()));
    Evaluation evaluation = showdown_evaluation(cards.data(), count);
    scores[s.id] = evaluation.score;
    outcome.ranks[s.id] = std::move(evaluation);
  }

  // Tiers by contribution level; equal eligible lists merge into one pot.
  std::vector<int> levels;
  for (const Seat& s : seats) {
    if (s.total_bet > 0) levels.push_back(s.total_bet);
  }
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  int previous = 0;
  for (int level : levels) {
    int amount = 0;
    std::vector<int> eligible;
    for (const Seat& s : seats) {
      if (s.total_bet >= level) {
        amount += level - previous;
        if (s.live()) eligible.push_back(s.id);
      }
    }
    previous = level;
    if (!outcome.pots.empty() && outcome.pots.back().eligible == eligible) {
      outcome.pots.back().amount += amount;
    } else {
      PotEntry pot;
      pot.amount = amount;
      pot.eligible = std::move(eligible);
      outcome.pots.push_back(std::move(pot));
    }
  }

  // Winners by distance from the button; odd chips go to the first winners.
  for (PotEntry& pot : outcome.pots) {
    int best = -1;
    for (int seat : pot.eligible) best = std::max(best, scores[seat]);
    for (int seat : pot.eligible) {
      if (scores[seat] == best) pot.winners.push_back(seat);
    }
    std::sort(pot.winners.begin(), pot.winners.end(), [&](int a, int b) {
      return (a - button - 1 + n) % n < (b - button - 1 + n) % n;
    });
    const int k = static_cast<int>(pot.winners.size());
    for (int i = 0; i < k; ++i) {
      const int share = pot.amount / k + (i < pot.amount % k ? 1 : 0);
      pot.shares[pot.winners[i]] = share;
      outcome.payouts[pot.winners[i]] += share;
    }
  }
  settle(std::move(outcome));
}

void Table::settle(HandResult&& outcome) {
  outcome.contributions.resize(seats.size());
  for (Seat& s : seats) {
    outcome.contributions[s.id] = s.total_bet;
    s.stack += outcome.payouts[s.id];
    s.street_bet = 0;
    s.total_bet = 0;
  }
  result = std::move(outcome);
  phase = Phase::Complete;
  actor = -1;
  current_bet = 0;
  std::fill(pending_.begin(), pending_.end(), false);
  TableEvent event;
  event.kind = EventKind::Finish;
  event.pot = result.pot;
  event.showdown = result.showdown;
  event.payouts = result.payouts;
  record(std::move(event));
}

void Table::record(TableEvent event) {
  event.phase = phase;
  event.seq = static_cast<int>(events.size());
  events.push_back(std::move(event));
  if (event_observer) {
    fill_view(0, observer_view_, true);
    event_observer(events.back(), observer_view_);
  }
  if (moment_observer) moment_observer(events.back(), moment_for(0));
}

namespace {

// The fields that a table, its views and their moments all hold under the same names.
template <class From, class To>
void copy_turn_fields(const From& from, To& to) {
  to.phase = from.phase;
  to.actor = from.actor;
  to.button = from.button;
  to.small_blind_seat = from.small_blind_seat;
  to.big_blind_seat = from.big_blind_seat;
  to.big_blind = from.big_blind;
  to.current_bet = from.current_bet;
}

}  // namespace

bool Table::shows_hole(const Seat& seat, int viewer) const {
  return seat.id == viewer || (phase == Phase::Complete && result.valid && result.showdown && seat.live());
}

PlayerView Table::view_for(int viewer) const {
  PlayerView view;
  fill_view(viewer, view, true);
  return view;
}

PlayerView Table::view_without_events(int viewer) const {
  PlayerView view;
  fill_view(viewer, view, false);
  return view;
}

void Table::fill_view(int viewer, PlayerView& view, bool with_events) const {
  view.viewer = viewer;
  // Seat by seat rather than a copy and a clear: hidden hole cards are never copied, and every
  // field is assigned, so nothing of what the view held before survives.
  view.seats.resize(seats.size());
  for (std::size_t i = 0; i < seats.size(); ++i) {
    const Seat& s = seats[i];
    Seat& out = view.seats[i];
    out.id = s.id;
    out.name = s.name;
    out.stack = s.stack;
    if (shows_hole(s, viewer)) {
      out.hole = s.hole;
    } else {
      out.hole.clear();
    }
    out.in_hand = s.in_hand;
    out.folded = s.folded;
    out.street_bet = s.street_bet;
    out.total_bet = s.total_bet;
    out.acted_at = -1;
    out.style = s.style;
  }
  view.board = board;
  copy_turn_fields(*this, view);
  view.pot = pot_size();
  view.hand = hand_number;
  view.legal = legal_actions(viewer);
  if (with_events) {
    view.events = events;
  } else {
    view.events.clear();
  }
  view.result = result;
}

ViewMoment Table::moment_for(int viewer) const {
  ViewMoment moment;
  moment.seat_count = static_cast<std::uint8_t>(std::min(seats.size(), moment.seats.size()));
  for (std::size_t i = 0; i < moment.seat_count; ++i) {
    const Seat& s = seats[i];
    SeatMoment& at = moment.seats[i];
    at.stack = s.stack;
    at.street_bet = s.street_bet;
    at.total_bet = s.total_bet;
    if (shows_hole(s, viewer)) {
      at.hole_count = static_cast<std::uint8_t>(std::min(s.hole.size(), at.hole.size()));
      std::copy_n(s.hole.begin(), at.hole_count, at.hole.begin());
    }
    at.in_hand = s.in_hand;
    at.folded = s.folded;
  }
  moment.board_count = static_cast<std::uint8_t>(std::min(board.size(), moment.board.size()));
  std::copy_n(board.begin(), moment.board_count, moment.board.begin());
  copy_turn_fields(*this, moment);
  moment.pot = pot_size();
  moment.hand = hand_number;
  moment.legal = legal_actions(viewer);
  moment.result = result.valid;
  return moment;
}

PlayerView view_of(const ViewMoment& moment, const PlayerView& lasting) {
  PlayerView view;
  view.viewer = lasting.viewer;
  view.seats.resize(moment.seat_count);
  for (std::size_t i = 0; i < view.seats.size(); ++i) {
    const SeatMoment& at = moment.seats[i];
    Seat& seat = view.seats[i];
    if (i < lasting.seats.size()) {
      seat.id = lasting.seats[i].id;
      seat.name = lasting.seats[i].name;
      seat.style = lasting.seats[i].style;
    }
    seat.stack = at.stack;
    seat.hole.assign(at.hole.begin(), at.hole.begin() + at.hole_count);
    seat.in_hand = at.in_hand;
    seat.folded = at.folded;
    seat.street_bet = at.street_bet;
    seat.total_bet = at.total_bet;
    seat.acted_at = -1;
  }
  view.board.assign(moment.board.begin(), moment.board.begin() + moment.board_count);
  copy_turn_fields(moment, view);
  view.pot = moment.pot;
  view.hand = moment.hand;
  view.legal = moment.legal;
  if (moment.result) view.result = lasting.result;
  return view;
}

json Table::record_state() const {
  json names = json::array();
  for (const Seat& s : seats) names.push_back(s.name);
  json event_list = json::array();
  for (const auto& event : events) event_list.push_back(to_json_value(event));
  return {{"schema_version", 1},
          {"hand", hand_number},
          {"button", button},
          {"seat_names", names},
          {"small_blind", small_blind},
          {"big_blind", big_blind},
          {"starting_stacks", starting_stacks_},
          {"deck", starting_deck_},
          {"events", event_list},
          {"result", to_json_value(result)}};
}

json Table::completed_record() const {
  if (phase != Phase::Complete) return json::object();
  return record_state();
}

}  // namespace qm
