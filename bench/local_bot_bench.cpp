// One LocalBot decision on a six-seat flop facing a bet, at each level: level 0 (24 plain samples),
// level 1 (72 likelihood-weighted samples) and level 2 (160 weighted samples plus the size
// comparison). Targets: under 0.1 ms, 0.3 ms and 1.5 ms on one core.
#include <benchmark/benchmark.h>

#include "poker/local_bot.h"

namespace {

// Everyone calls an open to 25, so six players see the flop; the small blind bets 60 and the
// big blind is to act with five opponents still in.
qm::PlayerView flop_facing_a_bet() {
  qm::Table table(std::vector<int>(6, 1000), 5, 10, 2024);
  table.start_hand(0);
  table.act(3, "raise", 25);
  for (int seat : {4, 5, 0, 1, 2}) table.act(seat, "call");
  table.act(1, "raise", 60);
  return table.view_for(2);
}

void BM_ChooseSixSeatFlopFacingBet(benchmark::State& state) {
  const qm::PlayerView view = flop_facing_a_bet();
  if (view.actor != 2 || view.board.size() != 3 || view.legal.to_call != 60) {
    state.SkipWithError("the benchmark position was not reached");
    return;
  }
  qm::LocalBot bot(7, 0, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qm::Decision decision = bot.choose(view);
    benchmark::DoNotOptimize(decision);
  }
  state.SetLabel(bot.style_name());
}

BENCHMARK(BM_ChooseSixSeatFlopFacingBet)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
