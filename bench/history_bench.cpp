// History: the cost of verifying stored hands. The target is a typical six-seat hand replayed
// (every check, the rebuild and the comparison) in under 50 microseconds; reading a file from
// disk and the id are measured beside it, since verifying a directory pays all three.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "poker/history.h"
#include "poker/rng.h"
#include "poker/table.h"

namespace {

using nlohmann::json;

// A six-seat hand with a preflop raise, callers and bets on later streets, as the app plays them:
// seeded, so every run measures the same hand. Returned as stored (written and read back).
json typical_six_seat_hand() {
  qm::Table table({1000, 1000, 1000, 1000, 1000, 1000}, 5, 10, 2024);
  table.start_hand();
  qm::Rng rng(7);
  int raises = 0;
  while (table.actor >= 0) {
    const int seat = table.actor;
    const qm::LegalActions legal = table.legal_actions(seat);
    const int roll = rng.below(100);
    if (legal.call && roll < 25 && table.phase == qm::Phase::Preflop) {
      table.act(seat, "fold");
    } else if (legal.raise && raises < 4 && roll >= 80) {
      ++raises;
      table.act(seat, "raise", std::min(legal.max_raise_to, legal.min_raise_to + 10 * rng.below(5)));
    } else {
      table.act(seat, legal.check ? "check" : "call");
    }
  }
  return json::parse(table.completed_record().dump());
}

void BM_ReplaySixSeatHand(benchmark::State& state) {
  const json record = typical_six_seat_hand();
  state.counters["events"] = static_cast<double>(record["events"].size());
  for (auto _ : state) {
    qm::History::ReplayResult result = qm::History::replay(record);
    if (!result.ok()) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ReplaySixSeatHand)->Unit(benchmark::kMicrosecond);

// The same replay for a caller that hands its record over (read from a file, then replayed): the
// result takes the record instead of a deep copy. The copy made for each round is not timed.
void BM_ReplaySixSeatHandHandedOver(benchmark::State& state) {
  const json record = typical_six_seat_hand();
  for (auto _ : state) {
    state.PauseTiming();
    json handed = record;
    state.ResumeTiming();
    {
      qm::History::ReplayResult result = qm::History::replay(std::move(handed));
      if (!result.ok()) state.SkipWithError(result.error.c_str());
      benchmark::DoNotOptimize(result);
      state.PauseTiming();
      handed = std::move(result.record);  // the record is freed untimed, like its copy was made
      state.ResumeTiming();
    }
    state.PauseTiming();
    handed = json();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReplaySixSeatHandHandedOver)->Unit(benchmark::kMicrosecond);

// The same checks and rebuild without frames: what every caller that only trusts or refuses a
// stored record pays.
void BM_VerifySixSeatHand(benchmark::State& state) {
  const json record = typical_six_seat_hand();
  for (auto _ : state) {
    const std::string error = qm::History::verify(record);
    if (!error.empty()) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(error);
  }
}
BENCHMARK(BM_VerifySixSeatHand)->Unit(benchmark::kMicrosecond);

void BM_HandId(benchmark::State& state) {
  const json record = typical_six_seat_hand();
  for (auto _ : state) benchmark::DoNotOptimize(qm::History::hand_id(record));
}
BENCHMARK(BM_HandId)->Unit(benchmark::kMicrosecond);

// read_record + hand_id + verify of one file: what `quillmere-cli verify` spends per file.
void BM_VerifyOneFile(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qm_history_bench_" + std::to_string(::getpid()));
  if (qm::History::save(typical_six_seat_hand(), "hand.json", dir)) {
    state.SkipWithError("cannot write the hand file");
    return;
  }
  for (auto _ : state) {
    const json read = qm::History::read_record(dir / "hand.json");
    benchmark::DoNotOptimize(qm::History::hand_id(read["record"]));
    const std::string error = qm::History::verify(read["record"]);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_VerifyOneFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
