// HandSession: the current table and everything that plays it. It owns the table, the player of
// each computer seat (SeatBot), the opponent profiles and their changes during a hand, the
// session id and action stamp, the one-shot timer that lets computer seats act one after another,
// and the saving of every completed hand as a hand file. It knows no screen: after every change
// of the table it emits `changed` (the root refreshes the displays), refusals arrive as
// `refused` with the engine's message, and whether the loop must wait (an overlay is open) is
// asked through `blocked`. Seats played by a language model are asked through ai() (AiSeats)
// instead of their bot; their replies come back asynchronously and act through act_for_model.
//
// Saving: every completed hand joins a queue once, in the order the hands finished. Each save
// attempt (every refresh) writes the queue front to back and stops at the first failure, so a
// hand is written exactly once and never after a later one; a failure stays in the save status
// (and so on the turn line) until the queue is empty. In smoke mode nothing is written. A hand
// file that is already on disk is never written again: its hand counts as saved.
//
// The table session: with sessions enabled, save_session writes the table as session.json after
// every change its stamp (session id, hand number, event count, saved hand) sees, and after the
// changes it cannot see once the stamp is cleared; resume_session rebuilds the table from that
// file, paused. A hand whose file exists resumes at its stored end (a crash between the two
// writes), so a stored hand is never played again.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "app/ai_seats.h"
#include "poker/opponent_profiles.h"
#include "poker/seat_bot.h"
#include "poker/table.h"

namespace qm {

struct SessionOptions {
  bool smoke = false;
  std::int64_t seed = -1;      // shuffles of every table started; negative = random
  std::int64_t bot_seed = -1;  // seat i's bot gets bot_seed + i; negative = random (the normal case)
  QString data_dir;            // empty = nowhere to write (saves fail)
  bool sessions = false;       // session.json is written and can be resumed
  // Test only: the computer plays seat 0 as well and every seat acts without delay.
  bool autoplay = false;
};

// The user's preferences as the table and its screens apply them (defaults until the settings
// file exists). The session uses speed, fast fold and the default level; the root the rest.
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
  bool review_teaching = true;
  bool coach_after = false;
  bool coach_auto = false;
  int coach_detail = 0;  // 0 brief, 1 detailed
  int coach_side = 1;    // 0 left, 1 right
  int sound = 1;         // 0 mute, 1 quiet, 2 standard
  bool haptics = false;
  int performance = 0;   // 1 = power saving, 30 frames per second
  bool sidebar = true;
  bool ai_live_coach = false;
  bool ai_review_coach = false;
};

class HandSession final : public QObject {
  Q_OBJECT

 public:
  explicit HandSession(SessionOptions options, QObject* parent = nullptr);
  ~HandSession() override;

  // A new table of `count` seats (held to 2..9) at the current starting depth, with a new
  // session id and a bot per computer seat; the first hand is not dealt yet.
  void start_table(int count);
  void set_starting_bb(int depth) { starting_bb_ = depth; }

  enum class NextHand { Started, Refused, NeedsRebuy, NoTable };
  // Deals the next hand, unless the table cannot go on (NeedsRebuy) or the engine refuses.
  NextHand next_hand();

  // Seat 0's action as given ("check_call" already resolved); "" or the engine's refusal.
  std::string act_for_user(const std::string& action, int amount);
  // The acting computer seat decides from its own view; a refusal is reported and stops the loop.
  // A model seat the local bot has not taken over asks its model instead (ai()).
  void bot_step();
  // A model seat's validated decision: "" and `changed`, or the engine's refusal (nothing changed).
  std::string act_for_model(int seat, const Decision& decision);
  // Starts the timer for the acting computer seat, unless in smoke mode, paused, blocked, no
  // computer seat is to act, or that seat is a model seat whose request is in flight or whose
  // error waits for the user; always stops it first.
  void schedule_bot();
  void stop_bot() { timer_.stop(); }
  bool bot_timer_active() const { return timer_.isActive(); }
  int bot_timer_interval() const { return timer_.interval(); }

  // Pausing cancels the model seats' requests; resuming asks again through the loop.
  void set_paused(bool paused);
  // Paused, or an overlay is open.
  bool blocked_now() const { return is_blocked(); }
  bool paused() const { return paused_; }
  // Smoke mode writes nothing and never starts the timer; it cannot be turned off again.
  void enter_smoke_mode();
  bool smoke_mode() const { return options_.smoke; }

  // Queues a completed hand the first time it is seen, then writes the queue (see above).
  void save_record();

  // The session file (see above). save_session writes nothing when sessions are disabled, there
  // is no table, its phase is "idle" or the stamp equals the last successful one; false only when
  // a write failed (the stamp is kept back, so the next call tries again).
  bool sessions_enabled() const { return options_.sessions && !options_.smoke; }
  QString session_path() const;
  bool session_file_exists() const;
  bool save_session();
  void clear_session_stamp() { session_stamp_.clear(); }
  bool session_save_failed() const { return session_save_error_; }
  // "" with the file's table in place, paused, its bots new; else the refusal and nothing changed.
  std::string resume_session();

  // New opponent settings: every bot takes its seat's level and style in place (from its next
  // decision), the seats' style texts follow, a change is recorded for the running hand when the
  // resolved profiles differ from the last one, and the session is saved anew.
  void apply_opponents(const std::vector<OpponentProfile>& profiles, int default_level);
  // The names of seats 1..8 (entry i for seat i + 1), shown at every table from now on.
  void set_seat_names(const std::vector<std::string>& names);
  const std::vector<std::string>& seat_names() const { return seat_names_; }
  const nlohmann::json& opponent_changes() const { return opponent_changes_; }
  bool autoplay() const { return options_.autoplay; }

  AppliedPreferences& preferences() { return prefs_; }
  std::vector<OpponentProfile>& profiles() { return profiles_; }

  Table* table() const { return table_.get(); }
  int player_count() const { return player_count_; }
  int starting_bb() const { return starting_bb_; }
  const std::string& session_id() const { return session_id_; }
  std::string action_stamp() const;
  // The id of the current hand's deal (computed once per hand).
  const std::string& hand_id() const;
  int saved_hand() const { return saved_hand_; }
  const std::string& save_status() const { return save_status_; }
  std::size_t unsaved_hands() const { return unsaved_.size(); }
  const SeatBot* bot(int seat) const;
  // The model seats of this table.
  AiSeats& ai() const { return *ai_; }
  nlohmann::json profile_snapshot() const;
  QString hands_directory() const;

  // Where hand files go; tests point it elsewhere between saves.
  void set_data_dir(const QString& directory) { options_.data_dir = directory; }

  // The status text for a failed hand save: the full-disk wording for a full device, the cause
  // for the others the user can mend (no permission, a file where the folder should be).
  static std::string save_failure_text(const std::error_code& error);

  // Asked before the timer starts and before a computer seat acts.
  std::function<bool()> blocked;

 signals:
  void changed();
  void refused(const QString& message);

 private:
  struct Unsaved {
    int hand_number;
    std::string file_name;
    nlohmann::json record;
  };
  nlohmann::json build_record() const;
  bool is_blocked() const { return paused_ || (blocked && blocked()); }
  void make_bots(std::int64_t seed_base);
  void apply_seat_names();
  int first_computer_seat() const { return options_.autoplay ? 0 : 1; }

  SessionOptions options_;
  AppliedPreferences prefs_;
  std::unique_ptr<Table> table_;
  std::map<int, std::unique_ptr<SeatBot>> bots_;
  // The configured opponent of each seat 1..8; all follow the default level until settings exist.
  std::vector<OpponentProfile> profiles_ = Profiles::normalize(nlohmann::json());
  int player_count_ = 2;
  int starting_bb_ = 100;
  std::string session_id_;
  mutable int hand_id_number_ = -1;
  mutable std::string hand_id_;
  int saved_hand_ = -1;
  std::string queued_file_;  // file name of the last hand put in the queue
  std::deque<Unsaved> unsaved_;
  std::string save_status_;
  nlohmann::json opponent_changes_ = nlohmann::json::array();
  std::vector<std::string> seat_names_;
  std::string session_stamp_;
  bool session_save_error_ = false;
  bool paused_ = false;
  QTimer timer_;
  // Last, so it goes first: its clients never report into a session being torn down.
  std::unique_ptr<AiSeats> ai_;
};

}  // namespace qm
