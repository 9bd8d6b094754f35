// Advisor: the analysis of one decision of seat 0 from seat 0's player view alone. It infers each
// remaining opponent's range from the public actions, estimates by Monte Carlo how many chips
// seat 0 gets back if it calls or checks and the hand goes to showdown, compares that with the
// price, proposes fold, check, call or a value raise, and on a heads-up river hands the decision
// to the river solver for mixed frequencies. It never sees hidden cards, so one analysis serves
// the live coach, review and training alike.
// Guarantees: the work is sliced into step() calls (range preparation, sampling, solver steps),
// each bounded; the generator is seeded from the public state's text, so the same decision
// gives the same numbers within a build; failures are an error text, never an exception.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/public_state.h"
#include "poker/range_model.h"
#include "poker/river_cfr.h"
#include "poker/rng.h"
#include "poker/table.h"

namespace qm {

// A share of the pot seat 0 can win after calling; eligible = live seats whose contribution
// reaches the tier's level.
struct PotTier {
  int amount = 0;
  std::vector<int> eligible;

  bool operator==(const PotTier&) const = default;
};

// What the advisor proposes.
struct Advice {
  std::string action;  // "fold", "check", "call" or "raise"
  int amount = 0;      // raise-to total for "raise" (or the solver's amount), else 0
  std::string reason;

  bool operator==(const Advice&) const = default;
};

// The facts the advice rule weighs.
struct AdviceInputs {
  int cost = 0;
  double call_ev = 0.0;
  double ev_error = 0.0;
  double equity = 0.0;
  int opponents = 1;
  int big_blind = 10;
  bool check_legal = false;
  bool raise_legal = false;
  int value_raise_to = 0;  // the value raise total, 0 when no raise is possible
};

// The advisor analysis. Its JSON form is {"error": …} when error is set, {} when no sample was
// completed, else every field below in this order.
struct Analysis {
  std::string error;
  bool empty = true;
  double equity = 0.0;
  double win = 0.0;
  double tie = 0.0;
  double pot_equity = 0.0;
  int cost = 0;
  int eligible_pot = 0;
  double odds = 0.0;
  double call_ev = 0.0;
  double ev_error = 0.0;
  int samples = 0;
  int opponents = 0;
  std::string action;
  int amount = 0;
  std::string reason;
  std::vector<RangeSummary> ranges;
  RiverStrategy strategy;
  std::string model;
  double acceptance = 0.0;
  double equity_error = 0.0;
};

nlohmann::ordered_json to_json_value(const Analysis& analysis);

class Advisor {
 public:
  // The public facts of seat 0's view (no names, no other seat's cards).
  static PublicState information(const PlayerView& view);
  // The public state's JSON text: two views with the same public facts share one analysis.
  static std::string cache_key(const PlayerView& view);

  // The advice rule on its own: fold when the call loses clearly beyond the sampling error,
  // otherwise check or call, and a value raise when the equity clears the bar.
  static Advice advise(const AdviceInputs& inputs);
  // The value raise total: 3 big blinds preflop in an unraised pot, else the current bet plus
  // half of (pot + amount to call), both made legal by the sizing rules; 0 when raising is not legal.
  static int value_raise_to(const PublicState& state);
  // A supported, converged solve replaces the advice by its most frequent root action (the
  // first in tree order on equal frequencies), whatever it is; anything else leaves it alone.
  static Advice follow_strategy(Advice advice, const RiverStrategy& strategy);
  // Pot tiers as if seat 0 calls `cost`, keeping only those seat 0 can win.
  static std::vector<PotTier> pot_tiers(const PublicState& state, int cost);

  explicit Advisor(const PlayerView& view, int sample_count = 1600, bool with_solver = true, int detail = 0);

  // One slice of work: a range step of max(12, batch) combinations, at most `batch` samples,
  // or one solver step.
  void step(int batch = 12);
  bool is_done() const;
  std::string progress_text() const;
  Analysis result() const;

  const PublicState& state() const { return state_; }
  const std::string& error() const { return error_; }
  int samples() const { return samples_; }
  std::int64_t attempts() const { return attempts_; }
  int target() const { return target_; }
  int precision() const { return precision_; }
  int cost() const { return cost_; }
  int eligible_pot() const { return eligible_pot_; }
  const std::vector<PotTier>& tiers() const { return tiers_; }
  const std::vector<int>& opponents() const { return opponents_; }
  const RangeModel* ranges() const { return ranges_ ? &*ranges_ : nullptr; }
  const River* solver() const { return solver_.get(); }

  // The solver's wall-clock budget in ms from its creation (0 = unlimited), set right after
  // construction. A timed-out job is resumed by setting solver_started_ms to clock() and
  // solver_timed_out to false, then stepping again; the solver continues where it stopped.
  std::int64_t solver_budget_ms = 0;
  std::int64_t solver_started_ms = 0;
  bool solver_timed_out = false;
  // Monotonic milliseconds; replaceable so a budget can be exercised without waiting.
  std::function<std::int64_t()> clock;

 private:
  void sample_batch(int count);

  PublicState state_;
  int precision_ = 0;
  bool solve_enabled_ = true;
  int target_ = 1;
  Rng rng_{0};
  std::vector<Card> unknown_;
  std::vector<int> opponents_;
  std::optional<RangeModel> ranges_;
  std::vector<PotTier> tiers_;
  int eligible_pot_ = 0;
  int cost_ = 0;
  int samples_ = 0;
  std::int64_t attempts_ = 0;
  int wins_ = 0;
  int ties_ = 0;
  double equity_sum_ = 0.0;
  double return_sum_ = 0.0;
  double return_square_sum_ = 0.0;
  std::unique_ptr<River> solver_;
  std::string error_;
};

}  // namespace qm
