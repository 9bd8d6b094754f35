#include "poker/history.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

#include "poker/crypto.h"

namespace qm::History {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using Store::clean_text;
using Store::field;
using Store::integer_value;
using Store::is_integer;

const json k_null;

// Non-throwing compact writer: texts that are not UTF-8 are written with replacement characters
// instead of raising a type error.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::FILE* open_file(const fs::path& path, bool write) {
#ifdef _WIN32
  return ::_wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
  return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

// A bare file name ending in ".json": no directory part of any platform, no embedded NUL.
bool hand_file_name(std::string_view name) {
  if (name.size() < 5 || !name.ends_with(".json")) return false;
  return name.find_first_of(std::string_view("/\\\0:", 4)) == std::string_view::npos;
}


json read_error(const char* message) { return {{"error", message}}; }

// Identity entries: numbers become integers so a record read back (numbers as doubles) keeps its
// id; a text stays as it is; any other value becomes its compact JSON text.
json identity_entry(const json& value) {
  if (value.is_number()) return integer_value(value);
  if (value.is_string()) return value;
  return compact(value);
}

std::int64_t identity_integer(const json& record, const char* key, std::int64_t fallback) {
  const json& value = field(record, key);
  return value.is_number() ? integer_value(value) : fallback;
}

// Typed comparison of a rebuilt hand with its stored JSON form. It gives exactly what comparing
// to_json_value of the rebuilt side with the stored value would (numbers equal by value whether
// stored as integers or doubles; objects equal when they hold the same keys with equal values),
// without building the rebuilt side's JSON, which would cost more than the replay itself.
bool same_number(const json& stored, std::int64_t expected) {
  if (const auto* u = stored.get_ptr<const json::number_unsigned_t*>()) {
    return expected >= 0 && *u == static_cast<std::uint64_t>(expected);
  }
  if (const auto* i = stored.get_ptr<const json::number_integer_t*>()) return *i == expected;
  if (const auto* f = stored.get_ptr<const json::number_float_t*>()) return *f == static_cast<double>(expected);
  return false;
}

bool same_text(const json& stored, std::string_view expected) {
  const auto* text = stored.get_ptr<const json::string_t*>();
  return text != nullptr && *text == expected;
}

bool same_bool(const json& stored, bool expected) {
  const auto* flag = stored.get_ptr<const json::boolean_t*>();
  return flag != nullptr && *flag == expected;
}

bool same_numbers(const json& stored, const std::vector<int>& expected) {
  if (!stored.is_array() || stored.size() != expected.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (!same_number(stored[i], expected[i])) return false;
  }
  return true;
}

// Seat-keyed maps are stored with decimal text keys.
template <class Map>
bool same_seat_map(const json& stored, const Map& expected) {
  if (!stored.is_object() || stored.size() != expected.size()) return false;
  for (const auto& [seat, value] : expected) {
    if (!same_number(field(stored, std::to_string(seat).c_str()), value)) return false;
  }
  return true;
}

bool same_per_seat(const json& stored, const std::vector<int>& per_seat) {
  if (!stored.is_object() || stored.size() != per_seat.size()) return false;
  for (std::size_t seat = 0; seat < per_seat.size(); ++seat) {
    if (!same_number(field(stored, std::to_string(seat).c_str()), per_seat[seat])) return false;
  }
  return true;
}

// A stored event's fields, found in one walk over its items instead of a map search per field:
// the replay reads every event twice (its action, then the comparison), and the searches were
// half of a replay's time. Fields of other names are not kept; `entry`'s size still counts them.
struct StoredEvent {
  const json* entry = nullptr;
  const json* kind = nullptr;
  const json* phase = nullptr;
  const json* seq = nullptr;
  const json* button = nullptr;
  const json* hand = nullptr;
  const json* seat = nullptr;
  const json* amount = nullptr;
  const json* action = nullptr;
  const json* paid = nullptr;
  const json* to = nullptr;
  const json* all_in = nullptr;
  const json* full_raise = nullptr;
  const json* board = nullptr;
  const json* pot = nullptr;
  const json* showdown = nullptr;
  const json* payouts = nullptr;

  bool is_action() const {
    const auto* text = kind != nullptr ? kind->get_ptr<const json::string_t*>() : nullptr;
    return text != nullptr && *text == "action";
  }
};

const json& value_of(const json* value) { return value != nullptr ? *value : k_null; }

// The length and first letters tell the event keys apart, so each key is compared in full once.
const json** slot_of(StoredEvent& event, std::string_view key) {
  const auto pick = [&](const json*& slot, std::string_view name) { return key == name ? &slot : nullptr; };
  switch (key.size()) {
    case 2: return pick(event.to, "to");
    case 3: return key[0] == 's' ? pick(event.seq, "seq") : pick(event.pot, "pot");
    case 4:
      switch (key[0]) {
        case 'k': return pick(event.kind, "kind");
        case 's': return pick(event.seat, "seat");
        case 'h': return pick(event.hand, "hand");
        default: return pick(event.paid, "paid");
      }
    case 5: return key[0] == 'p' ? pick(event.phase, "phase") : pick(event.board, "board");
    case 6:
      if (key[0] == 'b') return pick(event.button, "button");
      if (key[1] == 'm') return pick(event.amount, "amount");
      return key[1] == 'c' ? pick(event.action, "action") : pick(event.all_in, "all_in");
    case 7: return pick(event.payouts, "payouts");
    case 8: return pick(event.showdown, "showdown");
    case 10: return pick(event.full_raise, "full_raise");
    default: return nullptr;
  }
}

StoredEvent read_event(const json& entry) {
  StoredEvent event;
  event.entry = &entry;
  if (const auto* items = entry.get_ptr<const json::object_t*>()) {
    for (const auto& [key, value] : *items) {
      if (const json** slot = slot_of(event, key)) *slot = &value;
    }
  }
  return event;
}

bool same_event(const StoredEvent& stored, const TableEvent& event) {
  if (!stored.entry->is_object() || !same_text(value_of(stored.kind), event_kind_name(event.kind)) ||
      !same_text(value_of(stored.phase), phase_name(event.phase)) || !same_number(value_of(stored.seq), event.seq)) {
    return false;
  }
  const std::size_t size = stored.entry->size();
  switch (event.kind) {
    case EventKind::Start:
      return size == 5 && same_number(value_of(stored.button), event.button) &&
             same_number(value_of(stored.hand), event.hand);
    case EventKind::Blind:
    case EventKind::Refund:
      return size == 5 && same_number(value_of(stored.seat), event.seat) &&
             same_number(value_of(stored.amount), event.amount);
    case EventKind::Action:
      return size == 9 && same_number(value_of(stored.seat), event.seat) &&
             same_text(value_of(stored.action), event.action) && same_number(value_of(stored.paid), event.paid) &&
             same_number(value_of(stored.to), event.to) && same_bool(value_of(stored.all_in), event.all_in) &&
             same_bool(value_of(stored.full_raise), event.full_raise);
    case EventKind::Street:
      return size == 4 && same_numbers(value_of(stored.board), event.board);
    case EventKind::Finish:
      return size == 6 && same_number(value_of(stored.pot), event.pot) &&
             same_bool(value_of(stored.showdown), event.showdown) &&
             same_per_seat(value_of(stored.payouts), event.payouts);
  }
  return false;
}

bool same_evaluation(const json& stored, const Evaluation& evaluation) {
  if (!stored.is_object()) return false;
  if (evaluation.empty()) return stored.empty();
  return stored.size() == 5 && same_number(field(stored, "score"), evaluation.score) &&
         same_number(field(stored, "category"), evaluation.category) && same_text(field(stored, "name"), evaluation.name) &&
         same_numbers(field(stored, "kickers"), evaluation.kickers) && same_numbers(field(stored, "cards"), evaluation.cards);
}

bool same_result(const json& stored, const HandResult& result) {
  if (!stored.is_object()) return false;
  if (!result.valid) return stored.empty();
  if (stored.size() != 6 || !same_bool(field(stored, "showdown"), result.showdown) ||
      !same_number(field(stored, "pot"), result.pot) || !same_per_seat(field(stored, "payouts"), result.payouts) ||
      !same_numbers(field(stored, "contributions"), result.contributions)) {
    return false;
  }
  const json& pots = field(stored, "pots");
  if (!pots.is_array() || pots.size() != result.pots.size()) return false;
  for (std::size_t i = 0; i < result.pots.size(); ++i) {
    const PotEntry& pot = result.pots[i];
    const json& entry = pots[i];
    if (!entry.is_object() || entry.size() != 4 || !same_number(field(entry, "amount"), pot.amount) ||
        !same_numbers(field(entry, "eligible"), pot.eligible) || !same_numbers(field(entry, "winners"), pot.winners) ||
        !same_seat_map(field(entry, "shares"), pot.shares)) {
      return false;
    }
  }
  const json& ranks = field(stored, "ranks");
  if (!ranks.is_object() || ranks.size() != result.ranks.size()) return false;
  for (const auto& [seat, evaluation] : result.ranks) {
    if (!same_evaluation(field(ranks, std::to_string(seat).c_str()), evaluation)) return false;
  }
  return true;
}

}  // namespace

std::string hand_id(const json& record) {
  const json& stacks = field(record, "starting_stacks");
  const json& deck = field(record, "deck");
  if (!stacks.is_array() || !deck.is_array()) return "待校验";
  json stack_entries = json::array();
  for (const json& entry : stacks) stack_entries.push_back(identity_entry(entry));
  json deck_entries = json::array();
  for (const json& entry : deck) deck_entries.push_back(identity_entry(entry));
  const json identity = json::array({identity_integer(record, "hand", 0), identity_integer(record, "button", 0),
                                     identity_integer(record, "small_blind", 5),
                                     identity_integer(record, "big_blind", 10), std::move(stack_entries),
                                     std::move(deck_entries)});
  std::string digits = sha256_hex(compact(identity)).substr(0, 16);
  std::transform(digits.begin(), digits.end(), digits.begin(),
                 [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
  return "QM-" + digits;
}

std::error_code save(const json& record, const std::string& filename, const fs::path& directory) {
  // Only a bare hand file name: anything else could land outside the hands directory.
  if (!hand_file_name(filename)) return std::make_error_code(std::errc::invalid_argument);
  // The directory, created with its parents on first use.
  std::error_code error;
  if (!directory.empty()) {
    fs::create_directories(directory, error);
    if (error) return error;
    if (!fs::is_directory(directory, error)) return error ? error : std::make_error_code(std::errc::not_a_directory);
  }
  // Write beside the target and move it over.
  return Store::write_atomically(directory / filename, compact(record));
}

std::vector<std::string> files(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(directory, error);
  for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!name.ends_with(".json")) continue;
    std::error_code type_error;
    if (it->is_directory(type_error)) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), std::greater<>());
  return names;
}

json read_record(const fs::path& path) {
  // Only regular files are opened: a pipe or a device under a hand file's name would block or
  // never end.
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::is_regular_file(status)) return read_error("无法读取牌局文件");
  std::FILE* file = open_file(path, false);
  if (file == nullptr) return read_error("无法读取牌局文件");
  const std::uintmax_t size = fs::file_size(path, error);
  if (!error && size > MAX_BYTES) {
    std::fclose(file);
    return read_error("牌局文件过大");
  }
  // Read at most one byte past the cap, so a file that grows after the size check is still refused.
  std::string text;
  text.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(error ? MAX_BYTES + 1 : size + 1, MAX_BYTES + 1)));
  std::size_t filled = 0;
  bool failed = false;
  while (filled < MAX_BYTES + 1) {
    if (filled == text.size()) text.resize(std::min<std::size_t>(text.size() * 2 + 4096, MAX_BYTES + 1));
    const std::size_t got = std::fread(text.data() + filled, 1, text.size() - filled, file);
    filled += got;
    if (got == 0) {
      failed = std::ferror(file) != 0;
      break;
    }
  }
  std::fclose(file);
  if (failed) return read_error("无法读取牌局文件");
  if (filled > MAX_BYTES) return read_error("牌局文件过大");
  text.resize(filled);
  // The parser takes a NUL byte for the end of its input and would accept whatever follows it,
  // so a record with a tail of garbage behind a NUL would pass. JSON text never holds a raw NUL
  // (not in strings, not between tokens), so any NUL means the bytes are not one JSON document.
  if (text.find('\0') != std::string::npos) return read_error("记录格式损坏");
  if (!Store::nesting_within(text, MAX_DEPTH)) return read_error("记录格式损坏");
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return read_error("记录格式损坏");
  return {{"record", std::move(parsed)}};
}

PlayerView ReplayResult::view_at(std::size_t frame) const {
  if (frame >= frames.size()) return PlayerView{};
  PlayerView view = view_of(frames[frame].moment, final_view);
  const std::size_t count = std::min(frames[frame].event_count, events.size());
  view.events.assign(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(count));
  return view;
}

json to_json_value(const ReplayResult& replay, std::size_t frame) {
  if (frame >= replay.frames.size()) return json::object();
  const Frame& shown = replay.frames[frame];
  json event = shown.decision ? json{{"kind", "decision"}, {"seat", shown.event.seat}} : qm::to_json_value(shown.event);
  return {{"event", std::move(event)}, {"view", qm::to_json_value(replay.view_at(frame))}, {"decision", shown.decision}};
}

namespace {

// Everything of the replay but the copy of the record into the result, so that callers handing
// the record over do not pay for a deep copy. Without frames the same checks run, but no views
// are taken: those copies of the table cost several times the rules themselves.
ReplayResult rebuild(const json& record, bool require_complete, bool with_frames) {
  const auto fail = [](std::string message) {
    ReplayResult refused;
    refused.error = std::move(message);
    return refused;
  };

  // Field checks, in order; the first failure names the record's fault.
  if (!is_integer(field(record, "schema_version"), 1, 1)) return fail("暂不支持此版本的记录");
  const json& stored_stacks = field(record, "starting_stacks");
  if (!stored_stacks.is_array() || stored_stacks.size() < 2 || stored_stacks.size() > 9) return fail("座位数据无效");
  // A hand file's own seat count (readers accept files without it) must name the same table.
  const json& table_size = field(record, "table_size");
  if (!table_size.is_null()) {
    const auto seats = static_cast<std::int64_t>(stored_stacks.size());
    if (!is_integer(table_size, seats, seats)) return fail("座位数据无效");
  }
  std::vector<int> stacks;
  stacks.reserve(stored_stacks.size());
  for (const json& stack : stored_stacks) {
    if (!is_integer(stack, 0, 100000000)) return fail("筹码数据无效");
    stacks.push_back(static_cast<int>(integer_value(stack)));
  }
  const json& small_blind = field(record, "small_blind");
  const json& big_blind = field(record, "big_blind");
  if (!is_integer(small_blind, 1, 1000000) || !is_integer(big_blind, 1, 1000000)) return fail("盲注数据无效");
  if (integer_value(big_blind) < integer_value(small_blind)) return fail("盲注大小无效");
  const int seat_count = static_cast<int>(stacks.size());
  const json& button = field(record, "button");
  const json& hand = field(record, "hand");
  if (!is_integer(button, 0, seat_count - 1) || !is_integer(hand, 1, 100000000)) return fail("牌局编号无效");
  const json& stored_deck = field(record, "deck");
  if (!stored_deck.is_array() || stored_deck.size() != DECK_SIZE) return fail("牌堆数据无效");
  std::vector<int> deck;
  deck.reserve(DECK_SIZE);
  for (const json& card : stored_deck) {
    if (!is_integer(card, 0, DECK_SIZE - 1)) return fail("牌堆数据无效");
    deck.push_back(static_cast<int>(integer_value(card)));
  }
  const json& stored_events = field(record, "events");
  if (!stored_events.is_array() || stored_events.size() > static_cast<std::size_t>(MAX_EVENTS)) {
    return fail("操作记录无效");
  }

  // 1. A table with the stored stacks and blinds; the deck is given, so the seed never matters.
  ReplayResult out;
  auto game = std::make_unique<Table>(stacks, static_cast<int>(integer_value(small_blind)),
                                      static_cast<int>(integer_value(big_blind)), 0);
  const json& names = field(record, "seat_names");
  if (names.is_array()) {
    const std::size_t named = std::min<std::size_t>(names.size(), stacks.size());
    for (std::size_t i = 0; i < named; ++i) {
      std::string name = clean_text(names[i], SEAT_NAME_LIMIT);
      if (!name.empty()) game->seats[i].name = std::move(name);
    }
  }
  // 2. The started hand carries the record's number.
  game->hand_number = static_cast<int>(integer_value(hand)) - 1;
  // 3. Every recorded event becomes a frame; the observer's view may name an actor that is about
  // to change, so event frames show none. The frames keep only what changes within the hand, and
  // the events list once for all of them (copied into every frame it made the replay quadratic).
  std::vector<StoredEvent> entries;
  entries.reserve(stored_events.size());
  for (const json& entry : stored_events) entries.push_back(read_event(entry));
  if (with_frames) {
    // One frame per event and one more per action: reserving exactly keeps the one large
    // allocation as small as it can be.
    const auto actions = std::count_if(entries.begin(), entries.end(), [](const StoredEvent& e) { return e.is_action(); });
    out.frames.reserve(entries.size() + static_cast<std::size_t>(actions));
    game->moment_observer = [&frames = out.frames](const TableEvent& event, const ViewMoment& moment) {
      Frame& frame = frames.emplace_back();
      frame.event = event;
      frame.event_count = static_cast<std::size_t>(event.seq) + 1;
      frame.moment = moment;
      frame.moment.actor = -1;
      frame.moment.legal = LegalActions{};
    };
  }
  // 4. Deal exactly the stored deck from the stored button (into a list sized for the stored hand).
  game->events.reserve(entries.size());
  if (std::string refusal = game->start_hand(static_cast<int>(integer_value(button)), deck); !refusal.empty()) {
    return fail(std::move(refusal));
  }
  // 5. Apply the stored decisions; everything else the engine must recompute by itself.
  for (const StoredEvent& entry : entries) {
    if (!entry.entry->is_object()) return fail("操作格式损坏");
    if (!entry.is_action()) continue;
    const json& seat = value_of(entry.seat);
    const json& to = value_of(entry.to);
    if (!is_integer(seat, 0, seat_count - 1) || !is_integer(to, 0, 900000000)) return fail("下注格式损坏");
    const auto* action = value_of(entry.action).get_ptr<const json::string_t*>();
    if (action == nullptr || (*action != "fold" && *action != "check" && *action != "call" && *action != "raise")) {
      return fail("未知操作");
    }
    if (with_frames) {
      Frame& decision = out.frames.emplace_back();
      decision.decision = true;
      decision.event.kind = EventKind::Action;
      decision.event.phase = game->phase;
      decision.event.seq = -1;
      decision.event.seat = game->actor;
      decision.event_count = game->events.size();
      decision.moment = game->moment_for(0);
    }
    const std::string refusal =
        game->act(static_cast<int>(integer_value(seat)), *action, static_cast<int>(integer_value(to)));
    if (!refusal.empty()) return fail("无法重建牌局：" + refusal);
  }
  // 6. The table outlives this call; its observer must not keep pointing into our frames.
  game->moment_observer = nullptr;
  // 7.
  if (require_complete && game->phase != Phase::Complete) return fail("记录尚未完成");
  // 8. Stored numbers may be doubles and the rebuilt ones integers; they compare by value, which is
  // what a write and read of both sides would give. The comparison follows the rebuilt hand's
  // shape, so it never descends into a hostile stored value further than a real record goes.
  bool same = entries.size() == game->events.size();
  for (std::size_t i = 0; same && i < game->events.size(); ++i) same = same_event(entries[i], game->events[i]);
  if (!same || !same_result(field(record, "result"), game->result)) return fail("记录与规则重算结果不一致");
  // A stored id (readers accept files without one) names the deal; one that the deal does not
  // give back means the deal was edited after the id was taken, even when the edit replays (a
  // folded seat's stack, two deck cards never dealt).
  const json& stored_id = field(record, "id");
  if (!stored_id.is_null() && !same_text(stored_id, hand_id(record))) return fail("记录与规则重算结果不一致");
  // 9.
  out.net = game->seats[0].stack - stacks[0];
  if (with_frames) {
    out.final_view = game->view_for(0);
    out.events = game->events;
  }
  out.game = std::move(game);
  return out;
}

}  // namespace

ReplayResult replay(const json& record, bool require_complete) {
  ReplayResult out = rebuild(record, require_complete, true);
  if (out.ok()) out.record = std::make_shared<const json>(record);
  return out;
}

ReplayResult replay(json&& record, bool require_complete) {
  ReplayResult out = rebuild(record, require_complete, true);
  if (out.ok()) out.record = std::make_shared<const json>(std::move(record));
  return out;
}

ReplayResult replay(std::shared_ptr<const json> record, bool require_complete) {
  ReplayResult out = rebuild(record != nullptr ? *record : k_null, require_complete, true);
  if (out.ok()) out.record = std::move(record);
  return out;
}

std::string verify(const json& record, bool require_complete) {
  return rebuild(record, require_complete, false).error;
}

}  // namespace qm::History
