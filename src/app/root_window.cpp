#include "app/root_window.h"

#include <algorithm>
#include <iostream>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/overlay_host.h"
#include "poker/table.h"
#include "poker/version.h"
#include "ui/action_dock.h"
#include "ui/column_view.h"
#include "ui/confirm_dialog.h"
#include "ui/dock_rules.h"
#include "ui/frame_driver.h"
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
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

bool is_text_field(const QWidget* widget) {
  return qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
         qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

// Escape on desktops; phones deliver their system back key as Key_Back.
bool is_back_key(int key) { return key == Qt::Key_Escape || key == Qt::Key_Back; }

QString application_version() {
  const QString version = QCoreApplication::applicationVersion();
  return version.isEmpty() ? qs(VERSION) : version;
}

// The logical column: the keys and mouse buttons that none of its controls took go to the root.
class Column final : public QWidget {
 public:
  explicit Column(RootWindow* root) : root_(root) {
    setObjectName("column");
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, UI::BACKGROUND);
    setPalette(palette);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override { root_->column_key(event); }
  void mousePressEvent(QMouseEvent* event) override {
    if (!root_->column_mouse(event)) QWidget::mousePressEvent(event);
  }

 private:
  RootWindow* root_;
};

}  // namespace

QString data_directory() {
  const QString overridden = qEnvironmentVariable("QUILLMERE_DATA_DIR");
  if (!overridden.isEmpty()) return overridden;
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

RootWindow::RootWindow(RootOptions options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  clock_.start();
  if (options_.data_dir.isEmpty()) options_.data_dir = data_directory();
  session_ = std::make_unique<HandSession>(
      SessionOptions{options_.smoke, options_.seed, options_.bot_seed, options_.data_dir}, this);
  quit_handler = [] { QCoreApplication::quit(); };

  // The title carries the application's version.
  setWindowTitle(QStringLiteral("Quillmere %1 · 德州扑克练习").arg(application_version()));
  resize(COLUMN_WIDTH, COLUMN_HEIGHT);
  setMinimumSize(COLUMN_WIDTH / 2, COLUMN_HEIGHT / 2);

  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden || state == Qt::ApplicationInactive) {
      _application_inactive();
    }
  });
  build();
  _open_home();
}

RootWindow::~RootWindow() {
  session_->stop_bot();
  // The host watches screens that are children of the column; let it go before they do.
  delete host_;
  host_ = nullptr;
}

void RootWindow::build() {
  column_ = new Column(this);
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
  unit_switch_->select(preferences().use_bb ? 1 : 0);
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
  table_view_->set_preferences(preferences().felt, preferences().four_color, preferences().motion);
  layout->addWidget(table_view_, 1);
  dock_ = new ActionDock(column_);
  dock_->set_sheet_host(column_);
  layout->addWidget(dock_);

  // Every screen above the table: the host stacks them in navigation order, whatever the order here.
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

  view_ = new ColumnView(column_, QSize(COLUMN_WIDTH, COLUMN_HEIGHT), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(view_);
  // Keys reach the column through the view; the view itself never keeps them.
  view_->setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(view_);

  driver_ = FrameDriver::shared();
  host_ = new OverlayHost(column_, column_, driver_);
  for (Screen* screen : std::initializer_list<Screen*>{home_, lobby_, dock_->bet_sheet(), menu_, info_, confirm_}) {
    host_->add(screen);
  }
  host_->arrange(column_->rect());
  connect(host_, &OverlayHost::changed, this, &RootWindow::overlays_changed);
  session_->blocked = [this] { return _modal_open(); };
  connect(session_.get(), &HandSession::changed, this, &RootWindow::_refresh);
  connect(session_.get(), &HandSession::refused, dock_, [this](const QString& message) { dock_->set_turn_line(message); });

  connect(unit_switch_, &UnitSwitch::item_selected, this, &RootWindow::_unit_changed);
  connect(table_view_, &TableView::seat_selected, this, &RootWindow::_seat_details);
  connect(dock_, &ActionDock::action_requested, this, [this](const QString& action, int amount) {
    _human_action(action.toStdString(), amount);
    // After a raise typed into the amount field the keys belong to the hand loop again.
    if (!_modal_open()) column_->setFocus(Qt::OtherFocusReason);
  });
  connect(dock_, &ActionDock::next_hand_requested, this, &RootWindow::_next_hand);
  // The review screen is not built yet: its button stays disabled (see _refresh).

  connect(home_, &Home::destination, this, &RootWindow::_home_destination);
  connect(lobby_, &Lobby::count_chosen, this, &RootWindow::_select_count);
  connect(lobby_, &Lobby::depth_chosen, this, [this](int) { _update_table_summary(); });
  connect(lobby_, &Lobby::start_requested, this, &RootWindow::_commit_table);
  connect(lobby_, &Lobby::back_requested, this, &RootWindow::_close_lobby);
  connect(menu_, &TableMenu::destination, this, [this](const QString& entry) {
    if (entry == QStringLiteral("新建牌桌")) {
      _open_lobby();
    } else if (entry == QStringLiteral("本手行动记录")) {
      _open_info(entry, explanation_ + QStringLiteral("\n\n") + log_);
    } else if (entry == QStringLiteral("返回主界面 · 保留牌桌")) {
      _open_home();
    }
  });
  connect(confirm_, &ConfirmDialog::accepted, this, &RootWindow::_accept_confirmation);
  connect(confirm_, &ConfirmDialog::cancelled, this, &RootWindow::_cancel_confirmation);
}

QRect RootWindow::column_rect() const { return view_->column_rect().translated(view_->pos()); }
double RootWindow::column_scale() const { return view_->scale(); }

QRect RootWindow::shown_rect(const QWidget* widget) const {
  const QRect logical(widget->mapTo(column_, QPoint(0, 0)), widget->size());
  const QRect column = column_rect();
  const double scale = column_scale();
  return QRectF(column.x() + logical.x() * scale, column.y() + logical.y() * scale, logical.width() * scale,
                logical.height() * scale)
      .toAlignedRect();
}

void RootWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A typed amount is taken before anything can move under it.
  dock_->commit_amount();
}

// Any change of what stands above the table: the timer waits while something is open, and the
// displays follow (the turn line says the game is blocked, the dock disables itself).
void RootWindow::overlays_changed() {
  if (_modal_open()) session_->stop_bot();
  _refresh();
  _schedule_bot();
}

// ---- Tables and hands ------------------------------------------------------------------------

void RootWindow::_start_table(int count) {
  session_->stop_bot();
  {
    // Hiding lobby and home is reported once, for the new table.
    OverlayHost::Batch batch(*host_);
    lobby_->hide();
    home_->hide();
    session_->start_table(count);
    last_table_count_ = selected_count_ = session_->player_count();
  }
  _next_hand();
}

void RootWindow::_apply_new_table(int count, int depth) {
  session_->set_starting_bb(LobbyRules::clamp_depth(depth));
  _start_table(count);
}

void RootWindow::_next_hand() {
  if (!table() || paused() || _modal_open()) return;
  // A table that cannot go on asks for a rebuy and does nothing else.
  if (session_->next_hand() == HandSession::NextHand::NeedsRebuy) {
    _request_confirmation(QStringLiteral("补码重开本桌？"),
                          qs(HandLoop::rebuy_message(starting_bb(), player_count())),
                          QStringLiteral("补码并重开"), [this] { _start_table(player_count()); });
  }
}

void RootWindow::_human_action(const std::string& requested, int amount, bool confirmed) {
  Table* table = this->table();
  if (!table || table->actor != 0 || paused() || _modal_open()) return;
  const std::string action = HandLoop::resolve_check_call(requested, table->legal_actions(0));
  // Committing the whole stack asks first; the answer only counts for this decision point.
  if (preferences().confirm_all_in && !confirmed) {
    const PlayerView view = table->view_for(0);
    if (DockRules::commits_stack(view, action, amount)) {
      const std::string stamp = action_stamp();
      const DockRules::AllInPrompt prompt = DockRules::all_in_prompt(view, preferences().use_bb);
      _request_confirmation(prompt.heading, prompt.message, prompt.action, [this, action, amount, stamp] {
        if (action_stamp() == stamp) _human_action(action, amount, true);
      });
      return;
    }
  }
  if (session_->act_for_user(action, amount).empty()) _schedule_bot();
}

void RootWindow::_schedule_bot() { session_->schedule_bot(); }
void RootWindow::_bot_step() { session_->bot_step(); }

void RootWindow::_toggle_pause() {
  if (_modal_open()) return;
  session_->set_paused(!paused());
  session_->stop_bot();
  if (paused()) dock_->close_sheet();
  _refresh();
  _schedule_bot();
}

void RootWindow::_unit_changed(int index) {
  // The typed amount is taken in the old unit before the unit changes under it.
  dock_->commit_amount();
  preferences().use_bb = index != 0;
  unit_switch_->select(preferences().use_bb ? 1 : 0);
  _refresh();
}

HandLoop::TurnLineState RootWindow::turn_state() const {
  HandLoop::TurnLineState state;
  state.use_bb = session_->preferences().use_bb;
  state.blocked = paused() || _modal_open();
  state.fast_fold = session_->preferences().fast_fold;
  state.save_status = save_status();
  return state;
}

void RootWindow::_refresh() {
  Table* table = this->table();
  if (!table) return;
  const AppliedPreferences& prefs = session_->preferences();
  Navigation::Shown visible = shown();
  const bool overlay_open = Navigation::top(visible).has_value();
  // The bet sheet is the one overlay under which the dock stays usable.
  visible.set(Overlay::BetSheet, false);
  const bool other_overlay = Navigation::top(visible).has_value();
  header_->setText(qs(HandLoop::header_text(player_count(), table->hand_number)));
  header_->setToolTip(qs(HandLoop::header_tooltip(session_->hand_id())));
  pause_button_->setText(paused() ? QStringLiteral("继续") : QStringLiteral("暂停"));
  // A finished hand is saved before its turn line, which reports the save; hands whose save
  // failed earlier are tried again on every refresh.
  if (table->phase == Phase::Complete || session_->unsaved_hands() > 0) session_->save_record();
  const PlayerView view = table->view_for(0);
  table_view_->update_table(view, prefs.use_bb, paused() || overlay_open);
  table_view_->sync_speech(nlohmann::json::array());
  dock_->set_turn_line(qs(HandLoop::turn_line(view, turn_state())));
  dock_->update_controls(view, DockRules::Context{paused(), other_overlay, prefs.use_bb});
  // The review screen is not built yet, so its button cannot lead anywhere.
  dock_->review_button()->setEnabled(false);
  explanation_ = qs(HandLoop::explanation_text(view, prefs.live_teaching, prefs.use_bb));
  log_ = qs(HandLoop::log_text(view, session_->hand_id(), prefs.use_bb));
}

void RootWindow::_save_record() { session_->save_record(); }

int RootWindow::_smoke_test() {
  // Smoke runs never write and never run the timer, whoever calls this.
  session_->enter_smoke_mode();
  const auto fail = [] {
    std::cerr << "UI_SMOKE_FAILED" << std::endl;
    return 1;
  };
  session_->set_starting_bb(100);
  _start_table(2);
  Table* table = this->table();
  if (!table) return fail();
  // The user presses check/call; the other seat checks or calls directly.
  for (int step = 0; step < 100 && table->phase != Phase::Complete; ++step) {
    if (table->actor == 0) {
      dock_->check_call_button()->click();
    } else if (table->actor > 0) {
      const int seat = table->actor;
      const LegalActions legal = table->legal_actions(seat);
      table->act(seat, legal.check ? "check" : "call");
      _refresh();
    }
  }
  if (table->phase != Phase::Complete || !table->result.showdown || table->chip_total() != starting_bb() * 20) {
    return fail();
  }
  dock_->next_button()->click();
  if (table->hand_number != 2) return fail();
  std::cout << "UI_SMOKE_OK: lobby, four streets, showdown, next hand" << std::endl;
  return 0;
}

// ---- Overlays --------------------------------------------------------------------------------

Navigation::Shown RootWindow::shown() const { return host_->shown(); }
QWidget* RootWindow::_top_modal() const { return host_->top(); }
bool RootWindow::_modal_open() const { return host_ && host_->any_open(); }
void RootWindow::_sync_modal_focus() { host_->sync_focus(); }

void RootWindow::_system_back(std::int64_t now_ms) {
  const std::int64_t now = now_ms < 0 ? clock_.elapsed() : now_ms;
  if (!back_gate_.accept(now)) return;
  _back();
}

void RootWindow::_back() {
  // The host has already run the front screen's own back action; what is left is the root's.
  const Navigation::Back back = host_->back();
  switch (back.step) {
    case Navigation::BackStep::AskQuit:
      _request_confirmation(QString::fromUtf8(Navigation::QUIT_HEADING), QString::fromUtf8(Navigation::QUIT_MESSAGE),
                            QString::fromUtf8(Navigation::QUIT_ACTION), [this] {
                              session_->stop_bot();
                              if (quit_handler) quit_handler();
                            });
      break;
    case Navigation::BackStep::OpenHome: _open_home(); break;
    case Navigation::BackStep::CollapseCoach:  // no coach panel yet
    default: break;
  }
}

// ---- Home and lobby --------------------------------------------------------------------------

void RootWindow::_open_home() {
  session_->stop_bot();
  dock_->commit_amount();
  OverlayHost::Batch batch(*host_);
  lobby_->hide();
  home_->reset_scroll();
  home_->show();
  _update_home();
}

void RootWindow::_update_home() {
  Table* table = this->table();
  const QString street = table ? qs(HandLoop::phase_text(table->phase)) : QString();
  const QString detail = table ? HomeRules::table_detail(player_count(), table->hand_number, street) : QString();
  // No saved session to resume exists until table sessions are stored.
  home_->update_session(table != nullptr, false, detail);
  home_->update_learning({});
  home_->set_status(HomeRules::status_line(table != nullptr, QString(), false));
}

void RootWindow::_home_destination(const QString& name) {
  if (name == QStringLiteral("play")) {
    if (table()) _continue_table();
    else _open_lobby();
  } else if (name == QStringLiteral("new")) {
    _open_lobby();
  }
  // "training", "history", "settings", "help" and "academy" are disabled until their screens exist.
}

void RootWindow::_continue_table() { home_->hide(); }

QString RootWindow::_return_text() const { return qs(Navigation::return_text(shown())); }

void RootWindow::_open_lobby() {
  session_->stop_bot();
  dock_->commit_amount();
  // The open table's count and depth are the first choice; without one, the last choice.
  selected_count_ = table() ? player_count() : selected_count_;
  OverlayHost::Batch batch(*host_);
  lobby_->select_count(selected_count_);
  lobby_->select_depth(starting_bb());
  lobby_->reset_scroll();
  lobby_->show();
  _update_table_summary();
}

void RootWindow::_close_lobby() {
  OverlayHost::Batch batch(*host_);
  lobby_->hide();
  if (table()) {
    selected_count_ = player_count();
    lobby_->select_count(player_count());
  }
  lobby_->select_depth(starting_bb());
  if (!home_->isHidden()) _update_home();
}

void RootWindow::_select_count(int count) {
  selected_count_ = LobbyRules::clamp_count(count);
  lobby_->select_count(selected_count_);
  _update_table_summary();
}

void RootWindow::_update_table_summary() {
  // Starting replaces the open table (a saved session will count here too once it exists).
  const bool open = table() != nullptr;
  lobby_->set_context(!home_->isHidden(), open, open);
}

void RootWindow::_commit_table() {
  const int count = lobby_->count();
  const int depth = lobby_->depth();
  if (!table()) {
    _apply_new_table(count, depth);
    return;
  }
  _request_confirmation(LobbyRules::restart_heading(count), LobbyRules::restart_message(depth),
                        LobbyRules::RESTART_ACTION, [this, count, depth] { _apply_new_table(count, depth); });
}

// ---- Menu, information sheet, confirmation -----------------------------------------------------

void RootWindow::_open_menu() {
  if (_modal_open()) return;
  menu_->open_menu();
}

void RootWindow::_open_info(const QString& heading, const QString& message, int opponent_id) {
  const bool configure = InfoRules::shows_configure(table() != nullptr, opponent_id, player_count());
  OverlayHost::Batch batch(*host_);
  info_->show_info(heading, message, opponent_id, configure, InfoRules::sheet_height(false));
  // The opponent editor is not built yet: the button shows where it belongs but leads nowhere.
  info_->configure_button()->setEnabled(false);
}

void RootWindow::_seat_details(int id) {
  if (!table() || _modal_open() || !table_view_->has_view()) return;
  const auto& seats = table_view_->seat_nodes();
  const auto node = std::find_if(seats.begin(), seats.end(), [id](const SeatScene& s) { return s.id == id; });
  const PlayerView& view = table_view_->last_view();
  if (node == seats.end() || id < 0 || id >= static_cast<int>(view.seats.size())) return;
  _open_info(InfoRules::seat_heading(node->name),
             InfoRules::seat_details(node->tooltip, QString(), node->status, view.seats[id].hole), id);
}

void RootWindow::_request_confirmation(const QString& heading, const QString& message, const QString& action_text,
                                       std::function<void()> callback) {
  session_->stop_bot();
  pending_confirmation_ = std::move(callback);
  confirm_->open(heading, message, action_text);
}

void RootWindow::_accept_confirmation() {
  // The dialog is already hidden; the callback is taken first so it may ask a new question.
  std::function<void()> callback = std::move(pending_confirmation_);
  pending_confirmation_ = nullptr;
  if (callback) callback();
}

void RootWindow::_cancel_confirmation() { pending_confirmation_ = nullptr; }

void RootWindow::_application_inactive() {
  if (smoke_mode() || !table() || paused()) return;
  session_->set_paused(true);
  session_->stop_bot();
  OverlayHost::Batch batch(*host_);
  if (!confirm_->isHidden()) confirm_->cancel();
  dock_->close_sheet();
  _refresh();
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

void RootWindow::column_key(QKeyEvent* event) {
  if (is_back_key(event->key())) {
    _system_back();
    return;
  }
  if (_modal_open()) return;  // swallowed: the overlay in front owns the keyboard
  if (is_text_field(column_->focusWidget()) && column_->focusWidget()->hasFocus()) {
    event->ignore();
    return;
  }
  switch (event->key()) {
    case Qt::Key_F:
    case Qt::Key_Space:
    case Qt::Key_R: dock_->handle_key(event->key()); break;
    case Qt::Key_P: _toggle_pause(); break;
    default: event->ignore(); return;
  }
}

bool RootWindow::column_mouse(QMouseEvent* event) {
  if (event->button() != Qt::BackButton) return false;
  _system_back();
  return true;
}

void RootWindow::keyPressEvent(QKeyEvent* event) { column_key(event); }

void RootWindow::mousePressEvent(QMouseEvent* event) {
  if (!column_mouse(event)) QWidget::mousePressEvent(event);
}

void RootWindow::closeEvent(QCloseEvent* event) {
  session_->stop_bot();
  event->accept();
  if (quit_handler) quit_handler();
}

}  // namespace qm
