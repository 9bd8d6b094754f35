// Speed of the river solver alone on a heads-up river with uniform ranges (pot 100, 1000
// behind): the whole job (range weighting, ranking, abstraction, every iteration) at both
// precisions, and the cost of one bucket-pair walk once the tree is built. The tree sizes are
// reported as counters.
#include <benchmark/benchmark.h>

#include "poker/fast_rank.h"
#include "poker/river_cfr.h"

namespace {

using namespace qm;

PublicState river_spot(int to_call) {
  PublicState state;
  state.seats = {{0, 1000, 0, 50, true, false}, {1, 1000 - to_call, to_call, 50 + to_call, true, false}};
  for (const char* text : {"Ks", "9h", "6s", "3d", "2c"}) state.board.push_back(parse_card(text));
  state.hole = {parse_card("Ah"), parse_card("Qd")};
  state.phase = Phase::River;
  state.actor = 0;
  state.pot = 100 + to_call;
  state.current_bet = to_call;
  state.legal = {true, true, to_call == 0, to_call > 0, to_call, to_call, true, to_call + std::max(10, to_call), 1000, true};
  return state;
}

void BM_RiverSolveWhole(benchmark::State& state) {
  Rank::prepare();
  const int detail = static_cast<int>(state.range(0));
  const PublicState spot = river_spot(static_cast<int>(state.range(1)));
  int nodes = 0;
  for (auto _ : state) {
    River river(spot, detail == 1 ? 2400 : 1200, detail);
    while (!river.ready()) river.step();
    while (river.iterations() < river.target()) river.step();
    nodes = static_cast<int>(river.game().nodes.size());
    benchmark::DoNotOptimize(river.chance_cursor());
  }
  state.counters["nodes"] = nodes;
}
BENCHMARK(BM_RiverSolveWhole)->Args({0, 0})->Args({0, 40})->Args({1, 0})->Args({1, 40})->Unit(benchmark::kMillisecond);

// One step of eight bucket-pair walks, the slice the advisor takes per frame step.
void BM_RiverSolverStep(benchmark::State& state) {
  Rank::prepare();
  const int detail = static_cast<int>(state.range(0));
  River river(river_spot(0), 1 << 30, detail);
  while (!river.ready()) river.step();
  for (auto _ : state) river.step();
  state.counters["pair_walks"] = benchmark::Counter(8.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RiverSolverStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The result, exploitability included, as the advisor asks for it once at the end.
void BM_RiverResult(benchmark::State& state) {
  Rank::prepare();
  River river(river_spot(0), 1200, static_cast<int>(state.range(0)));
  while (!river.ready()) river.step();
  while (river.iterations() < river.target()) river.step();
  for (auto _ : state) benchmark::DoNotOptimize(river.result().exploitability);
}
BENCHMARK(BM_RiverResult)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
