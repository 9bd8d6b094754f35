// The review's analysis on the application's frame driver, in wall time: from "分析这个决策" at
// seat 0's flop decision against three opponents to the advice on screen, with the screen given
// its frames the way the overlay host gives them (60 frames a second, 4.5 ms of work in each).
// Target: under 0.5 s for the flop decision; the heads-up river decision with its solve is
// measured beside it. Each iteration uses a fresh screen, so nothing comes from the cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QEventLoop>

#include "qt_bench_main.h"
#include "poker/history.h"
#include "poker/practice.h"
#include "poker/table.h"
#include "ui/frame_driver.h"
#include "ui/replay_viewer.h"
#include "ui/review_panel.h"
#include "ui/style.h"

namespace {

// Four seats limp; on the flop the first seat bets 20 and the other two call, so seat 0 decides
// against three opponents; it calls and the hand is checked down.
nlohmann::json three_way_flop_hand() {
  qm::Table table({1000, 1000, 1000, 1000}, 5, 10, 5);
  table.start_hand(0);
  const std::vector<std::pair<int, std::pair<const char*, int>>> steps = {
      {3, {"call", 0}},  {0, {"call", 0}},  {1, {"call", 0}},  {2, {"check", 0}}, {1, {"raise", 20}}, {2, {"call", 0}},
      {3, {"call", 0}},  {0, {"call", 0}},  {1, {"check", 0}}, {2, {"check", 0}}, {3, {"check", 0}},  {0, {"check", 0}},
      {1, {"check", 0}}, {2, {"check", 0}}, {3, {"check", 0}}, {0, {"check", 0}}};
  for (const auto& [seat, action] : steps) table.act(seat, action.first, action.second);
  nlohmann::json record = table.completed_record();
  record["seat_names"] = {"你", "阿杰", "小林", "老王"};
  return record;
}

// Heads-up, checked to the river, where the first seat bets 40 and seat 0 calls: the standard
// analysis there includes the river solve.
nlohmann::json river_hand() {
  qm::Table table({1000, 1000}, 5, 10, 3);
  table.start_hand(0);
  const std::vector<std::pair<int, std::pair<const char*, int>>> steps = {
      {0, {"call", 0}}, {1, {"check", 0}}, {1, {"check", 0}}, {0, {"check", 0}},
      {1, {"check", 0}}, {0, {"check", 0}}, {1, {"raise", 40}}, {0, {"call", 0}}};
  for (const auto& [seat, action] : steps) table.act(seat, action.first, action.second);
  nlohmann::json record = table.completed_record();
  record["seat_names"] = {"你", "阿杰"};
  return record;
}

void analyse_on_frames(benchmark::State& state, const nlohmann::json& record, qm::Phase phase) {
  qm::FrameDriver* driver = qm::FrameDriver::shared();
  int frames = 0;
  double longest = 0;
  for (auto _ : state) {
    qm::History::ReplayResult replay = qm::History::replay(record);
    if (!replay.ok()) {
      state.SkipWithError(replay.error.c_str());
      return;
    }
    qm::ReplayViewer viewer(nullptr);
    viewer.resize(540, 960);
    viewer.open_replay(std::move(replay), true);
    int at = -1;
    for (const qm::Practice::DecisionPoint& point : viewer.review_panel()->decision_points()) {
      if (point.view.phase == phase) at = point.frame;
    }
    viewer.seek(at);
    frames = 0;
    // What the overlay host does for a visible screen with a budget.
    const int token = driver->subscribe([&](std::int64_t now, std::int64_t) {
      if (viewer.frame_budget_us() > 0) {
        const auto begin = std::chrono::steady_clock::now();
        viewer.process(now, viewer.frame_budget_us());
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        ++frames;
      }
    });
    const auto start = std::chrono::steady_clock::now();
    viewer._analyze();
    while (viewer.review_panel()->state().running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto end = std::chrono::steady_clock::now();
    driver->unsubscribe(token);
    if (!viewer.review_panel()->state().shown().error.empty()) state.SkipWithError("the analysis failed");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["frames"] = frames;
  // The dearest frame of the last run, in milliseconds: the budget plus at most one step.
  state.counters["longest_frame_ms"] = longest;
}

void ReviewAnalysisOfAThreeOpponentFlopDecisionOnTheFrameDriver(benchmark::State& state) {
  analyse_on_frames(state, three_way_flop_hand(), qm::Phase::Flop);
}
BENCHMARK(ReviewAnalysisOfAThreeOpponentFlopDecisionOnTheFrameDriver)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void ReviewAnalysisOfAHeadsUpRiverDecisionWithItsSolveOnTheFrameDriver(benchmark::State& state) {
  analyse_on_frames(state, river_hand(), qm::Phase::River);
}
BENCHMARK(ReviewAnalysisOfAHeadsUpRiverDecisionWithItsSolveOnTheFrameDriver)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return qm::bench::run_widget_benchmarks(argc, argv);
}
