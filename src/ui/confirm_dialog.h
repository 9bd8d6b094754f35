// ConfirmDialog: the one confirmation every screen uses: a dimmed backdrop, a centred panel
// with "请确认这次操作", a heading, a message, and cancel ("取消，保留当前状态") beside the
// caller's accept label. Opening focuses cancel so a stray confirm key cancels; accepting
// hides the dialog before `accepted` is emitted, so the caller's action runs with it gone.
#pragma once

#include "ui/screen.h"

class QBoxLayout;
class QLabel;
class QPushButton;

namespace qm {

class ConfirmDialog : public Backdrop {
  Q_OBJECT

 public:
  explicit ConfirmDialog(QWidget* host);

  void open(const QString& heading, const QString& message, const QString& action);
  void cancel();
  QWidget* default_control() const override;
  void back_action() override { cancel(); }
  // Portrait: buttons stacked, panel the full width less 32; otherwise 600 wide, side by side.
  void set_portrait(bool value);
  bool portrait() const { return portrait_; }

  QPushButton* accept_button() const { return accept_; }
  QPushButton* cancel_button() const { return cancel_; }
  QString heading() const;
  QString message() const;
  QWidget* panel() const { return panel_; }

 signals:
  void accepted();
  void cancelled();

 protected:
  void place_panel() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:

  QWidget* panel_ = nullptr;
  QLabel* caption_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* accept_ = nullptr;
  QBoxLayout* buttons_ = nullptr;
  bool portrait_ = true;
};

}  // namespace qm
