// BottomSheet: a panel that rises from the bottom of its host over a dimming backdrop, with a
// title line and its "收起" close button, a scrolling content column and a footer row the
// host fills. It stays above the on-screen keyboard on phones. Knows nothing of poker.
#pragma once

#include <functional>

#include <QRect>
#include <QTimer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qm {

class BottomSheet : public QWidget {
  Q_OBJECT

 public:
  // With touch_scroll the content scrolls by dragging (a TouchScroll), else a plain scroll area.
  explicit BottomSheet(QWidget* host, bool touch_scroll = false);

  void open(const QString& heading);
  // Hides the on-screen keyboard on phones, hides the sheet, emits closed.
  void close_sheet();

  // Panel height the host wants.
  int preferred_height = 610;

  QVBoxLayout* content() const { return content_; }
  QHBoxLayout* footer() const { return footer_; }
  QScrollArea* scroll_area() const { return scroll_; }
  QPushButton* close_button() const { return close_; }
  QWidget* panel() const { return panel_; }
  QString heading() const;

  // Where the panel goes in a sheet of `sheet` size with a keyboard `keyboard` high.
  static QRect panel_geometry(QSize sheet, int preferred_height, int keyboard);
  // The keyboard height in sheet units; 0 on desktop. Replaceable for tests.
  std::function<int()> keyboard_height;
  void relayout();

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* panel_ = nullptr;
  QLabel* title_ = nullptr;
  QPushButton* close_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  QHBoxLayout* footer_ = nullptr;
  QTimer follow_keyboard_;
};

}  // namespace qm
