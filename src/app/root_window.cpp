#include "app/root_window.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>
#include <QVBoxLayout>

#include "poker/history.h"
#include "ui/action_dock.h"
#include "ui/confirm_dialog.h"
#include "ui/dock_rules.h"
#include "ui/home.h"
#include "ui/info_sheet.h"
#include "ui/lobby.h"
#include "ui/style.h"
#include "ui/table_menu.h"
#include "ui/table_view.h"
#include "ui/unit_switch.h"

namespace qm {

using Navigation::Overlay;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Microseconds since the application started: the clock starts with the first call, which the
// root's constructor makes during start-up.
std::int64_t micros_since_start() {
  static QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return clock.nsecsElapsed() / 1000;
}

bool is_text_field(const QWidget* widget) {
  return qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
         qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

// Escape on desktops; phones deliver their system back key as Key_Back.
bool is_back_key(int key) { return key == Qt::Key_Escape || key == Qt::Key_Back; }

QString application_version() {
  const QString version = QCoreApplication::applicationVersion();
  return version.isEmpty() ? QStringLiteral("1.4.1") : version;
}

}  // namespace

QString data_directory() {
  const QString overridden = qEnvironmentVariable("QUILLMERE_DATA_DIR");
  if (!overridden.isEmpty()) return overridden;
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

RootWindow::RootWindow(RootOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), smoke_mode_(options_.smoke) {
  micros_since_start();
  clock_.start();
  if (options_.data_dir.isEmpty()) options_.data_dir = data_directory();
  quit_handler = [] { QCoreApplication::quit(); };

  // Start-up step 1: the title carries the application's version.
  setWindowTitle(QStringLiteral("Quillmere %1 · 德州扑克练习").arg(application_version()));
  setFocusPolicy(Qt::StrongFocus);
  resize(COLUMN_WIDTH, COLUMN_HEIGHT);
  setMinimumSize(360, 760);

  bot_timer_.setSingleShot(true);
  connect(&bot_timer_, &QTimer::timeout, this, &RootWindow::_bot_step);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden || state == Qt::ApplicationInactive) {
      _application_inactive();
    }
  });
  build();
  // Start-up step 9: home opens.
  _open_home();
}

RootWindow::~RootWindow() { bot_timer_.stop(); }

void RootWindow::build() {
  column_ = new QWidget(this);
  column_->setObjectName("column");
  auto* layout = new QVBoxLayout(column_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Top bar: the header, the unit switch, pause and the menu. Its buttons never take the focus
  // from a click, so Space and the letter keys keep reaching the hand loop.
  auto* bar = new QWidget(column_);
  auto* bar_layout = new QHBoxLayout(bar);
  bar_layout->setContentsMargins(MARGIN, MARGIN, MARGIN, 4);
  bar_layout->setSpacing(8);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  auto* product = UI::label(QStringLiteral("德州扑克练习室"), 14, UI::GOLD);
  product->setWordWrap(false);
  titles->addWidget(product);
  header_ = UI::label(QString(), 19, UI::TEXT);
  header_->setWordWrap(false);
  titles->addWidget(header_);
  bar_layout->addLayout(titles, 1);
  unit_switch_ = new UnitSwitch(bar);
  unit_switch_->setToolTip(QStringLiteral("切换整桌和下注输入的显示单位，实际筹码不变"));
  unit_switch_->select(prefs_.use_bb ? 1 : 0);
  bar_layout->addWidget(unit_switch_);
  pause_button_ = UI::button(QStringLiteral("暂停"), [this] { _toggle_pause(); }, UI::BUTTON, 40);
  menu_button_ = UI::button(QStringLiteral("更多"), [this] { _open_menu(); }, UI::BUTTON, 40);
  for (QPushButton* b : {pause_button_, menu_button_, unit_switch_->button(0), unit_switch_->button(1)}) {
    b->setFocusPolicy(Qt::TabFocus);
  }
  bar_layout->addWidget(pause_button_);
  bar_layout->addWidget(menu_button_);
  layout->addWidget(bar);

  table_view_ = new TableView(column_);
  table_view_->set_portrait(true);
  table_view_->set_preferences(prefs_.felt, prefs_.four_color, prefs_.motion);
  layout->addWidget(table_view_, 1);
  dock_ = new ActionDock(column_);
  dock_->set_sheet_host(column_);
  layout->addWidget(dock_);

  // Overlays, back to front; restack() keeps this order whenever one is shown.
  lobby_ = new Lobby(column_);
  lobby_->hide();
  lobby_->set_opponents_available(false);  // the opponent editor is not built yet
  home_ = new Home(column_);
  home_->hide();
  home_->set_version(application_version());
  for (const char* later : {"training", "history", "settings", "help", "academy"}) {
    home_->set_available(QString::fromLatin1(later), false);
  }
  menu_ = new TableMenu(column_);
  for (const char* later : {"牌桌设置", "历史牌局与复盘", "训练室", "玩法帮助"}) {
    menu_->set_available(QString::fromUtf8(later), false);
  }
  info_ = new InfoSheet(column_);
  confirm_ = new ConfirmDialog(column_);
  confirm_->set_portrait(true);
  // Escape inside the dialog goes through the back gate like every other back press.
  confirm_->installEventFilter(this);

  connect(unit_switch_, &UnitSwitch::item_selected, this, &RootWindow::_unit_changed);
  connect(table_view_, &TableView::seat_selected, this, &RootWindow::_seat_details);
  connect(dock_, &ActionDock::action_requested, this, [this](const QString& action, int amount) {
    _human_action(action.toStdString(), amount);
    // After a raise typed into the amount field the keys belong to the hand loop again.
    if (!_modal_open()) setFocus(Qt::OtherFocusReason);
  });
  connect(dock_, &ActionDock::next_hand_requested, this, &RootWindow::_next_hand);
  // The review screen is not built yet: its button stays disabled (see _refresh).
  connect(dock_, &ActionDock::bet_sheet_opened, this, [this] {
    bot_timer_.stop();
    restack();
    _sync_modal_focus();
    _refresh();
  });
  connect(dock_, &ActionDock::bet_sheet_closed, this, &RootWindow::overlay_closed);

  connect(home_, &Home::destination, this, &RootWindow::_home_destination);
  connect(lobby_, &Lobby::count_chosen, this, &RootWindow::_select_count);
  connect(lobby_, &Lobby::depth_chosen, this, [this](int) { _update_table_summary(); });
  connect(lobby_, &Lobby::start_requested, this, &RootWindow::_commit_table);
  connect(lobby_, &Lobby::back_requested, this, &RootWindow::_close_lobby);
  connect(menu_, &TableMenu::closed, this, &RootWindow::overlay_closed);
  connect(menu_, &TableMenu::destination, this, [this](const QString& entry) {
    if (entry == QStringLiteral("新建牌桌")) {
      _open_lobby();
    } else if (entry == QStringLiteral("本手行动记录")) {
      _open_info(entry, explanation_ + QStringLiteral("\n\n") + log_);
    } else if (entry == QStringLiteral("返回主界面 · 保留牌桌")) {
      _open_home();
    }
  });
  connect(info_, &InfoSheet::closed, this, &RootWindow::overlay_closed);
  connect(confirm_, &ConfirmDialog::accepted, this, &RootWindow::_accept_confirmation);
  connect(confirm_, &ConfirmDialog::cancelled, this, &RootWindow::_cancel_confirmation);
  arrange();
}

void RootWindow::arrange() {
  // A 540-wide column centred between equal gutters when the window is wider.
  const int w = std::min(width(), COLUMN_WIDTH);
  column_->setGeometry((width() - w) / 2, 0, w, height());
  // Full-screen overlays cover the column; sheets and the dialog follow it by themselves.
  home_->setGeometry(column_->rect());
  lobby_->setGeometry(column_->rect());
}

void RootWindow::restack() {
  for (QWidget* overlay : {static_cast<QWidget*>(home_), static_cast<QWidget*>(lobby_),
                           static_cast<QWidget*>(dock_->bet_sheet()), static_cast<QWidget*>(menu_),
                           static_cast<QWidget*>(info_), static_cast<QWidget*>(confirm_)}) {
    overlay->raise();
  }
}

void RootWindow::resizeEvent(QResizeEvent* event) {
  const QPointer<QWidget> had_focus = QApplication::focusWidget();
  QWidget::resizeEvent(event);
  arrange();
  dock_->commit_amount();
  if (had_focus && had_focus->isVisible() && had_focus->focusPolicy() != Qt::NoFocus) {
    had_focus->setFocus(Qt::OtherFocusReason);
  }
}

void RootWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), UI::BACKGROUND);
}

// ---- Tables and hands ------------------------------------------------------------------------

std::unique_ptr<SeatBot> RootWindow::bot_for(int seat, const OpponentProfile& profile) const {
  const std::int64_t seed = options_.bot_seed < 0 ? -1 : options_.bot_seed + seat;
  return make_seat_bot(seed, profile.aggression, profile.difficulty);
}

void RootWindow::_start_table(int count) {
  // Step 1-2.
  bot_timer_.stop();
  player_count_ = std::clamp(count, 2, 9);
  last_table_count_ = selected_count_ = player_count_;
  paused_ = false;
  lobby_->hide();
  home_->hide();
  // Step 3-4.
  session_id_ = HandLoop::session_id_text(QDateTime::currentSecsSinceEpoch(), micros_since_start());
  table_ = std::make_unique<Table>(std::vector<int>(player_count_, starting_bb_ * 10), 5, 10, options_.seed);
  // Step 6: one bot per computer seat; the seat shows the bot's level and style.
  bots_.clear();
  for (int seat = 1; seat < player_count_; ++seat) {
    bots_[seat] = bot_for(seat, Profiles::resolve(profiles_, seat, prefs_.difficulty));
    table_->seats[seat].style = bots_[seat]->style_name();
  }
  // Step 8.
  saved_hand_ = -1;
  _sync_modal_focus();
  _next_hand();
}

void RootWindow::_apply_new_table(int count, int depth) {
  starting_bb_ = LobbyRules::clamp_depth(depth);
  _start_table(count);
}

void RootWindow::_next_hand() {
  // Step 1.
  if (!table_ || paused_ || _modal_open()) return;
  // Step 2: a table that cannot go on asks for a rebuy and does nothing else.
  if (HandLoop::needs_rebuy(table_->view_for(0))) {
    _request_confirmation(QStringLiteral("补码重开本桌？"), qs(HandLoop::rebuy_message(starting_bb_, player_count_)),
                          QStringLiteral("补码并重开"), [this] { _start_table(player_count_); });
    return;
  }
  // Step 4.
  const std::string error = table_->start_hand();
  if (!error.empty()) {
    dock_->set_turn_line(qs(error));
    return;
  }
  // Step 5-6.
  opponent_changes_ = nlohmann::json::array({{{"event", 0}, {"profiles", profile_snapshot()}}});
  save_status_.clear();
  _refresh();
  _schedule_bot();
}

void RootWindow::_human_action(const std::string& requested, int amount, bool confirmed) {
  // Step 1.
  if (!table_ || table_->actor != 0 || paused_ || _modal_open()) return;
  // Step 2-3.
  const std::string action = HandLoop::resolve_check_call(requested, table_->legal_actions(0));
  // Step 4-5: committing the whole stack asks first; the answer only counts for this decision point.
  const PlayerView view = table_->view_for(0);
  if (prefs_.confirm_all_in && !confirmed && DockRules::commits_stack(view, action, amount)) {
    const std::string stamp = action_stamp();
    const DockRules::AllInPrompt prompt = DockRules::all_in_prompt(view, prefs_.use_bb);
    _request_confirmation(prompt.heading, prompt.message, prompt.action, [this, action, amount, stamp] {
      if (action_stamp() == stamp) _human_action(action, amount, true);
    });
    return;
  }
  // Step 6-8.
  const std::string error = table_->act(0, action, amount);
  if (!error.empty()) {
    dock_->set_turn_line(qs(error));
    return;
  }
  _refresh();
  _schedule_bot();
}

void RootWindow::_schedule_bot() {
  bot_timer_.stop();
  if (smoke_mode_ || !table_ || table_->actor <= 0 || paused_ || _modal_open()) return;
  const Seat& me = table_->seats[0];
  bot_timer_.start(HandLoop::computer_delay_ms(prefs_.speed, me.in_hand && me.folded, prefs_.fast_fold));
}

void RootWindow::_bot_step() {
  // Step 1.
  if (!table_ || table_->actor <= 0 || paused_ || _modal_open()) return;
  // Step 3: the seat's bot decides from its own view.
  const int seat = table_->actor;
  auto found = bots_.find(seat);
  if (found == bots_.end()) found = bots_.emplace(seat, make_seat_bot(-1, 0, 1)).first;
  const Decision decision = found->second->choose(table_->view_for(seat));
  const std::string error = table_->act(seat, decision.action, decision.amount);
  // Step 4: a refused computer action stops the loop where it is.
  if (!error.empty()) {
    dock_->set_turn_line(QStringLiteral("电脑操作失败：") + qs(error));
    return;
  }
  _refresh();
  _schedule_bot();
}

void RootWindow::_toggle_pause() {
  if (_modal_open()) return;
  paused_ = !paused_;
  bot_timer_.stop();
  if (paused_) dock_->close_sheet();
  _refresh();
  _schedule_bot();
}

void RootWindow::_unit_changed(int index) {
  // The typed amount is taken in the old unit before the unit changes under it.
  dock_->commit_amount();
  prefs_.use_bb = index != 0;
  unit_switch_->select(prefs_.use_bb ? 1 : 0);
  _refresh();
}

std::string RootWindow::action_stamp() const { return HandLoop::action_stamp(table_.get(), session_id_); }

nlohmann::json RootWindow::profile_snapshot() const {
  return Profiles::to_json_value(Profiles::snapshot(profiles_, player_count_, prefs_.difficulty));
}

HandLoop::TurnLineState RootWindow::turn_state() const {
  HandLoop::TurnLineState state;
  state.use_bb = prefs_.use_bb;
  state.blocked = paused_ || _modal_open();
  state.fast_fold = prefs_.fast_fold;
  state.save_status = save_status_;
  return state;
}

void RootWindow::_refresh() {
  // Step 1-2.
  if (!table_) return;
  Navigation::Shown visible = shown();
  const bool overlay_open = Navigation::top(visible).has_value();
  visible.set(Overlay::BetSheet, false);
  const bool other_overlay = Navigation::top(visible).has_value();
  // Step 4: header and pause button.
  header_->setText(qs(HandLoop::header_text(player_count_, table_->hand_number)));
  header_->setToolTip(qs(HandLoop::header_tooltip(History::hand_id(table_->record_state()))));
  pause_button_->setText(paused_ ? QStringLiteral("继续") : QStringLiteral("暂停"));
  // Step 6: a finished hand is saved before its turn line, which reports the save.
  if (table_->phase == Phase::Complete) _save_record();
  // Step 5.
  const PlayerView view = table_->view_for(0);
  table_view_->update_table(view, prefs_.use_bb, paused_ || overlay_open);
  table_view_->sync_speech(nlohmann::json::array());
  dock_->set_turn_line(qs(HandLoop::turn_line(view, turn_state())));
  // Step 8. The bet sheet is the one overlay under which the dock stays usable.
  dock_->update_controls(view, DockRules::Context{paused_, other_overlay, prefs_.use_bb});
  // The review screen is not built yet, so its button cannot lead anywhere.
  dock_->review_button()->setEnabled(false);
  // Step 10.
  explanation_ = qs(HandLoop::explanation_text(view, prefs_.live_teaching, prefs_.use_bb));
  log_ = qs(HandLoop::log_text(view, History::hand_id(table_->record_state()), prefs_.use_bb));
}

void RootWindow::_save_record() {
  if (!table_ || table_->phase != Phase::Complete) return;
  // Step 2: one file per hand, however many refreshes follow.
  if (saved_hand_ == table_->hand_number) return;
  // Step 3.
  if (smoke_mode_) {
    save_status_ = "测试模式";
    saved_hand_ = table_->hand_number;
    return;
  }
  // Step 4.
  const nlohmann::json completed = table_->completed_record();
  HandLoop::RecordExtras extras;
  for (const Seat& seat : table_->seats) extras.seat_names.push_back(seat.name);
  extras.online_seats.assign(player_count_ - 1, false);
  extras.id = History::hand_id(completed);
  extras.difficulty = prefs_.difficulty;
  extras.opponents = profile_snapshot();
  extras.opponent_changes = opponent_changes_;
  extras.table_size = player_count_;
  extras.saved_at = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
  const nlohmann::json record = HandLoop::hand_file_record(completed, extras);
  // Step 5-6: a failed write leaves the hand unsaved, so the next refresh tries again. Without a
  // data directory there is nowhere to write (never the file system root).
  std::error_code error = std::make_error_code(std::errc::no_such_file_or_directory);
  if (!options_.data_dir.isEmpty()) {
    error = History::save(record, HandLoop::hand_file_name(session_id_, table_->hand_number),
                          std::filesystem::path(hands_directory().toStdU16String()));
  }
  if (error) {
    save_status_ = "保存失败 · 请检查存储空间；返回此页会重试";
    return;
  }
  saved_hand_ = table_->hand_number;
  save_status_ = "记录已保存";
}

QString RootWindow::hands_directory() const {
  return options_.data_dir + QStringLiteral("/") + QString::fromUtf8(History::DIRECTORY.data(), History::DIRECTORY.size());
}

int RootWindow::_smoke_test() {
  // Smoke runs never write and never run the timer, whoever calls this.
  smoke_mode_ = true;
  bot_timer_.stop();
  const auto fail = [] {
    std::cerr << "UI_SMOKE_FAILED" << std::endl;
    return 1;
  };
  // Step 1.
  starting_bb_ = 100;
  _start_table(2);
  if (!table_) return fail();
  // Step 2: the user presses check/call; the other seat checks or calls directly.
  for (int step = 0; step < 100 && table_->phase != Phase::Complete; ++step) {
    if (table_->actor == 0) {
      dock_->check_call_button()->click();
    } else if (table_->actor > 0) {
      const int seat = table_->actor;
      const LegalActions legal = table_->legal_actions(seat);
      table_->act(seat, legal.check ? "check" : "call");
      _refresh();
    }
  }
  // Step 3.
  if (table_->phase != Phase::Complete || !table_->result.showdown || table_->chip_total() != starting_bb_ * 20) {
    return fail();
  }
  // Step 4-5.
  dock_->next_button()->click();
  if (table_->hand_number != 2) return fail();
  std::cout << "UI_SMOKE_OK: lobby, four streets, showdown, next hand" << std::endl;
  return 0;
}

// ---- Overlays --------------------------------------------------------------------------------

QWidget* RootWindow::overlay_widget(Overlay overlay) const {
  switch (overlay) {
    case Overlay::Confirmation: return confirm_;
    case Overlay::Info: return info_;
    case Overlay::Menu: return menu_;
    case Overlay::BetSheet: return dock_ ? dock_->bet_sheet() : nullptr;
    case Overlay::Lobby: return lobby_;
    case Overlay::Home: return home_;
    // Learning, support, settings, training and review arrive with their screens.
    default: return nullptr;
  }
}

QWidget* RootWindow::default_control(Overlay overlay) const {
  switch (overlay) {
    case Overlay::Confirmation: return confirm_->cancel_button();
    case Overlay::Info: return info_->close_button();
    case Overlay::Menu: return menu_->close_button();
    case Overlay::BetSheet: return dock_->bet_sheet()->close_button();
    case Overlay::Lobby: return lobby_->start_button();
    case Overlay::Home: return home_->primary_button();
    default: return nullptr;
  }
}

Navigation::Shown RootWindow::shown() const {
  Navigation::Shown result;
  for (std::size_t i = 0; i < Navigation::OVERLAY_COUNT; ++i) {
    const QWidget* overlay = overlay_widget(static_cast<Overlay>(i));
    // isHidden, not isVisible: the order holds whether or not the window itself is on screen.
    result.visible[i] = overlay && !overlay->isHidden();
  }
  return result;
}

QWidget* RootWindow::_top_modal() const {
  const auto front = Navigation::top(shown());
  return front ? overlay_widget(*front) : nullptr;
}

bool RootWindow::_modal_open() const { return _top_modal() != nullptr; }

void RootWindow::_sync_modal_focus() {
  // Every control blocked earlier gets its focus mode back first.
  for (auto& [widget, policy] : focus_memory_) {
    if (widget) widget->setFocusPolicy(policy);
  }
  focus_memory_.clear();
  const auto front = Navigation::top(shown());
  if (!front) {
    setFocus(Qt::OtherFocusReason);
    return;
  }
  // Nothing behind the front overlay can take the focus, so Tab never wanders under it.
  QWidget* overlay = overlay_widget(*front);
  for (QWidget* widget : findChildren<QWidget*>()) {
    if (widget == overlay || overlay->isAncestorOf(widget) || widget->isAncestorOf(overlay)) continue;
    if (widget->focusPolicy() == Qt::NoFocus) continue;
    focus_memory_.emplace_back(widget, widget->focusPolicy());
    widget->setFocusPolicy(Qt::NoFocus);
  }
  if (QWidget* control = default_control(*front)) control->setFocus(Qt::OtherFocusReason);
}

void RootWindow::overlay_closed() {
  _sync_modal_focus();
  _refresh();
  _schedule_bot();
}

void RootWindow::_system_back(std::int64_t now_ms) {
  const std::int64_t now = now_ms < 0 ? clock_.elapsed() : now_ms;
  if (!back_gate_.accept(now)) return;
  _back();
}

void RootWindow::_back() {
  const Navigation::Back back = Navigation::back_step(shown());
  switch (back.step) {
    case Navigation::BackStep::CancelConfirmation: confirm_->cancel(); break;
    case Navigation::BackStep::ScreenBack: break;     // no full screens yet
    case Navigation::BackStep::CollapseCoach: break;  // no coach panel yet
    case Navigation::BackStep::CloseSheet:
      if (back.overlay == Overlay::Info) info_->close_sheet();
      else if (back.overlay == Overlay::Menu) menu_->close_sheet();
      else dock_->close_sheet();
      break;
    case Navigation::BackStep::CloseLobby: _close_lobby(); break;
    case Navigation::BackStep::AskQuit:
      _request_confirmation(QString::fromUtf8(Navigation::QUIT_HEADING), QString::fromUtf8(Navigation::QUIT_MESSAGE),
                            QString::fromUtf8(Navigation::QUIT_ACTION), [this] {
                              bot_timer_.stop();
                              if (quit_handler) quit_handler();
                            });
      break;
    case Navigation::BackStep::OpenHome: _open_home(); break;
  }
}

// ---- Home and lobby --------------------------------------------------------------------------

void RootWindow::_open_home() {
  bot_timer_.stop();
  dock_->commit_amount();
  lobby_->hide();
  home_->reset_scroll();
  home_->show();
  restack();
  _update_home();
  _sync_modal_focus();
  _refresh();
}

void RootWindow::_update_home() {
  const bool active = table_ != nullptr;
  const QString street = active ? QString::fromUtf8(HandLoop::phase_text(table_->phase).data(),
                                                    static_cast<int>(HandLoop::phase_text(table_->phase).size()))
                                : QString();
  const QString detail = active ? HomeRules::table_detail(player_count_, table_->hand_number, street) : QString();
  // No saved session to resume exists until table sessions are stored.
  home_->update_session(active, false, detail);
  home_->update_learning({});
  home_->set_status(HomeRules::status_line(active, QString(), false));
}

void RootWindow::_home_destination(const QString& name) {
  if (name == QStringLiteral("play")) {
    if (table_) _continue_table();
    else _open_lobby();
  } else if (name == QStringLiteral("new")) {
    _open_lobby();
  }
  // "training", "history", "settings", "help" and "academy" are disabled until their screens exist.
}

void RootWindow::_continue_table() {
  home_->hide();
  _sync_modal_focus();
  _refresh();
  _schedule_bot();
}

QString RootWindow::_return_text() const { return qs(Navigation::return_text(shown())); }

void RootWindow::_open_lobby() {
  bot_timer_.stop();
  dock_->commit_amount();
  // The open table's count and depth are the first choice; without one, the last choice.
  selected_count_ = table_ ? player_count_ : selected_count_;
  lobby_->select_count(selected_count_);
  lobby_->select_depth(starting_bb_);
  lobby_->reset_scroll();
  lobby_->show();
  restack();
  _update_table_summary();
  _sync_modal_focus();
  _refresh();
}

void RootWindow::_close_lobby() {
  lobby_->hide();
  if (table_) {
    selected_count_ = player_count_;
    lobby_->select_count(player_count_);
  }
  lobby_->select_depth(starting_bb_);
  if (!home_->isHidden()) _update_home();
  _sync_modal_focus();
  _refresh();
  _schedule_bot();
}

void RootWindow::_select_count(int count) {
  selected_count_ = LobbyRules::clamp_count(count);
  lobby_->select_count(selected_count_);
  _update_table_summary();
}

void RootWindow::_update_table_summary() {
  // Starting replaces the open table (a saved session will count here too once it exists).
  const bool open = table_ != nullptr;
  lobby_->set_context(!home_->isHidden(), open, open);
}

void RootWindow::_commit_table() {
  const int count = lobby_->count();
  const int depth = lobby_->depth();
  if (!table_) {
    _apply_new_table(count, depth);
    return;
  }
  _request_confirmation(LobbyRules::restart_heading(count), LobbyRules::restart_message(depth),
                        LobbyRules::RESTART_ACTION, [this, count, depth] { _apply_new_table(count, depth); });
}

// ---- Menu, information sheet, confirmation -----------------------------------------------------

void RootWindow::_open_menu() {
  if (_modal_open()) return;
  bot_timer_.stop();
  menu_->open_menu();
  restack();
  _sync_modal_focus();
  _refresh();
}

void RootWindow::_open_info(const QString& heading, const QString& message, int opponent_id) {
  bot_timer_.stop();
  const bool configure = InfoRules::shows_configure(table_ != nullptr, opponent_id, player_count_);
  info_->show_info(heading, message, opponent_id, configure, InfoRules::sheet_height(false));
  // The opponent editor is not built yet: the button shows where it belongs but leads nowhere.
  info_->configure_button()->setEnabled(false);
  restack();
  _sync_modal_focus();
  _refresh();
}

void RootWindow::_seat_details(int id) {
  if (!table_ || _modal_open() || !table_view_->has_view()) return;
  const auto& seats = table_view_->seat_nodes();
  const auto node = std::find_if(seats.begin(), seats.end(), [id](const SeatScene& s) { return s.id == id; });
  const PlayerView& view = table_view_->last_view();
  if (node == seats.end() || id < 0 || id >= static_cast<int>(view.seats.size())) return;
  _open_info(InfoRules::seat_heading(node->name),
             InfoRules::seat_details(node->tooltip, QString(), node->status, view.seats[id].hole), id);
}

void RootWindow::_request_confirmation(const QString& heading, const QString& message, const QString& action_text,
                                       std::function<void()> callback) {
  bot_timer_.stop();
  pending_confirmation_ = std::move(callback);
  confirm_->open(heading, message, action_text);
  restack();
  _sync_modal_focus();
  _refresh();
}

void RootWindow::_accept_confirmation() {
  // The dialog is already hidden; the callback is taken first so it may ask a new question.
  std::function<void()> callback = std::move(pending_confirmation_);
  pending_confirmation_ = nullptr;
  _sync_modal_focus();
  if (callback) callback();
  overlay_closed();
}

void RootWindow::_cancel_confirmation() {
  pending_confirmation_ = nullptr;
  overlay_closed();
}

void RootWindow::_application_inactive() {
  if (smoke_mode_ || !table_ || paused_) return;
  paused_ = true;
  bot_timer_.stop();
  if (!confirm_->isHidden()) confirm_->cancel();
  dock_->close_sheet();
  _refresh();
}

const SeatBot* RootWindow::bot(int seat) const {
  const auto found = bots_.find(seat);
  return found == bots_.end() ? nullptr : found->second.get();
}

QString RootWindow::header_text() const { return header_->text(); }
QString RootWindow::header_tooltip() const { return header_->toolTip(); }
QString RootWindow::turn_line() const { return dock_->turn_line()->text(); }

// ---- Input -----------------------------------------------------------------------------------

bool RootWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == confirm_ && event->type() == QEvent::KeyPress && is_back_key(static_cast<QKeyEvent*>(event)->key())) {
    _system_back();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void RootWindow::keyPressEvent(QKeyEvent* event) {
  if (is_back_key(event->key())) {
    _system_back();
    return;
  }
  if (_modal_open()) return;  // swallowed: the overlay in front owns the keyboard
  if (is_text_field(QApplication::focusWidget())) {
    event->ignore();
    return;
  }
  switch (event->key()) {
    case Qt::Key_F:
    case Qt::Key_Space:
    case Qt::Key_R: dock_->handle_key(event->key()); break;
    case Qt::Key_P: _toggle_pause(); break;
    default: QWidget::keyPressEvent(event); return;
  }
}

void RootWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::BackButton) {
    _system_back();
    return;
  }
  QWidget::mousePressEvent(event);
}

void RootWindow::closeEvent(QCloseEvent* event) {
  bot_timer_.stop();
  event->accept();
  if (quit_handler) quit_handler();
}

}  // namespace qm
