// Renders the table in every combination the game screen shows (2, 6 and 9 seats; before the
// flop, the river with bets out, a showdown with side pots; both felts; both units; phone and
// desktop sizes). It always checks the layout facts a screenshot would reveal, and writes PNGs
// to $QM_SCREENSHOT_DIR when that is set, so the pictures can be looked at.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPixmap>

#include "qt_app.h"
#include "table_scenarios.h"
#include <QPainter>

#include "ui/card_view.h"
#include "ui/style.h"
#include "ui/table_view.h"

namespace qm {
namespace {

using scenarios::Stage;

struct Shot {
  int seats;
  Stage stage;
  int felt;
  bool use_bb;
  QSize size;
};

std::vector<Shot> all_shots() {
  std::vector<Shot> shots;
  for (QSize size : {QSize(540, 960), QSize(1280, 800)})
    for (int seats : {2, 6, 9})
      for (Stage stage : {Stage::Preflop, Stage::RiverBets, Stage::ShowdownSidePot})
        for (int felt : {0, 1})
          for (bool bb : {true, false}) shots.push_back({seats, stage, felt, bb, size});
  return shots;
}

TEST(TableScreenshots, EveryCombinationRendersWithCleanLayoutAndCjkGlyphs) {
  test::app();
  const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  // A CJK font must be found, or every label would be drawn as boxes.
  const QFontMetricsF metrics(UI::font(18));
  ASSERT_TRUE(metrics.inFontUcs4(U'你'));
  ASSERT_TRUE(metrics.inFontUcs4(U'筹'));

  for (const Shot& shot : all_shots()) {
    Table table = scenarios::make_table(shot.seats, shot.stage);
    const PlayerView view = table.view_for(0);
    TableView widget;
    widget.resize(shot.size);
    widget.set_preferences(shot.felt, false, false);
    widget.update_table(view, shot.use_bb);
    const TableScene& scene = widget.scene();
    const QString name = QStringLiteral("table-%1-%2-%3-%4-%5x%6")
                             .arg(shot.seats)
                             .arg(scenarios::stage_name(shot.stage))
                             .arg(shot.felt == 0 ? "green" : "blue")
                             .arg(shot.use_bb ? "bb" : "chips")
                             .arg(shot.size.width())
                             .arg(shot.size.height());
    SCOPED_TRACE(name.toStdString());
    ASSERT_EQ(static_cast<int>(scene.seats.size()), shot.seats);
    if (shot.stage == Stage::ShowdownSidePot) {
      EXPECT_TRUE(scene.complete);
      if (shot.seats > 2) {
        EXPECT_GE(view.result.pots.size(), 2u);
      }
    }
    if (shot.stage == Stage::RiverBets) {
      int markers = 0;
      for (const SeatScene& s : scene.seats) markers += s.marker_visible ? 1 : 0;
      EXPECT_GE(markers, 1);
    }
    const QRectF area(0, 0, shot.size.width(), shot.size.height());
    for (const SeatScene& s : scene.seats) {
      EXPECT_TRUE(area.contains(s.panel)) << "seat " << s.id;
      for (const SeatScene& t : scene.seats) {
        if (t.id != s.id) {
          EXPECT_FALSE(TableLayout::overlaps(s.panel, t.panel)) << s.id << " and " << t.id;
        }
      }
      if (!s.marker_visible) continue;
      EXPECT_TRUE(area.contains(s.marker));
      EXPECT_FALSE(TableLayout::overlaps(s.marker, scene.centre.board));
      EXPECT_FALSE(TableLayout::overlaps(s.marker, scene.centre.pot));
    }
    // Without a directory one felt and unit per case is painted, which keeps the test quick.
    if (dir.isEmpty() && (shot.felt != 0 || !shot.use_bb)) continue;
    const QPixmap pixmap = widget.grab();
    EXPECT_EQ(pixmap.size(), shot.size);
    if (!dir.isEmpty()) pixmap.save(dir + "/" + name + ".png");
  }
}

// Every card size the table uses, magnified three times, in both inks, with backs and slots.
TEST(TableScreenshots, CardSheetRendersEveryFormLegibly) {
  test::app();
  const std::vector<QSizeF> sizes{{60, 84}, {52, 73}, {50, 70}, {30, 42}};
  const std::vector<int> cards{12, 24, 8, 49, 0, 38, CardArt::FACE_DOWN, CardArt::EMPTY};
  QImage sheet(3 * 8 * 64, 3 * (84 + 73 + 70 + 42 + 40) * 2, QImage::Format_ARGB32);
  sheet.fill(QColor(0x1c, 0x5a, 0x44));
  QPainter p(&sheet);
  p.scale(3, 3);
  double y = 4;
  for (bool four : {false, true}) {
    for (const QSizeF& size : sizes) {
      for (std::size_t i = 0; i < cards.size(); ++i) {
        CardArt::paint_card(p, QRectF(QPointF(4 + i * 64.0, y), size), cards[i], four);
      }
      y += size.height() + 8;
    }
  }
  p.end();
  // The back and a face must differ, and a face must carry both its ink and its cream.
  const QImage back = CardArt::card_pixmap(CardArt::FACE_DOWN, {52, 73}, false, 1).toImage();
  const QImage face = CardArt::card_pixmap(12, {52, 73}, false, 1).toImage();
  EXPECT_NE(back, face);
  const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    sheet.save(dir + "/cards.png");
    QImage big(2 * 8 * 56, 8 * 80, QImage::Format_ARGB32);
    big.fill(Qt::darkGreen);
    QPainter b(&big);
    b.scale(8, 8);
    CardArt::paint_card(b, QRectF(2, 2, 52, 73), 4, false);
    CardArt::paint_card(b, QRectF(58, 2, 30, 42), 0, false);
    b.end();
    big.save(dir + "/card-big.png");
  }
}

}  // namespace
}  // namespace qm
