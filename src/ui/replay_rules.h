// The rules of the replay viewer as plain functions, so tests check them without pixels: the
// frames a replay walks through (a stored hand's replay, or one live decision), what each frame
// says (its event text in the current unit and the position line), how the user moves (next own
// decision with its wrap-around, the street picker, where autoplay halts), which transport
// controls are enabled, the texts of each layout, the seat details, the opponent labels and table
// talk of the moment, and where the coach portrait and the analysis panel sit. No widgets.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/history.h"
#include "poker/table.h"

namespace qm {

// The frames on the replay page. A stored hand keeps its replay (frames hold only what changes,
// each view is completed on demand); a live decision is a single decision frame holding a copy of
// the given view with the marker {"kind": "decision", "seat": 0}.
class ReplayFrames {
 public:
  ReplayFrames() = default;
  static ReplayFrames stored(std::shared_ptr<const History::ReplayResult> replay);
  static ReplayFrames live(const PlayerView& view);

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  bool is_live() const { return live_.has_value(); }

  // Seat 0's complete view at frame i (events included); empty out of range.
  PlayerView view(std::size_t i) const;
  // Cheap reads of one frame, without building its view.
  bool decision(std::size_t i) const;
  // The recorded event; for a decision frame only `seat` (the seat to act) is meaningful.
  TableEvent event(std::size_t i) const;
  int actor(std::size_t i) const;
  Phase phase(std::size_t i) const;
  bool has_legal(std::size_t i) const;
  std::size_t event_count(std::size_t i) const;

  // The stored hand's record (null in live mode).
  const nlohmann::json* record() const;
  const History::ReplayResult* replay() const { return replay_.get(); }

 private:
  std::shared_ptr<const History::ReplayResult> replay_;
  std::optional<PlayerView> live_;
};

namespace ReplayRules {

// The street picker's phases, in its order.
inline constexpr std::array<Phase, 5> PHASES = {Phase::Preflop, Phase::Flop, Phase::Turn, Phase::River,
                                                 Phase::Complete};
// "翻牌前", "翻牌", "转牌", "河牌", "结算"; "" for any other phase.
std::string phase_label(Phase phase);
// The picker item of a phase, -1 when it has none.
int phase_item(Phase phase);

// Autoplay's period.
inline constexpr int PLAYBACK_MS = 900;

// A decision frame of seat 0 with a non-empty legal set: the only frames that can be analysed.
bool hero_decision(const ReplayFrames& frames, std::size_t i);

// The event text of a frame, amounts in the current unit at the view's big blind.
std::string description(const PlayerView& view, const TableEvent& event, bool decision, bool use_bb);
std::string description(const ReplayFrames& frames, std::size_t i, bool use_bb);
// "%d / %d · %s": frame number from 1, the frame count, the description with line breaks as " · ".
std::string position_line(std::size_t index, std::size_t count, const std::string& description);

// "我的下个决策": the first decision frame of seat 0 after `index`, wrapping round to the frames
// before it and ending with `index` itself; nothing when seat 0 never had to act.
std::optional<std::size_t> next_decision(const ReplayFrames& frames, std::size_t index);
bool has_own_decision(const ReplayFrames& frames);
// The first frame whose view is in `phase`.
std::optional<std::size_t> first_of_phase(const ReplayFrames& frames, Phase phase);
// Per picker item: whether any frame has that phase.
std::array<bool, 5> phases_present(const ReplayFrames& frames);
// Autoplay halts on the last frame and on every hero decision.
bool playback_halts_at(const ReplayFrames& frames, std::size_t index);

// The enabled state of the page's movement controls at frame `index`.
struct Transport {
  bool previous = false;
  bool next = false;
  bool play = false;
  bool own_decision = false;
  bool streets = false;
  std::array<bool, 5> street_items{};
  int street = -1;  // the picker item of the frame's phase
  bool slider = false;
  int slider_maximum = 0;
};
Transport transport(const ReplayFrames& frames, std::size_t index, bool live);

// Labels that differ between the portrait and the wide layout.
struct Labels {
  std::string own_decision;
  std::string previous;
  std::string previous_tip;
  std::string next;
  std::string next_tip;
  std::string back;
  std::string pause;
};
Labels labels(bool portrait);
inline constexpr const char* PLAY = "播放";
inline constexpr const char* LIVE_TITLE = "当前决策 · 练习提示";
inline constexpr const char* DEFAULT_CLOSE = "返回练习";
inline constexpr const char* PANEL_TITLE = "牌桌教练 · 近似";
// "%d 人桌 · 第 %d 手 · 复盘".
std::string title(int seats, int hand);

// The seat details line: the seat's tooltip, then "\n底牌：" and its cards, or "当时未公开".
std::string seat_detail(const std::string& tooltip, const std::vector<Card>& hole);

// Gives every seat above 0 the label of the opponent profile in force after `event_count` events
// as its style (a profile following the default level reads as level 1); nothing when the
// record names no profiles.
void apply_profiles(PlayerView& view, const nlohmann::json& record, std::size_t event_count);
// The table talk pinned at this moment: of the first 8 lines of "ai_dialogue", the dictionaries
// whose "event" is a whole number 0 … event_count.
nlohmann::json dialogue_lines(const nlohmann::json& record, std::size_t event_count);

// Where the floating parts sit, in the screen's coordinates.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};
struct Placement {
  Box portrait;  // the coach portrait, 72 × 78
  Box panel;     // the analysis panel
};
// table: the table drawing; board_bottom: the bottom of its board row; screen_width: the screen's.
Placement placement(const Box& table, int board_bottom, int screen_width, bool long_form);

}  // namespace ReplayRules
}  // namespace qm
