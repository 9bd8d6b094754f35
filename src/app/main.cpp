// Quillmere's entry point: picks a platform that can run without a display, detects smoke and
// capture modes, applies the theme (CJK font and style sheet) and hands over to the root screen.
//
// Test-only switch: QUILLMERE_TEST_AUTOPLAY=1 runs the real app headless (or on screen) without
// smoke mode: it resumes session.json when there is one (printing what it resumed) or starts a
// six-seat table, then the computer plays every seat, seat 0 included, without delays, dealing
// hand after hand and rebuying when a table cannot go on, writing hand files and the session as a
// normal run does. The crash harness kills it at random moments. It quits by itself after 30 s.
#include <cstdlib>
#include <iostream>

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include "app/hand_loop.h"
#include "app/root_window.h"
#include "poker/version.h"
#include "ui/style.h"

namespace {

// The next hand of the autoplay table, or a new table when this one cannot go on.
void autoplay_next(qm::RootWindow& root) {
  qm::Table* table = root.table();
  if (!table || table->phase != qm::Phase::Complete) return;
  if (qm::HandLoop::needs_rebuy(table->view_for(0))) root._start_table(root.player_count());
  else root._next_hand();
}

void autoplay(qm::RootWindow& root) {
  if (root.session().session_file_exists()) {
    const QString refusal = root._resume_session();
    if (!refusal.isEmpty()) {
      std::cout << "QM_AUTOPLAY_REFUSED " << refusal.toStdString() << std::endl;
      QCoreApplication::exit(3);
      return;
    }
    const qm::Table& table = *root.table();
    std::cout << "QM_AUTOPLAY_RESUMED " << root.session_id() << ' ' << table.hand_number << ' ' << table.events.size()
              << ' ' << root.saved_hand() << std::endl;
    root._toggle_pause();  // resumed paused, as always; the player goes on at once
  } else {
    root._apply_new_table(6, 50);
    std::cout << "QM_AUTOPLAY_STARTED " << root.session_id() << std::endl;
  }
  QObject::connect(&root.session(), &qm::HandSession::changed, &root, [&root] {
    if (root.table() && root.table()->phase == qm::Phase::Complete) {
      QTimer::singleShot(0, &root, [&root] { autoplay_next(root); });
    }
  });
  QTimer::singleShot(0, &root, [&root] { autoplay_next(root); });
  QTimer::singleShot(30000, &root, [] { QCoreApplication::exit(0); });
}

}  // namespace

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
  options.autoplay = qEnvironmentVariable("QUILLMERE_TEST_AUTOPLAY") == QStringLiteral("1");
  options.smoke = arguments.contains(QStringLiteral("--smoke-test")) ||
                  (!options.autoplay && (platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal")));
  options.capture = arguments.contains(QStringLiteral("--capture-test"));

  qm::UI::make_theme(app, true);

  qm::RootWindow root(options);
  root.show();
  if (options.smoke) {
    // Once start-up has completed, play the scripted hand and leave with its result.
    QTimer::singleShot(0, &root, [&root] { QCoreApplication::exit(root._smoke_test()); });
  } else if (options.autoplay) {
    QTimer::singleShot(0, &root, [&root] { autoplay(root); });
  }
  return QApplication::exec();
}
