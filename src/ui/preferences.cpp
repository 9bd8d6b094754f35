#include "ui/preferences.h"

#include <algorithm>
#include <fstream>

#include "ai/config.h"
#include "ai/services.h"
#include "poker/opponent_profiles.h"
#include "poker/store_io.h"

namespace qm::Preferences {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The deepest a stored value nests: a profile bank is a list of profiles holding a service.
constexpr int MAX_VALUE_DEPTH = 8;

const json& member(const json& object, std::string_view key) { return Store::field(object, key); }

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool valid_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The ui value under its key's rule, or the default.
json ui_value(const UiKey& key, const json& stored) {
  if (key.boolean) return stored.is_boolean() ? stored.get<bool>() : key.default_value != 0;
  if (!Store::is_integer(stored, INT64_MIN, INT64_MAX)) return key.default_value;
  return static_cast<int>(std::clamp<std::int64_t>(Store::integer_value(stored), 0, key.max));
}

int players_value(const json& stored) {
  if (!Store::is_integer(stored, INT64_MIN, INT64_MAX)) return 2;
  return static_cast<int>(std::clamp<std::int64_t>(Store::integer_value(stored), 2, 9));
}

int depth_value(const json& stored) {
  if (!Store::is_integer(stored, 50, 200)) return 100;
  const std::int64_t depth = Store::integer_value(stored);
  return depth == 50 || depth == 100 || depth == 200 ? static_cast<int>(depth) : 100;
}

std::string coach_service_value(const json& stored) {
  if (!stored.is_string()) return std::string(ai::Services::DEFAULT_ID);
  return Store::clean_text(stored, COACH_SERVICE_LIMIT);
}

// The dictionary from flat stored values (missing ones null), every value under its rule.
json shaped(const json& ui, const json& opponents, const json& players, const json& depth, const json& service,
            const json& profiles, const json& coach_service, const json& seats, bool sidebar) {
  json values = json::object();
  for (const UiKey& key : UI_KEYS) {
    const json& stored = member(ui, key.key);
    // The sidebar's default depends on the layout, which the caller knows.
    if (key.key == "sidebar" && !stored.is_boolean()) {
      values["sidebar"] = sidebar;
      continue;
    }
    values[std::string(key.key)] = ui_value(key, stored);
  }
  values["opponents"] = Profiles::to_json_value(Profiles::normalize(opponents));
  values["players"] = players_value(players);
  values["depth"] = depth_value(depth);
  const ai::ServiceSettings settings = ai::Config::service(service);
  values["ai_service"] = ai::to_json_value(settings);
  values["ai_profiles"] = ai::to_json_value(ai::Services::normalize(profiles, settings));
  values["coach_service_id"] = coach_service_value(coach_service);
  values["ai_seats"] = ai::to_json_value(ai::Config::seats(seats));
  return values;
}

}  // namespace

json defaults(bool sidebar) { return normalized(json::object(), sidebar); }

json normalized(const json& values, bool sidebar) {
  return shaped(values, member(values, "opponents"), member(values, "players"), member(values, "depth"),
                member(values, "ai_service"), member(values, "ai_profiles"), member(values, "coach_service_id"),
                member(values, "ai_seats"), sidebar);
}

Parsed parse(std::string_view text) {
  Parsed out;
  const auto damaged = [] {
    Parsed refused;
    refused.damaged = true;
    return refused;
  };
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark from an editor
  std::string section;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = trim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']' || !valid_name(line.substr(1, line.size() - 2))) return damaged();
      section = std::string(line.substr(1, line.size() - 2));
      if (!out.sections.contains(section)) out.sections[section] = json::object();
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || section.empty()) return damaged();
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    if (!valid_name(key)) return damaged();
    if (!Store::nesting_within(value, MAX_VALUE_DEPTH)) continue;
    json parsed = json::parse(value, nullptr, false);
    if (parsed.is_discarded()) continue;
    out.sections[section][std::string(key)] = std::move(parsed);
  }
  return out;
}

json values_from(const json& sections, bool sidebar) {
  const json& ui = member(sections, "ui");
  const json& table = member(sections, "table");
  const json& ai = member(sections, "ai");
  return shaped(ui, member(table, "opponents"), member(table, "players"), member(table, "depth"),
                member(ai, "service"), member(ai, "profiles"), member(ai, "coach_service_id"), member(ai, "seats"),
                sidebar);
}

std::string format(const json& raw) {
  // A dictionary without "sidebar" is written with it off; the root always passes one.
  const json values = normalized(raw);
  const auto line = [](std::string& out, std::string_view key, const json& value) {
    out += key;
    out += '=';
    out += value.dump(-1, ' ', false, json::error_handler_t::replace);
    out += '\n';
  };
  std::string out = "; Quillmere preferences: one JSON value per key\n[ui]\n";
  for (const UiKey& key : UI_KEYS) line(out, key.key, values[std::string(key.key)]);
  out += "\n[table]\n";
  line(out, "opponents", values["opponents"]);
  line(out, "players", values["players"]);
  line(out, "depth", values["depth"]);
  out += "\n[ai]\n";
  line(out, "service", values["ai_service"]);
  line(out, "profiles", values["ai_profiles"]);
  line(out, "coach_service_id", values["coach_service_id"]);
  line(out, "seats", values["ai_seats"]);
  return out;
}

Loaded load(const fs::path& path, bool sidebar) {
  Loaded out;
  out.values = defaults(sidebar);
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) return out;
  out.state = FileState::Damaged;
  if (error || !fs::is_regular_file(status)) return out;
  std::ifstream in(path, std::ios::binary);
  if (!in) return out;
  std::string text(MAX_BYTES + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return out;
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got > MAX_BYTES) return out;
  text.resize(got);
  const Parsed parsed = parse(text);
  if (parsed.damaged) return out;
  out.values = values_from(parsed.sections, sidebar);
  out.state = FileState::Read;
  return out;
}

std::error_code save_values(const json& values, const fs::path& path) {
  std::error_code error;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), error);
    if (error) return error;
  }
  return Store::write_atomically(path, format(values));
}

}  // namespace qm::Preferences
