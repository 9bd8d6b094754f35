// UnitSwitch: the chips / BB toggle. Index 0 "筹码", index 1 "BB" (the default). Pressing the
// selected button keeps it pressed and emits nothing; pressing the other selects it and emits
// item_selected. select() marks without emitting.
#pragma once

#include <array>

#include <QWidget>

class QPushButton;

namespace qm {

class UnitSwitch : public QWidget {
  Q_OBJECT

 public:
  explicit UnitSwitch(QWidget* parent = nullptr);
  void select(int index);
  int selected() const { return selected_; }
  QPushButton* button(int index) const { return buttons_[index == 0 ? 0 : 1]; }

 signals:
  void item_selected(int index);

 private:
  void pressed(int index);
  std::array<QPushButton*, 2> buttons_{};
  int selected_ = 1;
};

}  // namespace qm
