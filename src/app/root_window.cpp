#include "app/root_window.h"

#include <algorithm>
#include <filesystem>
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

#include "ai/config.h"
#include "ai/memory.h"
#include "app/ai_seats.h"
#include "app/overlay_host.h"
#include "poker/opponent_profiles.h"
#include "poker/history.h"
#include "poker/table.h"
#include "poker/training_store.h"
#include "poker/version.h"
#include "ui/action_dock.h"
#include "ui/ai_bar.h"
#include "ui/ai_inspector.h"
#include "ui/coach_panel.h"
#include "ui/column_view.h"
#include "ui/confirm_dialog.h"
#include "ui/dock_rules.h"
#include "ui/frame_driver.h"
#include "ui/home.h"
#include "ui/info_sheet.h"
#include "ui/lobby.h"
#include "ui/history_page.h"
#include "ui/replay_viewer.h"
#include "ui/preferences.h"
#include "ui/settings_screen.h"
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
  // Sessions are kept unless the run writes nothing (smoke) or must not touch the user's files
  // (capture).
  session_ = std::make_unique<HandSession>(SessionOptions{options_.smoke, options_.seed, options_.bot_seed,
                                                          options_.data_dir, !options_.smoke && !options_.capture,
                                                          options_.autoplay},
                                           this);
  _load_preferences();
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
  // The frame rate follows the stored preference from the start (smoke runs keep the default).
  if (!options_.smoke) driver_->set_rate(preferences().performance == 1 ? 30 : 60);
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
  // The model seats' bar sits directly under the dock's turn line (the dock's first row).
  ai_bar_ = new AiBar(dock_);
  if (auto* rows = qobject_cast<QVBoxLayout*>(dock_->layout())) rows->insertWidget(1, ai_bar_);
  // The live coach floats over the table screen: created after the table and the dock so it
  // draws above them, and before every screen so each of those covers it.
  coach_ = new CoachPanel(column_);
  _configure_coach();

  // Every screen above the table: the host stacks them in navigation order, whatever the order here.
  lobby_ = new Lobby(column_);
  lobby_->hide();
  lobby_->set_opponents_available(true);
  home_ = new Home(column_);
  home_->hide();
  home_->set_version(application_version());
  for (const char* later : {"training", "help", "academy"}) {
    home_->set_available(QString::fromLatin1(later), false);
  }
  menu_ = new TableMenu(column_);
  for (const char* later : {"训练室", "玩法帮助"}) {
    menu_->set_available(QString::fromUtf8(later), false);
  }
  info_ = new InfoSheet(column_);
  settings_ = new SettingsScreen(column_);
  settings_->hide();
  settings_->set_portrait(true);
  settings_->set_default_sidebar(true);
  confirm_ = new ConfirmDialog(column_);
  confirm_->set_portrait(true);
  // Escape inside the dialog goes through the back gate like every other back press.
  confirm_->installEventFilter(this);
  // The one training store, handed to the screens that need it; runs that store no table
  // session (smoke, capture) keep it in memory only.
  training_store_ = std::make_unique<TrainingStore>(
      options_.smoke || options_.capture
          ? std::filesystem::path()
          : std::filesystem::path(options_.data_dir.toStdU16String()) / "training" / "profile.json");
  review_ = new ReplayViewer(column_);
  review_->hide();
  review_->set_store(training_store_.get());
  review_->set_portrait(true);
  review_->set_table_preferences(preferences().felt, preferences().four_color, preferences().motion);
  review_->set_teaching(preferences().live_teaching, preferences().review_teaching);
  review_->history_page()->set_directory(std::filesystem::path(hands_directory().toStdU16String()));

  view_ = new ColumnView(column_, QSize(COLUMN_WIDTH, COLUMN_HEIGHT), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(view_);
  // Keys reach the column through the view; the view itself never keeps them.
  view_->setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(view_);

  driver_ = FrameDriver::shared();
  host_ = new OverlayHost(column_, column_, driver_);
  for (Screen* screen :
       std::initializer_list<Screen*>{home_, lobby_, dock_->bet_sheet(), menu_, info_, confirm_, settings_, review_}) {
    host_->add(screen);
  }
  host_->arrange(column_->rect());
  host_->coach_expanded = [this] { return coach_->expanded(); };
  connect(host_, &OverlayHost::changed, this, &RootWindow::overlays_changed);
  session_->blocked = [this] { return _modal_open(); };
  connect(session_.get(), &HandSession::changed, this, &RootWindow::_refresh);
  connect(&session_->ai(), &AiSeats::changed, this, &RootWindow::_refresh);
  connect(ai_bar_, &AiBar::opened, this, &RootWindow::_open_ai_dialogue);
  connect(ai_bar_, &AiBar::retry_requested, this, &RootWindow::_retry_ai);
  connect(ai_bar_, &AiBar::take_over_requested, this, &RootWindow::_take_over_ai);
  connect(ai_bar_, &AiBar::configure_requested, this, &RootWindow::_open_ai_settings);
  // The inspector's "清空本桌请求记录" empties the table's whole trace.
  connect(info_->inspector(), &AiInspector::clear_requested, this, [this] { session_->ai().trace().clear(); });
  connect(session_.get(), &HandSession::refused, dock_, [this](const QString& message) { dock_->set_turn_line(message); });

  connect(unit_switch_, &UnitSwitch::item_selected, this, &RootWindow::_unit_changed);
  connect(table_view_, &TableView::seat_selected, this, &RootWindow::_seat_details);
  connect(dock_, &ActionDock::action_requested, this, [this](const QString& action, int amount) {
    _human_action(action.toStdString(), amount);
    // After a raise typed into the amount field the keys belong to the hand loop again.
    if (!_modal_open()) column_->setFocus(Qt::OtherFocusReason);
  });
  connect(dock_, &ActionDock::next_hand_requested, this, &RootWindow::_next_hand);
  connect(dock_, &ActionDock::review_requested, this, &RootWindow::_review_current_hand);
  connect(coach_, &CoachPanel::review_requested, this, &RootWindow::_review_current_hand);
  connect(coach_, &CoachPanel::details_requested, this, &RootWindow::_open_coach_details);
  connect(coach_, &CoachPanel::settings_requested, this, [this] {
    OverlayHost::Batch batch(*host_);
    _open_settings();
    settings_->_select_page(SettingsRules::COACH_PAGE);
  });
  // The coach follows every layout of the table and the dock.
  table_view_->installEventFilter(this);
  dock_->installEventFilter(this);
  connect(review_, &ReplayViewer::closed, this, &RootWindow::_close_review);
  connect(review_, &ReplayViewer::units_changed, this, [this](bool use_bb) { _unit_changed(use_bb ? 1 : 0); });
  // The review's teaching button sets live or review teaching directly; the coach follows live
  // teaching, and the preferences are saved (which refreshes).
  connect(review_, &ReplayViewer::teaching_changed, this, [this](bool live, bool enabled) {
    (live ? preferences().live_teaching : preferences().review_teaching) = enabled;
    if (live) _configure_coach();
    _save_preferences();
  });

  connect(home_, &Home::destination, this, &RootWindow::_home_destination);
  connect(lobby_, &Lobby::count_chosen, this, &RootWindow::_select_count);
  connect(lobby_, &Lobby::depth_chosen, this, [this](int) { _update_table_summary(); });
  connect(lobby_, &Lobby::start_requested, this, &RootWindow::_commit_table);
  connect(lobby_, &Lobby::back_requested, this, &RootWindow::_close_lobby);
  connect(lobby_, &Lobby::opponents_requested, this, [this] { _open_opponents(1); });
  connect(info_, &InfoSheet::configure_requested, this, [this](int seat) { _open_opponents(seat); });
  connect(settings_, &SettingsScreen::applied, this, &RootWindow::_apply_settings);
  settings_->validate_ai = [this](const nlohmann::json& values) {
    return _apply_ai_settings(values) ? QString() : ai_refusal_;
  };
  connect(settings_, &SettingsScreen::library_action, this, &RootWindow::_ai_library_action);
  connect(settings_, &SettingsScreen::cancelled, this, [this] {
    if (!home_->isHidden()) _update_home();
  });
  connect(menu_, &TableMenu::destination, this, [this](const QString& entry) {
    if (entry == QStringLiteral("牌桌设置")) {
      _open_settings();
    } else if (entry == QStringLiteral("新建牌桌")) {
      _open_lobby();
    } else if (entry == QStringLiteral("历史牌局与复盘")) {
      _open_history();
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
    coach_->reset();
  }
  _next_hand();
}

void RootWindow::_apply_new_table(int count, int depth) {
  session_->set_starting_bb(LobbyRules::clamp_depth(depth));
  _start_table(count);
  // The table size and depth become the defaults.
  _save_preferences();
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
  // The decision as it stood, for the explanation after acting.
  const PlayerView before = table->view_for(0);
  if (!session_->act_for_user(action, amount).empty()) return;
  // Coaching after acting: the decision just taken is shown on the review's live page, and the
  // computer seats wait until it is closed (closing schedules them).
  if (preferences().coach_after && preferences().live_teaching) {
    _open_review_live(before, QStringLiteral("刚才的决策 · 行动后讲解"), QStringLiteral("继续对局"));
  } else {
    _schedule_bot();
  }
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
  review_->set_units(preferences().use_bb);
  _refresh();
}

HandLoop::TurnLineState RootWindow::turn_state() const {
  HandLoop::TurnLineState state;
  state.use_bb = session_->preferences().use_bb;
  state.blocked = paused() || _modal_open();
  state.fast_fold = session_->preferences().fast_fold;
  state.model_thinking = session_->ai().busy();
  state.save_status = save_status();
  state.session_save_failed = session_->session_save_failed();
  state.preferences_status = settings_status_.toStdString();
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
  // Model requests wait for the table: a paused game or anything open cancels them, and the loop
  // asks again once play resumes.
  if (paused() || overlay_open) session_->ai()._cancel_ai();
  header_->setText(qs(HandLoop::header_text(player_count(), table->hand_number)));
  header_->setToolTip(qs(HandLoop::header_tooltip(session_->hand_id())));
  pause_button_->setText(paused() ? QStringLiteral("继续") : QStringLiteral("暂停"));
  // A finished hand is saved before its turn line, which reports the save; hands whose save
  // failed earlier are tried again on every refresh.
  if (table->phase == Phase::Complete || session_->unsaved_hands() > 0) session_->save_record();
  // Once the finished hand is on disk, the model seats remember it (once per hand).
  if (table->phase == Phase::Complete && saved_hand() == table->hand_number) session_->ai()._finish_ai_hand();
  // The session follows the hand file (so a crash between the two leaves the hand file, which the
  // resume recognises), and before the turn line, which reports a failed save.
  _save_session();
  const PlayerView view = table->view_for(0);
  table_view_->update_table(view, prefs.use_bb, paused() || overlay_open);
  table_view_->sync_speech(session_->ai().dialogue());
  QString turn = qs(HandLoop::turn_line(view, turn_state()));
  // A model seat's request that the client retries says how; a failed companion save stays on show.
  if (const std::string& note = session_->ai().thinking_note(); !note.empty() && session_->ai().busy()) {
    turn.replace(QString::fromUtf8(AiTexts::THINKING), qs(note));
  }
  if (!session_->ai().memory_status().empty()) turn += QStringLiteral(" · ") + qs(session_->ai().memory_status());
  dock_->set_turn_line(turn);
  _update_ai_bar();
  dock_->update_controls(view, DockRules::Context{paused(), other_overlay, prefs.use_bb});
  // The coach: on with live teaching (after acting, only once the hand is over), usable while
  // nothing stands above the table; its decision key carries the table's session.
  coach_->sync(view, prefs.use_bb, prefs.live_teaching && (!prefs.coach_after || table->phase == Phase::Complete),
               !paused() && !overlay_open, session_id());
  _place_coach();
  // "复盘本手" replays the file on disk, so it waits until the finished hand is saved.
  const bool hand_saved = table->phase == Phase::Complete && saved_hand() == table->hand_number;
  if (!hand_saved) dock_->review_button()->setEnabled(false);
  // A saved hand is offered to the training store once, for its decisions worth discussing.
  if (hand_saved) {
    const std::string offered = session_id() + ":" + std::to_string(table->hand_number);
    if (offered != offered_hand_) {
      offered_hand_ = offered;
      training_store_->suggest_hand(table->completed_record());
    }
  }
  explanation_ = qs(HandLoop::explanation_text(view, prefs.live_teaching, prefs.use_bb));
  log_ = qs(HandLoop::log_text(view, session_->hand_id(), prefs.use_bb));
}

void RootWindow::_save_record() { session_->save_record(); }

int RootWindow::_smoke_test() {
  // Smoke runs never write and never run the timer, whoever calls this.
  session_->enter_smoke_mode();
  training_store_ = std::make_unique<TrainingStore>();
  review_->set_store(training_store_.get());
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
                              _save_session();
                              if (quit_handler) quit_handler();
                            });
      break;
    case Navigation::BackStep::OpenHome: _open_home(); break;
    case Navigation::BackStep::CollapseCoach: coach_->collapse(); break;
    default: break;
  }
}

// ---- Home and lobby --------------------------------------------------------------------------

void RootWindow::_open_home() {
  session_->stop_bot();
  dock_->commit_amount();
  _save_session();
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
  home_->update_session(table != nullptr, session_->session_file_exists(), detail);
  home_->update_learning({});
  home_->set_status(HomeRules::status_line(table != nullptr, settings_status_, session_->session_save_failed()));
}

void RootWindow::_home_destination(const QString& name) {
  if (name == QStringLiteral("play")) {
    if (table()) _continue_table();
    else if (session_->session_file_exists()) _resume_session();
    else _open_lobby();
  } else if (name == QStringLiteral("new")) {
    _open_lobby();
  } else if (name == QStringLiteral("settings")) {
    _open_settings();
  } else if (name == QStringLiteral("history")) {
    _open_history();
  }
  // "training", "help" and "academy" are disabled until their screens exist.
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
  // Starting replaces the open table, or the saved one that home offers to resume.
  const bool open = table() != nullptr;
  lobby_->set_context(!home_->isHidden(), open, open || session_->session_file_exists());
  lobby_->set_preferences_status(settings_status_);
}

void RootWindow::_commit_table() {
  const int count = lobby_->count();
  const int depth = lobby_->depth();
  if (!table() && !session_->session_file_exists()) {
    _apply_new_table(count, depth);
    return;
  }
  _request_confirmation(LobbyRules::restart_heading(count), LobbyRules::restart_message(depth),
                        LobbyRules::RESTART_ACTION, [this, count, depth] { _apply_new_table(count, depth); });
}

// ---- Review ------------------------------------------------------------------------------------

void RootWindow::_review_current_hand() {
  Table* table = this->table();
  if (!table || table->phase != Phase::Complete || _modal_open()) return;
  // The hand as stored (names shown, opponents in force, table talk); the table's own record
  // when no file was written (smoke runs).
  nlohmann::json record;
  if (!smoke_mode() && saved_hand() == table->hand_number) {
    const std::filesystem::path file = std::filesystem::path(hands_directory().toStdU16String()) /
                                       HandLoop::hand_file_name(session_id(), table->hand_number);
    nlohmann::json read = History::read_record(file);
    if (read.contains("record")) record = std::move(read["record"]);
  }
  if (record.is_null()) {
    record = table->completed_record();
    nlohmann::json names = nlohmann::json::array();
    for (const Seat& seat : table->seats) names.push_back(seat.name);
    record["seat_names"] = std::move(names);
  }
  History::ReplayResult replay = History::replay(std::move(record));
  if (!replay.ok()) {
    dock_->set_turn_line(qs(replay.error));
    return;
  }
  session_->stop_bot();
  dock_->commit_amount();
  OverlayHost::Batch batch(*host_);
  const QString close_text = _return_text();
  review_->open_replay(std::move(replay), preferences().use_bb);
  review_->close_button()->setText(close_text);
  // The first decision of seat 0, when it had one.
  if (!ReplayRules::hero_decision(review_->frames(), 0)) review_->next_decision();
  // There, with the analysis panel open, the analysis starts when teaching allows it.
  if (ReplayRules::hero_decision(review_->frames(), static_cast<std::size_t>(review_->index()))) {
    review_->select_panel(true);
    if (review_->teaching_enabled()) review_->_analyze();
  }
}

void RootWindow::_open_review_live(const PlayerView& view, const QString& title, const QString& close_text) {
  if (!table()) return;
  session_->stop_bot();
  dock_->commit_amount();
  // Without texts of the caller: the advice title, and the way back to where the user was.
  const QString back = close_text.isEmpty() ? _return_text() : close_text;
  OverlayHost::Batch batch(*host_);
  review_->open_live(view, preferences().use_bb);
  if (!title.isEmpty()) review_->title()->setText(title);
  review_->close_button()->setText(back);
}

// The stored hands, newest first; closing returns to where the user was.
void RootWindow::_open_history() {
  session_->stop_bot();
  dock_->commit_amount();
  OverlayHost::Batch batch(*host_);
  const QString close_text = _return_text();
  review_->open_history(preferences().use_bb);
  review_->close_button()->setText(close_text);
}

// The host already follows the hidden screen; the table loop resumes (computer seats waited).
void RootWindow::_close_review() {
  _refresh();
  _schedule_bot();
}

// ---- Coach -------------------------------------------------------------------------------------

void RootWindow::_place_coach() {
  if (!coach_) return;
  const QRect table = table_view_->geometry();
  coach_->place(table, dock_->geometry().top(), table.top() + table_view_->board_row().bottom() + 1);
}

void RootWindow::_configure_coach() {
  const AppliedPreferences& p = preferences();
  CoachPanel::Settings settings;
  settings.live_teaching = p.live_teaching;
  settings.detailed = p.coach_detail == 1;
  settings.left_side = p.coach_side == 0;
  settings.automatic = p.coach_auto;
  settings.four_color = p.four_color;
  settings.ai_entry = p.ai_live_coach;
  coach_->configure(settings);
  _place_coach();
}

// "详解": the running decision on the review's live page, or the finished hand's review.
void RootWindow::_open_coach_details() {
  Table* table = this->table();
  if (!table || _modal_open()) return;
  if (table->phase == Phase::Complete) {
    _review_current_hand();
    return;
  }
  _open_review_live(table->view_for(0), QString(), QString());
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
}

void RootWindow::_seat_details(int id) {
  if (!table() || _modal_open() || !table_view_->has_view()) return;
  const auto& seats = table_view_->seat_nodes();
  const auto node = std::find_if(seats.begin(), seats.end(), [id](const SeatScene& s) { return s.id == id; });
  const PlayerView& view = table_view_->last_view();
  if (node == seats.end() || id < 0 || id >= static_cast<int>(view.seats.size())) return;
  // A model seat names its model; the sheet grows for the exchange inspector of a seat that is a
  // model seat or has exchanges in the trace.
  AiSeats& ai = session_->ai();
  const QString model = ai.model_seat(id) ? qs(ai._seat_service(id).model) : QString();
  const bool inspector = id >= 1 && (ai.model_seat(id) || !ai.trace().for_seat(id).empty());
  const QString details = InfoRules::seat_details(node->tooltip, model, node->status, view.seats[id].hole);
  if (!inspector) {
    _open_info(InfoRules::seat_heading(node->name), details, id);
    return;
  }
  const bool configure = InfoRules::shows_configure(true, id, player_count());
  OverlayHost::Batch batch(*host_);
  info_->show_info(InfoRules::seat_heading(node->name), details, id, configure, InfoRules::sheet_height(true));
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (nlohmann::ordered_json& entry : ai.trace().for_seat(id)) entries.push_back(std::move(entry));
  info_->show_inspector(entries, ai.dialogue(), table()->hand_number, table()->phase == Phase::Complete, id, model);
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
  review_->stop_playback();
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
  if ((watched == table_view_ || watched == dock_) && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    _place_coach();
  }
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
  _save_preferences();
  event->accept();
  if (quit_handler) quit_handler();
}


// ---- Table session ---------------------------------------------------------------------------

void RootWindow::_save_session() { session_->save_session(); }

QString RootWindow::_resume_session() {
  const std::string error = session_->resume_session();
  if (!error.empty()) {
    // The file stays as it is; home remains usable for a new table or the history.
    const QString message = QStringLiteral("无法恢复：") + qs(error) + QStringLiteral("。仍可新开练习桌或查看已完成的历史。");
    home_->set_status(message);
    return message;
  }
  session_->stop_bot();
  coach_->reset();
  last_table_count_ = selected_count_ = player_count();
  {
    OverlayHost::Batch batch(*host_);
    lobby_->hide();
    home_->hide();
  }
  _refresh();
  // The restored table's size and depth become the defaults.
  _save_preferences();
  return QString();
}

// ---- Settings and preferences ------------------------------------------------------------------

namespace {

// The values the table and its screens apply, from a complete value dictionary.
void take_preferences(AppliedPreferences& p, const nlohmann::json& v) {
  p.sound = v["sound"].get<int>();
  p.haptics = v["haptics"].get<bool>();
  p.performance = v["performance"].get<int>();
  p.use_bb = v["bb"].get<bool>();
  p.speed = v["speed"].get<int>();
  p.fast_fold = v["fast_fold"].get<bool>();
  p.sidebar = v["sidebar"].get<bool>();
  p.felt = v["felt"].get<int>();
  p.four_color = v["four_color"].get<bool>();
  p.motion = v["motion"].get<bool>();
  p.confirm_all_in = v["confirm_all_in"].get<bool>();
  p.live_teaching = v["live_teaching"].get<bool>();
  p.review_teaching = v["review_teaching"].get<bool>();
  p.coach_after = v["coach_after"].get<bool>();
  p.coach_auto = v["coach_auto"].get<bool>();
  p.coach_detail = v["coach_detail"].get<int>();
  p.coach_side = v["coach_side"].get<int>();
  p.ai_live_coach = v["ai_live_coach"].get<bool>();
  p.ai_review_coach = v["ai_review_coach"].get<bool>();
}

std::vector<std::string> seat_names_of(const nlohmann::json& ai_seats) {
  std::vector<std::string> names;
  for (const ai::SeatSettings& seat : ai::Config::seats(ai_seats)) names.push_back(seat.name);
  return names;
}

nlohmann::json ai_part(const nlohmann::json& values) {
  return {{"ai_service", values["ai_service"]},
          {"ai_profiles", values["ai_profiles"]},
          {"ai_seats", values["ai_seats"]},
          {"coach_service_id", values["coach_service_id"]}};
}

}  // namespace

QString RootWindow::preferences_path() const {
  return options_.data_dir + QStringLiteral("/") +
         QString::fromUtf8(Preferences::FILE_NAME.data(), static_cast<int>(Preferences::FILE_NAME.size()));
}

void RootWindow::_load_preferences() {
  // The sidebar is on by default outside the phone layout.
  nlohmann::json values = Preferences::defaults(true);
  // Smoke and capture runs play on the defaults and never read the user's file.
  if (!options_.smoke && !options_.capture) {
    Preferences::Loaded loaded = Preferences::load(std::filesystem::path(preferences_path().toStdU16String()), true);
    preferences_damaged_ = loaded.state == Preferences::FileState::Damaged;
    values = std::move(loaded.values);
  }
  take_preferences(preferences(), values);
  ai_values_ = ai_part(values);
  session_->ai().load_values(values);
  session_->set_seat_names(seat_names_of(ai_values_["ai_seats"]));
  session_->apply_opponents(Profiles::normalize(values["opponents"]), values["difficulty"].get<int>());
  last_table_count_ = selected_count_ = values["players"].get<int>();
  session_->set_starting_bb(values["depth"].get<int>());
}

nlohmann::json RootWindow::_settings_values() const {
  AppliedPreferences& p = session_->preferences();
  nlohmann::json values = {{"sound", p.sound},
                           {"haptics", p.haptics},
                           {"performance", p.performance},
                           {"bb", p.use_bb},
                           {"speed", p.speed},
                           {"fast_fold", p.fast_fold},
                           {"sidebar", p.sidebar},
                           {"felt", p.felt},
                           {"four_color", p.four_color},
                           {"motion", p.motion},
                           {"confirm_all_in", p.confirm_all_in},
                           {"live_teaching", p.live_teaching},
                           {"review_teaching", p.review_teaching},
                           {"difficulty", p.difficulty},
                           {"opponents", Profiles::to_json_value(session_->profiles())},
                           {"coach_after", p.coach_after},
                           {"coach_auto", p.coach_auto},
                           {"coach_detail", p.coach_detail},
                           {"coach_side", p.coach_side},
                           {"ai_live_coach", p.ai_live_coach},
                           {"ai_review_coach", p.ai_review_coach}};
  for (const auto& [key, value] : ai_values_.items()) values[key] = value;
  // The model seats as in force (companions bound, restored sessions): never a key.
  const nlohmann::json model_seats = session_->ai().stored_values();
  for (const auto& [key, value] : model_seats.items()) values[key] = value;
  return values;
}

void RootWindow::_save_preferences() {
  if (options_.smoke || options_.capture || smoke_mode()) return;
  // A file that failed to load stays on disk until the user saves the settings.
  if (preferences_damaged_) return;
  nlohmann::json values = _settings_values();
  values["players"] = last_table_count_;
  values["depth"] = starting_bb();
  const std::error_code error =
      Preferences::save_values(values, std::filesystem::path(preferences_path().toStdU16String()));
  settings_status_ = error ? QStringLiteral("设置保存失败，请检查存储空间") : QString();
  lobby_->set_preferences_status(settings_status_);
  if (!home_->isHidden()) _update_home();
  _refresh();
}

void RootWindow::_open_settings() {
  session_->stop_bot();
  dock_->commit_amount();
  // The editor shows the seats of the table about to be chosen, or of the running one.
  settings_->set_player_count(!lobby_->isHidden() || !table() ? selected_count_ : player_count());
  settings_->set_companions(session_->ai().store().companions());
  settings_->set_keys(session_->ai().keys());
  settings_->open(_settings_values());
  settings_->set_context(SettingsRules::context_line(table() != nullptr));
}

void RootWindow::_open_opponents(int seat) {
  OverlayHost::Batch batch(*host_);
  if (!info_->isHidden()) info_->close_sheet();
  _open_settings();
  settings_->_select_page(SettingsRules::OPPONENTS_PAGE);
  settings_->select_seat(seat);
}

void RootWindow::_apply_settings(const nlohmann::json& raw) {
  // The AI part goes first and may refuse everything (the settings screen asks it through its
  // validate_ai hook before it reports the values; callers without the hook are asked here).
  if (!settings_->validate_ai && !_apply_ai_settings(raw)) return;
  // Held to the file's rules, so the table runs on exactly what will be stored.
  const nlohmann::json values = Preferences::normalized(raw, preferences().sidebar);
  AppliedPreferences& p = preferences();
  // 1. Sound, haptics and the frame rate.
  take_preferences(p, values);
  if (!smoke_mode()) driver_->set_rate(p.performance == 1 ? 30 : 60);
  // 2. A typed amount is taken in the old unit; then the table follows the new values: names,
  // every bot's level and style (from its next decision), the change recorded for this hand.
  dock_->commit_amount();
  ai_values_ = ai_part(values);
  // Seats bound to companions just created carry their new ids, not the editor's "new:" requests.
  const nlohmann::json model_seats = session_->ai().stored_values();
  for (const auto& [key, value] : model_seats.items()) ai_values_[key] = value;
  session_->set_seat_names(seat_names_of(ai_values_["ai_seats"]));
  session_->apply_opponents(Profiles::normalize(values["opponents"]), values["difficulty"].get<int>());
  // 3. The displays that keep their own copy.
  unit_switch_->select(p.use_bb ? 1 : 0);
  table_view_->set_preferences(p.felt, p.four_color, p.motion);
  _configure_coach();
  review_->set_teaching(p.live_teaching, p.review_teaching);
  // 4. The user's own save replaces even a file that failed to load.
  preferences_damaged_ = false;
  _save_preferences();
  if (settings_->isHidden()) {
    overlays_changed();
  } else {
    settings_->hide();  // the host's change refreshes (saving the session anew) and schedules
  }
}

// ---- Model seats -------------------------------------------------------------------------------

bool RootWindow::_apply_ai_settings(const nlohmann::json& values) {
  const std::string refusal = session_->ai().apply_settings(values);
  ai_refusal_ = qs(refusal);
  return refusal.empty();
}

void RootWindow::_ai_library_action(const QString& action, const QString& id, const QString& name) {
  AiSeats& ai = session_->ai();
  if (!ai.store().has(id.toStdString())) return;
  const auto run = [this, action, id, name] {
    AiSeats& seats = session_->ai();
    const std::string failure = seats.library_action(action.toStdString(), id.toStdString(), name.toStdString());
    if (!failure.empty()) {
      settings_->show_ai_status(qs(failure));
      return;
    }
    // In force at once: the library, the editor's identities, the seats' names, the stored
    // preferences and the session.
    settings_->set_companions(seats.store().companions());
    const nlohmann::json stored = seats.stored_values();
    for (const auto& [key, value] : stored.items()) ai_values_[key] = value;
    session_->clear_session_stamp();
    _save_preferences();
  };
  if (action == QStringLiteral("rename")) {
    run();
    return;
  }
  if (action != QStringLiteral("clear") && action != QStringLiteral("delete")) return;
  _request_confirmation(action == QStringLiteral("clear") ? QStringLiteral("清空陪练记忆？") : QStringLiteral("删除这位陪练？"),
                        QStringLiteral("会立即更新档案和当前牌桌；此操作不可撤销。已保存的历史牌局仍然保留。"),
                        QStringLiteral("确认"), run);
}

void RootWindow::_update_ai_bar() {
  AiSeats& ai = session_->ai();
  ai_bar_->show_state(qs(ai.error()), !ai.taken_over().empty(), !paused() && !_modal_open());
}

void RootWindow::_open_ai_dialogue() {
  Table* table = this->table();
  if (!table || _modal_open()) return;
  AiSeats& ai = session_->ai();
  QStringList taken;
  for (int seat : ai.taken_over()) {
    if (seat < table->seat_count()) taken << qs(table->seats[static_cast<std::size_t>(seat)].name);
  }
  std::vector<std::pair<QString, QString>> lines;
  for (const nlohmann::json& line : ai.dialogue()) {
    lines.emplace_back(qs(line.value("name", std::string())), qs(line.value("text", std::string())));
  }
  _open_info(AiBarRules::DIALOGUE_TITLE, AiBarRules::dialogue_text(qs(ai.error()), taken, lines));
}

void RootWindow::_retry_ai() {
  if (_modal_open()) return;
  session_->ai()._retry_ai();
}

void RootWindow::_take_over_ai() {
  if (_modal_open()) return;
  session_->ai()._take_over_ai();
}

void RootWindow::_open_ai_settings() {
  if (_modal_open()) return;
  OverlayHost::Batch batch(*host_);
  _open_settings();
  settings_->_select_page(SettingsRules::AI_PAGE);
}

}  // namespace qm
