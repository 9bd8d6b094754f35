// The training store's whole-document save with a full set of decisions worth discussing (5000)
// and of marks (20000): the check, the compact text, the atomic write with its syncs. Also the
// load of that file at start-up.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "poker/training_store.h"

namespace {

namespace fs = std::filesystem;

fs::path profile_path() {
  return fs::temp_directory_path() / ("qm_training_bench_" + std::to_string(::getpid())) / "training" /
         "profile.json";
}

void fill(qm::TrainingStore& store) {
  auto& marks = store.data["marks"];
  for (int i = 0; i < 20000; ++i) {
    char id[24];
    std::snprintf(id, sizeof id, "QM-%016X", i * 2654435761u);
    marks[id] = {{"seen", true}, {"star", i % 7 == 0}, {"tags", qm::TrainingStore::Document::array({"河牌判断"})}};
  }
  auto& decisions = store.data["decisions"];
  for (int i = 0; i < 5000; ++i) {
    char hand[24];
    std::snprintf(hand, sizeof hand, "QM-%016X", i * 40503u);
    decisions[std::string(hand) + ":" + std::to_string(i % 40)] = {
        {"hand", hand},           {"point", i % 40},      {"topic", "面对下注"},
        {"verdict", "待讨论"},    {"scored", false},      {"reason", "较大跟注或关键行动，值得回看；尚未评价好坏。"},
        {"date", "2025-01-02T03:04:05"}};
  }
}

void SaveFiveThousandDecisionsAndTwentyThousandMarks(benchmark::State& state) {
  qm::TrainingStore store(profile_path());
  fill(store);
  for (auto _ : state) {
    if (!store.save()) state.SkipWithError(store.error.c_str());
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(store.path));
}
BENCHMARK(SaveFiveThousandDecisionsAndTwentyThousandMarks)->Unit(benchmark::kMillisecond);

void LoadThatProfile(benchmark::State& state) {
  {
    qm::TrainingStore store(profile_path());
    fill(store);
    store.save();
  }
  for (auto _ : state) {
    qm::TrainingStore store(profile_path());
    if (store.load_failed) state.SkipWithError(store.error.c_str());
    benchmark::DoNotOptimize(store.data.size());
  }
}
BENCHMARK(LoadThatProfile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(profile_path().parent_path().parent_path(), ignored);
  return 0;
}
