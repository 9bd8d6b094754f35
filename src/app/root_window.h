// RootWindow: the one screen that lives for the whole run, and only the wiring between its parts.
// The hand session owns the table and plays it; the overlay host owns everything stacked above
// the table screen (order, focus, back routing, frames); the column view scales the logical
// 540 × 960 column to the window. The root builds the screens, connects their notifications,
// brings the displays in line with the table after every change (_refresh), and turns the
// dock's, the keyboard's and the screens' requests into session and host calls.
//
// The underscore-named methods are the hand loop's and the navigation's entry points, called by
// the dock, the keyboard, the screens and the timer; tests drive the root through them too.
// In smoke mode the timer never starts and nothing is written anywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QElapsedTimer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "app/hand_loop.h"
#include "app/hand_session.h"
#include "ui/navigation.h"

class QLabel;
class QPushButton;

namespace qm {

class ActionDock;
class AiBar;
class AiSeats;
class ColumnView;
class ConfirmDialog;
class FrameDriver;
class Home;
class InfoSheet;
class Lobby;
class OverlayHost;
class ReplayViewer;
class SeatBot;
class SettingsScreen;
class Table;
class TableMenu;
class TableView;
class CoachPanel;
class TrainingStore;
class UnitSwitch;

struct RootOptions {
  bool smoke = false;    // "--smoke-test" or a headless display
  bool capture = false;  // "--capture-test": runs normally, no preferences or session
  std::int64_t seed = -1;      // shuffles of every table started; negative = random
  std::int64_t bot_seed = -1;  // seat i's bot gets bot_seed + i; negative = random (the normal case)
  QString data_dir;            // empty = data_directory()
  // Test only ("QUILLMERE_TEST_AUTOPLAY"): the computer plays seat 0 too, without delays, and the
  // table session and hand files are written as in a normal run.
  bool autoplay = false;
};

// The per-user data directory: $QUILLMERE_DATA_DIR when set and not empty, else Qt's
// AppDataLocation for the application "Quillmere".
QString data_directory();

class RootWindow final : public QWidget {
  Q_OBJECT

 public:
  // The logical column every screen lives in; the window shows it scaled to fit.
  static constexpr int COLUMN_WIDTH = 540;
  static constexpr int COLUMN_HEIGHT = 960;
  static constexpr int MARGIN = 12;

  explicit RootWindow(RootOptions options = {}, QWidget* parent = nullptr);
  ~RootWindow() override;

  // The hand loop.
  void _start_table(int count);
  void _apply_new_table(int count, int depth);
  void _next_hand();
  void _human_action(const std::string& action, int amount = 0, bool confirmed = false);
  void _schedule_bot();
  void _bot_step();
  void _toggle_pause();
  void _refresh();
  void _save_record();
  // Plays the scripted heads-up hand; prints the result line and returns the exit code (0 or 1).
  int _smoke_test();
  // now_ms < 0 means now.
  void _system_back(std::int64_t now_ms = -1);
  // 0 chips, 1 big blinds.
  void _unit_changed(int index);

  // Navigation between the table screen and its overlays.
  void _open_home();
  void _home_destination(const QString& name);
  void _update_home();
  void _continue_table();
  QString _return_text() const;
  void _open_lobby();
  void _close_lobby();
  void _select_count(int count);
  void _update_table_summary();
  void _commit_table();
  void _open_menu();
  void _open_info(const QString& heading, const QString& message, int opponent_id = -1);
  void _seat_details(int id);
  void _request_confirmation(const QString& heading, const QString& message, const QString& action_text,
                             std::function<void()> callback);
  void _accept_confirmation();
  void _cancel_confirmation();
  QWidget* _top_modal() const;
  bool _modal_open() const;
  void _back();
  void _sync_modal_focus();
  // Losing focus or being sent to the background: the table pauses (not in smoke mode).
  void _application_inactive();

  // The replay viewer: the finished hand from the dock ("复盘本手"), and one live decision
  // ("当前决策 · 练习提示", or "刚才的决策 · 行动后讲解" after acting) with the caller's title and
  // close button (empty texts: the advice title and the return text, "返回牌桌" at the table).
  void _review_current_hand();
  void _open_review_live(const PlayerView& view, const QString& title, const QString& close_text);
  void _close_review();
  // Home's "牌局复盘" and the menu's "历史牌局与复盘": the review screen's history page.
  void _open_history();
  // The live coach: its place over the table, its preferences, its "详解" request.
  void _place_coach();
  void _configure_coach();
  void _open_coach_details();

  // The table session (session.json): written after every change, resumed from home.
  bool _session_enabled() const { return session_->sessions_enabled(); }
  void _save_session();
  // "" when the saved table is back (paused); else the refusal, shown on home.
  QString _resume_session();

  // Settings and preferences.
  void _open_settings();
  void _open_opponents(int seat = 1);
  void _apply_settings(const nlohmann::json& values);
  nlohmann::json _settings_values() const;
  void _load_preferences();
  void _save_preferences();

  // Model seats (the state machine is AiSeats, session().ai()). _apply_ai_settings runs before
  // anything else of saved settings: false keeps the settings open with the message in their
  // summary line, and nothing is applied. Library actions ("clear", "delete", "rename") ask
  // first where they cannot be undone and take effect at once.
  bool _apply_ai_settings(const nlohmann::json& values);
  void _ai_library_action(const QString& action, const QString& id, const QString& name);
  void _update_ai_bar();
  void _open_ai_dialogue();
  void _retry_ai();
  void _take_over_ai();
  void _open_ai_settings();
  AiSeats& ai() const { return session_->ai(); }
  AiBar* ai_bar() const { return ai_bar_; }
  const QString& ai_refusal() const { return ai_refusal_; }

  // Which overlays are visible right now, in Navigation's terms.
  Navigation::Shown shown() const;

  // Quitting from home and the window's close request end up here; tests replace it.
  std::function<void()> quit_handler;

  // State, for the screens and for tests.
  HandSession& session() const { return *session_; }
  OverlayHost& overlays() const { return *host_; }
  Table* table() const { return session_->table(); }
  int player_count() const { return session_->player_count(); }
  int starting_bb() const { return session_->starting_bb(); }
  int selected_count() const { return selected_count_; }
  const std::string& session_id() const { return session_->session_id(); }
  std::string action_stamp() const { return session_->action_stamp(); }
  bool paused() const { return session_->paused(); }
  bool smoke_mode() const { return session_->smoke_mode(); }
  bool bot_timer_active() const { return session_->bot_timer_active(); }
  int bot_timer_interval() const { return session_->bot_timer_interval(); }
  int saved_hand() const { return session_->saved_hand(); }
  const std::string& save_status() const { return session_->save_status(); }
  const QString& explanation() const { return explanation_; }
  const QString& log() const { return log_; }
  QString header_text() const;
  QString header_tooltip() const;
  QString turn_line() const;
  QString hands_directory() const { return session_->hands_directory(); }
  AppliedPreferences& preferences() { return session_->preferences(); }
  const SeatBot* bot(int seat) const { return session_->bot(seat); }
  const QString& settings_status() const { return settings_status_; }
  QString preferences_path() const;

  // The logical column and where the window shows it (scaled, centred).
  QWidget* column() const { return column_; }
  ColumnView* column_view() const { return view_; }
  QRect column_rect() const;
  double column_scale() const;
  // Where a widget of the column appears in the window, in window coordinates.
  QRect shown_rect(const QWidget* widget) const;
  // What holds the focus while no overlay is open: the hand loop's keys arrive there.
  QWidget* key_target() const { return column_; }
  FrameDriver* frame_driver() const { return driver_; }

  ActionDock* dock() const { return dock_; }
  TableView* table_view() const { return table_view_; }
  CoachPanel* coach() const { return coach_; }
  Home* home() const { return home_; }
  Lobby* lobby() const { return lobby_; }
  TableMenu* menu() const { return menu_; }
  InfoSheet* info() const { return info_; }
  ConfirmDialog* confirmation() const { return confirm_; }
  ReplayViewer* review() const { return review_; }
  // The one training store of the run (no file in smoke and capture runs).
  TrainingStore& training_store() const { return *training_store_; }
  SettingsScreen* settings() const { return settings_; }
  UnitSwitch* unit_switch() const { return unit_switch_; }
  QPushButton* pause_button() const { return pause_button_; }
  QPushButton* menu_button() const { return menu_button_; }

  // Keys and mouse buttons that no control of the column took.
  void column_key(QKeyEvent* event);
  bool column_mouse(QMouseEvent* event);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void overlays_changed();
  HandLoop::TurnLineState turn_state() const;

  RootOptions options_;
  std::unique_ptr<HandSession> session_;
  FrameDriver* driver_ = nullptr;
  OverlayHost* host_ = nullptr;
  int selected_count_ = 2;
  int last_table_count_ = 2;
  HandLoop::BackGate back_gate_;
  QElapsedTimer clock_;
  std::function<void()> pending_confirmation_;
  QString explanation_;
  QString log_;
  // Preferences: what the root carries for screens that come later (model services), the last
  // save failure, and whether the file on disk failed to load (then only the user's own save
  // from the settings screen may replace it).
  nlohmann::json ai_values_ = nlohmann::json::object();
  QString settings_status_;
  bool preferences_damaged_ = false;

  ColumnView* view_ = nullptr;
  QWidget* column_ = nullptr;
  QLabel* header_ = nullptr;
  UnitSwitch* unit_switch_ = nullptr;
  QPushButton* pause_button_ = nullptr;
  QPushButton* menu_button_ = nullptr;
  TableView* table_view_ = nullptr;
  CoachPanel* coach_ = nullptr;
  ActionDock* dock_ = nullptr;
  AiBar* ai_bar_ = nullptr;
  QString ai_refusal_;  // the last refusal of _apply_ai_settings
  Home* home_ = nullptr;
  Lobby* lobby_ = nullptr;
  TableMenu* menu_ = nullptr;
  InfoSheet* info_ = nullptr;
  ConfirmDialog* confirm_ = nullptr;
  std::unique_ptr<TrainingStore> training_store_;
  ReplayViewer* review_ = nullptr;
  std::string offered_hand_;  // session id and hand number of the last hand given to the store
  SettingsScreen* settings_ = nullptr;
};

}  // namespace qm
