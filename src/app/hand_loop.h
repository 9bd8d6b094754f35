// The rules of the root screen's hand loop that decide texts and timing: phase and action names,
// the action stamp, the header, the turn line, the explanation and the hand log, the computer
// delay, the rebuy test, the saved hand record and the back-press gate. (What the dock shows and
// when an action commits the whole stack are the dock's rules, DockRules.)
// Every function here is pure (no Qt, no clock, no files), so the root only renders what these
// return and tests check them without pixels. Amounts are money texts of the current unit.
// The rules the hand loop shares with other parts live in the core and are named here for the
// root's convenience: shown names (poker/shown_names.h), the rebuy rule (poker/rebuy.h) and the
// saved record (poker/hand_file.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/hand_file.h"
#include "poker/rebuy.h"
#include "poker/shown_names.h"
#include "poker/table.h"

namespace qm::HandLoop {

using qm::action_text;
using qm::phase_text;
using HandFile::BOT_VERSION;
using HandFile::hand_file_record;
using HandFile::RecordExtras;
using Rebuy::needs_rebuy;

// Fast fold: how quickly the remaining seats act once the user is out of the hand.
inline constexpr int FAST_FOLD_DELAY_MS = 80;
// Two back presses closer together than this count as one.
inline constexpr std::int64_t BACK_REPEAT_MS = 350;

// Delay before a computer seat acts: 1000 / 650 / 250 ms for speed 0 / 1 / 2 (held to 0..2),
// 80 ms while the user has folded and fast fold is on.
int computer_delay_ms(int speed, bool user_folded, bool fast_fold);

// "%s:%d:%d:%d" of session id, hand number, event count and actor; "" without a table.
std::string action_stamp(const Table* table, const std::string& session_id);

// "%d-%d": seconds since the Unix epoch, microseconds since the application started.
std::string session_id_text(std::int64_t epoch_seconds, std::int64_t micros_since_start);
// "%s-%04d.json": session id and the hand number padded to at least four digits.
std::string hand_file_name(const std::string& session_id, int hand_number);

// "%d 人桌 · 第 %d 手" and the tooltip "ID " + hand id.
std::string header_text(int player_count, int hand_number);
std::string header_tooltip(const std::string& hand_id);

// Everything the turn line depends on besides seat 0's view.
struct TurnLineState {
  bool use_bb = true;
  bool blocked = false;  // paused, or an overlay is open
  bool fast_fold = true;
  std::string save_status;          // "记录已保存", "测试模式" or the failure message
  bool model_thinking = false;      // a model request for the acting seat is in flight
  bool session_save_failed = false;
  std::string preferences_status;   // last preferences save failure, else ""
};
std::string turn_line(const PlayerView& view, const TurnLineState& state);

// The teaching note shown above the hand log.
std::string explanation_text(const PlayerView& view, bool live_teaching, bool use_bb);

// "牌局 ID  " + hand id, then one entry per table event and, after a showdown, one per evaluated
// seat and one per pot; entries are separated by blank lines.
std::string log_text(const PlayerView& view, const std::string& hand_id, bool use_bb);

// "check_call" resolved against the legal set: "check" when checking is legal, else "call".
std::string resolve_check_call(std::string_view action, const LegalActions& legal);
// The rebuy question's message: starting big blinds and player count.
std::string rebuy_message(int starting_bb, int player_count);

// The system back gate: the first press is always taken, then a press less than 350 ms after
// the last accepted one is ignored.
class BackGate {
 public:
  bool accept(std::int64_t now_ms);

 private:
  std::int64_t last_ms_ = -1000;
};

}  // namespace qm::HandLoop
