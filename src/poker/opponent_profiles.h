// Profiles: the names of the bot's levels and styles, and the per-seat opponent profile list that
// settings, sessions and hand records store. A profile list always holds exactly eight entries,
// entry i for seat i + 1 (seat 0 is the user). Every reader here accepts any JSON value and never
// throws: malformed entries fall back to "follow the table's default level" (−1) and style 0.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm {

// One seat's opponent: difficulty −1..2 (−1 = the table's default level), aggression (style) 0..2.
struct OpponentProfile {
  int difficulty = -1;
  int aggression = 0;

  bool operator==(const OpponentProfile&) const = default;
};

namespace Profiles {

inline constexpr int COUNT = 8;

// Index = level.
inline constexpr std::array<std::string_view, 3> LEVELS = {"入门", "标准", "进阶（实验）"};
// Index = style, stored under the key "aggression".
inline constexpr std::array<std::string_view, 3> STYLES = {"均衡", "偏被动", "偏激进"};
// One per level, shown in the opponent editor.
inline constexpr std::array<std::string_view, 3> DESCRIPTIONS = {
    "休闲型：起手范围偏宽，爱跟注；位置与大额下注判断较粗糙。",
    "基础策略型：重视位置、跟注价格和听牌，多人底池更谨慎。",
    "策略比较型：进一步比较下注尺寸与被跟注后的价值，控制边缘跟注。"};

// One entry from any JSON value: "difficulty" kept when integral in −1..2, else −1;
// "aggression" kept when integral in 0..2, else 0. A non-dictionary gives the defaults.
OpponentProfile normalize_entry(const nlohmann::json& raw);
// Exactly eight profiles: entry i from raw[i] when raw is a list holding a dictionary there.
std::vector<OpponentProfile> normalize(const nlohmann::json& raw);
// Held to eight entries (missing ones are defaults) with every value brought into range as above.
std::vector<OpponentProfile> normalize(const std::vector<OpponentProfile>& profiles);

// The normalized entry clamp(seat − 1, 0, 7), with −1 replaced by clamp(default_level, 0, 2).
OpponentProfile resolve(const nlohmann::json& profiles, int seat, int default_level);
OpponentProfile resolve(const std::vector<OpponentProfile>& profiles, int seat, int default_level);

// resolve for seats 1..count − 1, in order (empty for count ≤ 1).
std::vector<OpponentProfile> snapshot(const nlohmann::json& profiles, int count, int default_level);
std::vector<OpponentProfile> snapshot(const std::vector<OpponentProfile>& profiles, int count, int default_level);

// Level name, " · ", style name, e.g. "标准 · 均衡". Values out of range are clamped, so an
// unresolved −1 reads as the first level; resolve first to show the level actually in force.
std::string label(const OpponentProfile& profile);
std::string label(int difficulty, int aggression);

// The profiles in force in a stored hand record after `event_count` events: the entry of
// "opponent_changes" with the largest integral "event" in 0..event_count (the later one on equal
// events) and a list "profiles", normalized; without such a list, "opponents" normalized;
// otherwise an empty list.
std::vector<OpponentProfile> record_snapshot(const nlohmann::json& record, int event_count);

// Stored forms: {"difficulty": d, "aggression": a} and a list of them.
nlohmann::json to_json_value(const OpponentProfile& profile);
nlohmann::json to_json_value(const std::vector<OpponentProfile>& profiles);

}  // namespace Profiles
}  // namespace qm
