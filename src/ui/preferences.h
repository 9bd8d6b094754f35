// Preferences: the user's settings file, preferences.cfg in the data directory, and the complete
// value dictionary the settings screen and the root exchange.
//
// The file is sectioned key=value text ("[ui]", "[table]", "[ai]"), each value written as a JSON
// literal, so that a value keeps its type: `bb=true` is a boolean and `bb=1` an integer that a
// boolean key ignores. Reading never fails: a missing, unreadable or damaged file (a line that is
// neither a section, a comment nor key=value; a file past its size cap) yields the defaults, and
// within a sound file each malformed or out-of-type value alone falls back to its default. Writing
// replaces the file atomically (a temporary file, synced and renamed), so a failed save leaves
// the previous file whole. No key for a model service is ever written: the dictionary's "ai_key"
// and "ai_keys" are for the credential store alone and never reach the file.
// Plain functions, no Qt; nothing throws.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

namespace qm::Preferences {

inline constexpr std::string_view FILE_NAME = "preferences.cfg";
// A settings file is a few kilobytes; anything past this is not one.
inline constexpr std::uintmax_t MAX_BYTES = 262144;
inline constexpr std::size_t COACH_SERVICE_LIMIT = 48;

// One key of the "ui" section: a boolean, or an integer held to 0..max.
struct UiKey {
  std::string_view key;
  bool boolean;
  int default_value;  // 0 or 1 for booleans
  int max;
};
inline constexpr std::array<UiKey, 20> UI_KEYS = {{
    {"sound", false, 1, 2},
    {"haptics", true, 0, 1},
    {"performance", false, 0, 1},
    {"bb", true, 1, 1},
    {"speed", false, 1, 2},
    {"fast_fold", true, 1, 1},
    {"sidebar", true, 0, 1},
    {"felt", false, 0, 1},
    {"four_color", true, 0, 1},
    {"motion", true, 1, 1},
    {"confirm_all_in", true, 1, 1},
    {"live_teaching", true, 1, 1},
    {"review_teaching", true, 1, 1},
    {"difficulty", false, 1, 2},
    {"coach_after", true, 0, 1},
    {"coach_auto", true, 0, 1},
    {"coach_detail", false, 0, 1},
    {"coach_side", false, 1, 1},
    {"ai_live_coach", true, 0, 1},
    {"ai_review_coach", true, 0, 1},
}};

// The complete dictionary of defaults: every ui key, "opponents" (eight profiles following the
// default level), "players" 2, "depth" 100, "ai_service" (empty service settings), "ai_profiles"
// (the bank with its default profile), "coach_service_id" "default" and "ai_seats" (eight
// disabled seats with the default names). `sidebar` replaces the table default of "sidebar".
nlohmann::json defaults(bool sidebar = false);

// Every value of a dictionary held to its key's rules (the loading rules below); keys it does not
// know are dropped, missing or malformed ones take their defaults.
nlohmann::json normalized(const nlohmann::json& values, bool sidebar = false);

// The file's sections as {section: {key: JSON value}}. damaged = true (and an empty object) for a
// text that is not a settings file; a value that is not a JSON literal (or nests deeper than a
// setting ever does) is left out, so its key falls back alone.
struct Parsed {
  nlohmann::json sections = nlohmann::json::object();
  bool damaged = false;
};
Parsed parse(std::string_view text);

// The values a parsed file gives, from the defaults: a boolean key takes only a stored boolean;
// an integer key only a stored integer, clamped to 0..2 for "speed", "difficulty" and "sound" and
// to 0..1 for the rest; "players" an integer clamped to 2..9; "depth" only 50, 100 or 200; the
// opponent profiles, service settings, profile bank and seats are normalised; the coach profile id
// is cleaned to 48 characters.
nlohmann::json values_from(const nlohmann::json& sections, bool sidebar = false);

// The file text for a dictionary (normalised first): every ui key, then the table and ai keys.
std::string format(const nlohmann::json& values);

enum class FileState { Missing, Read, Damaged };
struct Loaded {
  nlohmann::json values;
  FileState state = FileState::Missing;
};
// Never fails: the values and whether the file was missing, read, or present but unusable.
Loaded load(const std::filesystem::path& path, bool sidebar = false);
inline nlohmann::json load_values(const std::filesystem::path& path, bool sidebar = false) {
  return load(path, sidebar).values;
}

// Writes format(values) over `path` atomically (creating its directory). Empty on success.
std::error_code save_values(const nlohmann::json& values, const std::filesystem::path& path);

}  // namespace qm::Preferences
