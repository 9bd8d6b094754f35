#include "poker/river_cfr.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "poker/fast_rank.h"

namespace qm {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr int B_MAX = CfrSolver::MAX_BUCKETS;
constexpr int A_MAX = CfrSolver::MAX_ACTIONS;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The CFR core.

CfrSolver::CfrSolver(CfrGame game) : game_(std::move(game)) {
  assert(game_.buckets >= 1 && game_.buckets <= MAX_BUCKETS);
  offsets_.resize(game_.nodes.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < game_.nodes.size(); ++i) {
    assert(game_.nodes[i].actions.size() <= static_cast<std::size_t>(MAX_ACTIONS));
    offsets_[i] = total;
    total += static_cast<std::size_t>(game_.buckets) * game_.nodes[i].actions.size();
  }
  regrets_.assign(total, 0.0);
  averages_.assign(total, 0.0);
  strategies_.assign(total, 0.0);
  regret_match();
}

// Regret matching: play in proportion to positive regret, uniformly when there is none.
void CfrSolver::regret_match() {
  for (std::size_t node = 0; node < game_.nodes.size(); ++node) {
    const int actions = actions_of(static_cast<int>(node));
    if (actions == 0) continue;
    for (int bucket = 0; bucket < game_.buckets; ++bucket) {
      const std::size_t s = slot(static_cast<int>(node), bucket);
      double positive = 0.0;
      for (int k = 0; k < actions; ++k) positive += std::max(0.0, regrets_[s + static_cast<std::size_t>(k)]);
      for (int k = 0; k < actions; ++k) {
        strategies_[s + static_cast<std::size_t>(k)] =
            positive > 1e-18 ? std::max(0.0, regrets_[s + static_cast<std::size_t>(k)]) / positive : 1.0 / actions;
      }
    }
  }
}

// One walk for seat 0's bucket `a` against the opponent's buckets lo .. lo + n - 1 at once: the
// same sums as n separate pair walks (strategies are fixed within a pass), with one traversal.
void CfrSolver::walk(int child, int a, int lo, int n, double reach0, const double* reach1, const double* chance,
                     double* out) {
  const int buckets = game_.buckets;
  if (child < 0) {
    const CfrTerminal& t = game_.terminals[static_cast<std::size_t>(-child - 1)];
    const double* row = &game_.outcomes[static_cast<std::size_t>(a * buckets + lo)];
    for (int j = 0; j < n; ++j) out[j] = t.m * row[j] + t.c;
    return;
  }
  // With both reaches zero every update below this point is zero and the value is never used.
  bool reached = reach0 > 0.0;
  for (int j = 0; j < n && !reached; ++j) reached = reach1[j] > 0.0;
  if (!reached) {
    std::fill(out, out + n, 0.0);
    return;
  }

  const CfrNode& node = game_.nodes[static_cast<std::size_t>(child)];
  const int actions = static_cast<int>(node.actions.size());
  double values[A_MAX][B_MAX];
  std::fill(out, out + n, 0.0);
  if (node.player == 0) {
    const std::size_t s = slot(child, a);
    const double* sigma = &strategies_[s];
    for (int k = 0; k < actions; ++k) {
      walk(node.children[static_cast<std::size_t>(k)], a, lo, n, reach0 * sigma[k], reach1, chance, values[k]);
      for (int j = 0; j < n; ++j) out[j] += sigma[k] * values[k][j];
    }
    double chance_sum = 0.0;
    for (int j = 0; j < n; ++j) chance_sum += chance[j];
    for (int k = 0; k < actions; ++k) {
      double regret = 0.0;
      for (int j = 0; j < n; ++j) regret += chance[j] * reach1[j] * (values[k][j] - out[j]);
      regrets_[s + static_cast<std::size_t>(k)] += regret;
      averages_[s + static_cast<std::size_t>(k)] += chance_sum * reach0 * sigma[k];
    }
  } else {
    double next[B_MAX];
    for (int k = 0; k < actions; ++k) {
      for (int j = 0; j < n; ++j) next[j] = reach1[j] * strategies_[slot(child, lo + j) + static_cast<std::size_t>(k)];
      walk(node.children[static_cast<std::size_t>(k)], a, lo, n, reach0, next, chance, values[k]);
      for (int j = 0; j < n; ++j) out[j] += strategies_[slot(child, lo + j) + static_cast<std::size_t>(k)] * values[k][j];
    }
    for (int j = 0; j < n; ++j) {
      if (chance[j] == 0.0) continue;
      const std::size_t s = slot(child, lo + j);
      for (int k = 0; k < actions; ++k) {
        regrets_[s + static_cast<std::size_t>(k)] -= chance[j] * reach0 * (values[k][j] - out[j]);
        averages_[s + static_cast<std::size_t>(k)] += chance[j] * reach1[j] * strategies_[s + static_cast<std::size_t>(k)];
      }
    }
  }
}

void CfrSolver::run(int pairs, int target) {
  const int buckets = game_.buckets;
  if (buckets <= 0 || game_.nodes.empty()) return;
  const int total = buckets * buckets;
  double chance[B_MAX];
  double reach1[B_MAX];
  double out[B_MAX];
  while (pairs > 0 && iterations_ < target) {
    if (cursor_ == 0) regret_match();
    const int a = cursor_ / buckets;
    const int lo = cursor_ % buckets;
    const int n = std::min(buckets - lo, pairs);
    bool any = false;
    for (int j = 0; j < n; ++j) {
      chance[j] = game_.joint[static_cast<std::size_t>(a * buckets + lo + j)];
      reach1[j] = chance[j] > 0.0 ? 1.0 : 0.0;
      any = any || chance[j] > 0.0;
    }
    if (any) walk(0, a, lo, n, 1.0, reach1, chance, out);
    cursor_ += n;
    pairs -= n;
    if (cursor_ == total) {
      cursor_ = 0;
      ++iterations_;
    }
  }
}

std::vector<double> CfrSolver::normalised_averages() const {
  std::vector<double> out(averages_.size(), 0.0);
  for (std::size_t node = 0; node < game_.nodes.size(); ++node) {
    const int actions = actions_of(static_cast<int>(node));
    for (int bucket = 0; bucket < game_.buckets && actions > 0; ++bucket) {
      const std::size_t s = slot(static_cast<int>(node), bucket);
      double sum = 0.0;
      for (int k = 0; k < actions; ++k) sum += averages_[s + static_cast<std::size_t>(k)];
      for (int k = 0; k < actions; ++k) {
        out[s + static_cast<std::size_t>(k)] = sum > 1e-18 ? averages_[s + static_cast<std::size_t>(k)] / sum : 1.0 / actions;
      }
    }
  }
  return out;
}

std::vector<double> CfrSolver::average_strategy(int node, int bucket) const {
  if (node < 0 || node >= static_cast<int>(game_.nodes.size()) || bucket < 0 || bucket >= game_.buckets) return {};
  const int actions = actions_of(node);
  const std::size_t s = slot(node, bucket);
  double sum = 0.0;
  for (int k = 0; k < actions; ++k) sum += averages_[s + static_cast<std::size_t>(k)];
  std::vector<double> out(static_cast<std::size_t>(actions));
  for (int k = 0; k < actions; ++k) {
    out[static_cast<std::size_t>(k)] = sum > 1e-18 ? averages_[s + static_cast<std::size_t>(k)] / sum : 1.0 / actions;
  }
  return out;
}

std::vector<std::vector<double>> CfrSolver::profile() const {
  const std::vector<double> avg = normalised_averages();
  std::vector<std::vector<double>> out;
  out.reserve(game_.nodes.size() * static_cast<std::size_t>(std::max(0, game_.buckets)));
  for (std::size_t node = 0; node < game_.nodes.size(); ++node) {
    const int actions = actions_of(static_cast<int>(node));
    for (int bucket = 0; bucket < game_.buckets; ++bucket) {
      const std::size_t s = slot(static_cast<int>(node), bucket);
      out.emplace_back(avg.begin() + static_cast<std::ptrdiff_t>(s),
                       avg.begin() + static_cast<std::ptrdiff_t>(s + static_cast<std::size_t>(actions)));
    }
  }
  return out;
}

// Best response of `player` holding `bucket` with `belief` over the other player's buckets.
double CfrSolver::best_response(const std::vector<double>& avg, int child, int player, int bucket,
                                const double* belief) const {
  const int buckets = game_.buckets;
  if (child < 0) {
    const CfrTerminal& t = game_.terminals[static_cast<std::size_t>(-child - 1)];
    double value = 0.0;
    for (int y = 0; y < buckets; ++y) {
      if (belief[y] == 0.0) continue;
      const double outcome = player == 0 ? game_.outcomes[static_cast<std::size_t>(bucket * buckets + y)]
                                         : game_.outcomes[static_cast<std::size_t>(y * buckets + bucket)];
      const double seat0 = t.m * outcome + t.c;
      value += belief[y] * (player == 0 ? seat0 : -seat0);
    }
    return value;
  }
  const CfrNode& node = game_.nodes[static_cast<std::size_t>(child)];
  const int actions = static_cast<int>(node.actions.size());
  if (node.player == player) {
    double best = -INFINITY;
    for (int k = 0; k < actions; ++k) {
      best = std::max(best, best_response(avg, node.children[static_cast<std::size_t>(k)], player, bucket, belief));
    }
    return actions > 0 ? best : 0.0;
  }
  double total = 0.0;
  double next[B_MAX];
  for (int k = 0; k < actions; ++k) {
    bool any = false;
    for (int y = 0; y < buckets; ++y) {
      next[y] = belief[y] * avg[slot(child, y) + static_cast<std::size_t>(k)];
      any = any || next[y] != 0.0;
    }
    if (any) total += best_response(avg, node.children[static_cast<std::size_t>(k)], player, bucket, next);
  }
  return total;
}

double CfrSolver::exploitability() const {
  const int buckets = game_.buckets;
  if (buckets <= 0 || game_.nodes.empty()) return 0.0;
  const std::vector<double> avg = normalised_averages();
  double belief[B_MAX];
  double total = 0.0;
  for (int x = 0; x < buckets; ++x) {
    for (int y = 0; y < buckets; ++y) belief[y] = game_.joint[static_cast<std::size_t>(x * buckets + y)];
    total += best_response(avg, 0, 0, x, belief);
  }
  for (int y = 0; y < buckets; ++y) {
    for (int x = 0; x < buckets; ++x) belief[x] = game_.joint[static_cast<std::size_t>(x * buckets + y)];
    total += best_response(avg, 0, 1, y, belief);
  }
  return std::max(0.0, total / 2.0);
}

double CfrSolver::expectation(const std::vector<double>& avg, int child, int bucket, const double* weight) const {
  const int buckets = game_.buckets;
  if (child < 0) {
    const CfrTerminal& t = game_.terminals[static_cast<std::size_t>(-child - 1)];
    double value = 0.0;
    for (int b = 0; b < buckets; ++b) {
      if (weight[b] != 0.0) value += weight[b] * (t.m * game_.outcomes[static_cast<std::size_t>(bucket * buckets + b)] + t.c);
    }
    return value;
  }
  const CfrNode& node = game_.nodes[static_cast<std::size_t>(child)];
  const int actions = static_cast<int>(node.actions.size());
  double total = 0.0;
  if (node.player == 0) {
    const std::size_t s = slot(child, bucket);
    for (int k = 0; k < actions; ++k) {
      const double p = avg[s + static_cast<std::size_t>(k)];
      if (p != 0.0) total += p * expectation(avg, node.children[static_cast<std::size_t>(k)], bucket, weight);
    }
    return total;
  }
  double next[B_MAX];
  for (int k = 0; k < actions; ++k) {
    bool any = false;
    for (int b = 0; b < buckets; ++b) {
      next[b] = weight[b] * avg[slot(child, b) + static_cast<std::size_t>(k)];
      any = any || next[b] != 0.0;
    }
    if (any) total += expectation(avg, node.children[static_cast<std::size_t>(k)], bucket, next);
  }
  return total;
}

double CfrSolver::expected_value(int child, int bucket) const {
  const int buckets = game_.buckets;
  if (bucket < 0 || bucket >= buckets || child >= static_cast<int>(game_.nodes.size())) return 0.0;
  const std::vector<double> avg = normalised_averages();
  double weight[B_MAX];
  for (int b = 0; b < buckets; ++b) weight[b] = game_.joint[static_cast<std::size_t>(bucket * buckets + b)];
  return expectation(avg, child, bucket, weight);
}

double CfrSolver::game_value() const {
  if (game_.nodes.empty()) return 0.0;
  const std::vector<double> avg = normalised_averages();
  const int buckets = game_.buckets;
  double weight[B_MAX];
  double total = 0.0;
  for (int a = 0; a < buckets; ++a) {
    for (int b = 0; b < buckets; ++b) weight[b] = game_.joint[static_cast<std::size_t>(a * buckets + b)];
    total += expectation(avg, 0, a, weight);
  }
  return total;
}

// ---------------------------------------------------------------------------------------------
// The strategy dictionary.

ordered_json to_json_value(const RiverStrategy& strategy) {
  ordered_json out = ordered_json::object();
  switch (strategy.shape) {
    case RiverStrategy::Shape::Empty:
      break;
    case RiverStrategy::Shape::Refused:
      out["supported"] = false;
      out["reason"] = strategy.reason;
      break;
    case RiverStrategy::Shape::Preparing:
      out["supported"] = false;
      out["preparing"] = strategy.preparing;
      out["precision"] = strategy.precision;
      out["reason"] = strategy.reason;
      break;
    case RiverStrategy::Shape::Solved: {
      ordered_json frequencies = ordered_json::array();
      for (const StrategyFrequency& f : strategy.frequencies) {
        frequencies.push_back({{"action", f.action}, {"amount", f.amount}, {"frequency", f.frequency}, {"ev", f.ev}});
      }
      out["supported"] = true;
      out["scope"] = strategy.scope;
      out["reason"] = strategy.reason;
      out["frequencies"] = std::move(frequencies);
      out["iterations"] = strategy.iterations;
      out["exploitability"] = strategy.exploitability;
      out["converged"] = strategy.converged;
      out["tolerance"] = strategy.tolerance;
      out["bucket"] = strategy.bucket;
      out["range_samples"] = strategy.range_samples;
      out["nodes"] = strategy.nodes;
      out["buckets"] = strategy.buckets;
      out["precision"] = strategy.precision;
      out["aggression_limit"] = strategy.aggression_limit;
      out["version"] = strategy.version;
      out["facing_bet"] = strategy.facing_bet;
      break;
    }
  }
  if (strategy.budget_limited) {
    out["budget_limited"] = true;
    out["converged"] = false;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The river abstraction.

River::River(const PublicState& state, int iteration_count, int detail) : state_(state) {
  precision_ = std::clamp(detail, 0, 1);
  buckets_ = precision_ == 1 ? 12 : BUCKETS;
  range_samples_ = precision_ == 1 ? 96 : RANGE_SAMPLES;
  aggression_limit_ = precision_ == 1 ? 3 : 2;
  target_ = std::max(1, iteration_count);

  // Support, in order; the first failing test gives the reason.
  if (state_.board.size() != 5) {
    reason_ = "尚未到河牌：当前提供范围权益与价格分析，未求解后续街。";
    return;
  }
  std::vector<int> live;
  for (const PublicSeat& s : state_.seats) {
    if (s.live()) live.push_back(s.id);
  }
  if (live.size() != 2 || std::find(live.begin(), live.end(), 0) == live.end()) {
    reason_ = "仍有多名玩家：本求解器只覆盖剩两人的河牌，不将双人频率套用到多人。";
    return;
  }
  opponent_ = live[0] == 0 ? live[1] : live[0];
  const PublicSeat& hero = *state_.seat(0);
  const PublicSeat& villain = *state_.seat(opponent_);
  const int due = std::max(0, villain.street_bet - hero.street_bet);
  if (due != state_.legal.call_amount || due > hero.stack || villain.total_bet - hero.total_bet != due) {
    reason_ = "存在短码跟注或之前的贡献差：当前不求解边池或不同权益资格。";
    return;
  }
  for (const PublicSeat& s : state_.seats) {
    if (s.id != opponent_ && s.total_bet > hero.total_bet) {
      reason_ = "有其他座位的超额贡献：当前不求解这类边池。";
      return;
    }
  }
  reason_ = "仅支持河牌剩两人、仍可合法行动且无边池的受限场景。";
  if (hero.stack <= 0 || (due == 0 && (villain.stack <= 0 || !state_.legal.raise))) return;

  ids_ = {0, opponent_};
  initial_bets_ = {hero.street_bet, villain.street_bet};
  caps_ = {hero.street_bet + hero.stack, villain.street_bet + villain.stack};
  initial_increment_ = std::max(state_.big_blind, state_.legal.min_raise_to - state_.current_bet);
  for (const PublicAction& action : state_.actions) {
    if (action.board.size() == 5 && action.action == "raise") ++prior_raises_;
    if (action.board.size() == 5 && action.action == "check" && action.seat == opponent_) checked_to_hero_ = true;
  }
  if (due > 0) prior_raises_ = std::max(1, prior_raises_);
  checked_to_hero_ = checked_to_hero_ && due == 0;
  root_may_raise_ = state_.legal.raise;
  half_pot_ = state_.pot / 2.0;
  model_.emplace(state_, ids_, std::span<const Card>(state_.board));
  supported_ = true;
  reason_ = std::to_string(buckets_) + " 档牌力、每方 " + std::to_string(range_samples_) +
            " 个范围样本；三分之一/半池/满池/有效全押，最小/半池/底池/有效全押再加注。每条分支最多 " +
            std::to_string(aggression_limit_) + " 次进攻（含已发生的下注与加注）；档内阻断差异被合并。";
}

int River::bucket_of(int score) const {
  for (std::size_t k = 0; k < cutoffs_.size(); ++k) {
    if (score <= cutoffs_[k]) return static_cast<int>(k);
  }
  return buckets_ - 1;
}

void River::step(int batch) {
  if (!supported_) return;
  if (!ready_) {
    // Preparation, one slice per call: weight the range model,
    if (!model_->ready()) {
      model_->prepare_step(12);
      return;
    }
    // then score the combinations on the board,
    const std::vector<Combo>& combos = model_->combos();
    if (rank_cursor_ < combos.size()) {
      if (ranked_.empty()) ranked_.reserve(combos.size());
      const std::size_t end = std::min(combos.size(), rank_cursor_ + 24);
      std::array<Card, 7> cards{};
      std::copy(state_.board.begin(), state_.board.end(), cards.begin() + 2);
      for (; rank_cursor_ < end; ++rank_cursor_) {
        cards[0] = combos[rank_cursor_].first;
        cards[1] = combos[rank_cursor_].second;
        ranked_.push_back({static_cast<int>(rank_cursor_), Rank::score(cards.data(), 7)});
      }
      return;
    }
    // then build buckets, range samples, the joint table and the tree at once.
    build_abstraction();
    return;
  }
  solver_.run(8 * std::max(1, batch), target_);
}

void River::build_abstraction() {
  std::stable_sort(ranked_.begin(), ranked_.end(), [](const Ranked& x, const Ranked& y) { return x.score < y.score; });
  const int n = static_cast<int>(ranked_.size());
  const int buckets = buckets_;
  cutoffs_.clear();
  for (int k = 0; k + 1 < buckets && n > 0; ++k) {
    const int at = std::min(n - 1, static_cast<int>(static_cast<std::int64_t>(n) * (k + 1) / buckets));
    cutoffs_.push_back(ranked_[static_cast<std::size_t>(at)].score);
  }

  // Systematic sampling at the quantiles (k + 0.5) / S along the strength order: a heavy
  // combination is taken several times, a light one maybe never.
  struct Sample {
    Combo combo;
    int score = 0;
    int bucket = 0;
  };
  std::array<std::vector<Sample>, 2> samples;
  const int per_player = range_samples_;
  for (std::size_t player = 0; player < 2; ++player) {
    const std::vector<double>& weights = model_->weights_at(player);
    double cumulative = 0.0;
    int taken = 0;
    for (const Ranked& entry : ranked_) {
      cumulative += weights[static_cast<std::size_t>(entry.combo)];
      while (taken < per_player && (taken + 0.5) / per_player <= cumulative + 1e-10) {
        samples[player].push_back({model_->combos()[static_cast<std::size_t>(entry.combo)], entry.score, bucket_of(entry.score)});
        ++taken;
      }
      if (taken >= per_player) break;
    }
  }

  CfrGame game;
  game.buckets = buckets;
  game.joint.assign(static_cast<std::size_t>(buckets * buckets), 0.0);
  game.outcomes.assign(static_cast<std::size_t>(buckets * buckets), 0.0);
  std::int64_t pairs = 0;
  for (const Sample& mine : samples[0]) {
    for (const Sample& theirs : samples[1]) {
      if (mine.combo.overlaps(theirs.combo)) continue;
      const std::size_t cell = static_cast<std::size_t>(mine.bucket * buckets + theirs.bucket);
      game.joint[cell] += 1.0;
      game.outcomes[cell] += (mine.score > theirs.score) - (mine.score < theirs.score);
      ++pairs;
    }
  }
  if (pairs == 0) {
    supported_ = false;
    reason_ = "抽象范围没有有效的不冲突组合，无法求解。";
    return;
  }
  for (std::size_t cell = 0; cell < game.joint.size(); ++cell) {
    if (game.joint[cell] > 0.0) game.outcomes[cell] /= game.joint[cell];
    game.joint[cell] /= static_cast<double>(pairs);
  }

  root_actions_.clear();
  build_node(game, {0, initial_bets_, initial_increment_, prior_raises_, checked_to_hero_}, true);
  solver_ = CfrSolver(std::move(game));
  ranked_ = {};
  ready_ = true;
}

int River::add_terminal(CfrGame& game, double m, double c) {
  game.terminals.push_back({m, c});
  return -static_cast<int>(game.terminals.size());
}

int River::build_node(CfrGame& game, const TreeSpot& spot, bool root) {
  const int index = static_cast<int>(game.nodes.size());
  game.nodes.push_back({});
  const int p = spot.player;
  const int o = 1 - p;
  const std::array<int, 2>& bets = spot.bets;
  const int due = bets[static_cast<std::size_t>(o)] - bets[static_cast<std::size_t>(p)];
  auto future = [&](const std::array<int, 2>& b, int who) {
    return static_cast<double>(b[static_cast<std::size_t>(who)] - initial_bets_[static_cast<std::size_t>(who)]);
  };
  auto showdown = [&](const std::array<int, 2>& b) {
    const double f0 = future(b, 0);
    const double f1 = future(b, 1);
    return add_terminal(game, half_pot_ + (f0 + f1) / 2.0, (f1 - f0) / 2.0);
  };

  std::vector<std::string> actions;
  std::vector<int> children;
  auto add = [&](std::string label, int child, std::string_view root_name, int amount) {
    actions.push_back(std::move(label));
    children.push_back(child);
    if (root) root_actions_.push_back({std::string(root_name), amount});
  };

  if (due > 0) {
    const double c = p == 0 ? -half_pot_ - future(bets, 0) : half_pot_ + future(bets, 1);
    add("fold", add_terminal(game, 0.0, c), "fold", 0);
    std::array<int, 2> called = bets;
    called[static_cast<std::size_t>(p)] += due;
    add("call", showdown(called), "call", 0);
  } else if (spot.checked) {
    add("check", showdown(bets), "check", 0);
  } else {
    add("check", build_node(game, {o, bets, spot.increment, spot.aggression, true}, false), "check", 0);
  }

  const int cap = std::min(caps_[0], caps_[1]);
  const int current = std::max(bets[0], bets[1]);
  if (spot.aggression < aggression_limit_ && cap > current && (!root || root_may_raise_)) {
    const int minimum = current + spot.increment;
    const double pot_now = state_.pot + future(bets, 0) + future(bets, 1);
    const int own = bets[static_cast<std::size_t>(p)];
    std::array<std::int64_t, 4> candidates;
    if (due > 0) {
      candidates = {minimum, current + std::llround((pot_now + due) * 0.5), current + std::llround(pot_now + due), cap};
    } else {
      candidates = {own + std::llround(pot_now / 3.0), own + std::llround(pot_now * 0.5), own + std::llround(pot_now), cap};
    }
    std::vector<int> sizes;
    for (std::int64_t candidate : candidates) {
      const int size = static_cast<int>(std::min<std::int64_t>(cap, std::max<std::int64_t>(minimum, candidate)));
      // Below the minimum only as this player's own all-in; a raise to the other's cap would be illegal.
      if (size < minimum && size != caps_[static_cast<std::size_t>(p)]) continue;
      if (std::find(sizes.begin(), sizes.end(), size) != sizes.end()) continue;
      sizes.push_back(size);
    }
    for (int size : sizes) {
      std::array<int, 2> raised = bets;
      raised[static_cast<std::size_t>(p)] = size;
      const TreeSpot next{o, raised, std::max(spot.increment, size - current), spot.aggression + 1, false};
      add("raise_" + std::to_string(size), build_node(game, next, false), "raise", size);
    }
  }

  CfrNode& node = game.nodes[static_cast<std::size_t>(index)];
  node.player = p;
  node.bets = bets;
  node.actions = std::move(actions);
  node.children = std::move(children);
  return index;
}

RiverStrategy River::result() const {
  RiverStrategy out;
  if (!supported_) {
    out.shape = RiverStrategy::Shape::Refused;
    out.reason = reason_;
    return out;
  }
  if (!ready_ || solver_.iterations() == 0) return out;

  int bucket = 0;
  double mass = 0.0;
  if (state_.hole.size() == 2) {
    std::array<Card, 7> cards{};
    cards[0] = state_.hole[0];
    cards[1] = state_.hole[1];
    std::copy(state_.board.begin(), state_.board.end(), cards.begin() + 2);
    bucket = bucket_of(Rank::score(cards.data(), 7));
    const CfrGame& game = solver_.game();
    for (int j = 0; j < buckets_; ++j) mass += game.joint[static_cast<std::size_t>(bucket * buckets_ + j)];
  }
  if (mass <= 0.0) {
    out.shape = RiverStrategy::Shape::Refused;
    out.reason = "当前手牌所属档位未被范围采样覆盖，无法给出可靠频率。";
    return out;
  }

  const CfrNode& root = solver_.game().nodes.front();
  const std::vector<double> frequencies = solver_.average_strategy(0, bucket);
  for (std::size_t i = 0; i < root_actions_.size(); ++i) {
    const double value = solver_.expected_value(root.children[i], bucket) / mass + half_pot_;
    out.frequencies.push_back({root_actions_[i].action, root_actions_[i].amount, frequencies[i], value});
  }
  const double epsilon = solver_.exploitability();
  out.shape = RiverStrategy::Shape::Solved;
  out.supported = true;
  out.scope = "河牌抽象 CFR";
  out.reason = reason_;
  out.iterations = solver_.iterations();
  out.exploitability = epsilon;
  out.tolerance = 0.01 * state_.pot;
  out.converged = epsilon <= out.tolerance;
  out.bucket = bucket;
  out.range_samples = range_samples_;
  out.nodes = static_cast<int>(solver_.game().nodes.size());
  out.buckets = buckets_;
  out.precision = precision_;
  out.aggression_limit = aggression_limit_;
  out.version = std::string(VERSION);
  out.facing_bet = state_.legal.call_amount > 0;
  return out;
}

}  // namespace qm
