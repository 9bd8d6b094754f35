#include "ui/action_dock.h"

#include <cmath>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "ui/bottom_sheet.h"
#include "ui/style.h"

namespace qm {

namespace {

const QColor RAISE_COLOR{0x6a, 0x52, 0x22};
const QColor FOLD_COLOR{0x3d, 0x2a, 0x2e};

}  // namespace

ActionDock::ActionDock(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 10);
  column->setSpacing(8);
  turn_line_ = UI::label(QStringLiteral("选择桌型，开始练习"), 17, UI::TEXT, true);
  column->addWidget(turn_line_);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  fold_ = UI::button(QStringLiteral("弃牌"), [this] { emit action_requested(QStringLiteral("fold"), 0); }, FOLD_COLOR, 64);
  fold_->setToolTip(QStringLiteral("弃牌（快捷键 F）"));
  check_call_ = UI::button(QStringLiteral("过牌"), [this] { emit action_requested(QStringLiteral("check_call"), 0); },
                           UI::GREEN, 64);
  check_call_->setToolTip(QStringLiteral("过牌或跟注（空格）"));
  open_bet_ = UI::button(QStringLiteral("加注…"), [this] { open_bet(); }, RAISE_COLOR, 64);
  next_ = UI::button(QStringLiteral("下一手 · 保留筹码"), [this] { emit next_hand_requested(); }, UI::GREEN, 64);
  review_ = UI::button(QStringLiteral("复盘本手"), [this] { emit review_requested(); }, UI::BUTTON, 64);
  for (QPushButton* b : {fold_, check_call_, open_bet_, next_, review_}) {
    b->setFocusPolicy(Qt::TabFocus);  // keys stay with the root so F and Space keep working
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(b, 1);
  }
  next_->hide();
  review_->hide();
  column->addLayout(row);

  // The bet sheet.
  sheet_ = new BottomSheet(this);
  sheet_->preferred_height = 500;
  auto* size_row = new QHBoxLayout;
  size_label_ = UI::label(QStringLiteral("本轮加到"), 18, UI::TEXT);
  size_label_->setWordWrap(false);
  amount_ = new QDoubleSpinBox;
  amount_->setKeyboardTracking(false);
  amount_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  amount_->setMinimumHeight(48);
  amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  amount_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  size_row->addWidget(size_label_);
  size_row->addWidget(amount_, 1);
  sheet_->content()->addLayout(size_row);
  note_ = UI::label(DockRules::WAITING, 15, UI::MUTED);
  sheet_->content()->addWidget(note_);
  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  for (int i = 0; i < 4; ++i) {
    quick_[i] = UI::button(QString(), [this, i] { quick_pressed(i); }, UI::BUTTON, 46);
    quick_[i]->setToolTip(QStringLiteral("仅填入本轮下注总额；必要时调整到合法范围，之后点击加注确认。"));
    quick_[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grid->addWidget(quick_[i], 0, i);
  }
  sheet_->content()->addLayout(grid);
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setSingleStep(1);
  slider_->setMinimumHeight(40);
  sheet_->content()->addWidget(slider_);
  hint_ = UI::label(QStringLiteral("加到 = 本轮总投入；选择金额后点下方确认。"), 15, UI::MUTED);
  sheet_->content()->addWidget(hint_);
  unit_picker_ = new QComboBox;
  unit_picker_->addItems({QStringLiteral("筹码金额"), QStringLiteral("大盲 BB")});
  unit_picker_->setCurrentIndex(1);
  unit_picker_->hide();
  sheet_->content()->addWidget(unit_picker_);
  sheet_->content()->addStretch(1);
  all_in_ = UI::button(QStringLiteral("全押"), [this] { submit_all_in(); }, FOLD_COLOR, 56);
  raise_ = UI::button(QStringLiteral("加注"), [this] { submit_raise(); }, UI::GREEN, 56);
  raise_->setToolTip(QStringLiteral("提交上方选定的本轮总额；R 键可聚焦输入框"));
  for (QPushButton* b : {all_in_, raise_}) b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  sheet_->footer()->addWidget(all_in_, 1);
  sheet_->footer()->addWidget(raise_, 1);

  connect(amount_, &QDoubleSpinBox::valueChanged, this, &ActionDock::amount_changed);
  connect(slider_, &QSlider::valueChanged, this, [this](int value) { set_target(value); });
  connect(sheet_, &BottomSheet::closed, this, [this] {
    if (to_act()) commit_amount();
    emit bet_sheet_closed();
  });
  for (QWidget* w : std::initializer_list<QWidget*>{fold_, check_call_, open_bet_, amount_, slider_, all_in_, raise_}) {
    w->setEnabled(false);
  }
  for (QPushButton* b : quick_) b->setEnabled(false);
}

void ActionDock::set_sheet_host(QWidget* host) {
  sheet_host_ = host;
  if (host && sheet_->parentWidget() != host) {
    sheet_->setParent(host);
    host->installEventFilter(sheet_);
    sheet_->hide();
  }
}

void ActionDock::set_turn_line(const QString& text) { turn_line_->setText(text); }

bool ActionDock::sheet_open() const { return sheet_->isVisible(); }

void ActionDock::update_controls(const PlayerView& view, const DockRules::Context& context) {
  view_ = view;
  has_view_ = true;
  context_ = context;
  controls_ = DockRules::controls(view, context);
  const DockRules::Controls& c = controls_;

  // 3. Which buttons are shown.
  for (QPushButton* b : {fold_, check_call_}) b->setVisible(!c.complete);
  open_bet_->setVisible(!c.complete);
  next_->setVisible(c.complete);
  review_->setVisible(c.complete);
  if (c.complete) {
    next_->setText(c.next_text);
    next_->setEnabled(c.next_enabled);
    review_->setEnabled(c.review_enabled);
  }
  // 2. Enabling.
  fold_->setEnabled(c.fold_enabled);
  check_call_->setEnabled(c.check_call_enabled);
  for (QWidget* w : std::initializer_list<QWidget*>{open_bet_, amount_, slider_, raise_}) w->setEnabled(c.raise_enabled);
  all_in_->setEnabled(c.all_in_enabled);
  for (QPushButton* b : quick_) b->setEnabled(c.raise_enabled);

  {
    const QSignalBlocker block(unit_picker_);
    unit_picker_->setCurrentIndex(context.use_bb ? 1 : 0);
  }
  // 4. The user's decision.
  if (!view.legal.empty()) {
    check_call_->setText(c.check_call_text);
    all_in_->setText(c.all_in_text);
    const QString key = DockRules::decision_key(view);
    if (key != decision_key_) {
      decision_key_ = key;
      selected_raise_ = DockRules::choose_total(view, view.legal.min_raise_to).selection;
    }
    sync_amount();
  } else {
    // 5. Waiting for someone else.
    note_->setText(c.waiting_note);
  }
  quick_specs_ = c.quick;
  for (int i = 0; i < 4; ++i) {
    const bool shown = i < static_cast<int>(quick_specs_.size());
    quick_[i]->setVisible(shown);
    if (shown) quick_[i]->setText(quick_specs_[i].label);
  }
  if (sheet_open() && !c.raise_enabled && !c.all_in_enabled && view.legal.empty()) {
    // The decision is gone (the hand moved on): a sheet left open would offer stale controls.
    sheet_->close_sheet();
  }
}

void ActionDock::sync_amount() {
  if (!to_act()) return;
  const DockRules::AmountControls a = DockRules::amount_controls(view_, selected_raise_, context_.use_bb);
  {
    const QSignalBlocker block(amount_);
    amount_->setDecimals(a.decimals);
    amount_->setSingleStep(a.step);
    amount_->setSuffix(a.suffix);
    amount_->setRange(a.minimum, a.maximum);
    amount_->setValue(a.value);
  }
  {
    const QSignalBlocker block(slider_);
    slider_->setRange(a.slider_minimum, a.slider_maximum);
    slider_->setValue(a.slider_value);
  }
  raise_->setText(a.raise_text);
  note_->setText(a.note);
}

void ActionDock::apply_choice(const DockRules::Choice& choice) {
  if (choice.selection == 0) return;
  selected_raise_ = choice.selection;
  sync_amount();
  if (choice.adjusted && view_.legal.raise) note_->setText(note_->text() + DockRules::ADJUSTED);
}

bool ActionDock::set_target(double requested) {
  if (!to_act()) return false;
  const DockRules::Choice choice = DockRules::choose_total(view_, requested);
  apply_choice(choice);
  return choice.selection != 0;
}

void ActionDock::quick_pressed(int index) {
  if (!to_act() || index >= static_cast<int>(quick_specs_.size())) return;
  apply_choice(DockRules::choose_quick(view_, quick_specs_[index]));
}

void ActionDock::amount_changed(double value) {
  if (!to_act()) return;
  apply_choice(DockRules::choose_field(view_, value, context_.use_bb));
}

void ActionDock::commit_amount() {
  if (!to_act() || !view_.legal.raise) return;
  // interpretText() emits valueChanged when the typed value differs, which sets the target.
  amount_->interpretText();
}

void ActionDock::submit_raise() {
  if (!to_act()) return;
  commit_amount();
  if (sheet_open()) sheet_->close_sheet();
  emit action_requested(QStringLiteral("raise"), selected_raise_);
}

void ActionDock::submit_all_in() {
  if (!to_act()) return;
  if (sheet_open()) sheet_->close_sheet();
  emit action_requested(QStringLiteral("all_in"), 0);
}

bool ActionDock::open_bet() {
  if (!has_view_ || context_.paused || context_.overlay_open || !view_.legal.raise || sheet_open()) return false;
  if (!sheet_host_ && window() != this) set_sheet_host(window());
  sheet_->open(QStringLiteral("选择下注金额"));
  emit bet_sheet_opened();
  return true;
}

void ActionDock::close_sheet() {
  if (sheet_open()) sheet_->close_sheet();
}

void ActionDock::focus_amount() {
  amount_->setFocus(Qt::ShortcutFocusReason);
  amount_->selectAll();
}

bool ActionDock::handle_key(int key) {
  switch (key) {
    case Qt::Key_F:
      if (!fold_->isEnabled() || !fold_->isVisible()) return false;
      fold_->click();
      return true;
    case Qt::Key_Space:
      if (!check_call_->isEnabled() || !check_call_->isVisible()) return false;
      check_call_->click();
      return true;
    case Qt::Key_R:
      if (!controls_.raise_enabled) return false;
      if (!sheet_open() && !open_bet()) return false;
      focus_amount();
      return true;
    default: return false;
  }
}

}  // namespace qm
