#include "poker/job.h"

#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "poker/range_model.h"
#include "poker/river_cfr.h"
#include "spot_helpers.h"

namespace qm {
namespace {

using spots::cards;

// A job whose i-th step advances a fake clock by costs[i] microseconds; done after the last.
class TimedJob : public Job {
 public:
  TimedJob(std::vector<std::int64_t> costs, std::int64_t& now) : costs_(std::move(costs)), now_(now) {}
  void step() override {
    if (done()) return;
    now_ += costs_[taken_++];
  }
  bool done() const override { return taken_ >= costs_.size(); }
  std::size_t taken() const { return taken_; }

 private:
  std::vector<std::int64_t> costs_;
  std::int64_t& now_;
  std::size_t taken_ = 0;
};

struct BudgetCase {
  const char* name;
  std::vector<std::int64_t> costs;
  std::int64_t budget_us;
  int steps;  // the steps run_for must take
};
// Failures name the case, not its bytes.
void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class JobRunFor : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(JobRunFor, StopsAtTheFirstCheckPastTheBudgetOrWhenDone) {
  const BudgetCase& c = GetParam();
  std::int64_t now = 5000;
  TimedJob job(c.costs, now);
  const std::int64_t start = now;
  const int steps = run_for(job, c.budget_us, [&] { return now; });
  EXPECT_EQ(steps, c.steps);
  EXPECT_EQ(job.taken(), static_cast<std::size_t>(c.steps));
  if (steps > 0 && !job.done()) {
    // Past the budget, but by less than the last step: the overrun is at most one step.
    const std::int64_t spent = now - start;
    EXPECT_GE(spent, c.budget_us);
    EXPECT_LT(spent - c.costs[static_cast<std::size_t>(steps - 1)], c.budget_us);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, JobRunFor,
    ::testing::Values(
        BudgetCase{"even_steps_overrun_by_less_than_one", {300, 300, 300, 300, 300, 300}, 1000, 4},
        BudgetCase{"a_step_ending_exactly_at_the_budget_is_the_last", {250, 250, 250, 250, 250, 250}, 1000, 4},
        BudgetCase{"one_step_longer_than_the_budget_still_runs", {5000, 10, 10}, 100, 1},
        BudgetCase{"uneven_steps", {10, 900, 10, 10, 10}, 915, 3},
        BudgetCase{"job_ends_before_the_budget", {100, 100, 100}, 100000, 3},
        BudgetCase{"steps_that_take_no_time_run_until_done", {0, 0, 0, 0, 0}, 1, 5},
        BudgetCase{"zero_budget_runs_nothing", {100, 100}, 0, 0},
        BudgetCase{"negative_budget_runs_nothing", {100, 100}, -5, 0},
        BudgetCase{"done_job_runs_nothing", {}, 1000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Job, RunForWithoutAClockUsesTheSteadyClock) {
  std::int64_t fake = 0;
  TimedJob job({1, 1, 1}, fake);
  EXPECT_EQ(run_for(job, 60'000'000, MicroClock()), 3);
  EXPECT_TRUE(job.done());
  const std::int64_t a = steady_micros();
  const std::int64_t b = steady_micros();
  EXPECT_GE(b, a);
}

// The cores of the long computations are jobs themselves: driven frame by frame through the Job
// shape they end in the state their own loops reach.
TEST(Job, RangeModelAndRiverSolverRunToTheirEndThroughTheJobShape) {
  Table table({1000, 1000}, 5, 10, 2);
  const auto deck = spots::deck_for(2, 0, {cards({"Ah", "Qd"}), {}}, cards({"Ks", "9s", "6s", "3s", "2d"}));
  ASSERT_EQ(table.start_hand(0, deck), "");
  spots::play(table, {{0, "call"}, {1, "check"}, {1, "check"}, {0, "check"}, {1, "check"}, {0, "check"}, {1, "raise", 20}});
  const PublicState state = public_state(table.view_for(0));

  std::int64_t now = 0;
  const MicroClock clock = [&] { return now += 100; };
  RangeModel ranges(state, {1}, std::span<const Card>(state.board));
  int frames = 0;
  while (!ranges.done() && ++frames < 100000) run_for(ranges, 1000, clock);
  EXPECT_TRUE(ranges.ready());
  EXPECT_EQ(ranges.cursor(), static_cast<int>(ranges.combos().size()));
  EXPECT_EQ(ranges.summaries().size(), 1u);

  River river(state, 300);
  ASSERT_TRUE(river.supported());
  EXPECT_FALSE(river.done());
  while (!river.done() && ++frames < 1000000) run_for(river, 1000, clock);
  EXPECT_EQ(river.iterations(), 300);
  EXPECT_EQ(run_for(river, 1000, clock), 0);

  // Off the river the solver refuses at once, and a refused job is done.
  Table flop({1000, 1000, 1000}, 5, 10, 1);
  ASSERT_EQ(flop.start_hand(0), "");
  River refused(public_state(flop.view_for(flop.actor)), 300);
  EXPECT_FALSE(refused.supported());
  EXPECT_TRUE(refused.done());
}

}  // namespace
}  // namespace qm
