// Hand export: the cost of turning a directory of stored hands into PokerStars or PHH text. The
// target is 10,000 hand files in a few seconds; each round here reads, replays and exports 10,000
// six-seat hand files played by the built-in bot, as `quillmere-cli export` does, writing the texts
// to memory (the command's own output is measured by timing it). The export of a hand already in
// memory is measured beside it, to show what the reading and the replay cost.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "poker/hand_export.h"
#include "poker/history.h"
#include "poker/local_bot.h"
#include "poker/table.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr int HANDS = 10000;

// 10,000 hands at one six-seat table, bought back in whenever a seat busts, written once per run
// as compact JSON hand files (the bytes the history writes) under a temporary directory.
class HandFiles {
 public:
  HandFiles() : dir_(fs::temp_directory_path() / ("qm_export_bench_" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::vector<int> stacks(6, 1000);
    auto table = std::make_unique<qm::Table>(stacks, 5, 10, 99);
    std::vector<qm::LocalBot> bots;
    for (int seat = 0; seat < 6; ++seat) bots.emplace_back(100 + seat, seat % 3, 1);
    for (int hand = 0; hand < HANDS; ++hand) {
      int button = -1;
      for (const qm::Seat& seat : table->seats) {
        if (seat.stack == 0) button = (table->button + 1) % 6;
      }
      if (button >= 0) {
        auto fresh = std::make_unique<qm::Table>(stacks, 5, 10, 99);
        fresh->rng().set_state(table->rng().state());
        fresh->hand_number = table->hand_number;
        table = std::move(fresh);
      }
      table->start_hand(button);
      while (table->actor >= 0) table->act(table->actor, bots[table->actor].choose(table->view_for(table->actor)));
      json record = table->completed_record();
      record["saved_at"] = "2025-06-01 12:00:00";
      const fs::path path = dir_ / ("hand-" + std::to_string(hand) + ".json");
      std::ofstream(path, std::ios::binary) << record.dump();
      paths_.push_back(path);
      if (hand == 0) first_ = json::parse(record.dump());
    }
  }
  ~HandFiles() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const std::vector<fs::path>& paths() const { return paths_; }
  const json& first() const { return first_; }

 private:
  fs::path dir_;
  std::vector<fs::path> paths_;
  json first_;
};

const HandFiles& files() {
  static const HandFiles instance;
  return instance;
}

// What the command does per file: read under the size cap, replay with every check, export.
template <bool PokerStars>
void BM_ExportTenThousandFiles(benchmark::State& state) {
  const HandFiles& hands = files();
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const fs::path& path : hands.paths()) {
      json read = qm::History::read_record(path);
      const auto record = std::make_shared<const json>(std::move(read["record"]));
      const qm::History::ReplayResult replay = qm::History::replay(record);
      if (!replay.ok()) {
        state.SkipWithError(replay.error.c_str());
        return;
      }
      const std::string text = PokerStars ? qm::hand_export::pokerstars(replay) : qm::hand_export::phh(replay);
      bytes += text.size();
      benchmark::DoNotOptimize(text);
    }
  }
  state.counters["files"] = HANDS;
  state.counters["text_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * HANDS);
}
BENCHMARK(BM_ExportTenThousandFiles<true>)->Name("BM_ExportTenThousandFiles/pokerstars")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportTenThousandFiles<false>)->Name("BM_ExportTenThousandFiles/phh")->Unit(benchmark::kMillisecond);

// One hand from a record in memory: the replay and the text, no file.
template <bool PokerStars>
void BM_ExportOneRecord(benchmark::State& state) {
  const json& record = files().first();
  for (auto _ : state) {
    const qm::hand_export::Text text = PokerStars ? qm::hand_export::pokerstars(record) : qm::hand_export::phh(record);
    if (!text.ok()) state.SkipWithError(text.error.c_str());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ExportOneRecord<true>)->Name("BM_ExportOneRecord/pokerstars")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportOneRecord<false>)->Name("BM_ExportOneRecord/phh")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
