// Renders every screen of the root (home, lobby, the table with its dock, the bet sheet, the
// menu, the hand log, seat details and the quit question) at the phone column and on a wide
// window. It checks the layout facts a screenshot would reveal (everything the user must reach
// lies inside the window, overlays cover the column, the dock sits under the table) and writes
// PNGs to $QM_SCREENSHOT_DIR when that is set, so the pictures can be looked at.
#include <functional>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/root_window.h"
#include "app_test_support.h"
#include "ui/action_dock.h"
#include "ui/bottom_sheet.h"
#include "ui/confirm_dialog.h"
#include "ui/home.h"
#include "ui/info_sheet.h"
#include "ui/lobby.h"
#include "ui/table_menu.h"
#include "ui/table_view.h"

namespace qm {
namespace {

struct Screen {
  const char* name;
  std::function<void(RootWindow&)> open;
  // The control the user must be able to reach on that screen.
  std::function<QWidget*(RootWindow&)> key_control;
};

void table_to_user(RootWindow& root, int seats) {
  root._start_table(seats);
  for (int step = 0; step < 200 && root.table()->actor > 0; ++step) root._bot_step();
}

std::vector<Screen> screens() {
  return {
      {"home", [](RootWindow&) {}, [](RootWindow& r) -> QWidget* { return r.home()->primary_button(); }},
      {"home-with-table",
       [](RootWindow& r) {
         table_to_user(r, 6);
         r._open_home();
       },
       [](RootWindow& r) -> QWidget* { return r.home()->new_table_button(); }},
      {"lobby", [](RootWindow& r) { r._open_lobby(); },
       [](RootWindow& r) -> QWidget* { return r.lobby()->start_button(); }},
      {"table-2", [](RootWindow& r) { table_to_user(r, 2); },
       [](RootWindow& r) -> QWidget* { return r.dock()->check_call_button(); }},
      {"table-6", [](RootWindow& r) { table_to_user(r, 6); },
       [](RootWindow& r) -> QWidget* { return r.dock()->fold_button(); }},
      {"table-9-complete",
       [](RootWindow& r) {
         r._start_table(9);
         for (int step = 0; step < 400 && r.table()->phase != Phase::Complete; ++step) {
           if (r.table()->actor == 0) r._human_action("check_call");
           else r._bot_step();
         }
       },
       [](RootWindow& r) -> QWidget* { return r.dock()->next_button(); }},
      {"bet-sheet",
       [](RootWindow& r) {
         table_to_user(r, 6);
         r.dock()->open_bet();
       },
       [](RootWindow& r) -> QWidget* { return r.dock()->raise_button(); }},
      {"menu",
       [](RootWindow& r) {
         table_to_user(r, 6);
         r._open_menu();
       },
       [](RootWindow& r) -> QWidget* { return r.menu()->entry_button(QStringLiteral("返回主界面 · 保留牌桌")); }},
      {"info-log",
       [](RootWindow& r) {
         table_to_user(r, 6);
         r._open_menu();
         r.menu()->entry_button(QStringLiteral("本手行动记录"))->click();
       },
       [](RootWindow& r) -> QWidget* { return r.info()->close_button(); }},
      {"seat-details",
       [](RootWindow& r) {
         table_to_user(r, 6);
         r._seat_details(2);
       },
       [](RootWindow& r) -> QWidget* { return r.info()->configure_button(); }},
      {"quit-question", [](RootWindow& r) { r._back(); },
       [](RootWindow& r) -> QWidget* { return r.confirmation()->accept_button(); }},
  };
}

struct Shot {
  std::size_t screen;
  QSize size;
};

void PrintTo(const Shot& shot, std::ostream* out) {
  *out << screens()[shot.screen].name << ' ' << shot.size.width() << 'x' << shot.size.height();
}

std::vector<Shot> all_shots() {
  std::vector<Shot> shots;
  for (const QSize size : {QSize(540, 960), QSize(1280, 800), QSize(800, 600), QSize(540, 500), QSize(360, 1000)}) {
    for (std::size_t i = 0; i < screens().size(); ++i) shots.push_back({i, size});
  }
  return shots;
}

class RootScreens : public testing::TestWithParam<Shot> {};

TEST_P(RootScreens, FitsTheWindowWithTheColumnCentred) {
  test::app();
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  const Screen screen = screens()[GetParam().screen];
  const QSize size = GetParam().size;

  RootOptions options;
  options.smoke = true;  // no timer, nothing written
  options.seed = 5;
  options.bot_seed = 3;
  options.data_dir = data.path();
  RootWindow root(options);
  root.quit_handler = [] {};
  root.resize(size);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  screen.open(root);
  QApplication::processEvents();
  const QString name = QStringLiteral("root-%1-%2x%3").arg(screen.name).arg(size.width()).arg(size.height());

  // The column is scaled to fit and centred with equal gutters; overlays cover it.
  const QRect column = root.column_rect();
  const double scale = std::min(size.width() / 540.0, size.height() / 960.0);
  EXPECT_NEAR(column.width(), 540 * scale, 1);
  EXPECT_NEAR(column.height(), 960 * scale, 1);
  EXPECT_NEAR(column.left(), (size.width() - column.width()) / 2, 1);
  EXPECT_NEAR(column.top(), (size.height() - column.height()) / 2, 1);
  if (QWidget* front = root._top_modal()) {
    EXPECT_EQ(front->geometry(), root.column()->rect());
  }

  // The control the screen is for lies fully inside the window and is shown.
  QWidget* control = screen.key_control(root);
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->isVisible());
  const QRect at = root.shown_rect(control);
  EXPECT_TRUE(root.rect().adjusted(-1, -1, 1, 1).contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();

  // On the table screen the dock sits under the table view, inside the column.
  if (!root._modal_open() && root.table()) {
    const QRect table_rect = root.table_view()->geometry();
    const QRect dock_rect = root.dock()->geometry();
    EXPECT_GE(dock_rect.top(), table_rect.bottom());
    EXPECT_LE(dock_rect.bottom(), root.column()->rect().bottom());
    EXPECT_GE(table_rect.height(), root.table_view()->minimumSizeHint().height());
  }
  if (!dir.isEmpty()) root.grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png"));
}

INSTANTIATE_TEST_SUITE_P(Screens, RootScreens, testing::ValuesIn(all_shots()),
                         [](const testing::TestParamInfo<Shot>& info) {
                           std::string name = screens()[info.param.screen].name;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name + "_" + std::to_string(info.param.size.width()) + "x" +
                                  std::to_string(info.param.size.height());
                         });

}  // namespace
}  // namespace qm
