#include "poker/advisor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "poker/crypto.h"
#include "poker/fast_rank.h"
#include "poker/sizing.h"

namespace qm {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr int k_draws_per_sample = 64;
constexpr std::int64_t k_attempts_per_target = 500;

std::string count_text(std::string_view prefix, int done, int total, std::string_view suffix = {}) {
  std::string out(prefix);
  out += std::to_string(done);
  out += " / ";
  out += std::to_string(total);
  out += suffix;
  return out;
}

}  // namespace

ordered_json to_json_value(const Analysis& analysis) {
  if (!analysis.error.empty()) return {{"error", analysis.error}};
  ordered_json out = ordered_json::object();
  if (analysis.empty) return out;
  ordered_json ranges = ordered_json::array();
  for (const RangeSummary& summary : analysis.ranges) ranges.push_back(to_json_value(summary));
  out["equity"] = analysis.equity;
  out["win"] = analysis.win;
  out["tie"] = analysis.tie;
  out["pot_equity"] = analysis.pot_equity;
  out["cost"] = analysis.cost;
  out["eligible_pot"] = analysis.eligible_pot;
  out["odds"] = analysis.odds;
  out["call_ev"] = analysis.call_ev;
  out["ev_error"] = analysis.ev_error;
  out["samples"] = analysis.samples;
  out["opponents"] = analysis.opponents;
  out["action"] = analysis.action;
  out["amount"] = analysis.amount;
  out["reason"] = analysis.reason;
  out["ranges"] = std::move(ranges);
  out["strategy"] = to_json_value(analysis.strategy);
  out["model"] = analysis.model;
  out["acceptance"] = analysis.acceptance;
  out["equity_error"] = analysis.equity_error;
  return out;
}

PublicState Advisor::information(const PlayerView& view) { return public_state(view); }

std::string Advisor::cache_key(const PlayerView& view) { return public_state_text(information(view)); }

Advice Advisor::advise(const AdviceInputs& in) {
  Advice out;
  out.action = in.check_legal ? "check" : "call";
  if (in.cost > 0 && in.call_ev < -std::max(in.ev_error, 0.15 * in.big_blind)) {
    out.action = "fold";
    out.reason = "按公开行动推断的对手范围，预计可分回的筹码不足以覆盖跟注成本，倾向弃牌。";
  } else if (in.cost > 0) {
    out.reason = std::abs(in.call_ev) <= in.ev_error
                     ? "这是接近临界的决策，模拟误差内难以区分跟注与弃牌；建议控制投入，并结合对手的实际范围判断。"
                     : "跟注成本与预计可分回的筹码相容；先控制投入，留意后续下注压力。";
  } else {
    out.reason = "可以免费继续看牌；牌力优势不足以明确支持价值下注时，过牌控制底池。";
  }
  // First in, a limp is never forced: folding costs nothing more, so a call that does not pay
  // for itself against the whole field is a fold, and the raise bar is the field's fair share
  // plus a margin (against several random hands even aces hold under 0.6).
  const double fair_share = 1.0 / (in.opponents + 1);
  const bool open = in.unopened && in.cost > 0;
  if (open && in.call_ev < 0.0) {
    out.action = "fold";
    out.reason = "按公开行动推断的对手范围，预计可分回的筹码不足以覆盖跟注成本，倾向弃牌。";
  }
  const double bar = open ? fair_share + 0.05 : std::max(0.6, fair_share + 0.2);
  if (in.equity > bar && in.raise_legal && in.value_raise_to > 0 && in.call_ev >= in.ev_error) {
    out.action = "raise";
    out.amount = in.value_raise_to;
    out.reason = "相对推断范围有牌力优势，可考虑价值下注。此金额是经验档位，仍需考虑对手继续范围；不是加注 EV 的最优解。";
  }
  return out;
}

bool Advisor::unopened(const PublicState& state) {
  return state.phase == Phase::Preflop &&
         std::all_of(state.actions.begin(), state.actions.end(), [](const PublicAction& a) { return a.action == "fold"; });
}

int Advisor::value_raise_to(const PublicState& state) {
  if (state.legal.empty() || !state.legal.raise) return 0;
  if (state.phase == Phase::Preflop && state.current_bet <= state.big_blind) {
    return Sizing::from_bb(3.0, state.big_blind, state.legal);
  }
  return Sizing::from_pot(0.5, state.pot, state.current_bet, state.legal);
}

Advice Advisor::follow_strategy(Advice advice, const RiverStrategy& strategy) {
  if (strategy.shape != RiverStrategy::Shape::Solved || !strategy.supported || !strategy.converged ||
      strategy.budget_limited || strategy.frequencies.empty()) {
    return advice;
  }
  const StrategyFrequency* top = &strategy.frequencies.front();
  for (const StrategyFrequency& f : strategy.frequencies) {
    if (f.frequency > top->frequency) top = &f;
  }
  advice.action = top->action;
  advice.amount = top->amount;
  advice.reason =
      "频率来自双方范围的受限博弈：下注既可能获取价值，也可能用弱牌争取弃牌。下方 EV "
      "比较的是你所在牌力档位，不能只按裸胜率决定，也不应每次都选最高频行动。";
  return advice;
}

std::vector<PotTier> Advisor::pot_tiers(const PublicState& state, int cost) {
  // Seats still to act join an unraised pot at its price; facing a raise most of them fold, so
  // counting them as callers would dress up cold calls with money that rarely comes.
  const bool unraised = state.phase == Phase::Preflop && state.current_bet <= state.big_blind;
  std::vector<int> contribution;
  contribution.reserve(state.seats.size());
  for (const PublicSeat& s : state.seats) {
    int chips = s.total_bet + (s.id == 0 ? cost : 0);
    if (unraised && s.id != 0 && s.live() && s.street_bet < state.current_bet) {
      chips += std::min(s.stack, state.current_bet - s.street_bet);
    }
    contribution.push_back(chips);
  }
  std::vector<int> levels;
  for (int c : contribution) {
    if (c > 0) levels.push_back(c);
  }
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());

  // Tiers are not merged, and a folded seat's chips count in every tier its contribution reached.
  std::vector<PotTier> tiers;
  int previous = 0;
  for (int level : levels) {
    PotTier tier;
    bool hero = false;
    for (std::size_t i = 0; i < state.seats.size(); ++i) {
      if (contribution[i] < level) continue;
      tier.amount += level - previous;
      if (state.seats[i].live()) {
        tier.eligible.push_back(state.seats[i].id);
        hero = hero || state.seats[i].id == 0;
      }
    }
    if (hero) tiers.push_back(std::move(tier));
    previous = level;
  }
  return tiers;
}

Advisor::Advisor(const PlayerView& view, int sample_count, bool with_solver, int detail)
    : state_(information(view)),
      precision_(std::clamp(detail, 0, 1)),
      solve_enabled_(with_solver),
      target_(std::max(1, sample_count)),
      clock_(steady_micros) {
  // The scorer's tables are built on first use; building them here keeps that out of every step.
  Rank::prepare();
  // Only seat 0's own turn, with its two cards, can be analysed.
  std::uint64_t seen = 0;
  bool cards_ok = state_.hole.size() == 2 && state_.board.size() <= 5;
  for (const auto* list : {&state_.hole, &state_.board}) {
    for (Card card : *list) {
      if (card < 0 || card >= DECK_SIZE || (seen >> card & 1)) cards_ok = false;
      else seen |= 1ULL << card;
    }
  }
  if (state_.actor != 0 || state_.legal.empty() || !cards_ok || state_.phase == Phase::Complete) {
    error_ = "请选择轮到你行动的决策点";
    return;
  }

  // Seeded by the public state, so the same decision point always draws the same samples.
  rng_.set_state(text_hash(public_state_text(state_)));

  // Unknown cards and the opponents still in the hand.
  for (Card card = 0; card < DECK_SIZE; ++card) {
    if (!(seen >> card & 1)) unknown_.push_back(card);
  }
  for (const PublicSeat& s : state_.seats) {
    if (s.id != 0 && s.live()) opponents_.push_back(s.id);
  }
  std::sort(opponents_.begin(), opponents_.end());
  if (opponents_.empty()) {
    error_ = "没有需要对比的对手";
    return;
  }

  // Ranges over the opponents, the price and the pot tiers as if seat 0 calls.
  std::vector<Card> blockers = state_.hole;
  blockers.insert(blockers.end(), state_.board.begin(), state_.board.end());
  ranges_.emplace(state_, opponents_, blockers);
  cost_ = state_.legal.call_amount;
  tiers_ = pot_tiers(state_, cost_);
  for (const PotTier& tier : tiers_) eligible_pot_ += tier.amount;
}

void Advisor::step(int batch) {
  batch = std::max(1, batch);
  // A failed job stays as it is.
  if (!error_.empty()) return;
  // Ranges first.
  if (!ranges_->ready()) {
    ranges_->prepare_step(std::max(12, batch));
    return;
  }
  // Sampling done: the solver, one step at a time within its budget.
  if (samples_ >= target_) {
    if (!solve_enabled_) return;
    if (!solver_) {
      solver_ = std::make_unique<River>(state_, precision_ == 1 ? 2400 : 1200, precision_);
      solver_started_us_ = clock_();
    }
    if (solver_->done()) return;
    if (solver_budget_ms_ > 0 && clock_() - solver_started_us_ >= solver_budget_ms_ * 1000) {
      solver_timed_out_ = true;
      return;
    }
    solver_->step();
    return;
  }
  // Otherwise the next samples.
  sample_batch(std::min(batch, target_ - samples_));
}

void Advisor::sample_batch(int count) {
  const std::size_t opponent_count = opponents_.size();
  std::vector<Combo> drawn(opponent_count);
  std::vector<int> score_by_seat(state_.seats.size(), -1);
  std::array<Card, 52> pool{};
  std::array<Card, 7> cards{};
  const int board_size = static_cast<int>(state_.board.size());
  const int missing = 5 - board_size;
  std::copy(state_.board.begin(), state_.board.end(), cards.begin() + 2);

  for (int s = 0; s < count; ++s) {
    bool drew = false;
    for (int tries = 0; tries < k_draws_per_sample && !drew; ++tries) {
      ++attempts_;
      drew = ranges_->draw_joint(rng_, drawn);
    }
    if (!drew) {
      if (attempts_ > k_attempts_per_target * target_) {
        error_ = "范围冲突过多，未得到足够有效样本；本次不提供建议。";
      }
      return;
    }

    // Complete the board from the cards nobody holds, by a partial Fisher-Yates shuffle.
    std::uint64_t held = 0;
    for (const Combo& c : drawn) held |= (1ULL << c.first) | (1ULL << c.second);
    int pool_size = 0;
    for (Card card : unknown_) {
      if (!(held >> card & 1)) pool[static_cast<std::size_t>(pool_size++)] = card;
    }
    for (int i = 0; i < missing; ++i) {
      const int j = rng_.range(i, pool_size - 1);
      std::swap(pool[static_cast<std::size_t>(i)], pool[static_cast<std::size_t>(j)]);
      cards[static_cast<std::size_t>(2 + board_size + i)] = pool[static_cast<std::size_t>(i)];
    }

    cards[0] = state_.hole[0];
    cards[1] = state_.hole[1];
    const int own = Rank::score(cards.data(), 7);
    score_by_seat[0] = own;
    int best = own;
    int holders = 1;
    for (std::size_t k = 0; k < opponent_count; ++k) {
      cards[0] = drawn[k].first;
      cards[1] = drawn[k].second;
      const int score = Rank::score(cards.data(), 7);
      score_by_seat[static_cast<std::size_t>(opponents_[k])] = score;
      if (score > best) {
        best = score;
        holders = 1;
      } else if (score == best) {
        ++holders;
      }
    }
    if (best == own) {
      equity_sum_ += 1.0 / holders;
      if (holders == 1) ++wins_;
      else ++ties_;
    }

    double returned = 0.0;
    for (const PotTier& tier : tiers_) {
      int tier_best = -1;
      int sharers = 0;
      for (int id : tier.eligible) {
        const int score = score_by_seat[static_cast<std::size_t>(id)];
        if (score > tier_best) {
          tier_best = score;
          sharers = 1;
        } else if (score == tier_best) {
          ++sharers;
        }
      }
      if (tier_best == own) returned += static_cast<double>(tier.amount) / sharers;
    }
    return_sum_ += returned;
    return_square_sum_ += returned * returned;
    ++samples_;
  }
}

void Advisor::resume() {
  solver_started_us_ = clock_();
  solver_timed_out_ = false;
}

void Advisor::set_clock(MicroClock clock) { clock_ = clock ? std::move(clock) : MicroClock(steady_micros); }

bool Advisor::is_done() const {
  if (!error_.empty()) return true;
  if (samples_ < target_) return false;
  if (!solve_enabled_ || solver_timed_out_) return true;
  return solver_ && solver_->done();
}

std::string Advisor::progress_text() const {
  if (ranges_ && !ranges_->ready()) {
    return count_text("正在更新对手范围 · ", ranges_->cursor(), static_cast<int>(ranges_->combos().size()), " 组合");
  }
  if (samples_ < target_) return count_text("正在估算范围权益 · ", samples_, target_);
  if (solver_ && solver_->ready()) return count_text("正在求解河牌抽象策略 · ", solver_->iterations(), solver_->target());
  return "正在准备河牌策略的双方公开范围…";
}

Analysis Advisor::result() const {
  Analysis out;
  if (!error_.empty()) {
    out.error = error_;
    return out;
  }
  if (samples_ == 0) return out;

  // Estimates.
  const double n = samples_;
  out.empty = false;
  out.samples = samples_;
  out.equity = equity_sum_ / n;
  out.win = wins_ / n;
  out.tie = ties_ / n;
  const double mean_return = return_sum_ / n;
  const double variance = std::max(0.0, return_square_sum_ / n - mean_return * mean_return);
  out.cost = cost_;
  out.eligible_pot = eligible_pot_;
  out.pot_equity = eligible_pot_ > 0 ? mean_return / eligible_pot_ : 0.0;
  out.odds = eligible_pot_ > 0 ? static_cast<double>(cost_) / eligible_pot_ : 0.0;
  out.call_ev = mean_return - cost_;
  out.ev_error = 1.96 * std::sqrt(variance / n);
  out.opponents = static_cast<int>(opponents_.size());

  // Price and value advice.
  Advice advice = advise({cost_, out.call_ev, out.ev_error, out.equity, out.opponents, state_.big_blind,
                          state_.legal.check, state_.legal.raise, value_raise_to(state_), unopened(state_)});

  // The strategy, or what stands in for it.
  if (!solver_) {
    out.strategy.shape = RiverStrategy::Shape::Refused;
    out.strategy.reason = "此处使用范围权益与底池赔率教学，未运行均衡求解。";
  } else {
    out.strategy = solver_->result();
    if (out.strategy.empty()) {
      out.strategy.shape = RiverStrategy::Shape::Preparing;
      out.strategy.preparing = solver_->supported();
      out.strategy.precision = precision_;
      out.strategy.reason = "抽象树仍在准备中，尚无可用策略频率。";
    }
  }
  if (solver_timed_out_) {
    out.strategy.budget_limited = true;
    out.strategy.converged = false;
    out.strategy.reason = "已达本次计算时间预算；当前频率仅供观察，继续精细计算可追加预算。" + out.strategy.reason;
  }

  // A converged solve has the last word.
  advice = follow_strategy(std::move(advice), out.strategy);

  // The analysis.
  out.action = advice.action;
  out.amount = advice.amount;
  out.reason = advice.reason;
  if (ranges_ && ranges_->ready()) out.ranges = ranges_->summaries();
  out.model = std::string(RangeModel::VERSION);
  out.acceptance = samples_ / static_cast<double>(std::max<std::int64_t>(1, attempts_));
  out.equity_error = 0.98 / std::sqrt(n);
  return out;
}

}  // namespace qm
