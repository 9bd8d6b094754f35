// History: the cost of verifying stored hands. The target is a typical six-seat hand replayed
// (every check, the rebuild and the comparison) in under 50 microseconds; reading a file from
// disk and the id are measured beside it, since verifying a directory pays all three.
#include <unistd.h>

#include <chrono>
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

// The replay of a stored record the caller holds shared (as a list of stored hands does): the
// result shares it, so the time is the replay's own (checks, rebuild, frames, final view, and
// releasing all of that at the end of the round).
void BM_ReplaySixSeatHand(benchmark::State& state) {
  const auto record = std::make_shared<const json>(typical_six_seat_hand());
  state.counters["events"] = static_cast<double>((*record)["events"].size());
  for (auto _ : state) {
    qm::History::ReplayResult result = qm::History::replay(record);
    if (!result.ok()) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ReplaySixSeatHand)->Unit(benchmark::kMicrosecond);

// A record handed over (read from a file, then replayed) moves into the result and is released
// with it: that release is added. Timed by hand, so the copy standing in for each round's file
// read is left out.
void BM_ReplaySixSeatHandHandedOver(benchmark::State& state) {
  const json record = typical_six_seat_hand();
  for (auto _ : state) {
    json handed = record;
    const auto start = std::chrono::steady_clock::now();
    {
      qm::History::ReplayResult result = qm::History::replay(std::move(handed));
      if (!result.ok()) state.SkipWithError(result.error.c_str());
      benchmark::DoNotOptimize(result);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_ReplaySixSeatHandHandedOver)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A record the caller keeps as a plain value: the result holds a deep copy of it.
void BM_ReplaySixSeatHandKeptRecord(benchmark::State& state) {
  const json record = typical_six_seat_hand();
  for (auto _ : state) {
    qm::History::ReplayResult result = qm::History::replay(record);
    if (!result.ok()) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ReplaySixSeatHandKeptRecord)->Unit(benchmark::kMicrosecond);

// What the deep copy of the record alone costs (made and released).
void BM_CopyRecord(benchmark::State& state) {
  const json record = typical_six_seat_hand();
  for (auto _ : state) {
    json copy = record;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyRecord)->Unit(benchmark::kMicrosecond);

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
