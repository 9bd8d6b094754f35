// History: completed hands kept as one compact JSON file each in the hands directory.
// It names every deal with a short id, writes files atomically (Store::write_atomically, so readers
// never see half a file and a failed save leaves the earlier file intact), reads files back under
// a size cap, and rebuilds a table from a stored record, refusing the record unless every field
// passes its check (Store::is_integer, Store::clean_text) and the rules engine reproduces the
// stored events and result exactly.
// Nothing here throws; failures are messages or error codes, and reads never touch the disk's contents.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/store_io.h"
#include "poker/table.h"

namespace qm::History {

// The hands directory's name under the per-user data directory.
inline constexpr std::string_view DIRECTORY = "hands";
// Files longer than this are refused before parsing.
inline constexpr std::uintmax_t MAX_BYTES = 3145728;
// Stored records nest a handful of levels; anything deeper is refused so later recursive
// walks (writing, comparing) of a hostile file cannot exhaust the stack.
inline constexpr int MAX_DEPTH = 64;
// Per-record caps checked by replay.
inline constexpr int MAX_EVENTS = 1000;
inline constexpr int SEAT_NAME_LIMIT = 12;

// "QM-" and 16 upper-case hex digits of SHA-256 over the deal (hand, button, blinds, starting
// stacks, deck), independent of the actions; "待校验" when the stacks or the deck is not a list.
std::string hand_id(const nlohmann::json& record);

// Writes `record` compactly to directory/filename with Store::write_atomically (a temporary file
// of its own, ending in ".tmp", renamed over the target). Empty error_code on success. A name with
// a directory part or not ending in ".json" gives invalid_argument; the directory (with parents)
// is created when missing. On any failure an earlier file of that name is untouched and no
// partial target is left.
std::error_code save(const nlohmann::json& record, const std::string& filename,
                     const std::filesystem::path& directory);

// Hand file names (bare names ending in ".json", not directories) in descending character order:
// with the root's names, the newest table first and its latest hand first. Empty when the
// directory does not exist or cannot be read.
std::vector<std::string> files(const std::filesystem::path& directory);

// {"record": object} or {"error": "无法读取牌局文件" | "牌局文件过大" | "记录格式损坏"}.
nlohmann::json read_record(const std::filesystem::path& path);

// One step of a replay. Event frames carry the recorded event and seat 0's view with the actor
// cleared and no legal set; decision frames (decision == true) come just before each action and
// carry only the seat to act in event.seat, with seat 0's view as it stood (actor and legal set).
// A frame keeps only the part of the view that changes within the hand (a view per frame, with
// its seat, card and event lists, cost more than replaying the rules); ReplayResult::view_at
// gives its complete view, the events being the first event_count of ReplayResult::events.
struct Frame {
  TableEvent event;
  ViewMoment moment;
  bool decision = false;
  std::size_t event_count = 0;
};

struct ReplayResult {
  std::string error;               // empty on success, else the refusal message and nothing else is set
  std::vector<Frame> frames;
  std::vector<TableEvent> events;  // every event of the replayed hand, in order (the frames' events)
  // The record passed in, unchanged: shared with a caller that passed it shared, else the result's own.
  std::shared_ptr<const nlohmann::json> record;
  int net = 0;                     // seat 0's stack after the replay minus its starting stack
  PlayerView final_view;           // seat 0's view after the replay, events included
  std::unique_ptr<Table> game;     // the rebuilt table, ready to continue an unfinished hand

  bool ok() const { return error.empty(); }
  // Frame `frame`'s view: exactly seat 0's view at that moment (actor and legal set as the frame
  // shows them), events included. An empty PlayerView when frame is out of range.
  PlayerView view_at(std::size_t frame) const;
};

// {"event": …, "view": …, "decision": …} of frame `frame`, the view complete (as view_at gives it);
// a decision frame's event is {"kind": "decision", "seat": s}. Empty object when out of range.
nlohmann::json to_json_value(const ReplayResult& replay, std::size_t frame);

// Rebuilds the hand of `record` through a fresh table, with every check in order and its message.
// require_complete = false accepts a hand cut off mid-way (session restore, the arena's saved hand).
ReplayResult replay(const nlohmann::json& record, bool require_complete = true);
// The same for a record handed over: it moves into the result instead of being copied (a refused
// record is dropped).
ReplayResult replay(nlohmann::json&& record, bool require_complete = true);
// The same for a record the caller keeps shared (a list of stored hands): the result shares it, so
// neither a copy nor its release is paid per replay. A null pointer is replayed as a null record.
ReplayResult replay(std::shared_ptr<const nlohmann::json> record, bool require_complete = true);
// The replay's verdict alone: "" when replay would accept the record, else the same message.
// It runs every check and the rebuild but takes no views, for callers that only need to know
// whether a stored record may be trusted (listing scans, imports, the command line).
std::string verify(const nlohmann::json& record, bool require_complete = true);

}  // namespace qm::History
