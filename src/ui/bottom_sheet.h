// BottomSheet: a panel that rises from the bottom of its host over a dimming backdrop, with a
// title line and its "收起" close button, a scrolling content column and a footer row the
// host fills. It stays above the on-screen keyboard on phones. Knows nothing of poker; its
// owner says where it stands in the navigation order.
#pragma once

#include <functional>

#include <QRect>
#include <QWidget>

#include "ui/screen.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qm {

class BottomSheet : public Backdrop {
  Q_OBJECT

 public:
  // With touch_scroll the content scrolls by dragging (a TouchScroll), else a plain scroll area.
  BottomSheet(QWidget* host, Navigation::Overlay slot, bool touch_scroll = false);
  ~BottomSheet() override;

  void open(const QString& heading);
  // Hides the on-screen keyboard on phones, hides the sheet, emits closed.
  void close_sheet();
  QWidget* default_control() const override;
  void back_action() override { close_sheet(); }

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
  void relayout() { follow_host(); }

 signals:
  void closed();

 protected:
  void place_panel() override;

 private:
  QWidget* panel_ = nullptr;
  QLabel* title_ = nullptr;
  QPushButton* close_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  QHBoxLayout* footer_ = nullptr;
  // Phones only: the keyboard slides without telling the sheet, so the panel follows it every
  // frame while the sheet is open (frame driver token, 0 when not following).
  int follow_keyboard_ = 0;
};

}  // namespace qm
