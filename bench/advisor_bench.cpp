// Speed of the advisor, measured on whole analyses of real decisions of seat 0.
// Targets: no single step(4) above 1 ms of CPU (the screens' frame budgets are 3.5 to 4.5 ms),
// over flop, turn and river spots with 1 to 5 opponents; a default analysis (1600 samples) of a
// 3-opponent flop decision under 30 ms of CPU; a heads-up river analysis with 1200 solver
// iterations at precision 0 under 250 ms, and the fine one (2400 iterations, precision 1) under
// 1.5 s. The sampling benchmark reports the cost of one sample against scoring its hands alone.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <vector>

#include "poker/advisor.h"
#include "poker/fast_rank.h"
#include "poker/rng.h"
#include "poker/table.h"

namespace {

using namespace qm;

double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Seat 0's decision on `street` at a table of opponents + 1 seats: everyone calls or checks
// until that street, where the first opponent to act bets half the pot and the others call.
// With `first_to_act`, seat 0 sits right after the button and decides before anyone bets.
PlayerView spot(int opponents, Phase street, std::int64_t seed, bool first_to_act = false) {
  Table table(std::vector<int>(static_cast<std::size_t>(opponents + 1), 1000), 5, 10, seed);
  table.start_hand(first_to_act ? opponents : -1);
  bool bet = false;
  while (table.actor >= 0) {
    const int actor = table.actor;
    if (table.phase == street && actor == 0 && (bet || first_to_act)) break;
    const LegalActions legal = table.legal_actions(actor);
    if (table.phase == street && actor != 0 && !bet && legal.raise) {
      table.act(actor, "raise", std::clamp(table.pot_size() / 2, legal.min_raise_to, legal.max_raise_to));
      bet = true;
    } else {
      table.act(actor, legal.check ? "check" : "call");
    }
  }
  return table.view_for(0);
}

struct StepCost {
  double range = 0;
  double sampling = 0;
  double solver = 0;
  double max() const { return std::max({range, sampling, solver}); }
};

// Runs one whole analysis in step(4) slices, keeping the dearest slice of each kind.
void analyse(const PlayerView& view, int samples, int detail, StepCost& worst) {
  Advisor advisor(view, samples, true, detail);
  while (!advisor.is_done()) {
    const bool ranging = !advisor.ranges()->ready();
    const bool sampling = !ranging && advisor.samples() < advisor.target();
    const double start = thread_cpu_us();
    advisor.step(4);
    const double spent = thread_cpu_us() - start;
    double& slot = ranging ? worst.range : sampling ? worst.sampling : worst.solver;
    slot = std::max(slot, spent);
  }
  benchmark::DoNotOptimize(advisor.result().equity);
}

void step_maximum(benchmark::State& state, int samples, int detail) {
  Rank::prepare();
  std::vector<PlayerView> views;
  for (Phase street : {Phase::Flop, Phase::Turn, Phase::River}) {
    for (int opponents = 1; opponents <= 5; ++opponents) {
      views.push_back(spot(opponents, street, 100 + opponents));
      views.push_back(spot(opponents, street, 200 + opponents, true));
    }
  }
  StepCost worst;
  for (auto _ : state) {
    for (const PlayerView& view : views) analyse(view, samples, detail, worst);
  }
  state.counters["max_step_us"] = worst.max();
  state.counters["max_range_step_us"] = worst.range;
  state.counters["max_sample_step_us"] = worst.sampling;
  state.counters["max_solver_step_us"] = worst.solver;
}

// The coach's, review's and training's default job.
void BM_AdvisorStepMaximum(benchmark::State& state) { step_maximum(state, 1600, 0); }
BENCHMARK(BM_AdvisorStepMaximum)->Unit(benchmark::kMillisecond)->Iterations(3);

// Review's fine analysis steps in the same slices.
void BM_AdvisorStepMaximumFine(benchmark::State& state) { step_maximum(state, 2400, 1); }
BENCHMARK(BM_AdvisorStepMaximumFine)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FlopThreeOpponentsDefaultAnalysis(benchmark::State& state) {
  Rank::prepare();
  const PlayerView view = spot(3, Phase::Flop, 7);
  for (auto _ : state) {
    Advisor advisor(view);
    while (!advisor.is_done()) advisor.step(4);
    benchmark::DoNotOptimize(advisor.result().equity);
  }
}
BENCHMARK(BM_FlopThreeOpponentsDefaultAnalysis)->Unit(benchmark::kMillisecond);

// Heads-up river: 1600 samples and 1200 iterations at precision 0, or the fine analysis (2400
// samples, 2400 iterations at precision 1); seat 0 first to act (the larger tree, with its own
// bets and raises) or facing a bet.
void BM_RiverHeadsUpAnalysis(benchmark::State& state) {
  Rank::prepare();
  const int detail = static_cast<int>(state.range(0));
  const PlayerView view = spot(1, Phase::River, 11, state.range(1) == 1);
  int iterations = 0;
  int nodes = 0;
  for (auto _ : state) {
    Advisor advisor(view, detail == 1 ? 2400 : 1600, true, detail);
    while (!advisor.is_done()) advisor.step(4);
    const Analysis analysis = advisor.result();
    iterations = analysis.strategy.iterations;
    nodes = analysis.strategy.nodes;
    benchmark::DoNotOptimize(analysis.equity);
  }
  state.counters["iterations"] = iterations;
  state.counters["nodes"] = nodes;
}
BENCHMARK(BM_RiverHeadsUpAnalysis)
    ->ArgNames({"precision", "first_to_act"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

// One sample (joint draw, board completion, scoring, pot tiers) against scoring the same number
// of seven-card hands on their own.
void BM_SamplingCostPerSample(benchmark::State& state) {
  Rank::prepare();
  const int opponents = static_cast<int>(state.range(0));
  const PlayerView view = spot(opponents, Phase::Flop, 23);
  constexpr int samples = 1600;
  double sampling_us = 0;
  double scoring_us = 0;
  Rng rng(5);
  std::vector<std::array<Card, 7>> hands(static_cast<std::size_t>(samples * (opponents + 1)));
  for (auto& hand : hands) {
    std::array<Card, 52> deck{};
    for (int c = 0; c < 52; ++c) deck[static_cast<std::size_t>(c)] = c;
    for (int i = 0; i < 7; ++i) std::swap(deck[static_cast<std::size_t>(i)], deck[static_cast<std::size_t>(rng.range(i, 51))]);
    std::copy(deck.begin(), deck.begin() + 7, hand.begin());
  }
  for (auto _ : state) {
    Advisor advisor(view, samples, false);
    while (!advisor.ranges()->ready()) advisor.step(12);
    double start = thread_cpu_us();
    while (!advisor.is_done()) advisor.step(12);
    sampling_us += thread_cpu_us() - start;
    start = thread_cpu_us();
    int sum = 0;
    for (const auto& hand : hands) sum += Rank::score(hand.data(), 7);
    scoring_us += thread_cpu_us() - start;
    benchmark::DoNotOptimize(sum);
  }
  const double n = static_cast<double>(state.iterations()) * samples;
  state.counters["ns_per_sample"] = sampling_us * 1e3 / n;
  state.counters["ns_scoring_per_sample"] = scoring_us * 1e3 / n;
  state.counters["sample_to_scoring"] = sampling_us / scoring_us;
}
BENCHMARK(BM_SamplingCostPerSample)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
