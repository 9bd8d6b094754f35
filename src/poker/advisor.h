// Advisor: the analysis of one decision of seat 0 from seat 0's player view alone. It infers each
// remaining opponent's range from the public actions, estimates by Monte Carlo how many chips
// seat 0 gets back if it calls or checks and the hand goes to showdown, compares that with the
// price, proposes fold, check, call or a value raise, and on a heads-up river hands the decision
// to the river solver for mixed frequencies. It never sees hidden cards, so one analysis serves
// the live coach, review and training alike.
// Guarantees: the work is a Job sliced into step() calls (range preparation, sampling, solver
// steps), each bounded, and the numbers do not depend on the slice sizes; the generator is seeded
// from the public state's text, so the same decision gives the same numbers within a build;
// failures are an error text, never an exception.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/job.h"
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
  // Preflop with every earlier action a fold: seat 0 would be the first to put chips in freely.
  bool unopened = false;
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

class Advisor : public Job {
 public:
  // The public facts of seat 0's view (no names, no other seat's cards).
  static PublicState information(const PlayerView& view);
  // The public state's JSON text: two views with the same public facts share one analysis.
  static std::string cache_key(const PlayerView& view);

  // The advice rule on its own: fold when the call loses clearly beyond the sampling error,
  // otherwise check or call, and a value raise when the equity clears the bar
  // (max(0.6, 1/(opponents+1) + 0.2)). In an unopened pot with a price to pay the choice is an
  // open raise or a fold: raise when the equity clears 1/(opponents+1) + 0.05 (the field's fair
  // share and a margin), and fold whenever the call does not pay for itself (call_ev < 0); a
  // limp that does pay stays a call.
  static Advice advise(const AdviceInputs& inputs);
  // Preflop with no action but folds so far (blinds are not actions).
  static bool unopened(const PublicState& state);
  // The value raise total: 3 big blinds preflop in an unraised pot, else the current bet plus
  // half of (pot + amount to call), both made legal by the sizing rules; 0 when raising is not legal.
  static int value_raise_to(const PublicState& state);
  // A supported, converged solve replaces the advice by its most frequent root action (the
  // first in tree order on equal frequencies), whatever it is; anything else leaves it alone.
  static Advice follow_strategy(Advice advice, const RiverStrategy& strategy);
  // Pot tiers as if seat 0 calls `cost`, keeping only those seat 0 can win. Before the flop in
  // an unraised pot a live opponent who still owes chips to stay in (street bet below the
  // current bet) counts as matching the current bet, up to its stack: the players still to act
  // are part of the pot seat 0 plays for, not only the blinds. Facing a raise, and on later
  // streets, only what is in counts.
  static std::vector<PotTier> pot_tiers(const PublicState& state, int cost);

  explicit Advisor(const PlayerView& view, int sample_count = 1600, bool with_solver = true, int detail = 0);

  // The screens' slice: step(4).
  void step() override { step(SLICE_BATCH); }
  // One slice of work: a range step of max(12, batch) combinations, at most `batch` samples,
  // or one solver step.
  void step(int batch);
  bool is_done() const;
  bool done() const override { return is_done(); }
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
  // construction. Once it has run out the job is done and timed_out(); resume() grants the same
  // budget again from now (set another one first for a different length) and the solver
  // continues where it stopped.
  void set_solver_budget_ms(std::int64_t budget_ms) { solver_budget_ms_ = budget_ms; }
  std::int64_t solver_budget_ms() const { return solver_budget_ms_; }
  bool timed_out() const override { return solver_timed_out_; }
  void resume() override;
  // The clock the budget is measured by (steady_micros unless replaced, so tests need not wait).
  void set_clock(MicroClock clock);

  static constexpr int SLICE_BATCH = 4;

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
  std::int64_t solver_budget_ms_ = 0;
  std::int64_t solver_started_us_ = 0;
  bool solver_timed_out_ = false;
  MicroClock clock_;
  std::string error_;
};

}  // namespace qm
