// RootWindow: the one screen that lives for the whole run. It owns the current table and the
// bots of its computer seats, runs the hand loop (the user's actions at seat 0, one computer
// seat at a time on a one-shot timer), keeps the header, table view, dock, turn line,
// explanation and hand log in step after every change, and stores every completed hand as a
// hand file. Every other screen is an overlay: a child of the 540-wide column stacked above the
// table screen. The root decides which overlay is in front (Navigation's order), where the focus
// goes, what back does, and stops the computer timer while any overlay is open. In smoke mode
// the timer never starts and nothing is written anywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "app/hand_loop.h"
#include "app/navigation.h"
#include "app/seat_bot.h"
#include "poker/opponent_profiles.h"
#include "poker/table.h"

class QLabel;
class QPushButton;

namespace qm {

class ActionDock;
class ConfirmDialog;
class Home;
class InfoSheet;
class Lobby;
class TableMenu;
class TableView;
class UnitSwitch;

struct RootOptions {
  bool smoke = false;    // "--smoke-test" or a headless display
  bool capture = false;  // "--capture-test": runs normally, no preferences or session
  std::int64_t seed = -1;      // shuffles of every table started; negative = random
  std::int64_t bot_seed = -1;  // seat i's bot gets bot_seed + i; negative = random (the normal case)
  QString data_dir;            // empty = data_directory()
};

// The per-user data directory: $QUILLMERE_DATA_DIR when set and not empty, else Qt's
// AppDataLocation for the application "Quillmere".
QString data_directory();

// The user's preferences as the hand loop applies them (defaults until the settings file exists).
struct AppliedPreferences {
  bool use_bb = true;
  int speed = 1;
  bool fast_fold = true;
  bool confirm_all_in = true;
  bool live_teaching = true;
  int difficulty = 1;
  int felt = 0;
  bool four_color = false;
  bool motion = true;
};

class RootWindow final : public QWidget {
  Q_OBJECT

 public:
  // The logical column every screen lives in.
  static constexpr int COLUMN_WIDTH = 540;
  static constexpr int COLUMN_HEIGHT = 960;
  static constexpr int MARGIN = 12;

  explicit RootWindow(RootOptions options = {}, QWidget* parent = nullptr);
  ~RootWindow() override;

  // Hand loop entry points, called by the dock, the keyboard, overlays and the timer.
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

  // Which overlays are visible right now, in Navigation's terms.
  Navigation::Shown shown() const;

  // Quitting from home and the window's close request end up here; tests replace it.
  std::function<void()> quit_handler;

  // State, for the screens and for tests.
  Table* table() const { return table_.get(); }
  int player_count() const { return player_count_; }
  int starting_bb() const { return starting_bb_; }
  int selected_count() const { return selected_count_; }
  const std::string& session_id() const { return session_id_; }
  std::string action_stamp() const;
  bool paused() const { return paused_; }
  bool smoke_mode() const { return smoke_mode_; }
  bool bot_timer_active() const { return bot_timer_.isActive(); }
  int bot_timer_interval() const { return bot_timer_.interval(); }
  int saved_hand() const { return saved_hand_; }
  const std::string& save_status() const { return save_status_; }
  const QString& explanation() const { return explanation_; }
  const QString& log() const { return log_; }
  QString header_text() const;
  QString header_tooltip() const;
  QString turn_line() const;
  QString hands_directory() const;
  AppliedPreferences& preferences() { return prefs_; }
  const SeatBot* bot(int seat) const;

  QWidget* column() const { return column_; }
  ActionDock* dock() const { return dock_; }
  TableView* table_view() const { return table_view_; }
  Home* home() const { return home_; }
  Lobby* lobby() const { return lobby_; }
  TableMenu* menu() const { return menu_; }
  InfoSheet* info() const { return info_; }
  ConfirmDialog* confirmation() const { return confirm_; }
  UnitSwitch* unit_switch() const { return unit_switch_; }
  QPushButton* pause_button() const { return pause_button_; }
  QPushButton* menu_button() const { return menu_button_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void arrange();
  // Raises the overlays back to front, so the visible ones stack in Navigation's order.
  void restack();
  void overlay_closed();
  QWidget* overlay_widget(Navigation::Overlay overlay) const;
  QWidget* default_control(Navigation::Overlay overlay) const;
  nlohmann::json profile_snapshot() const;
  HandLoop::TurnLineState turn_state() const;
  std::unique_ptr<SeatBot> bot_for(int seat, const OpponentProfile& profile) const;

  RootOptions options_;
  AppliedPreferences prefs_;
  bool smoke_mode_ = false;

  std::unique_ptr<Table> table_;
  std::map<int, std::unique_ptr<SeatBot>> bots_;
  // The configured opponent of each seat 1..8; all follow the default level until settings exist.
  std::vector<OpponentProfile> profiles_ = Profiles::normalize(nlohmann::json());
  int player_count_ = 2;
  int starting_bb_ = 100;
  int selected_count_ = 2;
  int last_table_count_ = 2;
  std::string session_id_;
  int saved_hand_ = -1;
  std::string save_status_;
  nlohmann::json opponent_changes_ = nlohmann::json::array();
  bool paused_ = false;
  HandLoop::BackGate back_gate_;
  QElapsedTimer clock_;
  QTimer bot_timer_;
  std::function<void()> pending_confirmation_;
  QString explanation_;
  QString log_;
  // Controls made unfocusable behind the front overlay, with the focus mode they had.
  std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> focus_memory_;

  QWidget* column_ = nullptr;
  QLabel* header_ = nullptr;
  UnitSwitch* unit_switch_ = nullptr;
  QPushButton* pause_button_ = nullptr;
  QPushButton* menu_button_ = nullptr;
  TableView* table_view_ = nullptr;
  ActionDock* dock_ = nullptr;
  Home* home_ = nullptr;
  Lobby* lobby_ = nullptr;
  TableMenu* menu_ = nullptr;
  InfoSheet* info_ = nullptr;
  ConfirmDialog* confirm_ = nullptr;
};

}  // namespace qm
