// The history catalog over 10,000 real hand files (six-seat hands played by the built-in bot at
// every seat and written by the record builder, as the app saves them), in a temporary
// directory. Targets: a scan step (at most 8 files within its 3 ms budget) never above 3 ms plus
// one file, with its mean and worst reported; the whole catalog's time; and filtering and
// sorting the 10,000-entry catalog under 50 ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "poker/hand_file.h"
#include "poker/history.h"
#include "poker/history_filter.h"
#include "poker/local_bot.h"
#include "poker/rebuy.h"
#include "poker/table.h"

namespace {

using namespace qm;
namespace fs = std::filesystem;
using nlohmann::json;

constexpr int HANDS = 10000;
constexpr int SEATS = 6;

// The directory of 10,000 hand files, written once per run and removed at exit.
struct Hands {
  fs::path dir;

  Hands() {
    dir = fs::temp_directory_path() / ("qm-history-filter-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::vector<int> stacks(SEATS, 1000);
    auto table = std::make_unique<Table>(stacks, 5, 10, 42);
    std::vector<LocalBot> bots;
    for (int seat = 0; seat < SEATS; ++seat) bots.emplace_back(1000 + seat, seat % 3, 1);
    for (int played = 0; played < HANDS; ++played) {
      if (played > 0 && Rebuy::any_seat_busted(table->seats)) {
        auto fresh = std::make_unique<Table>(stacks, 5, 10, 42);
        fresh->rng().set_state(table->rng().state());
        fresh->hand_number = table->hand_number;
        table = std::move(fresh);
      }
      table->start_hand();
      while (table->actor >= 0) {
        const int seat = table->actor;
        table->act(seat, bots[static_cast<std::size_t>(seat)].choose(table->view_for(seat)));
      }
      HandFile::RecordExtras extras;
      for (const Seat& seat : table->seats) extras.seat_names.push_back(seat.name);
      extras.online_seats.assign(SEATS - 1, false);
      extras.table_size = SEATS;
      // Ten sessions of a thousand hands over ten days, named as the app names its files.
      const int session = played / 1000;
      char saved_at[32];
      std::snprintf(saved_at, sizeof saved_at, "2024-12-%02d 20:%02d:%02d", 10 + session, (played / 60) % 60,
                    played % 60);
      extras.saved_at = saved_at;
      char name[64];
      std::snprintf(name, sizeof name, "%d-123456-%04d.json", 1733800000 + session * 86400, played % 1000 + 1);
      History::save(HandFile::hand_file_record(table->completed_record(), extras), name, dir);
    }
  }
  ~Hands() { fs::remove_all(dir); }
};

const Hands& hands() {
  static Hands instance;
  return instance;
}

const std::vector<HistoryFilter::Entry>& catalog() {
  static const std::vector<HistoryFilter::Entry> built = [] {
    HistoryFilter::Scan scan(hands().dir);
    while (!scan.done()) scan.step(std::numeric_limits<std::int64_t>::max() / 2, {}, 1000);
    return scan.catalog();
  }();
  return built;
}

double now_us() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The whole scan as the page runs it, one budgeted step per frame: the catalog's time per
// iteration, with the mean and worst step and how many steps ended on the deadline before 8 files.
void BM_ScanWholeDirectory(benchmark::State& state) {
  const fs::path dir = hands().dir;
  double worst = 0, total_steps = 0, steps_time = 0, cut_short = 0;
  for (auto _ : state) {
    HistoryFilter::Scan scan(dir);
    while (!scan.done()) {
      const double start = now_us();
      const int handled = scan.step();
      const double spent = now_us() - start;
      worst = std::max(worst, spent);
      steps_time += spent;
      total_steps += 1;
      if (handled < HistoryFilter::Scan::MAX_FILES_PER_STEP && !scan.done()) cut_short += 1;
    }
    benchmark::DoNotOptimize(scan.catalog().data());
    if (scan.catalog().size() != HANDS) state.SkipWithError("the catalog lost files");
  }
  state.counters["files"] = HANDS;
  state.counters["steps"] = total_steps / static_cast<double>(state.iterations());
  state.counters["mean_step_us"] = steps_time / total_steps;
  state.counters["worst_step_us"] = worst;
  state.counters["steps_cut_by_3ms"] = cut_short / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScanWholeDirectory)->Unit(benchmark::kMillisecond)->Iterations(3);

// One step of 8 files without the deadline: what 8 files cost to read and catalogue.
void BM_ScanEightFiles(benchmark::State& state) {
  HistoryFilter::Scan scan(hands().dir);
  for (auto _ : state) {
    if (scan.done()) {
      state.PauseTiming();
      scan = HistoryFilter::Scan(hands().dir);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(scan.step(std::numeric_limits<std::int64_t>::max() / 2, {}, 8));
  }
}
BENCHMARK(BM_ScanEightFiles)->Unit(benchmark::kMicrosecond);

// Filtering and sorting the 10,000-entry catalog: arg 0 newest first with no filter, 1 largest
// pot with a query and the seven-day window, 2 largest loss among the losses of six-seat tables.
void BM_SelectCatalog(benchmark::State& state) {
  const std::vector<HistoryFilter::Entry>& items = catalog();
  HistoryFilter::Filters filters;
  filters.sort = static_cast<int>(state.range(0));
  if (filters.sort == 1) {
    filters.query = "2024-12";
    filters.days = 7;
  } else if (filters.sort == 2) {
    filters.result = 2;
    filters.players = 6;
  }
  std::size_t kept = 0;
  for (auto _ : state) {
    const std::vector<std::string> names = HistoryFilter::select(items, filters, "2024-12-19");
    kept = names.size();
    benchmark::DoNotOptimize(names.data());
  }
  state.counters["entries"] = static_cast<double>(items.size());
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_SelectCatalog)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
