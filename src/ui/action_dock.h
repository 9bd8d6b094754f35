// ActionDock: where the user acts at seat 0. The dock under the table holds the turn line,
// fold, check/call and the button that opens the bet sheet, and after a hand next hand and
// review. The bet sheet (a BottomSheet over the sheet host) holds the amount field, the note,
// the quick buttons, the slider and the hint, with all-in and raise in its footer.
// The dock only reports intent (signals); the root applies actions and calls update_controls
// after every change. Raise totals are street totals in chips; units only change the display.
#pragma once

#include <array>
#include <optional>

#include <QDoubleSpinBox>
#include <QString>
#include <QWidget>

#include "poker/table.h"
#include "ui/dock_rules.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;

namespace qm {

class BottomSheet;

// The bet sheet's amount field. Whatever number is typed stays in the field as typed, in or out
// of the legal range, and is reported keystroke by keystroke; the owner holds it to the legal
// range and rewrites the field only when the entry is committed (Return, leaving the field, or
// commit()). A plain spin box would refuse keystrokes that leave its range, so "150" typed
// against a maximum of 100 would arrive as 15. Stepping (arrow keys, wheel) moves within the
// range as usual.
class AmountField : public QDoubleSpinBox {
  Q_OBJECT

 public:
  explicit AmountField(QWidget* parent = nullptr);

  // Reports a typed entry that was not committed yet; does nothing without one.
  void commit();
  // Forgets an uncommitted entry (the decision it was typed for is gone).
  void discard() { pending_.reset(); }
  bool pending() const { return pending_.has_value(); }

  QValidator::State validate(QString& text, int& pos) const override;
  double valueFromText(const QString& text) const override;
  void stepBy(int steps) override;

 signals:
  // value in displayed units, unclamped; committed false while the user is still typing.
  void amount_entered(double value, bool committed);

 private:
  // The typed number in displayed units: digits with at most decimals() decimals between the
  // field's prefix and suffix, nothing else.
  std::optional<double> typed_value(const QString& text) const;

  std::optional<double> pending_;
};

class ActionDock : public QWidget {
  Q_OBJECT

 public:
  explicit ActionDock(QWidget* parent = nullptr);

  // The widget the bet sheet covers (normally the root's whole screen); default: the window.
  void set_sheet_host(QWidget* host);
  void set_turn_line(const QString& text);

  // _update_controls: show the controls for seat 0's view.
  void update_controls(const PlayerView& view, const DockRules::Context& context);
  // _open_bet: opens the sheet when raising is possible now; returns whether it opened.
  bool open_bet();
  // _close_sheet.
  void close_sheet();
  // Takes what was typed into the amount field as the selection (units changes, submits).
  void commit_amount();
  // _set_target with a chip total; false when raising is not legal.
  bool set_target(double requested);
  // F, Space and R as the root passes them on; true when the key was used.
  bool handle_key(int key);

  int selected_raise() const { return selected_raise_; }
  const QString& decision_key() const { return decision_key_; }
  bool sheet_open() const;

  // The controls, for the root's layout and for tests.
  QLabel* turn_line() const { return turn_line_; }
  QPushButton* fold_button() const { return fold_; }
  QPushButton* check_call_button() const { return check_call_; }
  QPushButton* open_bet_button() const { return open_bet_; }
  QPushButton* next_button() const { return next_; }
  QPushButton* review_button() const { return review_; }
  QPushButton* all_in_button() const { return all_in_; }
  QPushButton* raise_button() const { return raise_; }
  AmountField* amount_field() const { return amount_; }
  QSlider* slider() const { return slider_; }
  QLabel* amount_note() const { return note_; }
  QComboBox* unit_picker() const { return unit_picker_; }
  const std::array<QPushButton*, 4>& quick_buttons() const { return quick_; }
  BottomSheet* bet_sheet() const { return sheet_; }

 signals:
  // "fold", "check_call", "raise" (amount = street total) or "all_in".
  void action_requested(const QString& action, int amount);
  void next_hand_requested();
  void review_requested();
  void bet_sheet_opened();
  void bet_sheet_closed();

 private:
  // field false leaves the amount field's text alone (the user is typing in it).
  void sync_amount(bool field = true);
  void focus_amount();
  void apply_choice(const DockRules::Choice& choice, bool field = true);
  void quick_pressed(int index);
  void amount_entered(double value, bool committed);
  void submit_raise();
  void submit_all_in();
  bool to_act() const { return has_view_ && !view_.legal.empty(); }

  PlayerView view_;
  bool has_view_ = false;
  DockRules::Context context_;
  DockRules::Controls controls_;
  int selected_raise_ = 20;
  QString decision_key_;
  bool shown_bb_ = true;  // the units the amount controls were last shown in
  std::vector<DockRules::Quick> quick_specs_;

  QLabel* turn_line_ = nullptr;
  QPushButton* fold_ = nullptr;
  QPushButton* check_call_ = nullptr;
  QPushButton* open_bet_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* review_ = nullptr;
  BottomSheet* sheet_ = nullptr;
  QWidget* sheet_host_ = nullptr;
  QLabel* size_label_ = nullptr;
  AmountField* amount_ = nullptr;
  QLabel* note_ = nullptr;
  std::array<QPushButton*, 4> quick_{};
  QSlider* slider_ = nullptr;
  QLabel* hint_ = nullptr;
  QPushButton* all_in_ = nullptr;
  QPushButton* raise_ = nullptr;
  QComboBox* unit_picker_ = nullptr;
};

}  // namespace qm
