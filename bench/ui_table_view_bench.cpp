// The table view's costs at 540 × 960 with nine seats on the river with bets out: a full
// update_table (scene, marker search, bubble placement) and a repaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "qt_bench_main.h"
#include "../tests/ui/table_scenarios.h"
#include "ui/style.h"
#include "ui/table_view.h"

namespace {

void UpdateTableNineSeats(benchmark::State& state) {
  qm::Table table = qm::scenarios::make_table(9, qm::scenarios::Stage::RiverBets);
  const qm::PlayerView view = table.view_for(0);
  qm::TableView widget;
  widget.resize(540, 960);
  widget.update_table(view, true);
  const nlohmann::json lines = nlohmann::json::array(
      {{{"seat", 2}, {"event", static_cast<int>(view.events.size())}, {"text", "这手牌我要好好想想再决定"}}});
  bool flip = false;
  for (auto _ : state) {
    // Alternate units so every pass rebuilds every text.
    widget.update_table(view, flip = !flip);
    widget.clear_speech();
    widget.sync_speech(lines);
    benchmark::DoNotOptimize(widget.scene().seats.data());
  }
}
BENCHMARK(UpdateTableNineSeats)->Unit(benchmark::kMicrosecond);

void RepaintNineSeats(benchmark::State& state) {
  qm::Table table = qm::scenarios::make_table(9, qm::scenarios::Stage::RiverBets);
  qm::TableView widget;
  widget.resize(540, 960);
  widget.set_preferences(0, false, false);
  widget.update_table(table.view_for(0), true);
  QImage target(540, 960, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    widget.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(RepaintNineSeats)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qm::bench::run_widget_benchmarks(argc, argv);
}
