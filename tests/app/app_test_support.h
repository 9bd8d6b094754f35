// Helpers for the root screen tests: one offscreen QApplication (with the application's theme)
// for the whole test program; stacked decks come from the table tests' helpers.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include <QApplication>

#include "../poker/table_test_support.h"
#include "poker/cards.h"
#include "ui/style.h"

namespace qm::test {

// Created on first use and never destroyed, so no widget outlives it at exit.
inline QApplication& app() {
  static QApplication* instance = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "qm_app_tests";
    static char* argv[] = {name, nullptr};
    auto* created = new QApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setApplicationVersion(QStringLiteral("1.4.1"));
    // The theme the application applies at start-up, so screens measure and look the same.
    UI::make_theme(*created, true);
    return created;
  }();
  return *instance;
}

}  // namespace qm::test
