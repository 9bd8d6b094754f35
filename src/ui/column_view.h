// ColumnView: shows the app's one logical column (540 × 960) scaled uniformly to fit the window,
// centred with equal gutters on the longer side, at every window size. The column is an ordinary
// widget tree embedded in a graphics scene, so Qt draws text and shapes at the scaled size (crisp,
// not a stretched bitmap) and maps input back to logical coordinates; the widgets inside only ever
// see their logical sizes.
#pragma once

#include <QGraphicsView>
#include <QSize>

class QGraphicsProxyWidget;
class QGraphicsScene;

namespace qm {

class ColumnView final : public QGraphicsView {
  Q_OBJECT

 public:
  // Takes ownership of column; it is resized to `logical` and never changes size afterwards.
  ColumnView(QWidget* column, QSize logical, QWidget* parent = nullptr);

  QWidget* column() const { return column_; }
  // The uniform scale in use: min(width / logical width, height / logical height).
  double scale() const { return scale_; }
  // Where the column appears, in this view's coordinates.
  QRect column_rect() const;
  // The scale for a view of `size` showing a column of `logical`.
  static double fit_scale(QSize size, QSize logical);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();

  QGraphicsScene* scene_ = nullptr;
  QGraphicsProxyWidget* proxy_ = nullptr;
  QWidget* column_ = nullptr;
  QSize logical_;
  double scale_ = 1.0;
};

}  // namespace qm
