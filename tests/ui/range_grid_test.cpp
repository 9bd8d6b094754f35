// The range grid: its layout and shading rules without pixels, and taps through real mouse and
// touch input on shown widgets — alone, inside a plain scroll area that clips it, and inside a
// real TouchScroll that takes the touches it tracks. The picture of a range inferred by the real
// range model is written to $QM_SCREENSHOT_DIR when that is set.
#include "ui/range_grid.h"

#include <cmath>
#include <functional>
#include <ostream>
#include <set>

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "../poker/spot_helpers.h"
#include "poker/features.h"
#include "poker/range_model.h"
#include "qt_app.h"
#include "ui/style.h"
#include "ui/touch_scroll.h"

namespace qm {
namespace {

namespace R = RangeGridRules;

// ---- Rules ---------------------------------------------------------------------------------

TEST(RangeGridRules, CellsNameTheClassesOfTheHandClassifier) {
  struct Named {
    int row, col;
    const char* name;
  };
  for (const Named& c : {Named{0, 0, "AA"}, Named{0, 1, "AKs"}, Named{1, 0, "AKo"}, Named{0, 12, "A2s"},
                         Named{12, 0, "A2o"}, Named{3, 4, "JTs"}, Named{4, 3, "JTo"}, Named{12, 12, "22"},
                         Named{11, 12, "32s"}, Named{13, 0, ""}, Named{0, -1, ""}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(R::class_name(c.row, c.col), c.name);
  }
  // The 169 cells hold each class of hand_class exactly once, and cell_of finds its cell again.
  std::set<std::string> seen;
  for (int row = 0; row < R::SIDE; ++row) {
    for (int col = 0; col < R::SIDE; ++col) {
      const std::string name = R::class_name(row, col);
      seen.insert(name);
      EXPECT_EQ(R::cell_of(name), (R::Cell{row, col})) << name;
    }
  }
  const auto& classes = Ranges::all_hand_classes();
  EXPECT_EQ(seen, std::set<std::string>(classes.begin(), classes.end()));
  EXPECT_EQ(Ranges::hand_class(spots::card("Kh"), spots::card("As")), "AKo");
  EXPECT_EQ(R::cell_of("AKo"), (R::Cell{1, 0}));
  for (const char* bad : {"", "A", "KAs", "AAs", "AKx", "XX", "AKs "}) EXPECT_FALSE(R::cell_of(bad).valid()) << bad;
}

TEST(RangeGridRules, CombinationsComeFromTheCountsOrTheClassShape) {
  const std::map<std::string, int> none;
  EXPECT_EQ(R::combinations("TT", none), 6);
  EXPECT_EQ(R::combinations("AKs", none), 4);
  EXPECT_EQ(R::combinations("72o", none), 12);
  // With counts (blocked cards remove combinations) a class counts at least one.
  const std::map<std::string, int> counts{{"AKs", 3}, {"TT", 0}};
  EXPECT_EQ(R::combinations("AKs", counts), 3);
  EXPECT_EQ(R::combinations("TT", counts), 1);
  EXPECT_EQ(R::combinations("72o", counts), 1);
}

TEST(RangeGridRules, ShadingFollowsTheRootOfDensityOverTheDensestClass) {
  // All the mass in one class: that cell is the full tone, every other the empty tone.
  const std::map<std::string, double> single{{"QJs", 1.0}};
  const double top = R::maximum(single, {});
  EXPECT_DOUBLE_EQ(top, 0.25);
  EXPECT_EQ(R::cell_colour(R::shade(R::strength(1.0, 4, top))), UI::TEAL);
  EXPECT_EQ(R::cell_colour(R::shade(R::strength(0.0, 12, top))), UI::FIELD);

  // Without counts a pair of 0.06 and an offsuit class of 0.12 are both 0.01 per combination.
  const std::map<std::string, double> even{{"99", 0.06}, {"K9o", 0.12}, {"54s", 0.01}};
  const double m = R::maximum(even, {});
  EXPECT_DOUBLE_EQ(m, 0.01);
  EXPECT_DOUBLE_EQ(R::strength(0.06, 6, m), 1.0);
  EXPECT_DOUBLE_EQ(R::strength(0.12, 12, m), 1.0);
  // A quarter of the density shades half way, so thin ranges stay visible.
  EXPECT_DOUBLE_EQ(R::strength(0.01, 4, m), 0.25);
  EXPECT_DOUBLE_EQ(R::shade(0.25), 0.5);

  // Nothing to shade: the maximum keeps its floor and nothing divides by zero.
  EXPECT_DOUBLE_EQ(R::maximum({}, {}), R::MIN_MAXIMUM);
  // Damaged masses count as nothing; names the grid does not show do not set the maximum.
  const std::map<std::string, double> odd{{"AA", NAN}, {"KK", -3.0}, {"ZZ", 50.0}, {"QQ", 0.06}};
  EXPECT_DOUBLE_EQ(R::maximum(odd, {}), 0.01);
  EXPECT_DOUBLE_EQ(R::mass_of(odd, "AA"), 0.0);
  EXPECT_DOUBLE_EQ(R::mass_of(odd, "KK"), 0.0);
  EXPECT_DOUBLE_EQ(R::strength(INFINITY, 6, 0.01), 0.0);
}

TEST(RangeGridRules, EveryShadeKeepsItsClassNameReadable) {
  for (int step = 0; step <= 20; ++step) {
    const double shade = step / 20.0;
    const QColor cell = R::cell_colour(shade);
    const QColor ink = R::label_colour(shade);
    const auto luma = [](const QColor& c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue(); };
    EXPECT_GE(std::abs(luma(cell) - luma(ink)), 70) << "shade " << shade;
  }
}

TEST(RangeGridRules, PointsFindTheirCellAndCellsAreInsetByOneUnit) {
  const QSizeF size(390, 390);
  struct Hit {
    QPointF point;
    R::Cell cell;
  };
  for (const Hit& h : {Hit{{0, 0}, {0, 0}}, Hit{{29.9, 29.9}, {0, 0}}, Hit{{30, 0}, {0, 1}}, Hit{{45, 75}, {2, 1}},
                       Hit{{389.9, 389.9}, {12, 12}}, Hit{{-0.1, 5}, {}}, Hit{{390, 5}, {}}, Hit{{5, 390}, {}}}) {
    SCOPED_TRACE(testing::Message() << h.point.x() << "," << h.point.y());
    EXPECT_EQ(R::cell_at(size, h.point), h.cell);
  }
  EXPECT_FALSE(R::cell_at(QSizeF(0, 0), {0, 0}).valid());
  EXPECT_EQ(R::cell_rect(size, {0, 0}), QRectF(1, 1, 28, 28));
  EXPECT_EQ(R::cell_rect(QSizeF(520, 390), {12, 1}), QRectF(41, 361, 38, 28));
  EXPECT_TRUE(R::within_slop({100, 100}, {112, 100}));
  EXPECT_FALSE(R::within_slop({100, 100}, {113, 100}));
  EXPECT_FALSE(R::within_slop({100, 100}, {108.5, 108.5}));  // 12.02 diagonally
}

// ---- Input ---------------------------------------------------------------------------------

QPointingDevice* touch_device() {
  static QPointingDevice* device = QTest::createTouchDevice();
  return device;
}

const std::map<std::string, double> k_range{{"AKs", 0.3}, {"AQs", 0.1}, {"QQ", 0.2}, {"T9s", 0.05}};

QPoint centre_of(const RangeGrid& grid, const char* hand) {
  return R::cell_rect(grid.size(), R::cell_of(hand)).center().toPoint();
}

// A window holding one 390 × 390 grid (30-unit cells), every selection recorded.
class GridInput : public ::testing::Test, protected test::AppFirst {
 protected:
  void SetUp() override {
    window.resize(390, 390);
    grid = new RangeGrid(&window);
    grid->setGeometry(0, 0, 390, 390);
    grid->set_range(k_range);
    QObject::connect(grid, &RangeGrid::selected, grid,
                     [this](const QString& hand, double mass) { picks.push_back({hand.toStdString(), mass}); });
    window.show();
    QCoreApplication::processEvents();
  }

  void mouse_path(const std::vector<QPoint>& path) {
    QTest::mousePress(grid, Qt::LeftButton, {}, path.front());
    for (std::size_t i = 1; i < path.size(); ++i) QTest::mouseMove(grid, path[i]);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, path.back());
  }
  void touch_path(const std::vector<QPoint>& path, int id = 0) {
    QTest::touchEvent(&window, touch_device()).press(id, path.front(), grid);
    for (std::size_t i = 1; i < path.size(); ++i) QTest::touchEvent(&window, touch_device()).move(id, path[i], grid);
    QTest::touchEvent(&window, touch_device()).release(id, path.back(), grid);
  }
  std::vector<std::string> picked() const {
    std::vector<std::string> out;
    for (const auto& p : picks) out.push_back(p.first);
    return out;
  }

  QWidget window;
  RangeGrid* grid = nullptr;
  std::vector<std::pair<std::string, double>> picks;
};

TEST_F(GridInput, ATapSelectsTheClassAndReportsItsMass) {
  EXPECT_GE(grid->minimumHeight(), R::MIN_HEIGHT);
  mouse_path({centre_of(*grid, "AKs")});
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].first, "AKs");
  EXPECT_DOUBLE_EQ(picks[0].second, 0.3);
  EXPECT_EQ(grid->selected_hand(), "AKs");
  // A class the range does not hold reports 0; a touch tap selects as a click does.
  touch_path({centre_of(*grid, "72o")});
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(picks[1], (std::pair<std::string, double>{"72o", 0.0}));
  EXPECT_EQ(grid->selected_hand(), "72o");
  // Other buttons do not tap.
  QTest::mouseClick(grid, Qt::RightButton, {}, centre_of(*grid, "QQ"));
  EXPECT_EQ(picks.size(), 2u);
}

struct Drag {
  const char* name;
  bool touch;
  std::vector<QPoint> path;  // press, moves, release (cell AKs spans x 30..60, y 0..30)
  const char* selects;       // "" for nothing
  friend void PrintTo(const Drag& d, std::ostream* out) { *out << d.name; }
};

class GridDrag : public GridInput, public ::testing::WithParamInterface<Drag> {};

TEST_P(GridDrag, OnlyAShortPathThatEndsOnThePressedClassSelects) {
  const Drag& d = GetParam();
  if (d.touch) touch_path(d.path);
  else mouse_path(d.path);
  EXPECT_EQ(picked(), *d.selects ? std::vector<std::string>{d.selects} : std::vector<std::string>{});
  EXPECT_EQ(grid->tap_pointer(), RangeGrid::NO_POINTER);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, GridDrag,
    testing::Values(Drag{"MouseTenUnitsInsideTheCellSelects", false, {{33, 15}, {38, 15}, {43, 15}}, "AKs"},
                    Drag{"MouseThirteenUnitsInsideTheCellSelectsNothing", false, {{33, 15}, {46, 15}}, ""},
                    Drag{"MouseThirteenUnitsAndBackSelectsNothing", false, {{33, 15}, {46, 15}, {33, 15}}, ""},
                    Drag{"MouseTenUnitsIntoTheNextCellSelectsNothing", false, {{55, 15}, {65, 15}}, ""},
                    Drag{"MouseExactlyTwelveUnitsIsStillATap", false, {{33, 15}, {45, 15}}, "AKs"},
                    Drag{"TouchTenUnitsInsideTheCellSelects", true, {{33, 10}, {33, 20}}, "AKs"},
                    Drag{"TouchThirteenUnitsInsideTheCellSelectsNothing", true, {{33, 15}, {46, 15}}, ""},
                    Drag{"TouchThirteenUnitsAndBackSelectsNothing", true, {{33, 15}, {33, 28}, {33, 15}}, ""},
                    Drag{"TouchTenUnitsIntoTheNextCellSelectsNothing", true, {{45, 25}, {45, 35}}, ""}),
    [](const testing::TestParamInfo<Drag>& info) { return std::string(info.param.name); });

TEST_F(GridInput, ASecondFingerCancelsTheTapAndBeginsNone) {
  const QPoint aks = centre_of(*grid, "AKs");
  const QPoint qq = centre_of(*grid, "QQ");
  QTest::touchEvent(&window, touch_device()).press(0, aks, grid);
  EXPECT_EQ(grid->tap_pointer(), 0);
  QTest::touchEvent(&window, touch_device()).press(1, qq, grid);
  EXPECT_EQ(grid->tap_pointer(), RangeGrid::NO_POINTER);
  QTest::touchEvent(&window, touch_device()).release(0, aks, grid);
  QTest::touchEvent(&window, touch_device()).release(1, qq, grid);
  EXPECT_TRUE(picks.empty());
  // Once both fingers are up a single finger taps again.
  touch_path({qq});
  EXPECT_EQ(picked(), std::vector<std::string>{"QQ"});
}

TEST_F(GridInput, AWheelTurnFocusLossOrANewRangeCancelsAPendingTap) {
  struct Canceller {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Canceller> cancellers{
      {"wheel",
       [this] {
         QWheelEvent wheel(QPointF(45, 15), grid->mapToGlobal(QPointF(45, 15)), QPoint(), QPoint(0, -120),
                           Qt::LeftButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QCoreApplication::sendEvent(grid, &wheel);
       }},
      {"application focus loss",
       [] {
         QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
         QCoreApplication::sendEvent(qApp, &inactive);
       }},
      {"new range", [this] { grid->set_range(k_range); }},
  };
  for (const Canceller& c : cancellers) {
    SCOPED_TRACE(c.name);
    QTest::mousePress(grid, Qt::LeftButton, {}, centre_of(*grid, "AQs"));
    ASSERT_EQ(grid->tap_pointer(), RangeGrid::MOUSE);
    c.run();
    EXPECT_EQ(grid->tap_pointer(), RangeGrid::NO_POINTER);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, centre_of(*grid, "AQs"));
    EXPECT_TRUE(picks.empty());
  }
  // Regaining focus cancels nothing.
  QApplicationStateChangeEvent active(Qt::ApplicationActive);
  QTest::mousePress(grid, Qt::LeftButton, {}, centre_of(*grid, "AQs"));
  QCoreApplication::sendEvent(qApp, &active);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, centre_of(*grid, "AQs"));
  EXPECT_EQ(picked(), std::vector<std::string>{"AQs"});
}

TEST_F(GridInput, ANewRangeClearsTheSelection) {
  mouse_path({centre_of(*grid, "QQ")});
  ASSERT_EQ(grid->selected_hand(), "QQ");
  grid->set_range({{"22", 1.0}}, {{"22", 6}});
  EXPECT_EQ(grid->selected_hand(), "");
  EXPECT_DOUBLE_EQ(grid->maximum(), 1.0 / 6);
}

TEST_F(GridInput, HidingCancelsTheTapAndForgetsTheFingersDown) {
  QTest::touchEvent(&window, touch_device()).press(0, centre_of(*grid, "AKs"), grid);
  ASSERT_EQ(grid->tap_pointer(), 0);
  grid->hide();
  EXPECT_EQ(grid->tap_pointer(), RangeGrid::NO_POINTER);
  grid->show();
  QCoreApplication::processEvents();
  // The finger that was down when the grid hid no longer counts: a new finger is the only one.
  touch_path({centre_of(*grid, "QQ")}, 1);
  EXPECT_EQ(picked(), std::vector<std::string>{"QQ"});
  QTest::touchEvent(&window, touch_device()).release(0, centre_of(*grid, "AKs"), grid);
}

TEST_F(GridInput, ShadingPaintsTheDensestClassFullAndAbsentClassesEmpty) {
  grid->set_range({{"T9s", 0.4}, {"88", 0.6}}, {{"T9s", 4}, {"88", 6}});
  mouse_path({centre_of(*grid, "T9s")});
  EXPECT_EQ(grid->colour_at(R::cell_of("T9s")), UI::TEAL);
  EXPECT_EQ(grid->colour_at(R::cell_of("88")), UI::TEAL);
  EXPECT_EQ(grid->colour_at(R::cell_of("AA")), UI::FIELD);
  const QImage image = grid->grab().toImage();
  const auto pixel = [&](const char* hand, QPointF offset) {
    const QRectF box = R::cell_rect(grid->size(), R::cell_of(hand));
    return QColor(image.pixel((box.topLeft() + offset).toPoint()));
  };
  // Inside the square (off the text), on the gap between squares, and on the selection outline.
  EXPECT_EQ(pixel("88", {5, 5}), UI::TEAL);
  EXPECT_EQ(pixel("AA", {5, 5}), UI::FIELD);
  EXPECT_NE(pixel("AA", {-1, -1}), UI::FIELD);
  EXPECT_EQ(pixel("T9s", {1, 14}), UI::GOLD);
  EXPECT_NE(pixel("88", {1, 14}), UI::GOLD);
}

// A 390 × 390 grid in a plain scroll area showing its top 200 units.
class ClippedGrid : public ::testing::Test, protected test::AppFirst {
 protected:
  void SetUp() override {
    area.resize(390, 200);
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid = new RangeGrid;
    grid->setFixedSize(390, 390);
    grid->set_range(k_range);
    area.setWidget(grid);
    QObject::connect(grid, &RangeGrid::selected, grid, [this](const QString& hand) { picks.push_back(hand); });
    area.show();
    QCoreApplication::processEvents();
  }
  void click(QPoint p) {
    QTest::mousePress(grid, Qt::LeftButton, {}, p);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, p);
  }
  QScrollArea area;
  RangeGrid* grid = nullptr;
  QStringList picks;
};

TEST_F(ClippedGrid, ACellScrolledOutOfViewCannotBeTapped) {
  click(centre_of(*grid, "22"));  // row 12, below the 200 units shown
  EXPECT_TRUE(picks.isEmpty());
  click(centre_of(*grid, "AKs"));
  EXPECT_EQ(picks, QStringList{"AKs"});
  area.verticalScrollBar()->setValue(190);
  click(centre_of(*grid, "22"));
  click(centre_of(*grid, "AQs"));  // now above the view
  EXPECT_EQ(picks, (QStringList{"AKs", "22"}));
}

TEST_F(ClippedGrid, AScrollDuringATapCancelsIt) {
  QTest::mousePress(grid, Qt::LeftButton, {}, centre_of(*grid, "AKs"));
  area.verticalScrollBar()->setValue(20);
  EXPECT_EQ(grid->tap_pointer(), RangeGrid::NO_POINTER);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, centre_of(*grid, "AKs"));
  EXPECT_TRUE(picks.isEmpty());
}

// A grid inside a real TouchScroll 200 high. The grid is made before the list on purpose: the
// list's application filter, installed later, would otherwise take the touches first.
class GridInTouchScroll : public ::testing::Test, protected test::AppFirst {
 protected:
  void SetUp() override {
    grid = new RangeGrid;
    list = new TouchScroll(&window);
    list->clock = [this] { return now; };
    window.resize(390, 200);
    list->setGeometry(0, 0, 390, 200);
    grid->set_range(k_range);
    list->setWidget(grid);
    QObject::connect(grid, &RangeGrid::selected, grid, [this](const QString& hand) { picks.push_back(hand); });
    window.show();
    QCoreApplication::processEvents();
  }
  // A touch path in grid coordinates, 16 ms per step.
  void touch_path(const std::vector<QPoint>& path) {
    QTest::touchEvent(&window, touch_device()).press(0, path.front(), grid);
    for (std::size_t i = 1; i < path.size(); ++i) {
      now += 16;
      QTest::touchEvent(&window, touch_device()).move(0, path[i], grid);
    }
    now += 16;
    QTest::touchEvent(&window, touch_device()).release(0, path.back(), grid);
  }
  qint64 now = 50000;
  QWidget window;
  RangeGrid* grid = nullptr;
  TouchScroll* list = nullptr;
  QStringList picks;
};

TEST_F(GridInTouchScroll, ATouchTapSelectsOnceThoughTheListAlsoClicks) {
  touch_path({centre_of(*grid, "AKs")});
  EXPECT_EQ(picks, QStringList{"AKs"});
  EXPECT_EQ(list->verticalScrollBar()->value(), 0);
}

TEST_F(GridInTouchScroll, AVerticalDragThatScrollsTheListSelectsNothing) {
  // Twelve units is within the grid's slop but starts the list's drag.
  const QPoint start(45, 100);
  touch_path({start, start - QPoint(0, 12)});
  EXPECT_GT(list->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(picks.isEmpty());
  // The same path on a grid outside any list is a tap.
  QWidget plain;
  plain.resize(390, 390);
  auto* free_grid = new RangeGrid(&plain);
  free_grid->setGeometry(0, 0, 390, 390);
  QStringList free_picks;
  QObject::connect(free_grid, &RangeGrid::selected, free_grid, [&](const QString& hand) { free_picks.push_back(hand); });
  plain.show();
  QCoreApplication::processEvents();
  const QPoint inside(45, 95);  // KJo spans y 90..120
  QTest::touchEvent(&plain, touch_device()).press(0, inside + QPoint(0, 12), free_grid);
  QTest::touchEvent(&plain, touch_device()).move(0, inside, free_grid);
  QTest::touchEvent(&plain, touch_device()).release(0, inside, free_grid);
  EXPECT_EQ(free_picks, QStringList{"KJo"});
}

TEST_F(GridInTouchScroll, AListDragCancelsTheTapEvenWhenNothingCanScroll) {
  window.resize(390, 420);
  list->setGeometry(0, 0, 390, 420);
  QCoreApplication::processEvents();
  ASSERT_EQ(list->max_offset(), 0);
  const QPoint start(45, 100);
  QTest::touchEvent(&window, touch_device()).press(0, start, grid);
  ASSERT_EQ(grid->tap_pointer(), 0);
  now += 16;
  QTest::touchEvent(&window, touch_device()).move(0, start - QPoint(0, 12), grid);
  ASSERT_TRUE(list->dragging());
  EXPECT_EQ(grid->tap_pointer(), RangeGrid::NO_POINTER);
  now += 16;
  QTest::touchEvent(&window, touch_device()).release(0, start - QPoint(0, 12), grid);
  EXPECT_TRUE(picks.isEmpty());
}

TEST_F(GridInTouchScroll, NoTapActsUntil80MsAfterADragEnded) {
  const QPoint aks = centre_of(*grid, "AKs");
  touch_path({{45, 150}, {45, 120}, {45, 90}});
  ASSERT_FALSE(list->dragging());
  list->reset_scroll(0);
  // Pressed 40 ms after the drag ended: no tap begins, however late the release comes.
  now += 40;
  QTest::touchEvent(&window, touch_device()).press(0, aks, grid);
  EXPECT_EQ(grid->tap_pointer(), RangeGrid::NO_POINTER);
  now += 100;
  QTest::touchEvent(&window, touch_device()).release(0, aks, grid);
  EXPECT_TRUE(picks.isEmpty());
  // Pressed before 80 ms and released after them: the release is refused.
  touch_path({{45, 150}, {45, 120}, {45, 90}});
  list->reset_scroll(0);
  now += 40;
  touch_path({aks});
  EXPECT_TRUE(picks.isEmpty());
  now += 100;
  touch_path({aks});
  EXPECT_EQ(picks, QStringList{"AKs"});
}

// ---- Picture -------------------------------------------------------------------------------

TEST(RangeGridPicture, AnInferredRangeShadesItsStrongClassesAndFillsTheWidth) {
  test::app();
  // Three seats, button 0 (A♥K♦) opens to 30, the small blind re-raises to 90, the big blind calls.
  Table table({1000, 1000, 1000}, 5, 10, 1);
  const std::vector<Card> hole = spots::cards({"Ah", "Kd"});
  ASSERT_EQ(table.start_hand(0, spots::deck_for(3, 0, {hole, {}, {}}, {})), "");
  spots::play(table, {{0, "raise", 30}, {1, "raise", 90}, {2, "call"}});
  RangeModel model(public_state(table.view_for(0)), {1, 2}, hole);
  for (int guard = 0; !model.ready() && guard < 100000; ++guard) model.prepare_step(64);
  ASSERT_TRUE(model.ready());
  const RangeSummary& summary = model.summaries()[0];

  QWidget page;
  page.resize(540, 460);
  page.setAutoFillBackground(true);
  QPalette palette = page.palette();
  palette.setColor(QPalette::Window, UI::PANEL);
  page.setPalette(palette);
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(20, 20, 20, 20);
  auto* grid = new RangeGrid;
  column->addWidget(grid);
  grid->set_range(summary.classes, summary.class_counts);
  page.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(grid->width(), 500);
  EXPECT_GE(grid->height(), R::MIN_HEIGHT);
  QTest::mouseClick(grid, Qt::LeftButton, {}, centre_of(*grid, summary.top.front().hand.c_str()));
  EXPECT_EQ(grid->selected_hand(), summary.top.front().hand);
  // The densest class is painted in the full tone; the grid holds cells of many shades.
  std::set<QRgb> shades;
  double best = 0;
  R::Cell densest;
  for (int row = 0; row < R::SIDE; ++row) {
    for (int col = 0; col < R::SIDE; ++col) {
      shades.insert(grid->colour_at({row, col}).rgb());
      const std::string hand = R::class_name(row, col);
      const double density = R::mass_of(summary.classes, hand) / R::combinations(hand, summary.class_counts);
      if (density > best) best = density, densest = {row, col};
    }
  }
  EXPECT_EQ(grid->colour_at(densest), UI::TEAL);
  EXPECT_GT(shades.size(), 40u);

  const QPixmap shot = page.grab();
  if (const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR"); !dir.isEmpty()) {
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/range_grid.png"));
  }
}

}  // namespace
}  // namespace qm
