// The root's cost of keeping every display in line with a 9-seat table: one _refresh on its own,
// and one computer action with the refresh it triggers (the bot's decision included). Smoke mode,
// so nothing is written and no timer runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/root_window.h"
#include "poker/table.h"
#include "ui/confirm_dialog.h"

namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "app_refresh_bench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

std::unique_ptr<qm::RootWindow> nine_seat_root(const QString& data) {
  qm::RootOptions options;
  options.smoke = true;
  options.seed = 3;
  options.bot_seed = 5;
  options.data_dir = data;
  auto root = std::make_unique<qm::RootWindow>(options);
  root->quit_handler = [] {};
  root->resize(540, 960);
  root->_start_table(9);
  return root;
}

void RefreshNineSeats(benchmark::State& state) {
  application();
  QTemporaryDir data;
  auto root = nine_seat_root(data.path());
  // A few actions in, with bets out.
  for (int i = 0; i < 3 && root->table()->actor > 0; ++i) root->_bot_step();
  for (auto _ : state) root->_refresh();
}
BENCHMARK(RefreshNineSeats)->Unit(benchmark::kMicrosecond);

void ActionAndRefreshNineSeats(benchmark::State& state) {
  application();
  QTemporaryDir data;
  auto root = nine_seat_root(data.path());
  for (auto _ : state) {
    // Untimed: bring the table to a computer seat's turn (the user folds, finished hands move on).
    state.PauseTiming();
    for (int guard = 0; guard < 10 && root->table()->actor <= 0; ++guard) {
      if (root->table()->actor == 0) root->_human_action("fold");
      if (root->table()->phase == qm::Phase::Complete) root->_next_hand();
      // Folding every hand away busts the user at last: the rebuy question is accepted.
      if (root->_top_modal() == root->confirmation()) root->confirmation()->accept_button()->click();
    }
    state.ResumeTiming();
    root->_bot_step();
  }
  state.counters["hands"] = root->table()->hand_number;
}
BENCHMARK(ActionAndRefreshNineSeats)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
