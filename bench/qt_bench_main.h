// The body of main() for benchmarks of widgets: a QApplication on the offscreen platform (unless
// the caller chose one) with the app's theme, then every registered benchmark.
#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

#include "ui/style.h"

namespace qm::bench {

inline int run_widget_benchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  UI::make_theme(app, true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace qm::bench
