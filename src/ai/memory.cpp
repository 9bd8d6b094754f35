#include "ai/memory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "ai/text.h"
#include "poker/store_io.h"

namespace qm::ai {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// A companion file is four brackets deep (store, companion, memory, list); anything much deeper is
// not ours and is refused before the parser recurses into it.
constexpr int MAX_DEPTH = 16;

// A finite number truncated and held to low..high; anything else (booleans and texts included)
// gives `fallback`.
std::int64_t bounded(const json& value, std::int64_t low, std::int64_t high, std::int64_t fallback) {
  if (value.is_number_unsigned()) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), static_cast<std::uint64_t>(high)));
  }
  if (value.is_number_integer()) return std::clamp<std::int64_t>(value.get<std::int64_t>(), low, high);
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number)) return fallback;
    return static_cast<std::int64_t>(
        std::clamp(std::trunc(number), static_cast<double>(low), static_cast<double>(high)));
  }
  return fallback;
}

// The last `keep` elements of a list, each cleaned to `limit` (non-texts become "").
ordered_json text_tail(const json& list, std::size_t keep, std::size_t limit) {
  ordered_json out = ordered_json::array();
  if (!list.is_array()) return out;
  const std::size_t skip = list.size() > keep ? list.size() - keep : 0;
  for (std::size_t i = skip; i < list.size(); ++i) out.push_back(Config::clean(list[i], limit));
  return out;
}

// The memory with its keys in their documented order (the stored form).
ordered_json memory_value(const json& value) {
  const json& hands = Store::field(value, "hands");
  ordered_json out = ordered_json::object();
  out["hands"] = bounded(hands, 0, AIMemory::COUNTER_MAX, 0);
  out["hero_vpip"] = bounded(Store::field(value, "hero_vpip"), 0, AIMemory::COUNTER_MAX, 0);
  out["hero_raises"] = bounded(Store::field(value, "hero_raises"), 0, AIMemory::COUNTER_MAX, 0);
  out["hero_folds"] = bounded(Store::field(value, "hero_folds"), 0, AIMemory::COUNTER_MAX, 0);
  out["recent"] = text_tail(Store::field(value, "recent"), AIMemory::RECENT_LIMIT, AIMemory::RECENT_TEXT);
  out["seen"] = text_tail(Store::field(value, "seen"), AIMemory::SEEN_LIMIT, AIMemory::SEEN_TEXT);
  return out;
}

// One stored companion from its settings, levels and memory. The settings go through the seat
// normaliser as the first seat, so an empty name becomes the first default seat name.
ordered_json companion_value(const std::string& id, const json& settings, std::int64_t difficulty,
                             std::int64_t aggression, const json& memory) {
  const SeatSettings seat = Config::seats(json::array({settings}))[0];
  ordered_json out = ordered_json::object();
  out["enabled"] = true;
  out["name"] = seat.name;
  out["persona"] = seat.persona;
  out["companion_id"] = id;
  out["service_id"] = seat.service_id;
  out["difficulty"] = difficulty;
  out["aggression"] = aggression;
  out["memory"] = memory_value(memory);
  return out;
}

const char* yes_no(bool value) { return value ? "true" : "false"; }

// Whole seconds since the Unix epoch, "-", and a microsecond tick of the monotonic clock.
std::string fresh_id() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto tick = std::chrono::steady_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count()) + "-" +
         std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(tick).count());
}

}  // namespace

AIMemory::AIMemory(std::filesystem::path file) : file_(std::move(file)) { load(); }

void AIMemory::load() {
  companions_ = ordered_json::object();
  load_error_.clear();

  // 1. A missing file is a new store; a present one that cannot be used is damaged.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file_, ec);
  if (status.type() == std::filesystem::file_type::not_found) return;
  const std::string damaged(DAMAGED_ERROR);
  if (ec || status.type() != std::filesystem::file_type::regular) {
    load_error_ = damaged;
    return;
  }
  const std::uintmax_t size = std::filesystem::file_size(file_, ec);
  if (ec || size > MAX_BYTES) {
    load_error_ = damaged;
    return;
  }
  std::ifstream in(file_, std::ios::binary);
  if (!in) {
    load_error_ = damaged;
    return;
  }
  // Read one byte past the cap so a file that grew since the size check is still refused.
  std::string bytes(static_cast<std::size_t>(MAX_BYTES) + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) {
    load_error_ = damaged;
    return;
  }
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > MAX_BYTES || !Store::nesting_within(bytes, MAX_DEPTH)) {
    load_error_ = damaged;
    return;
  }
  // Parsed in file order: the first MAX_COMPANIONS keys are the ones that count.
  const ordered_json ordered = ordered_json::parse(bytes, nullptr, false);
  if (!ordered.is_object()) {
    load_error_ = damaged;
    return;
  }

  // 2. The first MAX_COMPANIONS keys in file order; a key that cleaning would change (empty, too
  // long, control characters, broken UTF-8) or whose value is no object is skipped.
  std::size_t looked_at = 0;
  for (auto it = ordered.begin(); it != ordered.end() && looked_at < MAX_COMPANIONS; ++it, ++looked_at) {
    const std::string& id = it.key();
    if (id.empty() || Config::clean(id, ID_LIMIT) != id || !it.value().is_object()) continue;
    // 3. Normalised as seat settings, bound to its own id, with its levels and memory.
    const json value = it.value();
    companions_[id] = companion_value(id, value, bounded(Store::field(value, "difficulty"), 0, 2, 1),
                                      bounded(Store::field(value, "aggression"), 0, 2, 0),
                                      Store::field(value, "memory"));
  }
}

bool AIMemory::has(const std::string& id) const { return companions_.contains(id); }

json AIMemory::normalize(const json& value) { return json(memory_value(value)); }

json AIMemory::observe(const json& memory, const PlayerView& view, int seat, const std::string& hand_identity) {
  json out = normalize(memory);
  const std::string identity = Config::clean(hand_identity, SEEN_TEXT);
  if (view.phase != Phase::Complete) return out;
  for (const json& seen : out["seen"]) {
    if (seen == identity) return out;
  }

  bool vpip = false;
  bool raised = false;
  bool folded = false;
  bool showdown = view.result.valid && view.result.showdown;
  std::string own;
  for (const TableEvent& event : view.events) {
    if (event.kind == EventKind::Finish && !view.result.valid) showdown = event.showdown;
    if (event.kind != EventKind::Action) continue;
    if (event.seat == 0) {
      if (event.phase == Phase::Preflop && (event.action == "call" || event.action == "raise")) vpip = true;
      if (event.action == "raise") raised = true;
      if (event.action == "fold") folded = true;
    }
    if (event.seat == seat) {
      if (!own.empty()) own += ",";
      own += std::string(phase_name(event.phase)) + ":" + event.action + ":" + std::to_string(event.to);
    }
  }

  out["hands"] = out["hands"].get<std::int64_t>() + 1;
  if (vpip) out["hero_vpip"] = out["hero_vpip"].get<std::int64_t>() + 1;
  if (raised) out["hero_raises"] = out["hero_raises"].get<std::int64_t>() + 1;
  if (folded) out["hero_folds"] = out["hero_folds"].get<std::int64_t>() + 1;
  const std::string summary = hand_identity + "；自己的行动 " + own + "；玩家主动入池=" + yes_no(vpip) +
                              "，加注=" + yes_no(raised) + "，弃牌=" + yes_no(folded) + "；摊牌=" + yes_no(showdown);
  out["recent"].push_back(Config::clean(summary, RECENT_TEXT));
  out["seen"].push_back(identity);
  return normalize(out);
}

std::string AIMemory::save() {
  if (!load_error_.empty()) return std::string(DAMAGED_ERROR);
  std::error_code ec;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) return std::string(SAVE_ERROR);
  // Every text here went through the cleaning (valid UTF-8); replace is a guard, not a repair.
  const std::string bytes = companions_.dump(-1, ' ', false, json::error_handler_t::replace);
  // A store the next start could not load is not written.
  if (bytes.size() > MAX_BYTES) return std::string(SAVE_ERROR);
  if (Store::write_atomically(file_, bytes)) return std::string(SAVE_ERROR);
  return {};
}

std::string AIMemory::create(const SeatSettings& seat, const OpponentProfile& profile, const json& memory) {
  if (companions_.size() >= MAX_COMPANIONS) return {};
  std::string id = fresh_id();
  while (has(id)) {
    // Two companions created within one microsecond: the next tick is just as fresh.
    const std::size_t dash = id.find('-');
    id = id.substr(0, dash + 1) + std::to_string(std::stoll(id.substr(dash + 1)) + 1);
  }
  const int difficulty = profile.difficulty < 0 ? 1 : std::clamp(profile.difficulty, 0, 2);
  companions_[id] = companion_value(id, to_json_value(seat), difficulty, std::clamp(profile.aggression, 0, 2), memory);
  if (!save().empty()) {
    companions_.erase(id);
    return {};
  }
  return id;
}

bool AIMemory::remove(const std::string& id) {
  if (!has(id)) return false;
  companions_.erase(id);
  return true;
}

bool AIMemory::set_memory(const std::string& id, const json& memory) {
  if (!has(id)) return false;
  companions_[id]["memory"] = memory_value(memory);
  return true;
}

bool AIMemory::rename(const std::string& id, const std::string& name) {
  const std::string cleaned = Config::clean(name, NAME_LIMIT);
  if (!has(id) || cleaned.empty()) return false;
  companions_[id]["name"] = cleaned;
  return true;
}

bool AIMemory::update(const std::string& id, const SeatSettings& seat, int difficulty, int aggression) {
  if (!has(id)) return false;
  ordered_json& companion = companions_[id];
  const SeatSettings normal = Config::seats(json::array({to_json_value(seat)}))[0];
  companion["name"] = normal.name;
  companion["persona"] = normal.persona;
  companion["service_id"] = normal.service_id;
  companion["difficulty"] = std::clamp(difficulty, 0, 2);
  companion["aggression"] = std::clamp(aggression, 0, 2);
  return true;
}

void AIMemory::restore(ordered_json snapshot) {
  if (snapshot.is_object()) companions_ = std::move(snapshot);
}

}  // namespace qm::ai
