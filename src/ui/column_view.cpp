#include "ui/column_view.h"

#include <algorithm>

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QResizeEvent>

#include "ui/style.h"

namespace qm {

ColumnView::ColumnView(QWidget* column, QSize logical, QWidget* parent)
    : QGraphicsView(parent), column_(column), logical_(logical) {
  scene_ = new QGraphicsScene(this);
  setScene(scene_);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setBackgroundBrush(UI::BACKGROUND);
  setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  setAlignment(Qt::AlignCenter);
  // The column paints every pixel it covers; no need to clear behind it on each update.
  setOptimizationFlags(QGraphicsView::DontSavePainterState);
  setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
  column_->resize(logical_);
  proxy_ = scene_->addWidget(column_);
  proxy_->setPos(0, 0);
  scene_->setSceneRect(QRectF(QPointF(0, 0), QSizeF(logical_)));
  fit();
}

double ColumnView::fit_scale(QSize size, QSize logical) {
  if (logical.isEmpty() || size.isEmpty()) return 1.0;
  return std::min(static_cast<double>(size.width()) / logical.width(),
                  static_cast<double>(size.height()) / logical.height());
}

QRect ColumnView::column_rect() const {
  // The view centres the scaled scene (AlignCenter), so the gutters are equal.
  const QPoint top_left = mapFromScene(QPointF(0, 0));
  return QRect(top_left, QSize(qRound(logical_.width() * scale_), qRound(logical_.height() * scale_)));
}

void ColumnView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  fit();
}

void ColumnView::fit() {
  scale_ = fit_scale(viewport()->size(), logical_);
  setTransform(QTransform::fromScale(scale_, scale_));
  centerOn(scene_->sceneRect().center());
}

}  // namespace qm
