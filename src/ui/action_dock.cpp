#include "ui/action_dock.h"

#include <cmath>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "ui/bottom_sheet.h"
#include "ui/style.h"

namespace qm {

AmountField::AmountField(QWidget* parent) : QDoubleSpinBox(parent) {
  // The spin box's own tracking reports values already held to its range; typed entries are
  // reported from the editor instead, before any clamping.
  setKeyboardTracking(false);
  connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    const std::optional<double> value = typed_value(text);
    if (!value) return;  // an empty or half-typed entry keeps the last wish
    pending_ = value;
    emit amount_entered(*value, false);
  });
  connect(this, &QAbstractSpinBox::editingFinished, this, &AmountField::commit);
}

std::optional<double> AmountField::typed_value(const QString& text) const {
  QString t = text;
  if (!prefix().isEmpty() && t.startsWith(prefix())) t.remove(0, prefix().size());
  if (!suffix().isEmpty() && t.endsWith(suffix())) t.chop(suffix().size());
  t = t.trimmed();
  static const QRegularExpression number(QStringLiteral("^(\\d*)(?:[.,](\\d*))?$"));
  const QRegularExpressionMatch m = number.match(t);
  if (!m.hasMatch()) return std::nullopt;
  const QString whole = m.captured(1);
  const QString fraction = m.captured(2);
  const bool has_point = m.capturedStart(2) >= 0;
  if ((has_point && decimals() == 0) || fraction.size() > decimals()) return std::nullopt;
  if (whole.isEmpty() && fraction.isEmpty()) return std::nullopt;
  return (whole.isEmpty() ? QStringLiteral("0") : whole).toDouble() +
         (fraction.isEmpty() ? 0.0 : (QStringLiteral("0.") + fraction).toDouble());
}

QValidator::State AmountField::validate(QString& text, int&) const {
  if (typed_value(text)) return QValidator::Acceptable;
  // Room to start over: an empty field or a lone decimal point may still become a number.
  QString t = text;
  if (!suffix().isEmpty() && t.endsWith(suffix())) t.chop(suffix().size());
  t = t.trimmed();
  if (t.isEmpty() || ((t == QLatin1String(".") || t == QLatin1String(",")) && decimals() > 0)) {
    return QValidator::Intermediate;
  }
  return QValidator::Invalid;
}

double AmountField::valueFromText(const QString& text) const { return typed_value(text).value_or(value()); }

void AmountField::stepBy(int steps) {
  // A step starts from what the field holds within its range; a typed entry is not reported.
  pending_.reset();
  QDoubleSpinBox::stepBy(steps);
  emit amount_entered(value(), true);
}

void AmountField::commit() {
  if (!pending_) return;
  const double value = *pending_;
  pending_.reset();
  emit amount_entered(value, true);
}

ActionDock::ActionDock(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 10);
  column->setSpacing(8);
  turn_line_ = UI::label(QStringLiteral("选择桌型，开始练习"), 17, UI::TEXT, true);
  column->addWidget(turn_line_);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  fold_ = UI::button(QStringLiteral("弃牌"), [this] { emit action_requested(QStringLiteral("fold"), 0); }, UI::FOLD, 64);
  fold_->setToolTip(QStringLiteral("弃牌（快捷键 F）"));
  check_call_ = UI::button(QStringLiteral("过牌"), [this] { emit action_requested(QStringLiteral("check_call"), 0); },
                           UI::GREEN, 64);
  check_call_->setToolTip(QStringLiteral("过牌或跟注（空格）"));
  open_bet_ = UI::button(QStringLiteral("加注…"), [this] { open_bet(); }, UI::RAISE, 64);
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
  sheet_ = new BottomSheet(this, Navigation::Overlay::BetSheet);
  sheet_->preferred_height = 500;
  auto* size_row = new QHBoxLayout;
  size_label_ = UI::label(QStringLiteral("本轮加到"), 18, UI::TEXT);
  size_label_->setWordWrap(false);
  amount_ = new AmountField;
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
  all_in_ = UI::button(QStringLiteral("全押"), [this] { submit_all_in(); }, UI::FOLD, 56);
  raise_ = UI::button(QStringLiteral("加注"), [this] { submit_raise(); }, UI::GREEN, 56);
  raise_->setToolTip(QStringLiteral("提交上方选定的本轮总额；R 键可聚焦输入框"));
  for (QPushButton* b : {all_in_, raise_}) b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  sheet_->footer()->addWidget(all_in_, 1);
  sheet_->footer()->addWidget(raise_, 1);

  connect(amount_, &AmountField::amount_entered, this, &ActionDock::amount_entered);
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

  // Which buttons are shown.
  for (QPushButton* b : {fold_, check_call_}) b->setVisible(!c.complete);
  open_bet_->setVisible(!c.complete);
  next_->setVisible(c.complete);
  review_->setVisible(c.complete);
  if (c.complete) {
    next_->setText(c.next_text);
    next_->setEnabled(c.next_enabled);
    review_->setEnabled(c.review_enabled);
  }
  // Enabling.
  fold_->setEnabled(c.fold_enabled);
  check_call_->setEnabled(c.check_call_enabled);
  for (QWidget* w : std::initializer_list<QWidget*>{open_bet_, amount_, slider_, raise_}) w->setEnabled(c.raise_enabled);
  all_in_->setEnabled(c.all_in_enabled);
  for (QPushButton* b : quick_) b->setEnabled(c.raise_enabled);

  {
    const QSignalBlocker block(unit_picker_);
    unit_picker_->setCurrentIndex(context.use_bb ? 1 : 0);
  }
  // The user's decision.
  if (!view.legal.empty()) {
    check_call_->setText(c.check_call_text);
    all_in_->setText(c.all_in_text);
    const QString key = DockRules::decision_key(view);
    const bool units_changed = context.use_bb != shown_bb_;
    if (key != decision_key_ || units_changed) amount_->discard();
    if (key != decision_key_) {
      decision_key_ = key;
      selected_raise_ = DockRules::choose_total(view, view.legal.min_raise_to).selection;
    }
    // A refresh while the user is typing keeps what is typed; the selection already follows it.
    sync_amount(!amount_->pending());
  } else {
    // Waiting for someone else: no amount of an earlier decision stays on the buttons.
    amount_->discard();
    check_call_->setText(c.check_call_text);
    all_in_->setText(c.all_in_text);
    raise_->setText(c.raise_text);
    note_->setText(c.waiting_note);
  }
  shown_bb_ = context.use_bb;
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

void ActionDock::sync_amount(bool field) {
  if (!to_act()) return;
  const DockRules::AmountControls a = DockRules::amount_controls(view_, selected_raise_, context_.use_bb);
  if (field) {
    const QSignalBlocker block(amount_);
    amount_->discard();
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

void ActionDock::apply_choice(const DockRules::Choice& choice, bool field) {
  if (choice.selection == 0) return;
  selected_raise_ = choice.selection;
  sync_amount(field);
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

void ActionDock::amount_entered(double value, bool committed) {
  if (!to_act()) return;
  // Every entry goes through the sizing rule as typed; the field itself is rewritten with the
  // legal total only once the entry is committed, so typing is never interrupted.
  apply_choice(DockRules::choose_field(view_, value, context_.use_bb), committed);
}

void ActionDock::commit_amount() {
  if (!to_act() || !view_.legal.raise) return;
  amount_->commit();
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
