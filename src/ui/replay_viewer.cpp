#include "ui/replay_viewer.h"

#include <algorithm>

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "poker/training_store.h"
#include "ui/card_view.h"
#include "ui/history_page.h"
#include "ui/review_panel.h"
#include "ui/style.h"
#include "ui/table_view.h"
#include "ui/unit_switch.h"

namespace qm {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// One card face of the analysis panel's context row.
class CardPicture final : public QWidget {
 public:
  explicit CardPicture(QWidget* parent) : QWidget(parent) { setFixedSize(40, 56); }
  void set_card(int card) {
    card_ = card;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CardArt::paint_card(painter, QRectF(rect()).adjusted(1, 1, -1, -1), card_, false);
  }

 private:
  int card_ = CardArt::EMPTY;
};

}  // namespace

CoachPortrait::CoachPortrait(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(72, 78);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("牌桌教练：查看这一步"));
  setFocusPolicy(Qt::TabFocus);
}

void CoachPortrait::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A round portrait on a brass ring, the caption plate below it.
  const QRectF face(6, 2, 60, 60);
  p.setPen(QPen(UI::BRASS, hasFocus() ? 3.0 : 2.0));
  QRadialGradient glow(face.center() - QPointF(8, 10), 44);
  glow.setColorAt(0, UI::GREEN.lighter(130));
  glow.setColorAt(1, UI::PANEL);
  p.setBrush(glow);
  p.drawEllipse(face);
  // Head and shoulders.
  p.setPen(Qt::NoPen);
  p.setBrush(UI::alpha(UI::TEXT, isDown() ? 200 : 235));
  p.drawEllipse(QRectF(face.center().x() - 11, face.top() + 12, 22, 22));
  QPainterPath shoulders;
  shoulders.moveTo(face.left() + 12, face.bottom() - 6);
  shoulders.cubicTo(face.left() + 14, face.top() + 36, face.right() - 14, face.top() + 36, face.right() - 12,
                    face.bottom() - 6);
  shoulders.closeSubpath();
  p.drawPath(shoulders);
  const QRectF plate(8, 58, 56, 18);
  p.setBrush(UI::alpha(UI::SHADOW, 170));
  p.setPen(QPen(UI::alpha(UI::GOLD, 160), 1));
  p.drawRoundedRect(plate, 9, 9);
  p.setPen(UI::GOLD);
  p.setFont(UI::font(12, true));
  p.drawText(plate, Qt::AlignCenter, QStringLiteral("教练"));
}

ReplayViewer::ReplayViewer(QWidget* parent) : Screen(Navigation::Overlay::Review, parent) {
  setObjectName("review");
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, UI::BACKGROUND);
  setPalette(palette);
  timer_.setInterval(ReplayRules::PLAYBACK_MS);
  connect(&timer_, &QTimer::timeout, this, &ReplayViewer::advance_playback);

  layout_ = new QVBoxLayout(this);
  layout_->setSpacing(6);

  // Header: back to the list, the unit switch, tools and close; the title on its own line below.
  header_ = new QHBoxLayout;
  auto* header = header_;
  header->setSpacing(8);
  back_ = UI::button(QStringLiteral("‹ 列表"), [this] { show_history(); }, UI::BUTTON, 40, this);
  header->addWidget(back_);
  header->addStretch(1);
  units_ = new UnitSwitch(this);
  header->addWidget(units_);
  tools_ = UI::button(QStringLiteral("工具"), [this] { review_->open_tools(); }, UI::BUTTON, 40, this);
  header->addWidget(tools_);
  close_ = UI::button(QString::fromUtf8(ReplayRules::DEFAULT_CLOSE), [this] { close(); }, UI::BUTTON, 40, this);
  header->addWidget(close_);
  layout_->addLayout(header);
  title_ = UI::label(QString(), 22, UI::TEXT, false, this);
  title_->setFont(UI::font(22, true));
  title_->setWordWrap(false);
  layout_->addWidget(title_);
  record_line_ = UI::label(QString(), 13, UI::MUTED, false, this);
  record_line_->setWordWrap(false);
  layout_->addWidget(record_line_);

  table_ = new TableView(this);
  table_->set_portrait(true);
  layout_->addWidget(table_, 1);

  position_ = UI::label(QString(), 15, UI::MUTED, true, this);
  position_->setWordWrap(false);
  layout_->addWidget(position_);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setMinimum(0);
  slider_->setPageStep(1);
  slider_->setMinimumHeight(32);
  layout_->addWidget(slider_);

  transport_ = new QWidget(this);
  auto* row = new QGridLayout(transport_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setHorizontalSpacing(6);
  previous_ = UI::button(QString(), [this] { seek(index_ - 1); }, UI::BUTTON, 46, transport_);
  play_ = UI::button(QString::fromUtf8(ReplayRules::PLAY), [this] { toggle_playback(); }, UI::BUTTON, 46, transport_);
  next_ = UI::button(QString(), [this] { seek(index_ + 1); }, UI::BUTTON, 46, transport_);
  own_ = UI::button(QString(), [this] { next_decision(); }, UI::GREEN, 46, transport_);
  streets_ = new QComboBox(transport_);
  streets_->setMinimumHeight(46);
  for (Phase phase : ReplayRules::PHASES) streets_->addItem(qs(ReplayRules::phase_label(phase)));
  // The step arrows are narrow; the own-decision label and the picker need the room.
  const std::array<QWidget*, 5> cells = {previous_, play_, next_, own_, streets_};
  const std::array<int, 5> stretch = {2, 3, 2, 4, 4};
  for (int column = 0; column < 5; ++column) {
    cells[static_cast<std::size_t>(column)]->setMinimumWidth(0);
    row->addWidget(cells[static_cast<std::size_t>(column)], 0, column);
    row->setColumnStretch(column, stretch[static_cast<std::size_t>(column)]);
  }
  layout_->addWidget(transport_);

  // The history page takes the replay page's place under the header. A hand opened from it keeps
  // the close button's label the caller gave the history.
  history_ = new HistoryPage(this);
  history_->hide();
  history_->open = [this](History::ReplayResult replay) {
    const QString close_text = close_->text();
    open_replay(std::move(replay), use_bb_);
    close_->setText(close_text);
  };
  connect(history_, &HistoryPage::frames_wanted, this, [this] {
    if (!isHidden()) emit frames_wanted();
  });
  layout_->addWidget(history_, 1);

  // Floating over the table: the coach portrait, and the analysis panel it opens.
  portrait_button_ = new CoachPortrait(this);
  connect(portrait_button_, &QAbstractButton::clicked, this, [this] {
    select_panel(!analysis_selected_);
    review_->start_if_idle();
  });
  panel_ = UI::panel(UI::PANEL, 14, 12, this);
  auto* panel_layout = static_cast<QVBoxLayout*>(panel_->layout());
  panel_layout->setContentsMargins(14, 10, 14, 12);
  panel_layout->setSpacing(8);
  auto* panel_header = new QHBoxLayout;
  auto* panel_title = UI::label(QString::fromUtf8(ReplayRules::PANEL_TITLE), 17, UI::GOLD, false, panel_);
  panel_title->setFont(UI::font(17, true));
  panel_header->addWidget(panel_title, 1);
  collapse_ = UI::button(QStringLiteral("收起"), [this] { select_panel(false); }, UI::BUTTON, 36, panel_);
  panel_header->addWidget(collapse_);
  panel_layout->addLayout(panel_header);
  // The analysis part scrolls under the title, the seat details and the context row at its top.
  review_ = new ReviewPanel(this, panel_);
  panel_layout->addWidget(review_, 1);
  // Star, pending and tag changes show in the list at once when it is the page on display.
  connect(review_, &ReviewPanel::notes_saved, history_, &HistoryPage::marks_changed);
  QWidget* panel_body = review_->body()->parentWidget();
  event_line_ = UI::label(QString(), 15, UI::TEXT, false, panel_body);
  event_line_->setWordWrap(true);
  event_line_->hide();
  review_->body()->insertWidget(0, event_line_);
  context_ = new QWidget(panel_body);
  auto* context_layout = new QHBoxLayout(context_);
  context_layout->setContentsMargins(0, 0, 0, 0);
  context_layout->setSpacing(6);
  for (QWidget*& picture : context_cards_) {
    picture = new CardPicture(context_);
    context_layout->addWidget(picture);
  }
  context_layout->addSpacing(6);
  auto* context_text = new QVBoxLayout;
  context_text->setSpacing(2);
  context_text->addWidget(UI::label(QStringLiteral("你的底牌 · 轮到你行动"), 15, UI::TEXT, false, context_));
  context_text->addWidget(review_->recommendation());
  context_layout->addLayout(context_text, 1);
  review_->body()->insertWidget(1, context_);
  analyse_ = review_->analyse_button();
  connect(review_, &ReviewPanel::teaching_changed, this, &ReplayViewer::teaching_changed);
  connect(review_, &ReviewPanel::practice_requested, this, &ReplayViewer::practice_requested);
  connect(review_, &ReviewPanel::frames_wanted, this, [this] {
    if (!isHidden()) emit frames_wanted();
  });
  panel_->hide();
  portrait_button_->hide();

  connect(units_, &UnitSwitch::item_selected, this, [this](int item) {
    set_units(item == 1);
    emit units_changed(use_bb_);
  });
  connect(slider_, &QSlider::valueChanged, this, [this](int value) { seek(value); });
  connect(streets_, qOverload<int>(&QComboBox::activated), this, &ReplayViewer::choose_street);
  connect(table_, &TableView::seat_selected, this, &ReplayViewer::show_seat);

  set_portrait(true);
  render_frame();
}

ReplayViewer::~ReplayViewer() = default;

void ReplayViewer::set_store(TrainingStore* store) {
  store_ = store;
  history_->set_store(store);
}

void ReplayViewer::set_table_preferences(int felt, bool four_color, bool motion) {
  table_->set_preferences(felt, four_color, motion);
}

QWidget* ReplayViewer::default_control() const { return close_; }

void ReplayViewer::open_replay(History::ReplayResult rebuilt, bool bb) {
  // 1–2. A new opening; live mode ends.
  ++ai_context_generation_;
  stop_playback();
  live_mode_ = false;
  auto replay = std::make_shared<const History::ReplayResult>(std::move(rebuilt));
  static const nlohmann::json no_record = nlohmann::json::object();
  const nlohmann::json& record = replay->record ? *replay->record : no_record;
  // 3. The tools of a stored hand.
  tools_->show();
  // 4. The store learns this hand has been seen.
  const std::string id = History::hand_id(record);
  if (store_) store_->seen(id);
  // 5. Short form; the record id line.
  expanded_details_ = false;
  record_line_->setText(QStringLiteral("ID ") + qs(id));
  record_line_->show();
  // 6. The unit.
  use_bb_ = bb;
  units_->select(bb ? 1 : 0);
  // 7. The frames and the replay page.
  frames_ = ReplayFrames::stored(std::move(replay));
  show_replay_page();
  back_->show();
  position_->show();
  slider_->show();
  transport_->show();
  // 8. The title.
  const auto stacks = record.find("starting_stacks");
  const int seats = stacks != record.end() && stacks->is_array() ? static_cast<int>(stacks->size()) : 0;
  const auto hand = record.find("hand");
  title_->setText(qs(ReplayRules::title(seats, hand != record.end() && hand->is_number() ? hand->get<int>() : 0)));
  close_->setText(QString::fromUtf8(ReplayRules::DEFAULT_CLOSE));
  // 9. Panel closed, shown, first frame.
  analysis_selected_ = false;
  show();
  review_->opened(true);
  index_ = -1;
  seek(0);
}

void ReplayViewer::open_live(const PlayerView& view, bool bb) {
  // 1–2. A new opening in live mode, long form, no tools and no record id.
  ++ai_context_generation_;
  stop_playback();
  tools_->hide();
  live_mode_ = true;
  expanded_details_ = true;
  record_line_->hide();
  // 3. Unit, the single frame, no back button.
  use_bb_ = bb;
  units_->select(bb ? 1 : 0);
  frames_ = ReplayFrames::live(view);
  show_replay_page();
  back_->hide();
  position_->hide();
  slider_->hide();
  transport_->hide();
  // 4. The title.
  title_->setText(QString::fromUtf8(ReplayRules::LIVE_TITLE));
  close_->setText(QString::fromUtf8(ReplayRules::DEFAULT_CLOSE));
  // 5. Panel open, shown, the frame.
  analysis_selected_ = true;
  show();
  review_->opened(false);
  index_ = -1;
  seek(0);
  close_->setFocus(Qt::OtherFocusReason);
}

void ReplayViewer::seek(int value, bool stop) {
  if (frames_.empty()) return;
  if (stop) stop_playback();
  const int last = static_cast<int>(frames_.size()) - 1;
  index_ = std::clamp(value, 0, last);
  review_->moved();
  render_frame();
  review_->start_if_idle();
}

void ReplayViewer::next_decision() {
  if (frames_.empty() || live_mode_) return;
  if (const auto found = ReplayRules::next_decision(frames_, static_cast<std::size_t>(index_))) {
    seek(static_cast<int>(*found));
  }
}

void ReplayViewer::choose_street(int item) {
  if (frames_.empty() || item < 0 || item >= static_cast<int>(ReplayRules::PHASES.size())) return;
  const auto found = ReplayRules::first_of_phase(frames_, ReplayRules::PHASES[static_cast<std::size_t>(item)]);
  if (!found) {
    // No frame in that phase: the picker goes back to the current frame's phase.
    const QSignalBlocker quiet(streets_);
    streets_->setCurrentIndex(ReplayRules::phase_item(frames_.phase(static_cast<std::size_t>(index_))));
    return;
  }
  seek(static_cast<int>(*found));
}

void ReplayViewer::toggle_playback() {
  if (playing()) {
    stop_playback();
    return;
  }
  if (frames_.empty() || live_mode_) return;
  if (index_ + 1 >= static_cast<int>(frames_.size())) seek(0);
  timer_.start();
  play_->setText(qs(ReplayRules::labels(portrait_).pause));
}

void ReplayViewer::advance_playback() {
  if (frames_.empty()) {
    stop_playback();
    return;
  }
  seek(index_ + 1, false);
  if (ReplayRules::playback_halts_at(frames_, static_cast<std::size_t>(index_))) stop_playback();
}

void ReplayViewer::stop_playback() {
  timer_.stop();
  play_->setText(QString::fromUtf8(ReplayRules::PLAY));
}

void ReplayViewer::show_seat(int id) {
  if (frames_.empty()) return;
  stop_playback();
  const auto& seats = table_->seat_nodes();
  const auto node = std::find_if(seats.begin(), seats.end(), [id](const SeatScene& s) { return s.id == id; });
  const PlayerView& view = table_->last_view();
  if (node == seats.end() || id < 0 || id >= static_cast<int>(view.seats.size())) return;
  event_line_->setText(qs(ReplayRules::seat_detail(node->tooltip.toStdString(), view.seats[id].hole)));
  event_line_->show();
  select_panel(true);
}

void ReplayViewer::select_panel(bool open) {
  analysis_selected_ = open;
  if (open) stop_playback();
  else review_->panel_closed();
  apply_panel_visibility();
}

void ReplayViewer::apply_panel_visibility() {
  const bool page = !frames_.empty();
  panel_->setVisible(page && analysis_selected_);
  portrait_button_->setVisible(page && !analysis_selected_);
  place_floating();
  if (panel_->isVisible()) panel_->raise();
  if (portrait_button_->isVisible()) portrait_button_->raise();
}

void ReplayViewer::set_units(bool bb) {
  use_bb_ = bb;
  units_->select(bb ? 1 : 0);
  if (!frames_.empty()) render_frame();
  history_->set_units(bb);
}

void ReplayViewer::set_portrait(bool value) {
  portrait_ = value;
  const int margin = value ? 12 : 20;
  layout_->setContentsMargins(margin, margin, margin, margin);
  table_->set_portrait(value);
  history_->set_portrait(value);
  // Portrait puts the title on its own line under the header; the wide layout keeps it in the header.
  title_->setFont(UI::font(value ? 22 : 26, true));
  header_->removeWidget(title_);
  layout_->removeWidget(title_);
  if (value) layout_->insertWidget(1, title_);
  else header_->insertWidget(1, title_, 1);
  apply_labels();
  apply_panel_visibility();
}

void ReplayViewer::apply_labels() {
  const ReplayRules::Labels labels = ReplayRules::labels(portrait_);
  own_->setText(qs(labels.own_decision));
  previous_->setText(qs(labels.previous));
  previous_->setToolTip(qs(labels.previous_tip));
  next_->setText(qs(labels.next));
  next_->setToolTip(qs(labels.next_tip));
  back_->setText(qs(labels.back));
  play_->setText(playing() ? qs(labels.pause) : QString::fromUtf8(ReplayRules::PLAY));
}

void ReplayViewer::back_action() {
  // The tools and notes sheets first, then the panel, then the screen.
  if (review_->back_step()) return;
  if (analysis_selected_ && !frames_.empty()) {
    select_panel(false);
    return;
  }
  close();
}

void ReplayViewer::close() {
  stop_playback();
  review_->drop_analysis();
  hide();
  emit closed();
}

void ReplayViewer::open_history(bool bb) {
  use_bb_ = bb;
  units_->select(bb ? 1 : 0);
  history_->set_units(bb);
  show();
  show_history();
  close_->setFocus(Qt::OtherFocusReason);
}

void ReplayViewer::show_history() {
  // 1. Any replay ends: tools, the analysis panel and the coach portrait, the record id line,
  // autoplay, live mode, the frames and the back button.
  tools_->hide();
  analysis_selected_ = false;
  record_line_->hide();
  stop_playback();
  review_->drop_analysis();
  live_mode_ = false;
  frames_ = ReplayFrames();
  back_->hide();
  // 2. The history page and its title.
  table_->hide();
  position_->hide();
  slider_->hide();
  transport_->hide();
  // The list speaks the unit of the replay it replaces (which may have been opened directly).
  history_->set_units(use_bb_);
  history_->show();
  title_->setText(QString::fromUtf8(HistoryRules::TITLE));
  apply_panel_visibility();
  // 3–4. A fresh scan, its first step at once.
  history_->start();
}

bool ReplayViewer::history_showing() const { return !history_->isHidden(); }

void ReplayViewer::show_replay_page() {
  history_->hide();
  table_->show();
}

std::int64_t ReplayViewer::frame_budget_us() const {
  if (history_showing() && history_->wants_frames()) return HistoryFilter::Scan::STEP_BUDGET_US;
  // The analysis job, while a replay shows.
  if (!frames_.empty() && review_->frame_budget_us() > 0) return review_->frame_budget_us();
  return 0;
}

void ReplayViewer::process(std::int64_t now_us, std::int64_t budget_us) {
  // The history scan, while the history page shows.
  if (history_showing()) history_->process(now_us);
  // The analysis job, while a replay shows: the panel placed, then the job's slice.
  if (!frames_.empty() && review_->frame_budget_us() > 0) {
    place_floating();
    review_->process(budget_us);
  }
}

// ---- Analysis ------------------------------------------------------------------------------------

void ReplayViewer::set_teaching(bool live, bool replay) { review_->set_teaching(live, replay); }

bool ReplayViewer::teaching_enabled() const { return review_->teaching_enabled(); }

void ReplayViewer::_analyze() { review_->analyze(); }

void ReplayViewer::set_practice_available(bool available) { review_->set_practice_available(available); }

void ReplayViewer::open_comparison(const nlohmann::json& versions, int selected, bool bb) {
  review_->open_comparison(versions, selected, bb);
}

void ReplayViewer::drop_analysis() { review_->drop_analysis(); }

void ReplayViewer::set_expanded_details(bool value) {
  expanded_details_ = value;
  place_floating();
}

void ReplayViewer::render_frame() {
  const bool any = !frames_.empty();
  const std::size_t at = static_cast<std::size_t>(std::max(index_, 0));
  const ReplayRules::Transport t = ReplayRules::transport(frames_, at, live_mode_);
  // Seat details show until the next render.
  event_line_->hide();
  if (!any) {
    apply_panel_visibility();
    return;
  }
  // 2–4. A copy of the frame's view, with the opponents of the moment, drawn in the current unit.
  PlayerView view = frames_.view(at);
  const nlohmann::json* record = frames_.record();
  if (record) ReplayRules::apply_profiles(view, *record, frames_.event_count(at));
  table_->update_table(view, use_bb_, false);
  // 5. The position line.
  const QString line = qs(ReplayRules::position_line(at, frames_.size(), ReplayRules::description(frames_, at, use_bb_)));
  position_->setText(line);
  position_->setToolTip(line);
  // 6. Table talk pinned to this moment.
  if (record) table_->sync_speech(ReplayRules::dialogue_lines(*record, frames_.event_count(at)), true);
  else table_->clear_speech();
  // 7. The slider, set without seeking.
  {
    const QSignalBlocker quiet(slider_);
    slider_->setMaximum(t.slider_maximum);
    slider_->setValue(index_);
  }
  slider_->setEnabled(t.slider);
  // 8. Transport.
  previous_->setEnabled(t.previous);
  next_->setEnabled(t.next);
  play_->setEnabled(t.play);
  own_->setEnabled(t.own_decision);
  streets_->setEnabled(t.streets);
  if (auto* model = qobject_cast<QStandardItemModel*>(streets_->model())) {
    for (int item = 0; item < model->rowCount(); ++item) model->item(item)->setEnabled(t.street_items[item]);
  }
  {
    const QSignalBlocker quiet(streets_);
    streets_->setCurrentIndex(t.street);
  }
  // 9. The context row: only at a decision of seat 0.
  const bool hero = ReplayRules::hero_decision(frames_, at);
  context_->setVisible(hero);
  for (std::size_t c = 0; c < context_cards_.size(); ++c) {
    const bool known = hero && c < view.seats[0].hole.size();
    static_cast<CardPicture*>(context_cards_[c])->set_card(known ? view.seats[0].hole[c] : CardArt::EMPTY);
  }
  // 10. The analysis part of the panel.
  review_->render();
  apply_panel_visibility();
}

void ReplayViewer::place_floating() {
  const QRect table = table_->geometry();
  const int board_bottom = table.y() + table_->board_row().bottom();
  const ReplayRules::Placement at = ReplayRules::placement({table.x(), table.y(), table.width(), table.height()},
                                                           board_bottom, width(), expanded_details_);
  portrait_button_->move(at.portrait.x, at.portrait.y);
  panel_->setGeometry(at.panel.x, at.panel.y, at.panel.width, at.panel.height);
}

void ReplayViewer::resizeEvent(QResizeEvent* event) {
  Screen::resizeEvent(event);
  place_floating();
}

}  // namespace qm
