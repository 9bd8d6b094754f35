// RangeGrid: one opponent's inferred range as the 13 × 13 matrix of starting-hand classes. Row r
// and column c use the ranks "AKQJT98765432"; the diagonal holds the pairs, cells above it
// (c > r) the suited classes and cells below it the offsuit ones. Each cell is shaded by the
// class's probability mass per available combination, relative to the densest class, and a tap
// on a cell selects its class and reports its mass.
//
// The grid lives inside scrolled pages, so a tap is strict: it selects only when the press and
// the release are the same pointer over the same class, within TAP_SLOP of each other, the
// release is inside every clipping ancestor's visible rectangle, and every touch-scroll ancestor
// allows activation at both ends. A second finger, a wheel turn, a scroll of any scroll-area
// ancestor, the application losing focus, a new range or the grid being hidden cancels a tap.
//
// Touches are read through an application event filter that the grid re-installs each time it
// is shown, so it runs before the filters of the touch-scroll lists holding it (which take the
// touches they track) and so that a second finger anywhere in the application is seen. Mouse
// events that Qt or a list synthesised from touches are ignored: the touch itself was tracked.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QMetaObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QTouchEvent;

namespace qm {

namespace RangeGridRules {

inline constexpr int SIDE = 13;
inline constexpr std::string_view RANKS = "AKQJT98765432";
// How far (units, in window coordinates) a pointer may travel between press and release.
inline constexpr double TAP_SLOP = 12.0;
inline constexpr int MIN_HEIGHT = 390;
// The floor of the densest class's density, so an empty range divides by something.
inline constexpr double MIN_MAXIMUM = 0.000001;

struct Cell {
  int row = -1;
  int col = -1;
  bool valid() const { return row >= 0; }
  bool operator==(const Cell&) const = default;
};

// "AA", "AKs" (row 0, col 1), "AKo" (row 1, col 0); "" outside 0..12.
std::string class_name(int row, int col);
// The cell showing a class name; invalid for a name that is not one of the 169 classes.
Cell cell_of(std::string_view hand);
// From counts when counts is non-empty (at least 1); else 6 for a pair, 4 suited, 12 offsuit.
int combinations(const std::string& hand, const std::map<std::string, int>& counts);
// A class's mass as shaded: negative and non-finite masses count as 0.
double mass_of(const std::map<std::string, double>& classes, const std::string& hand);
// The largest mass per combination among the grid's classes, at least MIN_MAXIMUM.
double maximum(const std::map<std::string, double>& classes, const std::map<std::string, int>& counts);
// density / maximum in 0..1.
double strength(double mass, int combinations, double maximum);
// √strength: the colour mix, so thin ranges stay visible.
double shade(double strength);
// The cell colour: the empty tone mixed toward the full tone by shade (0..1).
QColor cell_colour(double shade);
// The class name's ink: light on dark cells, dark on bright ones.
QColor label_colour(double shade);

// The cell under a point of a grid of `size`; invalid outside it.
Cell cell_at(QSizeF size, QPointF point);
// The coloured square of a cell: one thirteenth of each side, inset by one unit.
QRectF cell_rect(QSizeF size, Cell cell);
bool within_slop(QPointF origin, QPointF point);

}  // namespace RangeGridRules

class RangeGrid final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int NO_POINTER = -2;
  static constexpr int MOUSE = -1;

  explicit RangeGrid(QWidget* parent = nullptr);
  ~RangeGrid() override;

  // Cancels a pending tap, stores both maps, recomputes the maximum, clears the selection.
  void set_range(const std::map<std::string, double>& classes, const std::map<std::string, int>& counts = {});
  const std::string& selected_hand() const { return selected_; }

  // The pointer of the pending tap (MOUSE, a touch id) or NO_POINTER.
  int tap_pointer() const { return pointer_; }
  double maximum() const { return maximum_; }
  // The colour a cell is painted with.
  QColor colour_at(RangeGridRules::Cell cell) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void selected(const QString& hand, double probability);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool begin(int pointer, QPointF local);
  void move(QPointF local);
  bool finish(QPointF local);
  void cancel();
  void touch(const QTouchEvent& event, bool own);
  QPointF on_window(QPointF local) const;
  // Whether a local point lies inside every ancestor's rectangle (what they do not clip away).
  bool visible_at(QPointF local) const;
  void watch_ancestors();
  void unwatch_ancestors();

  std::map<std::string, double> classes_;
  std::map<std::string, int> counts_;
  double maximum_ = RangeGridRules::MIN_MAXIMUM;
  std::string selected_;

  int pointer_ = NO_POINTER;
  QPointF origin_;  // window coordinates: a scrolling page moves the grid, not the finger
  std::string pressed_;
  std::set<int> touches_;
  bool filtering_ = false;
  std::vector<QMetaObject::Connection> watched_;
};

}  // namespace qm
