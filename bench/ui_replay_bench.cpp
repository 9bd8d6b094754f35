// The replay viewer's costs at 540 × 960 on a stored six-seat hand that goes to a showdown:
// opening it (reading the file, the replay with its full check, the first frame drawn) and
// stepping one frame (the seek with everything it brings up to date, and the same with the table
// repainted, which is the table drawing's own cost).
#include <benchmark/benchmark.h>

#include <filesystem>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <unistd.h>

#include "qt_bench_main.h"
#include "poker/history.h"
#include "poker/table.h"
#include "ui/replay_viewer.h"
#include "ui/style.h"
#include "ui/table_view.h"

namespace {

namespace fs = std::filesystem;

// Six seats; on every street the first seat that may raise does, the others call or check, so the
// hand reaches a showdown with every seat in (55 frames).
fs::path stored_hand() {
  static const fs::path file = [] {
    const fs::path dir = fs::temp_directory_path() / ("qm_replay_bench_" + std::to_string(::getpid()));
    qm::Table table(std::vector<int>(6, 1000), 5, 10, 17);
    table.start_hand(0);
    qm::Phase raised = qm::Phase::Idle;
    while (table.phase != qm::Phase::Complete) {
      const int seat = table.actor;
      const qm::LegalActions legal = table.legal_actions(seat);
      if (legal.raise && raised != table.phase) {
        raised = table.phase;
        table.act(seat, "raise", legal.min_raise_to);
      } else {
        table.act(seat, legal.check ? "check" : "call");
      }
    }
    nlohmann::json record = table.completed_record();
    record["seat_names"] = {"你", "阿杰", "小林", "老王", "阿梅", "大刘"};
    qm::History::save(record, "bench-0001.json", dir);
    return dir / "bench-0001.json";
  }();
  return file;
}

void OpenStoredSixSeatHand(benchmark::State& state) {
  const fs::path file = stored_hand();
  qm::ReplayViewer viewer(nullptr);
  viewer.resize(540, 960);
  viewer.set_table_preferences(0, false, false);
  QImage target(540, 960, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    nlohmann::json read = qm::History::read_record(file);
    qm::History::ReplayResult replay = qm::History::replay(std::move(read["record"]));
    if (!replay.ok()) state.SkipWithError(replay.error.c_str());
    viewer.open_replay(std::move(replay), true);
    viewer.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["frames"] = static_cast<double>(viewer.frames().size());
}
BENCHMARK(OpenStoredSixSeatHand)->Unit(benchmark::kMillisecond);

// One step as the buttons make it: the seek with the frame's view, the table's scene, the texts
// and every control brought up to date; with `repaint`, the table drawn into an image as well.
void step_frames(benchmark::State& state, bool repaint) {
  const fs::path file = stored_hand();
  qm::ReplayViewer viewer(nullptr);
  viewer.resize(540, 960);
  viewer.set_table_preferences(0, false, false);
  nlohmann::json read = qm::History::read_record(file);
  viewer.open_replay(qm::History::replay(std::move(read["record"])), true);
  QImage target(540, 960, QImage::Format_ARGB32_Premultiplied);
  const int count = static_cast<int>(viewer.frames().size());
  int frame = 0;
  for (auto _ : state) {
    frame = (frame + 1) % count;
    viewer.seek(frame);
    if (repaint) viewer.table_view()->render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}

void StepOneFrame(benchmark::State& state) { step_frames(state, false); }
BENCHMARK(StepOneFrame)->Unit(benchmark::kMicrosecond);

void StepOneFrameAndRepaintTheTable(benchmark::State& state) { step_frames(state, true); }
BENCHMARK(StepOneFrameAndRepaintTheTable)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = qm::bench::run_widget_benchmarks(argc, argv);
  std::error_code ignored;
  fs::remove_all(stored_hand().parent_path(), ignored);
  return result;
}
