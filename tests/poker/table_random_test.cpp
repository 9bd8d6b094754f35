// Randomised play-out of the table engine: many tables of random sizes, blinds and stacks (short and
// empty ones included) play hands of random legal actions, and every invariant of the engine is
// checked after every step. A sample of hands also checks every player view for hidden cards and
// replays its stored record through a fresh table.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "poker/evaluator.h"
#include "poker/fast_rank.h"
#include "poker/rng.h"
#include "poker/table.h"
#include "table_test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define QM_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_UNDER_ASAN 1
#endif
#endif
#ifndef QM_UNDER_ASAN
#define QM_UNDER_ASAN 0
#endif

namespace qm {
namespace {

using nlohmann::json;

// Sanitised builds run many times slower; 20,000 hands still reach every situation counted below.
constexpr int HANDS = QM_UNDER_ASAN ? 20'000 : 100'000;
// One hand in this many also checks every view and replays its record (both far slower than play),
constexpr int SAMPLE_EVERY = QM_UNDER_ASAN ? 100 : 50;
// and one in this many compares its showdown with the evaluator's own subset search.
constexpr int EVALUATOR_EVERY = QM_UNDER_ASAN ? 40 : 10;

bool betting(Phase phase) { return phase != Phase::Idle && phase != Phase::Complete; }

std::size_t board_size(Phase phase) {
  switch (phase) {
    case Phase::Flop: return 3;
    case Phase::Turn: return 4;
    case Phase::River: return 5;
    default: return 0;
  }
}

// The checks of one table across its hands. Each returns "" or a description of the first violation.
class Invariants {
 public:
  explicit Invariants(const Table& table) : total_(table.chip_total()) {}

  // Once per hand, right after a successful start_hand.
  std::string at_start(const Table& table) {
    checked_events_ = 0;
    std::uint64_t seen = 0;
    for (int c : table.starting_deck()) {
      if (c >= 0 && c < DECK_SIZE) seen |= 1ULL << c;
    }
    if (table.starting_deck().size() != DECK_SIZE || seen != (1ULL << DECK_SIZE) - 1) {
      return "starting deck is not a permutation of the 52 cards";
    }
    const auto& starting = table.starting_stacks();
    if (static_cast<int>(starting.size()) != table.seat_count()) return "starting stacks of the wrong length";
    std::vector<int> funded;
    for (int i = 0; i < table.seat_count(); ++i) {
      if (starting[i] > 0) funded.push_back(i);
    }
    const int n = static_cast<int>(funded.size());
    if (n < 2) return "hand started with fewer than two funded seats";
    for (int seat : {table.button, table.small_blind_seat, table.big_blind_seat}) {
      if (seat < 0 || seat >= table.seat_count() || starting[seat] == 0) return "button or blind on an unfunded seat";
    }
    if ((n == 2) != (table.small_blind_seat == table.button)) return "small blind on the button exactly when heads-up";
    if (table.small_blind_seat == table.big_blind_seat) return "one seat posts both blinds";
    // Deal order: s1..sn from the first funded seat after the button.
    deal_order_.clear();
    for (int step = 1; step <= table.seat_count(); ++step) {
      const int seat = (table.button + step) % table.seat_count();
      if (starting[seat] > 0) deal_order_.push_back(seat);
    }
    return "";
  }

  // After every start and every accepted action.
  std::string after_step(const Table& table) {
    const int n_seats = table.seat_count();
    const auto& starting = table.starting_stacks();
    const auto& deck = table.starting_deck();
    const int n = static_cast<int>(deal_order_.size());

    // Chips: the total is constant, and within a hand every seat's chips are its starting stack.
    int stacks = 0;
    int bets = 0;
    for (const Seat& s : table.seats) {
      stacks += s.stack;
      bets += s.total_bet;
      if (s.stack < 0 || s.street_bet < 0 || s.street_bet > s.total_bet) return "negative stack or bet";
    }
    if (stacks + bets != total_ || table.chip_total() != total_) return "chip total changed";
    if (table.pot_size() != bets) return "pot differs from the sum of total bets";

    // Cards: dealt exactly to the seats in the hand, from their fixed deck positions.
    for (int i = 0; i < n; ++i) {
      const Seat& s = table.seats[deal_order_[i]];
      if (s.hole.size() != 2 || s.hole[0] != deck[i] || s.hole[1] != deck[n + i]) {
        return "hole cards not from their deck positions";
      }
    }
    for (int i = 0; i < n_seats; ++i) {
      const Seat& s = table.seats[i];
      if (s.in_hand != (starting[i] > 0)) return "in_hand differs from having chips at the start";
      if (!s.in_hand && (!s.hole.empty() || s.folded || s.total_bet != 0)) return "a seat not dealt in takes part";
      if (s.in_hand && s.hole.size() != 2) return "a seat in the hand without two hole cards";
    }
    const std::array<int, 5> board_positions = {2 * n + 1, 2 * n + 2, 2 * n + 3, 2 * n + 5, 2 * n + 7};
    for (std::size_t i = 0; i < table.board.size(); ++i) {
      if (i >= 5 || table.board[i] != deck[board_positions[i]]) return "board card not from its deck position";
    }

    // Events: numbered in order, each stamped with a phase that fits its kind.
    if (auto error = check_new_events(table); !error.empty()) return error;

    int live = 0;
    int can_act = 0;
    int highest_street = 0;
    for (const Seat& s : table.seats) {
      live += s.live();
      can_act += s.can_act();
      highest_street = std::max(highest_street, s.street_bet);
    }
    if (betting(table.phase)) {
      if (table.actor < 0 || table.actor >= n_seats || !table.seats[table.actor].can_act()) {
        return "actor is not a seat that can act";
      }
      if (live < 2) return "hand still running with one live seat";
      if (table.board.size() != board_size(table.phase)) return "board size does not fit the phase";
      if (highest_street > table.current_bet) return "a street bet above the bet to match";
      if (table.min_raise < table.big_blind) return "minimum raise increment below the big blind";
      for (int i = 0; i < n_seats; ++i) {
        const Seat& s = table.seats[i];
        if (s.stack + s.total_bet != starting[i]) return "a seat's chips changed other than by betting";
        if (table.legal_actions(i).valid != (i == table.actor)) return "legal set for a seat other than the actor";
      }
      const LegalActions legal = table.legal_actions(table.actor);
      const Seat& a = table.seats[table.actor];
      const int due = std::max(0, table.current_bet - a.street_bet);
      if (!legal.fold || legal.check != (due == 0) || legal.call != (due > 0) || legal.to_call != due ||
          legal.call_amount != std::min(due, a.stack) || legal.max_raise_to != a.street_bet + a.stack ||
          legal.min_raise_to != table.current_bet + table.min_raise) {
        return "legal set inconsistent with the seat";
      }
      if (legal.raise && (legal.max_raise_to <= table.current_bet || can_act < 2)) return "raise offered when impossible";
      if (legal.all_in != (legal.max_raise_to <= table.current_bet || legal.raise)) return "all_in flag inconsistent";
      return "";
    }

    if (table.phase != Phase::Complete) return "unexpected phase";
    if (table.actor != -1) return "actor set after the hand";
    for (const Seat& s : table.seats) {
      if (s.street_bet != 0 || s.total_bet != 0) return "bets left after the hand";
    }
    return check_result(table, live);
  }

 private:
  std::string check_new_events(const Table& table) {
    const auto& events = table.events;
    for (std::size_t i = checked_events_; i < events.size(); ++i) {
      const TableEvent& e = events[i];
      if (e.seq != static_cast<int>(i)) return "event seq is not its index";
      const bool expected_kind = (i == 0) == (e.kind == EventKind::Start) &&
                                 ((i == 1 || i == 2) == (e.kind == EventKind::Blind));
      if (!expected_kind) return "hand does not open with start, blind, blind";
      if (i == 1 && e.seat != table.small_blind_seat) return "first blind not the small blind";
      if (i == 2 && e.seat != table.big_blind_seat) return "second blind not the big blind";
      if ((e.kind == EventKind::Finish) != (e.phase == Phase::Complete)) return "finish and phase complete disagree";
      if (e.kind == EventKind::Finish && i + 1 != events.size()) return "an event after finish";
      if (e.kind == EventKind::Street && e.board.size() != board_size(e.phase)) return "street event of the wrong size";
      if ((e.kind == EventKind::Start || e.kind == EventKind::Blind) && e.phase != Phase::Preflop) {
        return "start or blind outside preflop";
      }
      if (e.kind == EventKind::Action && (e.paid < 0 || e.seat < 0 || e.seat >= table.seat_count())) {
        return "malformed action event";
      }
    }
    checked_events_ = events.size();
    return "";
  }

  std::string check_result(const Table& table, int live) {
    const HandResult& r = table.result;
    const auto& starting = table.starting_stacks();
    if (!r.valid) return "complete without a result";
    const int n_seats = table.seat_count();
    if (static_cast<int>(r.payouts.size()) != n_seats || static_cast<int>(r.contributions.size()) != n_seats) {
      return "payouts or contributions not one per seat";
    }
    const int paid = std::accumulate(r.payouts.begin(), r.payouts.end(), 0);
    const int put_in = std::accumulate(r.contributions.begin(), r.contributions.end(), 0);
    if (paid != r.pot || put_in != r.pot) return "payouts or contributions do not add up to the pot";
    // Every uncalled chip went back: whoever put in the most was matched by at least one other seat.
    const int most = *std::max_element(r.contributions.begin(), r.contributions.end());
    if (std::count(r.contributions.begin(), r.contributions.end(), most) < 2) {
      return "the largest contribution was never matched";
    }
    for (int i = 0; i < n_seats; ++i) {
      if (table.seats[i].stack != starting[i] - r.contributions[i] + r.payouts[i]) return "stack after the hand is off";
    }
    const TableEvent& finish = table.events.back();
    if (finish.kind != EventKind::Finish || finish.payouts != r.payouts || finish.pot != r.pot ||
        finish.showdown != r.showdown) {
      return "finish event disagrees with the result";
    }
    if (!r.showdown) {
      if (live != 1 || !r.ranks.empty() || r.pots.size() != 1) return "a hand without showdown needs one live seat";
    } else {
      if (table.board.size() != 5) return "showdown without a full board";
      if (static_cast<int>(r.ranks.size()) != live) return "ranks not one per live seat";
      for (const auto& [seat, evaluation] : r.ranks) {
        if (auto error = check_evaluation(table, seat, evaluation); !error.empty()) return error;
      }
    }
    int pots_total = 0;
    int previous_size = n_seats + 1;
    for (const PotEntry& pot : r.pots) {
      pots_total += pot.amount;
      if (pot.eligible.empty() || pot.winners.empty()) return "a pot with nobody to win it";
      if (!std::is_sorted(pot.eligible.begin(), pot.eligible.end())) return "eligible seats not in seat order";
      if (static_cast<int>(pot.eligible.size()) >= previous_size) return "a side pot not narrower than the one before";
      previous_size = static_cast<int>(pot.eligible.size());
      int best = -1;
      for (int seat : pot.eligible) {
        if (!table.seats[seat].live()) return "a folded seat is eligible";
        if (r.showdown) best = std::max(best, r.ranks.at(seat).score);
      }
      int shares = 0;
      int last_share = pot.amount + 1;
      int last_distance = -1;
      for (int seat : pot.winners) {
        if (std::find(pot.eligible.begin(), pot.eligible.end(), seat) == pot.eligible.end()) return "winner not eligible";
        if (r.showdown && r.ranks.at(seat).score != best) return "winner without the best hand";
        const int distance = (seat - table.button - 1 + n_seats) % n_seats;
        if (distance <= last_distance) return "winners not ordered from the button's left";
        last_distance = distance;
        const int share = pot.shares.at(seat);
        const int k = static_cast<int>(pot.winners.size());
        if (share > last_share || share < pot.amount / k || share > pot.amount / k + 1) {
          return "odd chips not given to the first winners";
        }
        last_share = share;
        shares += share;
      }
      if (shares != pot.amount) return "shares do not add up to the pot";
      if (r.showdown) {
        for (int seat : pot.eligible) {
          const bool won = std::find(pot.winners.begin(), pot.winners.end(), seat) != pot.winners.end();
          if (!won && r.ranks.at(seat).score == best) return "a tied best hand left out";
        }
      }
    }
    if (pots_total != r.pot) return "pots do not add up to the pot";
    return "";
  }

  // A showdown evaluation against the reference scorer: score, category, name, kickers unpacked
  // from the score, and five chosen cards taken in input order from hole cards then board.
  static std::string check_evaluation(const Table& table, int seat, const Evaluation& evaluation) {
    if (!table.seats[seat].live()) return "a folded seat was ranked";
    std::vector<Card> cards = table.seats[seat].hole;
    cards.insert(cards.end(), table.board.begin(), table.board.end());
    const int score = Rank::score_reference(cards.data(), static_cast<int>(cards.size()));
    if (evaluation.score != score) return "showdown score differs from the reference scorer";
    if (evaluation.category != score_category(score) || evaluation.name != NAMES[evaluation.category]) {
      return "showdown category or name does not fit the score";
    }
    int packed = evaluation.category;
    for (int k : evaluation.kickers) packed = packed * 15 + k;
    for (std::size_t i = evaluation.kickers.size(); i < 5; ++i) packed *= 15;
    if (packed != score) return "showdown kickers do not pack to the score";
    if (evaluation.cards.size() != 5) return "showdown evaluation without five cards";
    std::size_t from = 0;
    for (Card c : evaluation.cards) {
      const auto at = std::find(cards.begin() + static_cast<std::ptrdiff_t>(from), cards.end(), c);
      if (at == cards.end()) return "chosen cards not in input order";
      from = static_cast<std::size_t>(at - cards.begin()) + 1;
    }
    if (Rank::score_reference(evaluation.cards.data(), 5) != score) return "chosen five do not make the score";
    return "";
  }

  int total_;
  std::size_t checked_events_ = 0;
  std::vector<int> deal_order_;  // funded seats from the first one after the button
};

// What a refused call may not change, compared cheaply enough to do thousands of times.
struct Signature {
  std::vector<std::array<int, 6>> seats;
  std::array<int, 6> fields;
  std::size_t events;
  std::size_t board;
  LegalActions legal;
  bool operator==(const Signature&) const = default;
};

Signature signature(const Table& table) {
  Signature sig;
  for (const Seat& s : table.seats) {
    sig.seats.push_back({s.stack, s.street_bet, s.total_bet, s.acted_at, s.folded, static_cast<int>(s.hole.size())});
  }
  sig.fields = {table.actor, static_cast<int>(table.phase), table.current_bet, table.min_raise, table.button,
                table.hand_number};
  sig.events = table.events.size();
  sig.board = table.board.size();
  sig.legal = table.legal_actions(table.actor);
  return sig;
}

// An action the actor may not take right now: an unknown name, a flag the legal set denies, or a
// raise total outside its bounds.
Decision illegal_choice(const Table& table, Rng& rng) {
  const LegalActions legal = table.legal_actions(table.actor);
  std::vector<Decision> options = {{"bet", 20}, {"", 0}};
  if (!legal.check) options.push_back({"check", 0});
  if (!legal.call) options.push_back({"call", 0});
  if (!legal.all_in) options.push_back({"all_in", 0});
  if (!legal.raise) options.push_back({"raise", legal.max_raise_to});
  if (legal.raise) {
    options.push_back({"raise", legal.max_raise_to + 1});
    options.push_back({"raise", table.current_bet});
    if (legal.min_raise_to - 1 > table.current_bet && legal.min_raise_to - 1 < legal.max_raise_to) {
      options.push_back({"raise", legal.min_raise_to - 1});
    }
  }
  return options[rng.below(static_cast<int>(options.size()))];
}

Decision random_choice(const LegalActions& legal, Rng& rng) {
  const int roll = rng.below(100);
  if (roll < 10) return {"fold", 0};
  if (roll < 55) return {legal.check ? "check" : "call", 0};
  if (roll < 85 && legal.raise) {
    const int low = std::min(legal.min_raise_to, legal.max_raise_to);
    if (rng.below(3) == 0) return {"raise", low};
    return {"raise", rng.range(low, legal.max_raise_to)};
  }
  if (roll < 95 && legal.all_in) return {"all_in", 0};
  return {legal.check ? "check" : "call", 0};
}

std::vector<int> random_stacks(Rng& rng, int seats, int big_blind) {
  std::vector<int> stacks(seats);
  for (int& stack : stacks) {
    const int roll = rng.below(100);
    if (roll < 12) stack = 0;
    else if (roll < 24) stack = rng.range(1, big_blind);
    else if (roll < 45) stack = rng.range(big_blind, 20 * big_blind);
    else stack = rng.range(20 * big_blind, 300 * big_blind);
  }
  if (std::count_if(stacks.begin(), stacks.end(), [](int s) { return s > 0; }) < 2) {
    stacks[0] = rng.range(1, 100 * big_blind);
    stacks[seats - 1] = rng.range(1, 100 * big_blind);
  }
  return stacks;
}

struct Coverage {
  int showdowns = 0, fold_outs = 0, side_pots = 0, split_pots = 0, refunds = 0, short_raises = 0, run_outs = 0,
      heads_up = 0, sit_outs = 0, refusals = 0, replays = 0;
};

TEST(TableRandomPlay, EveryInvariantHoldsAfterEveryActionOfManyRandomHands) {
  Rng rng(20240611);
  Coverage seen;
  int hands = 0;
  int table_index = 0;
  while (hands < HANDS) {
    // A fresh table: 2 to 9 seats, usually the app's blinds, sometimes others.
    const int seats = rng.range(2, 9);
    int small = 5;
    int big = 10;
    if (rng.below(10) < 3) {
      small = rng.range(1, 20);
      big = rng.range(small, 3 * small);
    }
    const std::vector<int> stacks = random_stacks(rng, seats, big);
    Table table(stacks, small, big, static_cast<std::int64_t>(rng.next_u64() >> 1));
    Invariants check(table);
    ++table_index;
    const int hands_here = rng.range(1, 40);
    for (int h = 0; h < hands_here && hands < HANDS; ++h) {
      std::vector<int> funded;
      for (const Seat& s : table.seats) {
        if (s.stack > 0) funded.push_back(s.id);
      }
      if (funded.size() < 2) {
        ASSERT_EQ(table.start_hand(), "至少需要两名有筹码的玩家");
        break;
      }
      const int button = rng.below(10) == 0 ? funded[rng.below(static_cast<int>(funded.size()))] : -1;
      std::vector<int> deck;
      if (rng.below(20) == 0) {
        deck.resize(DECK_SIZE);
        std::iota(deck.begin(), deck.end(), 0);
        for (int i = DECK_SIZE - 1; i >= 1; --i) std::swap(deck[i], deck[rng.below(i + 1)]);
      }
      const bool sampled = hands % SAMPLE_EVERY == 0;
      int observed = 0;
      if (sampled) {
        table.event_observer = [&observed](const TableEvent& event, const PlayerView& view) {
          EXPECT_EQ(event.seq, observed);
          EXPECT_EQ(view.events.size(), static_cast<std::size_t>(observed + 1));
          ++observed;
        };
      } else {
        table.event_observer = nullptr;
      }

      const std::string context = "table " + std::to_string(table_index) + " hand " + std::to_string(h + 1);
      ASSERT_EQ(table.start_hand(button, deck), "") << context;
      ASSERT_EQ(check.at_start(table), "") << context;
      if (!deck.empty()) {
        ASSERT_EQ(table.starting_deck(), deck) << context;
      }
      ASSERT_EQ(check.after_step(table), "") << context << " after the blinds";
      if (funded.size() == 2) ++seen.heads_up;
      if (static_cast<int>(funded.size()) < seats) ++seen.sit_outs;

      int steps = 0;
      while (table.actor >= 0) {
        ASSERT_LT(++steps, 200) << context << ": the hand does not end";
        if (sampled) {
          ASSERT_EQ(test::view_leak(table), "") << context;
        }
        if (rng.below(50) == 0) {
          const Decision bad = illegal_choice(table, rng);
          const Signature before = signature(table);
          EXPECT_NE(table.act(table.actor, bad), "") << context << " accepted " << bad.action << " " << bad.amount;
          const int other = (table.actor + 1 + rng.below(table.seat_count() - 1)) % table.seat_count();
          EXPECT_EQ(table.act(other, "fold"), "尚未轮到该玩家行动") << context;
          ASSERT_TRUE(signature(table) == before) << context << ": a refused " << bad.action << " changed the table";
          ++seen.refusals;
        }
        const LegalActions legal = table.legal_actions(table.actor);
        const Decision choice = random_choice(legal, rng);
        const int actor = table.actor;
        ASSERT_EQ(table.act(actor, choice), "") << context << ": legal " << choice.action << " " << choice.amount
                                                 << " refused";
        const TableEvent& last_action = [&]() -> const TableEvent& {
          for (auto it = table.events.rbegin(); it != table.events.rend(); ++it) {
            if (it->kind == EventKind::Action) return *it;
          }
          return table.events.front();
        }();
        if (last_action.action == "raise" && !last_action.full_raise) ++seen.short_raises;
        ASSERT_EQ(check.after_step(table), "") << context << " after seat " << actor << " " << choice.action << " "
                                               << choice.amount;
      }
      ASSERT_EQ(table.phase, Phase::Complete) << context;
      ++hands;

      const HandResult& r = table.result;
      (r.showdown ? seen.showdowns : seen.fold_outs)++;
      if (r.pots.size() > 1) ++seen.side_pots;
      for (const PotEntry& pot : r.pots) seen.split_pots += pot.winners.size() > 1;
      for (const TableEvent& e : table.events) seen.refunds += e.kind == EventKind::Refund;
      for (std::size_t i = 1; i < table.events.size(); ++i) {
        seen.run_outs += table.events[i].kind == EventKind::Street && table.events[i - 1].kind == EventKind::Street;
      }
      if (hands % EVALUATOR_EVERY == 0) {
        // The evaluator's own subset search must pick the very same five as the showdown did.
        for (const auto& [seat, evaluation] : r.ranks) {
          std::vector<Card> cards = table.seats[seat].hole;
          cards.insert(cards.end(), table.board.begin(), table.board.end());
          ASSERT_EQ(evaluation, Evaluator::evaluate(cards)) << context << " seat " << seat;
        }
      }
      if (sampled) {
        ASSERT_EQ(test::view_leak(table), "") << context;
        table.event_observer = nullptr;
        EXPECT_EQ(observed, static_cast<int>(table.events.size())) << context;
        const json stored = test::as_doubles(json::parse(table.completed_record().dump(), nullptr, false));
        ASSERT_EQ(test::replay_mismatch(stored), "") << context;
        ++seen.replays;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
  // The random mix must keep reaching the situations the rules are hardest on.
  EXPECT_EQ(hands, HANDS);
  for (const auto& [name, count] : std::vector<std::pair<std::string, int>>{
           {"showdowns", seen.showdowns}, {"fold-outs", seen.fold_outs}, {"side pots", seen.side_pots},
           {"split pots", seen.split_pots}, {"refunds", seen.refunds}, {"short all-in raises", seen.short_raises},
           {"run-outs", seen.run_outs}, {"heads-up hands", seen.heads_up}, {"hands with sit-outs", seen.sit_outs},
           {"refusals", seen.refusals}, {"replays", seen.replays}}) {
    EXPECT_GT(count, 0) << "never reached: " << name;
  }
}

}  // namespace
}  // namespace qm
