#include "poker/local_bot.h"

#include <algorithm>
#include <cmath>

#include "poker/fast_rank.h"
#include "poker/opponent_profiles.h"
#include "poker/sizing.h"

namespace qm {

namespace {

double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }
double lerp(double a, double b, double t) { return a + (b - a) * t; }
int clamp_level(int value) { return std::clamp(value, 0, 2); }

bool valid_hole(const Seat& seat) {
  return seat.hole.size() == 2 && seat.hole[0] >= 0 && seat.hole[0] < DECK_SIZE && seat.hole[1] >= 0 &&
         seat.hole[1] < DECK_SIZE && seat.hole[0] != seat.hole[1];
}

// The bot reads only views a table can produce; anything else gets the safest legal action.
bool readable(const PlayerView& view, const Seat& me) {
  if (!valid_hole(me) || view.board.size() > 5) return false;
  std::array<bool, DECK_SIZE> seen{};
  seen[static_cast<std::size_t>(me.hole[0])] = seen[static_cast<std::size_t>(me.hole[1])] = true;
  for (Card c : view.board) {
    if (c < 0 || c >= DECK_SIZE || seen[static_cast<std::size_t>(c)]) return false;
    seen[static_cast<std::size_t>(c)] = true;
  }
  return true;
}

Decision check_or_call(const LegalActions& legal, bool call) {
  if (legal.check) return {"check", 0};
  if (call && legal.call) return {"call", 0};
  return {"fold", 0};
}

Decision raise_to(int total) { return {"raise", total}; }

// Live opponents of the actor, in seat order.
int live_opponents(const PlayerView& view, int actor, std::array<int, LocalBot::MAX_OPPONENTS>& out) {
  int count = 0;
  for (const Seat& s : view.seats) {
    if (s.id == actor || !s.live()) continue;
    if (count == LocalBot::MAX_OPPONENTS) break;  // no table holds more; a malformed view is cut
    out[static_cast<std::size_t>(count++)] = s.id;
  }
  return count;
}

const Seat* seat_by_id(const PlayerView& view, int id) {
  if (id >= 0 && id < static_cast<int>(view.seats.size()) && view.seats[static_cast<std::size_t>(id)].id == id) {
    return &view.seats[static_cast<std::size_t>(id)];
  }
  for (const Seat& s : view.seats) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

}  // namespace

LocalBot::LocalBot(std::int64_t seed, int style_index, int level)
    : style(clamp_level(style_index)), difficulty(clamp_level(level)), rng(seed) {}

std::string LocalBot::style_name() const { return Profiles::label(clamp_level(difficulty), clamp_level(style)); }

bool LocalBot::chance(double edge, double precision) { return rng.uniform() < sigmoid(edge * precision); }

bool LocalBot::in_position(const PlayerView& view, int seat) {
  const int n = static_cast<int>(view.seats.size());
  if (n == 0 || view.button < 0 || view.button >= n) return false;
  // The last seat to act after the flop is the first one met walking back from the button.
  for (int step = 0; step < n; ++step) {
    const Seat& s = view.seats[static_cast<std::size_t>((view.button - step + n) % n)];
    if (s.live() && s.stack > 0) return s.id == seat;
  }
  return false;
}

double LocalBot::private_draw(std::span<const Card> hole, std::span<const Card> board) {
  if (board.size() < 3 || board.size() >= 5) return 0.0;
  double draw = 0.0;

  // Flush draw: four of a suit, at least one of them ours.
  std::array<int, 4> suits{};
  std::array<bool, 4> hole_suit{};
  for (Card c : board) ++suits[static_cast<std::size_t>(suit_index(c))];
  for (Card c : hole) {
    ++suits[static_cast<std::size_t>(suit_index(c))];
    hole_suit[static_cast<std::size_t>(suit_index(c))] = true;
  }
  for (int s = 0; s < 4; ++s) {
    if (suits[static_cast<std::size_t>(s)] == 4 && hole_suit[static_cast<std::size_t>(s)]) {
      draw += 0.20;
      break;
    }
  }

  // Straight draw: a window one card short that one of our own values helps to fill.
  unsigned board_mask = 0;
  for (Card c : board) board_mask |= 1u << rank_value(c);
  if (board_mask & (1u << 14)) board_mask |= 1u << 1;
  unsigned private_mask = 0;
  for (Card c : hole) {
    const unsigned bit = 1u << rank_value(c);
    if (board_mask & bit) continue;
    private_mask |= bit;
    if (rank_value(c) == 14) private_mask |= 1u << 1;
  }
  const unsigned all = board_mask | private_mask;
  unsigned recorded = 0;
  for (int top = 5; top <= 14; ++top) {
    const unsigned window = 0x1Fu << (top - 4);
    const unsigned absent = window & ~all;
    if (absent != 0 && (absent & (absent - 1)) == 0 && (window & private_mask) != 0) recorded |= absent;
  }
  draw += std::min(0.16, 0.08 * std::popcount(recorded));
  return draw;
}

LocalBot::PreflopPlan LocalBot::preflop_plan(const PlayerView& view, int level, int style_index) {
  level = clamp_level(level);
  style_index = clamp_level(style_index);
  PreflopPlan plan;
  const Seat* me = seat_by_id(view, view.actor);
  if (me == nullptr) return plan;
  const int big_blind = std::max(1, view.big_blind);
  const LegalActions& legal = view.legal;

  // Hand, position, players and whether the pot is still unopened.
  plan.strength = Ranges::preflop_strength(me->hole);
  plan.position = Ranges::seat_position(view, view.actor);
  plan.active = static_cast<int>(std::count_if(view.seats.begin(), view.seats.end(), [](const Seat& s) { return s.live(); }));
  plan.opening = view.current_bet <= big_blind;
  plan.in_position = in_position(view, view.actor);

  // Raises so far, and calls before the first raise.
  for (const TableEvent& e : view.events) {
    if (e.kind != EventKind::Action) continue;
    if (e.action == "raise") {
      ++plan.raises;
    } else if (e.action == "call" && plan.raises == 0) {
      ++plan.limpers;
    }
  }

  // The entry threshold: position, pressure already shown, price, and short stacks.
  static constexpr std::array<double, 3> shifts = {0.0, -0.055, 0.055};
  const double a = shifts[static_cast<std::size_t>(style_index)];
  double threshold;
  switch (plan.position) {
    case Position::Button:
    case Position::ButtonSmallBlind: threshold = plan.active == 2 ? 0.41 : 0.50; break;
    case Position::Cutoff: threshold = 0.56; break;
    case Position::Hijack: threshold = 0.59; break;
    case Position::SmallBlind: threshold = 0.56; break;
    case Position::BigBlind: threshold = 0.51; break;
    default: threshold = 0.64; break;
  }
  if (level == 0) threshold = 0.36;
  if (!plan.opening) threshold += 0.10 + 0.055 * std::max(0, plan.raises - 1);
  const double cost_bb = static_cast<double>(legal.call_amount) / big_blind;
  if (cost_bb > 5.0) threshold += std::min(0.22, std::log(cost_bb / 5.0) * 0.10);
  const double price = legal.call_amount / std::max(1.0, static_cast<double>(view.pot) + legal.call_amount);
  if (level >= 1 && price < 0.18) threshold -= 0.04;
  if (level == 2 && plan.opening && me->stack + me->street_bet < 25 * big_blind) threshold -= 0.035;
  plan.threshold = threshold;

  // Entering is a soft threshold; higher levels are sharper.
  static constexpr std::array<double, 3> precisions = {10.0, 32.0, 48.0};
  plan.precision = precisions[static_cast<std::size_t>(level)];
  plan.enter_probability = sigmoid((plan.strength - threshold + 0.35 * a) * plan.precision);

  // Premium hands play on whatever the threshold says.
  plan.premium = plan.raises <= 1 ? plan.strength >= 0.87 : plan.strength >= 0.94;

  // How often an entering hand raises rather than calls.
  double raise_chance = plan.opening ? 0.85 : (plan.premium ? 0.88 : 0.08);
  if (level == 0) raise_chance = plan.premium ? 0.60 : 0.25;
  if (level == 2 && plan.raises == 1 && plan.active <= 3 && me->hole.size() == 2 &&
      suit_index(me->hole[0]) == suit_index(me->hole[1]) &&
      (rank_value(me->hole[0]) == 14 || rank_value(me->hole[1]) == 14)) {
    raise_chance += 0.10;
  }
  plan.raise_chance = std::clamp(raise_chance + 2.0 * a, 0.02, 0.98);

  // The size a raise would go to.
  if (legal.raise) {
    if (plan.opening) {
      plan.raise_to = Sizing::from_bb((level == 0 ? 3.0 : 2.5) + plan.limpers, big_blind, legal);
    } else {
      const double factor = plan.in_position ? 3.0 : 3.5;
      plan.raise_to = Sizing::clamp_target(Sizing::round_half_away(view.current_bet * factor), legal);
    }
  }
  return plan;
}

Decision LocalBot::preflop(const PlayerView& view, int level, int style_index) {
  const PreflopPlan plan = preflop_plan(view, level, style_index);
  const bool enter = rng.uniform() < plan.enter_probability;
  if (view.legal.raise && (enter || plan.premium) && plan.raise_to > 0 && rng.uniform() < plan.raise_chance) {
    return raise_to(plan.raise_to);
  }
  return check_or_call(view.legal, enter || plan.premium);
}

double LocalBot::equity_estimate(const PlayerView& view, const Seat& me, std::span<const int> opponents, int level) {
  // The cards we cannot see, and what each opponent has shown.
  std::array<Card, DECK_SIZE> unknown{};
  int unknown_count = 0;
  {
    std::array<bool, DECK_SIZE> known{};
    for (Card c : me.hole) known[static_cast<std::size_t>(c)] = true;
    for (Card c : view.board) {
      if (c >= 0 && c < DECK_SIZE) known[static_cast<std::size_t>(c)] = true;
    }
    for (Card c = 0; c < DECK_SIZE; ++c) {
      if (!known[static_cast<std::size_t>(c)]) unknown[static_cast<std::size_t>(unknown_count++)] = c;
    }
  }
  const int board_size = static_cast<int>(view.board.size());
  const int missing = 5 - board_size;
  const int opponent_count = static_cast<int>(opponents.size());
  const int needed = missing + 2 * opponent_count;
  if (needed > unknown_count || missing < 0) return 0.5;

  struct Reader {
    std::vector<const PublicAction*> actions;
    Position position = Position::Unknown;
    double depth = 0.0;
  };
  std::vector<PublicAction> actions;
  std::array<Reader, MAX_OPPONENTS> readers;
  const bool weighted = level >= 1;
  if (weighted) {
    actions = Ranges::public_actions(view);
    const double own_depth = me.stack + me.total_bet;
    for (int k = 0; k < opponent_count; ++k) {
      Reader& r = readers[static_cast<std::size_t>(k)];
      const Seat* s = seat_by_id(view, opponents[static_cast<std::size_t>(k)]);
      r.position = Ranges::seat_position(view, s->id);
      r.depth = std::min<double>(s->stack + s->total_bet, own_depth) / std::max(1, view.big_blind);
      for (const PublicAction& a : actions) {
        if (a.seat == s->id) r.actions.push_back(&a);
      }
    }
  }

  // Deal the unknown cards many times; weight each deal by how well the opponents' sampled
  // hands explain what they did.
  static constexpr std::array<int, 3> counts = {24, 72, 160};
  const int count = counts[static_cast<std::size_t>(level)];
  const bool record = level == 2;
  if (record) {
    samples.clear();
    samples.reserve(static_cast<std::size_t>(count));
  }
  std::array<Card, 7> hand{};
  std::copy(view.board.begin(), view.board.end(), hand.begin() + 2);
  double total_weight = 0.0, square_weight = 0.0, weighted_share = 0.0, uniform_share = 0.0;
  std::array<Card, DECK_SIZE> deal{};
  for (int n = 0; n < count; ++n) {
    std::copy(unknown.begin(), unknown.begin() + unknown_count, deal.begin());
    for (int i = 0; i < needed; ++i) {
      std::swap(deal[static_cast<std::size_t>(i)], deal[static_cast<std::size_t>(i + rng.below(unknown_count - i))]);
    }
    std::copy(deal.begin(), deal.begin() + missing, hand.begin() + 2 + board_size);
    hand[0] = me.hole[0];
    hand[1] = me.hole[1];
    const int own = Rank::score(hand.data(), 7);
    Sample sample;
    sample.own = own;
    sample.count = opponent_count;
    int best = own;
    int tied = 1;
    bool own_best = true;
    double weight = 1.0;
    for (int k = 0; k < opponent_count; ++k) {
      const Card c1 = deal[static_cast<std::size_t>(missing + 2 * k)];
      const Card c2 = deal[static_cast<std::size_t>(missing + 2 * k + 1)];
      hand[0] = c1;
      hand[1] = c2;
      const int score = Rank::score(hand.data(), 7);
      sample.scores[static_cast<std::size_t>(k)] = score;
      if (score > best) {
        best = score;
        tied = 1;
        own_best = false;
      } else if (score == best) {
        ++tied;
      }
      if (weighted || record) {
        // Features per street board, computed once per deal and shared by that street's actions.
        std::array<Features, 6> by_board{};
        std::array<bool, 6> done{};
        const std::array<Card, 2> cards = {c1, c2};
        auto features_on = [&](int length) -> const Features& {
          const auto slot = static_cast<std::size_t>(length);
          if (!done[slot]) {
            by_board[slot] = Ranges::features(cards, std::span<const Card>(view.board.data(), slot));
            done[slot] = true;
          }
          return by_board[slot];
        };
        if (weighted) {
          const Reader& r = readers[static_cast<std::size_t>(k)];
          for (const PublicAction* a : r.actions) {
            const int length = std::min<int>(static_cast<int>(a->board.size()), board_size);
            weight *= Ranges::likelihood(features_on(length), *a, r.position, r.depth);
          }
        }
        if (record) sample.responses[static_cast<std::size_t>(k)] = features_on(board_size);
      }
    }
    const double share = own_best ? 1.0 / tied : 0.0;
    total_weight += weight;
    square_weight += weight * weight;
    weighted_share += weight * share;
    uniform_share += share;
    if (record) {
      sample.weight = weight;
      samples.push_back(sample);
    }
  }

  // Few effective samples pull the estimate back toward the unweighted equity.
  const double effective = total_weight * total_weight / std::max(square_weight, 1e-30);
  const double trust = std::clamp(effective / 24.0, 0.0, 1.0);
  const double normalizer = std::max(total_weight, 1e-30);
  if (record) {
    for (Sample& s : samples) s.weight = lerp(1.0 / count, s.weight / normalizer, trust);
  }
  return lerp(uniform_share / count, weighted_share / normalizer, trust);
}

int LocalBot::size_comparison(const PlayerView& view, const Seat& me, std::span<const int> opponents, double equity,
                              double realization, double draw, int style_index) {
  // What checking or calling is worth, and the margin a bet must beat it by.
  const double pot = view.pot;
  const double call_cost = view.legal.call_amount;
  const double baseline = std::max(0.0, equity * realization * (pot + call_cost) - call_cost);
  const double bar = std::max(0.2 * view.big_blind, 0.025 * pot);
  static constexpr std::array<double, 3> factors = {1.0, 0.65, 1.35};
  const double factor = factors[static_cast<std::size_t>(style_index)];
  const int opponent_count = static_cast<int>(opponents.size());
  const bool river = view.board.size() >= 5;
  double best_value = baseline + bar;
  int best_size = 0;

  std::array<const Seat*, MAX_OPPONENTS> seats{};
  for (int k = 0; k < opponent_count; ++k) {
    seats[static_cast<std::size_t>(k)] = seat_by_id(view, opponents[static_cast<std::size_t>(k)]);
  }

  // Each size: the chance every opponent folds, what calls add, and our share when called.
  for (const double fraction : {0.33, 0.66, 1.0}) {
    const int target = Sizing::from_pot(fraction, view);
    if (target <= 0) continue;
    bool covered = true;
    for (int k = 0; k < opponent_count; ++k) {
      const Seat& s = *seats[static_cast<std::size_t>(k)];
      if (s.stack + s.street_bet < target) covered = false;
    }
    if (!covered) continue;
    const double cost = target - me.street_bet;
    double value_sum = 0.0, weight_sum = 0.0;
    for (const Sample& sample : samples) {
      double all_fold = 1.0, extra = 0.0, no_better = 1.0;
      std::array<double, MAX_OPPONENTS + 1> ties{};
      ties[0] = 1.0;
      int tied = 0;
      for (int k = 0; k < std::min(sample.count, opponent_count); ++k) {
        const Seat& s = *seats[static_cast<std::size_t>(k)];
        const double owed = target - s.street_bet;
        const double price = owed / std::max(1.0, pot + cost + owed);
        const Features& r = sample.responses[static_cast<std::size_t>(k)];
        const double p = std::clamp(sigmoid(11.0 * (r.strength + 0.65 * r.draw - 0.23 - price)), 0.06, 0.98);
        all_fold *= 1.0 - p;
        extra += p * owed;
        const int score = sample.scores[static_cast<std::size_t>(k)];
        if (score > sample.own) {
          no_better *= 1.0 - p;
        } else if (score == sample.own) {
          // Convolve the count of tied opponents who continue with this one's (fold, continue).
          ++tied;
          for (int t = tied; t >= 1; --t) ties[static_cast<std::size_t>(t)] = ties[static_cast<std::size_t>(t)] * (1.0 - p) + ties[static_cast<std::size_t>(t - 1)] * p;
          ties[0] *= 1.0 - p;
        }
      }
      double share = 0.0;
      for (int t = 0; t <= tied; ++t) share += ties[static_cast<std::size_t>(t)] / (t + 1);
      const double called_share = std::max(0.0, no_better * share - all_fold);
      const double value = all_fold * pot +
                           called_share * realization * (pot + cost + extra / std::max(0.001, 1.0 - all_fold)) -
                           (1.0 - all_fold) * cost;
      value_sum += value * sample.weight;
      weight_sum += sample.weight;
    }
    double value = value_sum / std::max(weight_sum, 1e-30) - cost * (0.06 + 0.02 * std::max(0, opponent_count - 1));
    if (equity < 0.6) {
      value = baseline + (value - baseline) * factor;
      if (opponent_count >= 3) value -= 0.10 * pot;
      if (draw < 0.1 && !river) value -= 0.06 * pot;
    }
    if (value > best_value) {
      best_value = value;
      best_size = target;
    }
  }

  // Strong hands bet at most chances; marginal ones mostly with a draw or heads-up.
  if (best_size <= 0) return 0;
  double frequency = 0.86;
  const int opponents_divisor = std::max(1, opponent_count);
  if (equity < 0.62 + 0.025 * std::max(0, opponent_count - 1)) {
    if (draw > 0.1 && !river) {
      frequency = 0.28 * factor / opponents_divisor;
    } else if (view.legal.call_amount == 0 && opponent_count == 1) {
      frequency = 0.08 * factor;
    } else {
      frequency = 0.02 * factor / opponents_divisor;
    }
  }
  return rng.uniform() < frequency ? best_size : 0;
}

Decision LocalBot::postflop(const PlayerView& view, const Seat& me, int level, int style_index) {
  const LegalActions& legal = view.legal;
  // Opponents still in the hand.
  std::array<int, MAX_OPPONENTS> opponent_ids{};
  const int opponent_count = live_opponents(view, me.id, opponent_ids);
  const std::span<const int> opponents(opponent_ids.data(), static_cast<std::size_t>(opponent_count));
  const int extra_opponents = std::max(0, opponent_count - 1);

  // Equity and our own hand's features, with the draw counted only when it is ours.
  double equity = equity_estimate(view, me, opponents, level);
  Features features = Ranges::features(me.hole, view.board);
  features.draw = private_draw(me.hole, view.board);
  const bool river = view.board.size() >= 5;

  // The price against what we can win, counting only the chips we are eligible for.
  const int cap = me.total_bet + legal.call_amount;
  double eligible = legal.call_amount;
  for (const Seat& s : view.seats) eligible += std::min(cap, s.total_bet);
  const double price = legal.call_amount / std::max(1.0, eligible);

  // How much of the equity we realise, and the style's lean.
  const double realization = river ? 1.0 : (in_position(view, me.id) ? 0.94 : 0.84) - 0.035 * extra_opponents;
  static constexpr std::array<double, 3> shifts = {0.0, -0.10, 0.12};
  const double a = shifts[static_cast<std::size_t>(style_index)];

  // Level 0: noisy equity, bets from made strength, loose calls.
  if (level == 0) {
    equity = std::clamp(equity + (-0.13 + 0.26 * rng.uniform()) + 0.06, 0.0, 1.0);
    const double bet_chance = 0.12 + a + std::max(0.0, features.strength - 0.5) * 1.3;
    if (legal.raise && rng.uniform() < bet_chance) {
      const int total = Sizing::from_pot(rng.uniform() < 0.8 ? 0.5 : 1.0, view);
      if (total > 0) return raise_to(total);
    }
    if (legal.check) return {"check", 0};
    return check_or_call(legal, chance(equity - price + 0.035, 9.0));
  }

  // Levels 1 and 2.
  const double edge = equity * realization - price;
  bool all_cover = true;
  for (int id : opponents) {
    const Seat* s = seat_by_id(view, id);
    if (s->stack <= 0 || s->stack + s->street_bet < me.street_bet + legal.call_amount) all_cover = false;
  }
  if (level == 2 && legal.raise && all_cover) {
    const int total = size_comparison(view, me, opponents, equity, realization, features.draw, style_index);
    if (total > 0) return raise_to(total);
  } else if (legal.raise) {
    const bool value = equity > 0.61 + 0.035 * extra_opponents;
    const bool draw_bluff = features.draw > 0.12 && opponent_count <= 2 && edge > -0.12;
    double bet_chance = (value ? 0.73 : draw_bluff ? 0.20 : 0.035) + a;
    if (!value) bet_chance *= std::pow(0.45, extra_opponents);
    if (edge < -0.10 && !draw_bluff) bet_chance = 0.0;
    if (rng.uniform() < std::max(0.0, bet_chance)) {
      const int total = Sizing::from_pot(value ? 0.75 : 0.5, view);
      if (total > 0) return raise_to(total);
    }
  }
  if (legal.check) return {"check", 0};
  const double margin = level == 2 ? 0.015 : 0.0;
  const double precision = level == 2 ? 65.0 : 36.0;
  return check_or_call(legal, chance(edge - margin, precision));
}

Decision LocalBot::choose(const PlayerView& view) {
  // Not our turn: nothing to decide and nothing drawn.
  if (view.legal.empty()) return {};
  const int level = clamp_level(difficulty);
  const int style_index = clamp_level(style);
  const Seat* me = seat_by_id(view, view.actor);
  if (me == nullptr || !readable(view, *me)) return check_or_call(view.legal, false);
  if (view.board.empty()) return preflop(view, level, style_index);
  return postflop(view, *me, level, style_index);
}

}  // namespace qm
