// Throughput of Rank::score over one fixed array of 10 million random seven-card hands, held as
// qm::Card values exactly as the app encodes them, against the reference counting scorer on the
// same array in the same run. Targets: at least 220 million seven-card scores per second on one
// quiet core, and at least 21 times the reference. Also prints the lookup tables' size and what
// building them costs at start-up, and the five- and six-card rates over the first cards of the
// same hands.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "poker/fast_rank.h"
#include "poker/rng.h"

namespace {

constexpr int k_hands = 10'000'000;
constexpr int k_stride = 7;

const std::vector<qm::Card>& hands() {
  static const std::vector<qm::Card> cards = [] {
    std::vector<qm::Card> out(static_cast<std::size_t>(k_hands) * k_stride);
    qm::Rng rng(20240611);
    std::array<qm::Card, qm::DECK_SIZE> deck{};
    for (qm::Card card = 0; card < qm::DECK_SIZE; ++card) deck[card] = card;
    for (int h = 0; h < k_hands; ++h) {
      // A partial shuffle: seven distinct cards, uniformly drawn.
      for (int i = 0; i < k_stride; ++i) {
        std::swap(deck[i], deck[i + rng.below(qm::DECK_SIZE - i)]);
        out[static_cast<std::size_t>(h) * k_stride + i] = deck[i];
      }
    }
    return out;
  }();
  return cards;
}

// Scores per second of the last measured run of each, timed here as well so that main can
// print their ratio.
double g_fast_rate = 0;
double g_reference_rate = 0;

template <class Score>
void run_over_hands(benchmark::State& state, Score score, double* rate_out) {
  const qm::Card* cards = hands().data();
  std::int64_t scored = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (int h = 0; h < k_hands; ++h) sum += score(cards + static_cast<std::size_t>(h) * k_stride);
    benchmark::DoNotOptimize(sum);
    scored += k_hands;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (rate_out != nullptr && seconds > 0) *rate_out = static_cast<double>(scored) / seconds;
  state.counters["scores/s"] = benchmark::Counter(static_cast<double>(scored), benchmark::Counter::kIsRate);
}

void BM_FastScore7(benchmark::State& state) {
  run_over_hands(state, [](const qm::Card* c) { return qm::Rank::score7(c); }, &g_fast_rate);
}
BENCHMARK(BM_FastScore7)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The general entry, as callers that pass a count reach it.
void BM_FastScoreCounted7(benchmark::State& state) {
  run_over_hands(state, [](const qm::Card* c) { return qm::Rank::score(c, 7); }, nullptr);
}
BENCHMARK(BM_FastScoreCounted7)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReferenceScore7(benchmark::State& state) {
  run_over_hands(state, [](const qm::Card* c) { return qm::Rank::score_reference(c, 7); }, &g_reference_rate);
}
BENCHMARK(BM_ReferenceScore7)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FastScore6(benchmark::State& state) {
  run_over_hands(state, [](const qm::Card* c) { return qm::Rank::score(c, 6); }, nullptr);
}
BENCHMARK(BM_FastScore6)->Unit(benchmark::kMillisecond);

void BM_FastScore5(benchmark::State& state) {
  run_over_hands(state, [](const qm::Card* c) { return qm::Rank::score(c, 5); }, nullptr);
}
BENCHMARK(BM_FastScore5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  if (!qm::Rank::prepare()) {
    std::fprintf(stderr, "the lookup tables were not built; every score would come from the reference\n");
    return 1;
  }
  // The start-up build, repeated into tables of its own: the one-time cost every program pays.
  auto spare = std::make_unique<qm::Rank::detail::Tables>();
  const auto start = std::chrono::steady_clock::now();
  const bool built = qm::Rank::detail::build(*spare);
  const double build_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("Rank tables: %zu bytes (%.1f KiB), built in %.2f ms at start-up%s\n", qm::Rank::table_bytes(),
              static_cast<double>(qm::Rank::table_bytes()) / 1024.0, build_ms, built ? "" : " (FAILED)");

  // The figures mean nothing if the two scorers disagree on the array they are timed on.
  const std::vector<qm::Card>& cards = hands();
  for (int h = 0; h < k_hands; ++h) {
    const qm::Card* hand = cards.data() + static_cast<std::size_t>(h) * k_stride;
    if (qm::Rank::score7(hand) != qm::Rank::score_reference(hand, 7)) {
      std::fprintf(stderr, "fast and reference scores differ on hand %d\n", h);
      return 1;
    }
  }

  benchmark::RunSpecifiedBenchmarks();
  if (g_fast_rate > 0 && g_reference_rate > 0) {
    std::printf("seven cards: fast %.1f M scores/s, reference %.1f M scores/s, ratio %.1f\n", g_fast_rate / 1e6,
                g_reference_rate / 1e6, g_fast_rate / g_reference_rate);
  }
  benchmark::Shutdown();
  return 0;
}
