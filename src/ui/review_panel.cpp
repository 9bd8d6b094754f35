/*
 * Builds the analysis panel and its tools sheet, then drives an advisor job from the user's clicks
 * and the viewer's hooks. Moving to a frame stores that frame's public view; analysing or refining
 * starts a job on it, the screen feeds the job time slices, and when it ends the ranges and
 * verdicts are filled in. The analysis state, the stored view and the decision points are shared
 * by nearly every method, and rendering derives what is visible from them. The view must be taken
 * before any analysis starts, and the range list refilled whenever the shown result changes.
 */
#include "ui/review_panel.h"

#include <algorithm>

#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "poker/hand_export.h"
#include "poker/history.h"
#include "poker/training_store.h"
#include "ui/hand_notes.h"
#include "ui/range_grid.h"
#include "ui/replay_rules.h"
#include "ui/replay_viewer.h"
#include "ui/review_rules.h"
#include "ui/style.h"
#include "ui/touch_scroll.h"

namespace qm {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
// Both overloads decode UTF-8, so the Chinese interface texts come through unchanged from either a
// std::string or a literal.
QString qs(const char* text) { return QString::fromUtf8(text); }

QLabel* text_label(int size, const QColor& color, QWidget* parent) {
  auto* l = UI::label(QString(), size, color, false, parent);
  l->setWordWrap(true);
  // QLabel's default format guesses whether a string is markup; plain text keeps a name or message
  // containing tags literal.
  l->setTextFormat(Qt::PlainText);
  return l;
}

// A button inside the scrolling panel: a drag's release never presses it.
QPushButton* panel_button(const QString& text, const QColor& color, int height, QWidget* parent,
                          std::function<void()> action) {
  auto* b = UI::button(text, {}, color, height, parent);
  // The button is also the context object, so the connection dies with it and the captured pointer
  // can't outlive the button.
  QObject::connect(b, &QPushButton::clicked, b, [b, action = std::move(action)] {
    if (TouchScroll::may_activate(b)) action();
  });
  return b;
}

}  // namespace

// ---- Tools sheet ------------------------------------------------------------------------------

ReviewTools::ReviewTools(QWidget* host) : BottomSheet(host, Navigation::Overlay::Review) {
  setObjectName("review_tools");
  preferred_height = 520;
  QVBoxLayout* column = content();
  mark_ = UI::button(qs(ReviewRules::MARK), {}, UI::BUTTON, 46, this);
  column->addWidget(mark_);
  practice_ = UI::button(qs(ReviewRules::PRACTICE), {}, UI::GREEN, 46, this);
  column->addWidget(practice_);
  practice_note_ = UI::label(QString(), 14, UI::MUTED, false, this);
  practice_note_->setWordWrap(true);
  column->addWidget(practice_note_);
  switch_ = UI::button(QString(), {}, UI::BUTTON, 46, this);
  // Hidden and without text until update_tools() finds a pair of compared versions.
  switch_->hide();
  column->addWidget(switch_);
  decisions_ = new QComboBox(this);
  decisions_->setMinimumHeight(46);
  column->addWidget(decisions_);
  copy_ = UI::button(qs(ReviewRules::COPY), {}, UI::BUTTON, 46, this);
  column->addWidget(copy_);
  status_ = UI::label(QString(), 14, UI::GOLD, false, this);
  status_->setWordWrap(true);
  column->addWidget(status_);
  column->addStretch(1);
}

// ---- The panel --------------------------------------------------------------------------------

ReviewPanel::ReviewPanel(ReplayViewer* viewer, QWidget* parent) : QWidget(parent), viewer_(viewer) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = TouchScroll::see_through(this);
  // Created without a parent; the scroll area takes it over in setWidget() once its layout is
  // filled.
  auto* body = new QWidget;
  body_ = new QVBoxLayout(body);
  body_->setContentsMargins(0, 0, 6, 4);
  body_->setSpacing(8);

  // The teaching switch of the current mode and the form toggle.
  auto* switches = new QHBoxLayout;
  switches->setSpacing(8);
  teaching_ = panel_button(qs(ReviewRules::TEACHING_ON), UI::GREEN, 36, body, [this] { toggle_teaching(); });
  switches->addWidget(teaching_);
  switches->addStretch(1);
  toggle_ = panel_button(qs(ReviewRules::LONG_FORM), UI::BUTTON, 36, body, [this] { toggle_details(); });
  switches->addWidget(toggle_);
  body_->addLayout(switches);

  analyse_ = panel_button(qs(ReviewRules::ANALYSE), UI::GREEN, 44, body, [this] { analyze(); });
  body_->addWidget(analyse_);
  stop_ = panel_button(qs(ReviewRules::STOP), UI::FOLD, 40, body, [this] { stop(); });
  stop_->hide();
  body_->addWidget(stop_);

  // The recommendation stands beside seat 0's cards in the viewer's context row.
  recommendation_ = text_label(16, UI::GOLD, this);
  recommendation_->setFont(UI::font(16, true));
  recommendation_->hide();

  // The summary: the equity and price lines, the reason and the method.
  summary_ = new QWidget(body);
  auto* summary = new QVBoxLayout(summary_);
  summary->setContentsMargins(0, 0, 0, 0);
  summary->setSpacing(4);
  auto* numbers = new QHBoxLayout;
  numbers->setSpacing(12);
  equity_ = text_label(15, UI::GOLD, summary_);
  // The equity keeps its natural width on one line, while the price beside it has the stretch and
  // wraps in what is left.
  equity_->setWordWrap(false);
  price_ = text_label(15, UI::GOLD, summary_);
  numbers->addWidget(equity_);
  numbers->addWidget(price_, 1);
  summary->addLayout(numbers);
  reason_ = text_label(15, UI::TEXT, summary_);
  summary->addWidget(reason_);
  method_ = text_label(13, UI::MUTED, summary_);
  summary->addWidget(method_);
  summary_->hide();
  body_->addWidget(summary_);

  detail_ = text_label(15, UI::TEXT, body);
  body_->addWidget(detail_);
  strategy_line_ = text_label(13, UI::MUTED, body);
  strategy_line_->hide();
  body_->addWidget(strategy_line_);
  strategy_box_ = new QWidget(body);
  strategy_grid_ = new QGridLayout(strategy_box_);
  strategy_grid_->setContentsMargins(0, 0, 0, 0);
  strategy_grid_->setHorizontalSpacing(10);
  strategy_grid_->setVerticalSpacing(3);
  // The action column is 1.35 times as wide as each number column.
  strategy_grid_->setColumnStretch(0, 135);
  strategy_grid_->setColumnStretch(1, 100);
  strategy_grid_->setColumnStretch(2, 100);
  strategy_box_->hide();
  body_->addWidget(strategy_box_);

  fine_ = panel_button(qs(ReviewRules::FINE), UI::RAISE, 40, body, [this] { refine(); });
  fine_->hide();
  body_->addWidget(fine_);

  // The opponents' ranges.
  ranges_button_ = panel_button(qs(ReviewRules::RANGES_OPEN), UI::BUTTON, 40, body, [this] { set_ranges_open(!ranges_open_); });
  ranges_button_->hide();
  body_->addWidget(ranges_button_);
  range_section_ = new QWidget(body);
  auto* ranges = new QVBoxLayout(range_section_);
  ranges->setContentsMargins(0, 0, 0, 0);
  ranges->setSpacing(6);
  range_picker_ = new QComboBox(range_section_);
  range_picker_->setMinimumHeight(40);
  ranges->addWidget(range_picker_);
  hint_ = text_label(14, UI::GOLD, range_section_);
  hint_->setText(qs(ReviewRules::RANGE_HINT_START));
  ranges->addWidget(hint_);
  grid_ = new RangeGrid(range_section_);
  ranges->addWidget(grid_);
  note_ = text_label(13, UI::TEXT, range_section_);
  ranges->addWidget(note_);
  legend_ = text_label(12, UI::MUTED, range_section_);
  legend_->setText(qs(ReviewRules::RANGE_LEGEND));
  ranges->addWidget(legend_);
  range_section_->hide();
  body_->addWidget(range_section_);
  body_->addStretch(1);

  scroll_->setWidget(body);
  scroll_->viewport()->setAutoFillBackground(false);
  // QScrollArea's setWidget() switches the widget's background filling on, so this has to come
  // after it for the panel to stay see-through.
  body->setAutoFillBackground(false);
  outer->addWidget(scroll_);

  // QComboBox emits activated only for a choice by the user, so setCurrentIndex() calls in this
  // class don't come back through these slots.
  connect(range_picker_, qOverload<int>(&QComboBox::activated), this, &ReviewPanel::select_range);
  connect(grid_, &RangeGrid::selected, this, &ReviewPanel::cell_selected);

  // The tools sheet covers the whole screen it belongs to.
  tools_ = new ReviewTools(viewer_);
  connect(tools_->mark_button(), &QPushButton::clicked, this, &ReviewPanel::mark_hand);
  connect(tools_->practice_button(), &QPushButton::clicked, this, &ReviewPanel::practice_here);
  connect(tools_->switch_button(), &QPushButton::clicked, this, &ReviewPanel::switch_comparison);
  connect(tools_->decision_picker(), qOverload<int>(&QComboBox::activated), this, &ReviewPanel::choose_decision);
  connect(tools_->copy_button(), &QPushButton::clicked, this, &ReviewPanel::copy_hand_text);
  // Puts the heading item into the decision list before any hand is opened.
  rebuild_picker();
}

ReviewPanel::~ReviewPanel() = default;

// QPointer needs the complete type to yield a raw pointer, and the header only forward-declares
// HandNotes, so this getter is defined here. It returns null until mark_hand() first creates the
// sheet.
HandNotes* ReviewPanel::notes() const { return notes_; }

bool ReviewPanel::hero() const {
  const ReplayFrames& frames = viewer_->frames();
  // A negative index, such as -1, is read as frame 0, and the emptiness test comes first so that
  // no frame is looked up in an empty list.
  return !frames.empty() && ReplayRules::hero_decision(frames, static_cast<std::size_t>(std::max(0, viewer_->index())));
}

// The two switches are independent: changing the one for live play leaves the one for replays as
// it was.
bool ReviewPanel::teaching_enabled() const { return viewer_->live_mode() ? live_teaching_ : review_teaching_; }

std::string ReviewPanel::hand_id() const {
  const nlohmann::json* record = viewer_->frames().record();
  // No record gives an empty id, which mark_hand() takes as nothing to annotate.
  return record ? History::hand_id(*record) : std::string();
}

// ---- Hooks ------------------------------------------------------------------------------------

void ReviewPanel::opened(bool stored) {
  state_.clear();
  set_ranges_open(false);
  if (tools_ && !tools_->isHidden()) tools_->close_sheet();
  if (notes_ && !notes_->isHidden()) notes_->close_sheet();
  points_.clear();
  items_.clear();
  if (stored) {
    // This wipes the pair on each stored opening, so open_comparison() has to set it after the
    // viewer has opened the hand, not before.
    comparisons_ = nlohmann::json::array();
    comparison_index_ = -1;
    if (const History::ReplayResult* replay = viewer_->frames().replay()) {
      points_ = Practice::points(*replay);
      // The texts are built from the points in the same order; choose_decision() relies on entry n
      // of one belonging to entry n of the other.
      items_ = ReviewRules::decision_items(points_);
    }
  }
  rebuild_picker();
  update_tools();
}

void ReviewPanel::moved() {
  scroll_->reset_scroll(0);
  // The job belongs to the frame just left, so it goes before the view is replaced.
  state_.drop();
  const ReplayFrames& frames = viewer_->frames();
  // The view is a copy kept until the next move. The analysis, the seat names and render() all
  // read it, so it must be set before the cached result is looked up.
  view_ = frames.empty() ? PlayerView{} : frames.view(static_cast<std::size_t>(std::max(0, viewer_->index())));
  if (hero() && teaching_enabled()) state_.show_cached(view_);
  else state_.clear();
  set_ranges_open(false);
  // Reads the ranges of the shown result, so it has to follow the lookup or the clearing above.
  fill_ranges();
  update_tools();
}

void ReviewPanel::start_if_idle() {
  // A result already on screen, for instance one found in the cache by moved(), prevents a new
  // start.
  if (viewer_->analysis_selected() && hero() && teaching_enabled() && !state_.has_shown()) analyze();
}

void ReviewPanel::panel_closed() {
  // Without a job there is nothing to drop, and the shown result stays for the next time the panel
  // opens.
  if (!state_.running()) return;
  state_.drop();
  render();
}

bool ReviewPanel::back_step() {
  // One step back closes one sheet, the tools before the notes; false leaves the step to the
  // caller.
  if (tools_ && !tools_->isHidden()) {
    tools_->close_sheet();
    return true;
  }
  if (notes_ && !notes_->isHidden()) {
    notes_->close_sheet();
    return true;
  }
  return false;
}

void ReviewPanel::drop_analysis() {
  state_.clear();
  set_ranges_open(false);
  if (tools_ && !tools_->isHidden()) tools_->close_sheet();
  if (notes_ && !notes_->isHidden()) notes_->close_sheet();
  render();
}

// ---- Analysis ---------------------------------------------------------------------------------

void ReviewPanel::set_teaching(bool live, bool replay) {
  live_teaching_ = live;
  review_teaching_ = replay;
  // Which flag counts depends on the viewer's mode, so the test comes after both are stored.
  // Switching teaching off for the current mode also discards its result and the ranges drawn from
  // it.
  if (!teaching_enabled()) {
    state_.clear();
    fill_ranges();
  }
  // With no frames there is no hand to draw, so the switches can be set before one is opened.
  if (!viewer_->frames().empty()) render();
}

void ReviewPanel::analyze() {
  if (state_.running() || !hero() || !teaching_enabled()) return;
  viewer_->select_panel(true);
  show_start(state_.analyze(view_));
}

void ReviewPanel::refine() {
  if (!hero() || !teaching_enabled() || state_.running()) return;
  // Playback would move to another frame, and moved() drops the running job, so it is halted
  // before the refinement starts.
  viewer_->stop_playback();
  show_start(state_.refine(view_));
}

// A cached result is shown with its ranges at once; a started or resumed job asks for frames.
void ReviewPanel::show_start(ReviewAnalysis::Start start) {
  switch (start) {
    case ReviewAnalysis::Start::Cached:
      fill_ranges();
      render();
      break;
    case ReviewAnalysis::Start::Started:
    case ReviewAnalysis::Start::Resumed:
      render();
      emit frames_wanted();
      break;
    // Nothing was started, so the widgets stay as they are and no frames are requested.
    case ReviewAnalysis::Start::Refused: break;
  }
}

void ReviewPanel::stop() {
  // Clearing removes the shown result along with the job, so the range list is emptied as well and
  // render() can offer the analyse button again.
  state_.clear();
  fill_ranges();
  render();
}

void ReviewPanel::toggle_teaching() {
  const bool live = viewer_->live_mode();
  // The mode is read once and the reference bound to its flag, so the flag flipped here and the
  // mode reported by the signal agree.
  bool& flag = live ? live_teaching_ : review_teaching_;
  flag = !flag;
  state_.clear();
  fill_ranges();
  set_ranges_open(false);
  render();
  emit teaching_changed(live, flag);
}

void ReviewPanel::toggle_details() {
  viewer_->set_expanded_details(!viewer_->expanded_details());
  scroll_->reset_scroll(0);
  render();
}

std::int64_t ReviewPanel::frame_budget_us() const {
  // Zero tells the caller that this panel needs no time in the coming frame.
  return state_.running() ? ReviewAnalysis::FRAME_BUDGET_US : 0;
}

void ReviewPanel::process(std::int64_t budget_us) {
  if (!state_.running()) return;
  // process() returns true when the job is done. The ranges and verdicts are then filled before
  // the render below, so the result appears complete in the same frame.
  if (state_.process(budget_us)) finish_job();
  // Runs after unfinished slices too, which keeps the progress text current.
  render();
}

void ReviewPanel::finish_job() {
  fill_ranges();
  const History::ReplayResult* replay = viewer_->frames().replay();
  // The ranges are wanted in both modes, but verdicts are recorded only for a replayed hand.
  if (viewer_->live_mode() || !replay) return;
  // record_verdicts() receives the item texts by reference and may change them; comparing with
  // this copy avoids rebuilding the decision list when none changed.
  const std::vector<std::string> before = items_;
  ReviewAnalysis::record_verdicts(points_, *replay, static_cast<std::size_t>(std::max(0, viewer_->index())),
                                  state_.shown(), viewer_->use_bb(), viewer_->store(), hand_id(), items_);
  if (items_ != before) rebuild_picker();
}

// ---- Rendering --------------------------------------------------------------------------------

void ReviewPanel::render() {
  // The state is read once into locals and each widget is then set from them, so render() can be
  // called repeatedly, as it is on each frame of a job.
  const bool teaching = teaching_enabled();
  const bool running = state_.running();
  const bool hero = this->hero();
  const bool bb = viewer_->use_bb();
  const bool expanded = viewer_->expanded_details();
  const Analysis& shown = state_.shown();
  const bool has = state_.has_shown();
  const bool error = !shown.error.empty();
  const int big_blind = view_.big_blind;

  // 1. The fine river button.
  // (The view's key is only worth computing where the button can show.)
  const bool pending = hero && view_.phase == Phase::River && !running && state_.pending() &&
                       state_.pending_for(Advisor::cache_key(view_));
  const ReviewRules::FineButton fine = ReviewRules::fine_button(teaching, hero, view_.phase, running, shown, pending);
  fine_->setVisible(fine.visible);
  if (fine.visible) fine_->setText(qs(fine.label));
  // 3. The teaching switch.
  // Restyled only on a change: the panel renders every frame while a job runs.
  const QString teaching_text = qs(teaching ? ReviewRules::TEACHING_ON : ReviewRules::TEACHING_OFF);
  if (teaching_->text() != teaching_text) {
    teaching_->setText(teaching_text);
    teaching_->setStyleSheet(UI::button_style(teaching ? UI::GREEN : UI::BUTTON, 36));
  }
  // 4. Starting and stopping.
  analyse_->setVisible(teaching && hero && !has && !running);
  analyse_->setEnabled(hero && !running);
  stop_->setVisible(running);
  // 5–6. The summary, the recommendation, the toggle and the range button.
  const bool summary = teaching && !running && has && !error;
  // The summary needs a finished result without an error and teaching on; the recommendation and
  // the form toggle follow the same condition.
  summary_->setVisible(summary);
  recommendation_->setVisible(summary);
  toggle_->setVisible(summary);
  toggle_->setText(qs(expanded ? ReviewRules::SHORT_FORM : ReviewRules::LONG_FORM));
  const bool range_button = summary && expanded;
  ranges_button_->setVisible(range_button);
  // The section can't stay open without the button that closes it, for example after a switch to
  // the short form.
  if (!range_button && ranges_open_) set_ranges_open(false);
  // 7. The detail text.
  ReviewRules::DetailState detail;
  detail.running = running;
  detail.teaching = teaching;
  detail.has_analysis = has;
  detail.error = error;
  detail.complete = view_.phase == Phase::Complete;
  detail.hero = hero;
  // With no frames loaded the stored view describes nothing, so the idle text is chosen without
  // consulting the other flags.
  const ReviewRules::Detail which = viewer_->frames().empty() ? ReviewRules::Detail::StepIdle : ReviewRules::detail_case(detail);
  const bool advice = which == ReviewRules::Detail::Advice;
  if (advice) {
    std::string feedback;
    const History::ReplayResult* replay = viewer_->frames().replay();
    if (!viewer_->live_mode() && replay) {
      // The result is empty when the frame has no action to compare; the feedback then stays
      // empty, as it does in live mode.
      if (const auto taken = ReviewAnalysis::taken_action(*replay, static_cast<std::size_t>(std::max(0, viewer_->index())))) {
        feedback = ReviewRules::feedback_line(view_, shown, *taken, bb);
      }
    }
    const ReviewRules::AdviceTexts texts = ReviewRules::advice_texts(view_, shown, bb, feedback);
    recommendation_->setText(qs(texts.recommendation));
    equity_->setText(qs(texts.equity));
    price_->setText(qs(texts.price));
    reason_->setText(qs(texts.reason));
    method_->setText(qs(texts.method));
    // The same label serves both branches, so each sets its format before its text: markup for the
    // advice, literal text for progress and errors.
    detail_->setTextFormat(Qt::RichText);
    detail_->setText(ReviewRules::details_rich_text(texts.details, UI::GOLD));
    strategy_line_->setText(qs(ReviewRules::strategy_line(shown.strategy, big_blind, bb)));
    // In the short form the table is hidden, so its rows are left alone until the details are
    // opened.
    if (expanded) rebuild_strategy(shown.strategy, big_blind, bb);
  } else {
    // The job is dereferenced only while running.
    const std::string progress = running ? state_.job()->progress_text() : std::string();
    detail_->setTextFormat(Qt::PlainText);
    detail_->setText(qs(ReviewRules::detail_text(which, progress, shown.error, view_, bb)));
  }
  // In the short form a finished summary hides this text; without a summary it stays visible,
  // since it carries the idle, progress or error message.
  detail_->setVisible(!summary || expanded);
  strategy_line_->setVisible(advice && expanded);
  strategy_box_->setVisible(advice && expanded && shown.strategy.supported && strategy_grid_->count() > 0);
}

void ReviewPanel::rebuild_strategy(const RiverStrategy& strategy, int big_blind, bool bb) {
  const std::string key = ReviewRules::strategy_rows_key(strategy, bb);
  // The key stands for the rows now in the grid; renders that would give the same key return here
  // and keep the existing labels.
  if (key == strategy_rows_key_) return;
  strategy_rows_key_ = key;
  // Counts real rebuilds only, so a caller can tell whether a render reused the table.
  ++strategy_builds_;
  // takeAt() detaches only the layout item. The label remains a child of the box and would stay on
  // screen, so both are deleted; the loop ends on the null returned by an empty grid.
  while (QLayoutItem* item = strategy_grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const auto rows = ReviewRules::strategy_rows(strategy, big_blind, bb);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Row 0 holds the column titles, drawn smaller and muted; later rows hold values.
    const bool header = r == 0;
    // Three entries are read from each row, so strategy_rows() must supply at least that many.
    for (int c = 0; c < 3; ++c) {
      auto* cell = UI::label(qs(rows[r][static_cast<std::size_t>(c)]), header ? 12 : 15, header ? UI::MUTED : UI::GOLD,
                             false, strategy_box_);
      cell->setWordWrap(false);
      cell->setAlignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
      strategy_grid_->addWidget(cell, static_cast<int>(r), c);
    }
  }
}

// ---- Ranges -----------------------------------------------------------------------------------

void ReviewPanel::set_ranges_open(bool open) {
  // Changes visibility and the button text only; the contents come from fill_ranges(), so opening
  // the section computes nothing.
  ranges_open_ = open;
  range_section_->setVisible(open);
  ranges_button_->setText(qs(open ? ReviewRules::RANGES_CLOSE : ReviewRules::RANGES_OPEN));
}

void ReviewPanel::fill_ranges() {
  const std::vector<RangeSummary>& ranges = state_.shown().ranges;
  {
    // Clearing and adding items shifts the current index; the picker's signals stay blocked until
    // the list is whole.
    const QSignalBlocker quiet(range_picker_);
    range_picker_->clear();
    for (const RangeSummary& summary : ranges) {
      // A seat outside the view falls back to its number: with six seats, seat 5 shows its name
      // and seat 6 shows "6".
      const std::string name =
          summary.seat >= 0 && summary.seat < static_cast<int>(view_.seats.size()) ? view_.seats[static_cast<std::size_t>(summary.seat)].name : std::to_string(summary.seat);
      range_picker_->addItem(qs(ReviewRules::range_item(name, summary.position)));
    }
  }
  // Without ranges the grid and the hint return to their starting state, so nothing of an earlier
  // result remains.
  if (ranges.empty()) {
    grid_->set_range({});
    hint_->setText(qs(ReviewRules::RANGE_HINT_START));
    note_->clear();
    note_->hide();
    return;
  }
  range_picker_->setCurrentIndex(0);
  // Setting the index in code doesn't emit activated, so the first range is drawn explicitly.
  show_range(0);
}

void ReviewPanel::select_range(int item) {
  if (item < 0 || item >= range_picker_->count()) return;
  // A user's choice has already moved the picker; a call from code hasn't, so the picker is
  // brought into line here.
  if (range_picker_->currentIndex() != item) {
    const QSignalBlocker quiet(range_picker_);
    range_picker_->setCurrentIndex(item);
  }
  show_range(item);
}

void ReviewPanel::show_range(int item) {
  const std::vector<RangeSummary>& ranges = state_.shown().ranges;
  // Checked against the ranges themselves, since these and not the picker are indexed below.
  if (item < 0 || item >= static_cast<int>(ranges.size())) return;
  const RangeSummary& summary = ranges[static_cast<std::size_t>(item)];
  grid_->set_range(summary.classes, summary.class_counts);
  const std::string name = summary.seat >= 0 && summary.seat < static_cast<int>(view_.seats.size())
                               ? view_.seats[static_cast<std::size_t>(summary.seat)].name
                               : std::to_string(summary.seat);
  hint_->setText(qs(ReviewRules::range_hint(name)));
  note_->setText(qs(ReviewRules::range_note(summary)));
  note_->show();
}

void ReviewPanel::cell_selected(const QString& hand, double probability) {
  const std::vector<RangeSummary>& ranges = state_.shown().ranges;
  // The picker gets one item per range in the same order, so its index is also the index into the
  // ranges; an empty picker gives -1 and the click is ignored.
  const int item = range_picker_->currentIndex();
  if (item < 0 || item >= static_cast<int>(ranges.size())) return;
  const int seat = ranges[static_cast<std::size_t>(item)].seat;
  const std::string name = seat >= 0 && seat < static_cast<int>(view_.seats.size())
                               ? view_.seats[static_cast<std::size_t>(seat)].name
                               : std::to_string(seat);
  hint_->setText(qs(ReviewRules::cell_hint(name, hand.toStdString(), probability)));
}

// ---- Tools ------------------------------------------------------------------------------------

void ReviewPanel::set_practice_available(bool available) {
  practice_available_ = available;
  update_tools();
}

void ReviewPanel::update_tools() {
  if (!tools_) return;
  const bool at_decision = hero() && !viewer_->live_mode();
  tools_->practice_button()->setEnabled(practice_available_ && at_decision);
  // Unavailable practice takes precedence over being at the wrong frame; the empty note means
  // practice can start, and the label is then hidden.
  const char* note = !practice_available_ ? ReviewRules::PRACTICE_UNAVAILABLE
                     : !at_decision       ? ReviewRules::PRACTICE_NOT_HERE
                                          : "";
  tools_->practice_note()->setText(qs(note));
  tools_->practice_note()->setVisible(*note != '\0');
  tools_->mark_button()->setEnabled(viewer_->store() != nullptr);
  // The button needs exactly two versions and a known current one, because the other is found as 1
  // minus the current index: 0 gives 1, and 1 gives 0.
  const bool compared = comparisons_.is_array() && comparisons_.size() == 2 && comparison_index_ >= 0;
  tools_->switch_button()->setVisible(compared);
  if (compared) {
    const nlohmann::json& other = comparisons_[static_cast<std::size_t>(1 - comparison_index_)];
    // A missing or non-string label becomes empty, leaving just the prefix on the button.
    const std::string label = other.contains("label") && other["label"].is_string() ? other["label"].get<std::string>() : "";
    tools_->switch_button()->setText(qs(ReviewRules::SWITCH_PREFIX) + qs(label));
  }
}

void ReviewPanel::rebuild_picker() {
  if (!tools_) return;
  QComboBox* picker = tools_->decision_picker();
  const QSignalBlocker quiet(picker);
  picker->clear();
  // The heading takes index 0, so decision n of the list sits at index n + 1.
  picker->addItem(qs(ReviewRules::KEY_DECISIONS));
  for (const std::string& item : items_) picker->addItem(qs(item));
  picker->setCurrentIndex(0);
}

void ReviewPanel::open_tools() {
  if (viewer_->live_mode() || !viewer_->frames().record()) return;
  // Brings the buttons up to date with the current frame before the sheet shows; the line after it
  // removes the message of an earlier copy.
  update_tools();
  tools_->status()->clear();
  tools_->open(qs(ReviewRules::TOOLS_TITLE));
}

void ReviewPanel::choose_decision(int item) {
  {
    const QSignalBlocker quiet(tools_->decision_picker());
    // The list works as a menu: it returns to its heading at once, whatever was chosen.
    tools_->decision_picker()->setCurrentIndex(0);
  }
  // Item 0 is the heading and does nothing. With four points, items 1 to 4 are accepted, and item
  // 3 leads to points_[2].
  if (item <= 0 || item > static_cast<int>(points_.size())) return;
  tools_->close_sheet();
  viewer_->select_panel(true);
  viewer_->seek(points_[static_cast<std::size_t>(item - 1)].frame);
  // Comes after the seek because the analysis works on the view stored by moved(). If the move
  // already started a job, the running check in analyze() makes this call a no-op.
  analyze();
}

void ReviewPanel::mark_hand() {
  tools_->close_sheet();
  TrainingStore* store = viewer_->store();
  const std::string id = hand_id();
  // The notes are stored under the hand's id, so both the store and a non-empty id are required.
  if (!store || id.empty()) return;
  if (!notes_) {
    notes_ = new HandNotes(viewer_);
    // Connected only when the sheet is created, so reopening it doesn't make one save emit the
    // signal several times.
    connect(notes_, &HandNotes::saved, this, &ReviewPanel::notes_saved);
  }
  notes_->edit(store, id);
}

void ReviewPanel::practice_here() {
  // The conditions that enable the button are tested again, because this method is public and can
  // be called without it.
  if (!practice_available_ || !hero() || viewer_->live_mode()) return;
  const nlohmann::json* record = viewer_->frames().record();
  if (!record) return;
  // Being at a decision isn't enough: the frame must match a stored point, since the signal sends
  // that point's own number rather than its place in the list.
  const auto point = std::find_if(points_.begin(), points_.end(),
                                  [this](const Practice::DecisionPoint& p) { return p.frame == viewer_->index(); });
  if (point == points_.end()) return;
  viewer_->stop_playback();
  tools_->close_sheet();
  // The signal's parameter holds the record by value, so it doesn't refer back to the viewer's
  // frames.
  emit practice_requested(*record, point->point);
}

void ReviewPanel::copy_hand_text() {
  const History::ReplayResult* replay = viewer_->frames().replay();
  if (viewer_->live_mode() || !replay) return;
  const std::string text = hand_export::pokerstars(*replay);
  // Empty text means the export failed; the overload taking the raw record is then called for its
  // error message.
  if (text.empty()) {
    const nlohmann::json* record = viewer_->frames().record();
    const std::string why = record ? hand_export::pokerstars(*record).error : std::string();
    tools_->status()->setText(qs(ReviewRules::COPY_FAILED) + qs(why));
    return;
  }
  QGuiApplication::clipboard()->setText(qs(text));
  tools_->status()->setText(qs(ReviewRules::COPIED));
}

void ReviewPanel::open_comparison(const nlohmann::json& versions, int selected, bool bb) {
  if (!versions.is_array() || versions.size() != 2 || selected < 0 || selected > 1) return;
  // The argument may refer to comparisons_, which opened() empties while the viewer opens the
  // hand; the copy keeps the version and its label valid beyond that.
  const nlohmann::json copy = versions;
  const nlohmann::json& version = copy[static_cast<std::size_t>(selected)];
  if (!version.is_object() || !version.contains("record")) return;
  History::ReplayResult replay = History::replay(version["record"]);
  // A version that can't be replayed leaves the current hand and comparison untouched.
  if (!replay.ok()) return;
  viewer_->open_replay(std::move(replay), bb);
  // Set after the opening, whose hook has just reset both members.
  comparisons_ = copy;
  comparison_index_ = selected;
  const std::string label = version.contains("label") && version["label"].is_string() ? version["label"].get<std::string>() : "";
  viewer_->title()->setText(qs(label));
  // The update made during the opening saw no comparison, so a second one is needed for the switch
  // button to appear.
  update_tools();
}

void ReviewPanel::switch_comparison() {
  if (!comparisons_.is_array() || comparisons_.size() != 2 || comparison_index_ < 0) return;
  tools_->close_sheet();
  const nlohmann::json versions = comparisons_;
  // Keeps the current unit, so both versions are read in the same terms.
  open_comparison(versions, 1 - comparison_index_, viewer_->use_bb());
}

}  // namespace qm
