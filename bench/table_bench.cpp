// Speed of the table engine: one complete 9-seat hand in which every seat checks or calls
// (start_hand, then legal_actions and act until the hand is complete, showdown included).
// Target: under 20 microseconds per hand on average.
#include <benchmark/benchmark.h>

#include <vector>

#include "poker/fast_rank.h"
#include "poker/table.h"

namespace {

void play_check_call_hand(qm::Table& table) {
  table.start_hand();
  while (table.actor >= 0) {
    const qm::LegalActions legal = table.legal_actions(table.actor);
    table.act(table.actor, legal.check ? "check" : "call");
  }
}

void BM_NineSeatCheckCallHand(benchmark::State& state) {
  qm::Rank::prepare();  // the showdown's lookup tables are built once per program, not per hand
  qm::Table table(std::vector<int>(9, 1000), 5, 10, 20240611);
  for (auto _ : state) {
    // Check-call hands move chips slowly; topping everyone up keeps all nine seats dealt in.
    for (qm::Seat& seat : table.seats) {
      if (seat.stack < 100) {
        for (qm::Seat& s : table.seats) s.stack = 1000;
        break;
      }
    }
    play_check_call_hand(table);
    benchmark::DoNotOptimize(table.result.pot);
  }
  state.counters["hands"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NineSeatCheckCallHand)->Unit(benchmark::kMicrosecond);

// The same hand with an observer attached, as the replay and the app root run it: every event
// also builds seat 0's player view.
void BM_NineSeatCheckCallHandObserved(benchmark::State& state) {
  qm::Rank::prepare();
  qm::Table table(std::vector<int>(9, 1000), 5, 10, 20240611);
  std::size_t seen = 0;
  table.event_observer = [&seen](const qm::TableEvent&, const qm::PlayerView& view) { seen += view.events.size(); };
  for (auto _ : state) {
    for (qm::Seat& seat : table.seats) {
      if (seat.stack < 100) {
        for (qm::Seat& s : table.seats) s.stack = 1000;
        break;
      }
    }
    play_check_call_hand(table);
    benchmark::DoNotOptimize(seen);
  }
}
BENCHMARK(BM_NineSeatCheckCallHandObserved)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
