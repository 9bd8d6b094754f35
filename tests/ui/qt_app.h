// One QApplication for the whole ui test program, on the offscreen platform, with our theme.
#pragma once

#include <QApplication>

#include "poker/version.h"
#include "ui/style.h"

namespace qm::test {

inline QApplication& app() {
  static QApplication* instance = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "qm_tests";
    static char* argv[] = {name, nullptr};
    auto* a = new QApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setApplicationVersion(QString::fromUtf8(VERSION.data(), static_cast<qsizetype>(VERSION.size())));
    // The theme the application applies at start-up, so screens measure and look the same.
    UI::make_theme(*a, true);
    return a;
  }();
  return *instance;
}

// A base for fixtures whose members are widgets: bases are built before members.
struct AppFirst {
  AppFirst() { app(); }
};

}  // namespace qm::test
