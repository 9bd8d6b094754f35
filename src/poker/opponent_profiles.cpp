#include "poker/opponent_profiles.h"

#include <algorithm>

#include "poker/store_io.h"

namespace qm::Profiles {

namespace {

using json = nlohmann::json;

// The value of `key` in `object` when it passes the shared integer check within [low, high].
bool integral_in(const json& object, const char* key, long long low, long long high, long long& out) {
  const auto it = object.find(key);
  if (it == object.end() || !Store::is_integer(*it, low, high)) return false;
  out = Store::integer_value(*it);
  return true;
}

}  // namespace

OpponentProfile normalize_entry(const json& raw) {
  OpponentProfile profile;
  if (!raw.is_object()) return profile;
  long long value = 0;
  if (integral_in(raw, "difficulty", -1, 2, value)) profile.difficulty = static_cast<int>(value);
  if (integral_in(raw, "aggression", 0, 2, value)) profile.aggression = static_cast<int>(value);
  return profile;
}

std::vector<OpponentProfile> normalize(const json& raw) {
  std::vector<OpponentProfile> out(COUNT);
  if (!raw.is_array()) return out;
  for (std::size_t i = 0; i < out.size() && i < raw.size(); ++i) out[i] = normalize_entry(raw[i]);
  return out;
}

std::vector<OpponentProfile> normalize(const std::vector<OpponentProfile>& profiles) {
  std::vector<OpponentProfile> out(COUNT);
  for (std::size_t i = 0; i < out.size() && i < profiles.size(); ++i) {
    const OpponentProfile& p = profiles[i];
    if (p.difficulty >= -1 && p.difficulty <= 2) out[i].difficulty = p.difficulty;
    if (p.aggression >= 0 && p.aggression <= 2) out[i].aggression = p.aggression;
  }
  return out;
}

OpponentProfile resolve(const std::vector<OpponentProfile>& profiles, int seat, int default_level) {
  const auto all = normalize(profiles);
  OpponentProfile profile = all[static_cast<std::size_t>(std::clamp(seat - 1, 0, COUNT - 1))];
  if (profile.difficulty == -1) profile.difficulty = std::clamp(default_level, 0, 2);
  return profile;
}

OpponentProfile resolve(const json& profiles, int seat, int default_level) {
  return resolve(normalize(profiles), seat, default_level);
}

std::vector<OpponentProfile> snapshot(const std::vector<OpponentProfile>& profiles, int count, int default_level) {
  const auto all = normalize(profiles);
  std::vector<OpponentProfile> out;
  for (int seat = 1; seat < count; ++seat) out.push_back(resolve(all, seat, default_level));
  return out;
}

std::vector<OpponentProfile> snapshot(const json& profiles, int count, int default_level) {
  return snapshot(normalize(profiles), count, default_level);
}

std::string label(int difficulty, int aggression) {
  std::string out(LEVELS[static_cast<std::size_t>(std::clamp(difficulty, 0, 2))]);
  out += " · ";
  out += STYLES[static_cast<std::size_t>(std::clamp(aggression, 0, 2))];
  return out;
}

std::string label(const OpponentProfile& profile) { return label(profile.difficulty, profile.aggression); }

std::vector<OpponentProfile> record_snapshot(const json& record, int event_count) {
  if (!record.is_object()) return {};
  if (const auto changes = record.find("opponent_changes"); changes != record.end() && changes->is_array()) {
    const json* chosen = nullptr;
    long long chosen_event = -1;
    for (const json& change : *changes) {
      if (!change.is_object()) continue;
      long long event = 0;
      if (!integral_in(change, "event", 0, event_count, event)) continue;
      const auto profiles = change.find("profiles");
      if (profiles == change.end() || !profiles->is_array()) continue;
      if (event >= chosen_event) {  // on equal events the later entry wins
        chosen_event = event;
        chosen = &*profiles;
      }
    }
    if (chosen != nullptr) return normalize(*chosen);
  }
  if (const auto opponents = record.find("opponents"); opponents != record.end() && opponents->is_array()) {
    return normalize(*opponents);
  }
  return {};
}

json to_json_value(const OpponentProfile& profile) {
  return {{"difficulty", profile.difficulty}, {"aggression", profile.aggression}};
}

json to_json_value(const std::vector<OpponentProfile>& profiles) {
  json out = json::array();
  for (const OpponentProfile& p : profiles) out.push_back(to_json_value(p));
  return out;
}

}  // namespace qm::Profiles
