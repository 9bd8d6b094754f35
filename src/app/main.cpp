// Quillmere's entry point: picks a platform that can run without a display, detects smoke and
// capture modes, applies the theme (CJK font and style sheet) and hands over to the root screen.
#include <cstdlib>

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include "app/root_window.h"
#include "poker/version.h"
#include "ui/style.h"

int main(int argc, char** argv) {
#if defined(Q_OS_LINUX)
  // With no display at all, run offscreen rather than abort; that also means smoke mode below.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
#endif
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillmere"));
  QApplication::setApplicationVersion(QString::fromUtf8(qm::VERSION.data(), static_cast<qsizetype>(qm::VERSION.size())));

  const QStringList arguments = QApplication::arguments().mid(1);
  const QString platform = QGuiApplication::platformName();
  qm::RootOptions options;
  options.smoke = arguments.contains(QStringLiteral("--smoke-test")) || platform == QStringLiteral("offscreen") ||
                  platform == QStringLiteral("minimal");
  options.capture = arguments.contains(QStringLiteral("--capture-test"));

  qm::UI::make_theme(app, true);

  qm::RootWindow root(options);
  root.show();
  if (options.smoke) {
    // Once start-up has completed, play the scripted hand and leave with its result.
    QTimer::singleShot(0, &root, [&root] { QCoreApplication::exit(root._smoke_test()); });
  }
  return QApplication::exec();
}
