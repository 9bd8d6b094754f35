#include <ostream>

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "qt_app.h"
#include "ui/bottom_sheet.h"
#include "ui/column_view.h"
#include "ui/confirm_dialog.h"
#include "ui/frame_driver.h"
#include "ui/touch_scroll.h"
#include "ui/unit_switch.h"

namespace qm {
namespace {

// A 300 × 200 list of twenty 60-high buttons whose handlers respect the tap guard.
class TouchScrollTest : public ::testing::Test, protected test::AppFirst {
 protected:
  void SetUp() override {
    list.clock = [this] { return now; };
    list.resize(300, 200);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < rows; ++i) {
      auto* b = new QPushButton(QString::number(i));
      b->setFixedHeight(60);
      QObject::connect(b, &QPushButton::clicked, b, [this, b, i] {
        if (TouchScroll::may_activate(b)) activated.push_back(i);
      });
      column->addWidget(b);
      buttons.push_back(b);
    }
    list.setWidget(body);
    list.show();
    QCoreApplication::processEvents();
  }

  // Points in the list's viewport, sent to whatever button lies there.
  QWidget* at(QPoint p) { return list.viewport()->childAt(p); }
  void press(QPoint p) {
    target = at(p);
    QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(list.viewport(), p));
  }
  void move(QPoint p) {
    now += 16;
    QTest::mouseMove(target, target->mapFrom(list.viewport(), p));
  }
  void release(QPoint p) {
    now += 16;
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(list.viewport(), p));
  }

  int rows = 20;
  qint64 now = 10000;
  TouchScroll list;
  std::vector<QPushButton*> buttons;
  std::vector<int> activated;
  QWidget* target = nullptr;
};

TEST_F(TouchScrollTest, AShortMouseMoveIsATapAndActivatesTheButton) {
  press({100, 30});
  move({100, 38});  // 8 units: still a tap
  release({100, 38});
  EXPECT_EQ(activated, std::vector<int>{0});
  EXPECT_EQ(list.verticalScrollBar()->value(), 0);
  EXPECT_EQ(list.pointer(), TouchScroll::NO_POINTER);
}

TEST_F(TouchScrollTest, ADragScrollsAndItsReleaseAndTheNext80MsActivateNothing) {
  QSignalSpy begins(&list, &TouchScroll::scroll_begin);
  QSignalSpy ends(&list, &TouchScroll::scroll_end);
  press({100, 150});
  move({100, 140});  // under the threshold
  EXPECT_FALSE(list.dragging());
  move({100, 120});
  EXPECT_TRUE(list.dragging());
  move({100, 90});
  EXPECT_EQ(list.verticalScrollBar()->value(), 60);
  EXPECT_NEAR(list.velocity(), 30 / 0.016, 1e-6);  // 30 units in one 16 ms frame
  EXPECT_GT(list.velocity(), 0);  // content moves up as the finger moves up
  release({100, 90});
  EXPECT_TRUE(activated.empty());
  EXPECT_EQ(begins.count(), 1);
  EXPECT_EQ(ends.count(), 1);
  EXPECT_FALSE(list.can_activate());
  // A tap 50 ms after the drag ended is refused; one after 80 ms goes through.
  list.reset_scroll(0);
  now += 50 - 16 * 2;
  press({100, 30});
  release({100, 30});
  EXPECT_TRUE(activated.empty());
  now += 100;
  press({100, 30});
  release({100, 30});
  EXPECT_EQ(activated, std::vector<int>{0});
}

TEST_F(TouchScrollTest, AFlingSlowsDownAndNeverLeavesTheContent) {
  press({100, 190});
  for (int y = 170; y >= 10; y -= 40) move({100, y});
  release({100, 10});
  ASSERT_DOUBLE_EQ(list.velocity(), TouchScroll::MAX_SPEED);  // 40 units a frame is over the cap
  const int max = list.max_offset();
  ASSERT_GT(max, 0);
  for (int frame = 0; frame < 200; ++frame) {
    list.process(1.0 / 60);
    ASSERT_LE(list.offset(), max);
    ASSERT_GE(list.offset(), 0);
  }
  EXPECT_LT(std::abs(list.velocity()), TouchScroll::MIN_SPEED);
  EXPECT_GT(list.verticalScrollBar()->value(), 180);
  // The mouse wheel stops a fling.
  list.reset_scroll(0);
  EXPECT_DOUBLE_EQ(list.velocity(), 0);
}

TEST_F(TouchScrollTest, ShortContentNeverScrolls) {
  for (int i = 3; i < rows; ++i) buttons[i]->hide();
  list.widget()->adjustSize();
  QCoreApplication::processEvents();
  ASSERT_EQ(list.max_offset(), 0);
  press({100, 150});
  move({100, 100});
  move({100, 20});
  release({100, 20});
  for (int frame = 0; frame < 30; ++frame) list.process(1.0 / 60);
  EXPECT_DOUBLE_EQ(list.offset(), 0);
  EXPECT_EQ(list.verticalScrollBar()->value(), 0);
}

TEST_F(TouchScrollTest, TouchTapsActivateAndASecondFingerIsIgnored) {
  QPointingDevice* device = QTest::createTouchDevice();
  QWidget* viewport = list.viewport();
  QTest::touchEvent(viewport, device).press(0, QPoint(100, 90), viewport);
  QTest::touchEvent(viewport, device).release(0, QPoint(100, 92), viewport);
  EXPECT_EQ(activated, std::vector<int>{1});
  activated.clear();
  QTest::touchEvent(viewport, device).press(0, QPoint(100, 150), viewport);
  now += 16;
  QTest::touchEvent(viewport, device).move(0, QPoint(100, 120), viewport);
  EXPECT_TRUE(list.dragging());
  const int after_first = list.verticalScrollBar()->value();
  EXPECT_EQ(after_first, 30);
  now += 16;
  QTest::touchEvent(viewport, device).press(1, QPoint(200, 20), viewport);
  now += 16;
  QTest::touchEvent(viewport, device).move(1, QPoint(200, 190), viewport);
  EXPECT_EQ(list.verticalScrollBar()->value(), after_first);
  now += 16;
  QTest::touchEvent(viewport, device).move(0, QPoint(100, 100), viewport);
  EXPECT_EQ(list.verticalScrollBar()->value(), 50);
  QTest::touchEvent(viewport, device).release(0, QPoint(100, 100), viewport).release(1, QPoint(200, 190), viewport);
  EXPECT_TRUE(activated.empty());
  EXPECT_FALSE(list.dragging());
}

// A press inside the list can open a popup (a picker's list) that then takes the release. The
// gesture must end there: kept alive, the next motion would read as a drag from the old press
// and swallow the release of the next click.
TEST_F(TouchScrollTest, AGestureEndsWhereverItsReleaseGoes) {
  QWidget elsewhere;
  elsewhere.resize(80, 80);
  elsewhere.show();
  press({100, 30});
  ASSERT_EQ(list.pointer(), TouchScroll::MOUSE);
  QTest::mouseRelease(&elsewhere, Qt::LeftButton, {}, {10, 10});
  EXPECT_EQ(list.pointer(), TouchScroll::NO_POINTER);
  // The next click, 120 units from that press, is a plain tap.
  press({100, 150});
  move({100, 152});
  release({100, 152});
  EXPECT_EQ(activated, std::vector<int>{2});
  EXPECT_EQ(list.verticalScrollBar()->value(), 0);

  // A motion without the button (it came up where no filter saw it) ends the gesture too.
  activated.clear();
  press({100, 30});
  const QPointF local = target->mapFrom(list.viewport(), QPoint(100, 110));
  QMouseEvent hover(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &hover);
  EXPECT_EQ(list.pointer(), TouchScroll::NO_POINTER);
  EXPECT_FALSE(list.dragging());
  EXPECT_EQ(list.verticalScrollBar()->value(), 0);
  QTest::mouseRelease(&elsewhere, Qt::LeftButton, {}, {10, 10});  // QTest's own button state
}

// Replaces the shared frame driver's clock for one test.
struct DriverClock {
  DriverClock() : saved(FrameDriver::shared()->clock) {
    FrameDriver::shared()->clock = [this] { return us; };
  }
  ~DriverClock() { FrameDriver::shared()->clock = saved; }
  std::int64_t us = 5'000'000;
  FrameDriver::Clock saved;
};

TEST_F(TouchScrollTest, AFlingRunsOnTheFrameDriverAndLetsGoWhenItStops) {
  DriverClock clock;
  FrameDriver* frames = FrameDriver::shared();
  EXPECT_FALSE(list.flinging());
  press({100, 190});
  for (int y = 170; y >= 10; y -= 40) move({100, y});
  release({100, 10});
  ASSERT_TRUE(list.flinging());
  EXPECT_TRUE(frames->running());
  const double released_at = list.offset();
  clock.us += 16'000;
  frames->tick();
  EXPECT_NEAR(list.offset(), released_at + TouchScroll::MAX_SPEED * 0.016, 1e-6);  // the driver's frame time
  for (int frame = 0; frame < 120 && list.flinging(); ++frame) {
    clock.us += 16'667;
    frames->tick();
  }
  EXPECT_FALSE(list.flinging());
  EXPECT_LT(std::abs(list.velocity()), TouchScroll::MIN_SPEED);
  // A new press stops a fling at once.
  press({100, 190});
  for (int y = 170; y >= 90; y -= 40) move({100, y});
  release({100, 90});
  ASSERT_TRUE(list.flinging());
  press({100, 100});
  EXPECT_FALSE(list.flinging());
  release({100, 100});
}

TEST_F(TouchScrollTest, HidingTheListForgetsThePointer) {
  press({100, 150});
  move({100, 100});
  ASSERT_TRUE(list.dragging());
  list.hide();
  EXPECT_FALSE(list.dragging());
  EXPECT_EQ(list.pointer(), TouchScroll::NO_POINTER);
  EXPECT_DOUBLE_EQ(list.velocity(), 0);
}

// In the app the list lives in the scaled column: a finger moving on the screen must move the
// content with it (in logical units) and the drag threshold is 12 logical units at any scale.
TEST(TouchScrollScaled, ADragInAHalfScaleWindowFollowsTheFingerInLogicalUnits) {
  test::app();
  QWidget window;
  window.resize(270, 480);  // the 540 × 960 column at half size
  auto* column = new QWidget;
  column->resize(540, 960);
  auto* list = new TouchScroll(column);
  list->setGeometry(0, 0, 540, 960);
  // One tall button, as list rows are: it takes the press, so the view keeps sending the drag.
  auto* body = new QPushButton(QStringLiteral("行"));
  body->setFixedSize(520, 4000);
  list->setWidget(body);
  auto* view = new ColumnView(column, QSize(540, 960), &window);
  view->setGeometry(window.rect());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();
  QWidget* screen = view->viewport();
  QTest::mousePress(screen, Qt::LeftButton, {}, QPoint(135, 400));
  EXPECT_EQ(list->pointer(), TouchScroll::MOUSE);
  QTest::mouseMove(screen, QPoint(135, 395));  // 5 screen pixels = 10 units: still a tap
  EXPECT_FALSE(list->dragging());
  QTest::mouseMove(screen, QPoint(135, 393));  // 7 pixels = 14 units: a drag
  EXPECT_TRUE(list->dragging());
  QTest::mouseMove(screen, QPoint(135, 343));  // 50 pixels further = 100 units
  // The content has followed the whole way from the press: 57 pixels, 114 units.
  EXPECT_EQ(list->verticalScrollBar()->value(), 114);
  QTest::mouseRelease(screen, Qt::LeftButton, {}, QPoint(135, 343));
  EXPECT_FALSE(list->dragging());
}

struct SheetCase {
  QSize sheet;
  int preferred;
  int keyboard;
  QRect expected;
};
// Failures name the case, not its bytes.
void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.sheet.width() << "x" << c.sheet.height() << " preferred " << c.preferred << " keyboard " << c.keyboard; }

class SheetGeometry : public ::testing::TestWithParam<SheetCase> {};

TEST_P(SheetGeometry, RisesAboveTheKeyboardAndKeepsAUsableHeight) {
  const SheetCase& c = GetParam();
  EXPECT_EQ(BottomSheet::panel_geometry(c.sheet, c.preferred, c.keyboard), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetGeometry,
    ::testing::Values(SheetCase{{540, 960}, 500, 0, {0, 460, 540, 500}},
                      SheetCase{{540, 960}, 610, 600, {0, 24, 540, 336}},     // above a tall keyboard
                      SheetCase{{540, 960}, 610, 800, {0, 24, 540, 226}},     // never under 226
                      SheetCase{{540, 960}, 200, 800, {0, 50, 540, 200}},     // unless asked for less
                      SheetCase{{1200, 800}, 610, 0, {220, 190, 760, 610}},   // wide: at most 760
                      SheetCase{{880, 700}, 900, 0, {60, 24, 760, 676}}));

TEST(BottomSheetWidget, OpenFocusesCloseAndClosingEmitsClosed) {
  test::app();
  QWidget host;
  host.resize(540, 960);
  host.show();
  BottomSheet sheet(&host, Navigation::Overlay::Info, true);
  sheet.preferred_height = 500;
  ASSERT_NE(qobject_cast<TouchScroll*>(sheet.scroll_area()), nullptr);
  QSignalSpy closed(&sheet, &BottomSheet::closed);
  sheet.open(QStringLiteral("选择下注金额"));
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(sheet.heading(), QStringLiteral("选择下注金额"));
  EXPECT_EQ(sheet.geometry(), host.rect());
  EXPECT_EQ(sheet.panel()->geometry(), QRect(0, 460, 540, 500));
  EXPECT_EQ(host.focusWidget(), sheet.close_button());
  EXPECT_EQ(sheet.close_button()->text(), QStringLiteral("收起"));
  host.resize(540, 700);
  EXPECT_EQ(sheet.panel()->geometry(), QRect(0, 200, 540, 500));
  sheet.close_button()->click();
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(qobject_cast<TouchScroll*>(BottomSheet(&host, Navigation::Overlay::Menu).scroll_area()), nullptr);
}

TEST(ConfirmDialogWidget, FocusesCancelAndHidesBeforeTheCallerActs) {
  test::app();
  QWidget host;
  host.resize(540, 960);
  host.show();
  ConfirmDialog dialog(&host);
  bool visible_when_accepted = true;
  int accepted = 0;
  QObject::connect(&dialog, &ConfirmDialog::accepted, [&] {
    ++accepted;
    visible_when_accepted = dialog.isVisible();
  });
  QSignalSpy cancelled(&dialog, &ConfirmDialog::cancelled);
  dialog.open(QStringLiteral("投入全部剩余筹码？"), QStringLiteral("说明"), QStringLiteral("确认全押"));
  EXPECT_EQ(host.focusWidget(), dialog.cancel_button());
  EXPECT_EQ(dialog.cancel_button()->text(), QStringLiteral("取消，保留当前状态"));
  EXPECT_EQ(dialog.accept_button()->text(), QStringLiteral("确认全押"));
  EXPECT_EQ(dialog.panel()->width(), 540 - 32);
  EXPECT_GT(dialog.accept_button()->y(), dialog.cancel_button()->y());  // stacked in portrait
  dialog.accept_button()->click();
  EXPECT_EQ(accepted, 1);
  EXPECT_FALSE(visible_when_accepted);
  host.resize(1200, 800);
  dialog.set_portrait(false);
  dialog.open(QStringLiteral("标题"), QStringLiteral("说明"), QStringLiteral("确定"));
  EXPECT_EQ(dialog.panel()->width(), 600);
  EXPECT_EQ(dialog.accept_button()->y(), dialog.cancel_button()->y());  // side by side
  QTest::keyClick(dialog.cancel_button(), Qt::Key_Space);  // a stray confirm key cancels
  EXPECT_EQ(cancelled.count(), 1);
  EXPECT_EQ(accepted, 1);
  EXPECT_FALSE(dialog.isVisible());
}

TEST(UnitSwitchWidget, PressingTheSelectedButtonChangesNothing) {
  test::app();
  UnitSwitch units;
  QSignalSpy spy(&units, &UnitSwitch::item_selected);
  EXPECT_EQ(units.selected(), 1);
  EXPECT_EQ(units.button(0)->text(), QStringLiteral("筹码"));
  EXPECT_EQ(units.button(1)->toolTip(), QStringLiteral("按大盲显示金额，1 BB = 本桌大盲"));
  units.button(1)->click();
  EXPECT_EQ(spy.count(), 0);
  EXPECT_TRUE(units.button(1)->isChecked());
  units.button(0)->click();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), 0);
  EXPECT_TRUE(units.button(0)->isChecked());
  EXPECT_FALSE(units.button(1)->isChecked());
  units.select(7);  // clamped, and silent
  EXPECT_EQ(units.selected(), 1);
  EXPECT_TRUE(units.button(1)->isChecked());
  EXPECT_FALSE(units.button(0)->isChecked());
  EXPECT_EQ(spy.count(), 0);
}

}  // namespace
}  // namespace qm
