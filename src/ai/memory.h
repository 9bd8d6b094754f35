// AIMemory: the companion store, the long-term opponents the user saved, kept in one JSON file
// (ai/companions.json in the data directory) mapping companion id -> companion, plus the rules of a
// model seat's memory of the user's public habits.
//
// A companion is an AI seat's settings (enabled always true, companion_id equal to its own id)
// plus "difficulty" (0..2), "aggression" (0..2) and "memory" (a normalised companion memory).
// Guarantees:
//  - Loading never fails: a missing file is an empty store; every entry is normalised on the way in.
//  - A file that is present but cannot be used (unreadable, longer than MAX_BYTES, or not a JSON
//    object) also loads as an empty store, but load_error() says so and save() refuses, so the
//    user's companions are never replaced by an empty or partial store on the next write.
//  - save() goes through the atomic writer: the file on disk is always a whole earlier or a whole
//    new store.
//  - Only create() writes by itself; the other changes are in memory until save(), so callers can
//    take a snapshot(), change several companions and restore() when saving fails.
// Qt-free; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ai/config.h"
#include "poker/opponent_profiles.h"
#include "poker/table.h"

namespace qm::ai {

class AIMemory {
 public:
  static constexpr std::size_t MAX_COMPANIONS = 32;
  static constexpr std::uintmax_t MAX_BYTES = 1048576;
  static constexpr std::size_t ID_LIMIT = 64;           // characters of a companion id (a file key)
  static constexpr std::int64_t COUNTER_MAX = 10000000;  // each memory counter is held to 0..this
  static constexpr std::size_t RECENT_LIMIT = 8;         // hand summaries a memory keeps (newest)
  static constexpr std::size_t RECENT_TEXT = 320;        // characters of one summary
  static constexpr std::size_t SEEN_LIMIT = 32;          // hand identities a memory keeps (newest)
  static constexpr std::size_t SEEN_TEXT = 100;          // characters of one identity
  static constexpr std::size_t NAME_LIMIT = 12;          // characters of a companion name

  // The store's place inside the per-user data directory.
  static constexpr std::string_view FILE_NAME = "ai/companions.json";

  // Why a present file was not loaded; save() returns it while set.
  static constexpr std::string_view DAMAGED_ERROR = "陪练档案无法读取，已停止写入以免覆盖";
  // A write that failed (the file on disk is the earlier one).
  static constexpr std::string_view SAVE_ERROR = "陪练档案保存失败，请检查存储空间";

  // Loads `file` at once (see the guarantees above).
  explicit AIMemory(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_; }
  // id -> companion, in file (then creation) order.
  const nlohmann::ordered_json& companions() const { return companions_; }
  bool has(const std::string& id) const;
  // Empty when the file loaded or was missing; else DAMAGED_ERROR.
  const std::string& load_error() const { return load_error_; }

  // A companion memory from any value: "hands", "hero_vpip", "hero_raises", "hero_folds" (a
  // finite number truncated and held to 0..COUNTER_MAX, anything else 0), "recent" (the last
  // RECENT_LIMIT elements, each cleaned to RECENT_TEXT; non-texts become "") and "seen" (the last
  // SEEN_LIMIT, cleaned to SEEN_TEXT). A non-list list member is an empty list.
  static nlohmann::json normalize(const nlohmann::json& value);

  // The memory after `seat` saw the hand `hand_identity` end in `view` (its own view of the
  // completed hand): unchanged (but normalised) unless the view is complete and the identity is
  // not yet in "seen". Otherwise one more hand, the user's (seat 0) VPIP, raise and fold counted
  // when they happened, a one-line summary of the hand appended to "recent" and the identity to
  // "seen".
  static nlohmann::json observe(const nlohmann::json& memory, const PlayerView& view, int seat,
                                const std::string& hand_identity);

  // Writes the whole store (creating the file's directory when needed). "" on success, else a
  // message: DAMAGED_ERROR while load_error() is set (the file is left as it is), SAVE_ERROR when
  // the write failed.
  std::string save();

  // Adds a companion from the seat's settings (normalised as a stored entry), the profile's
  // difficulty and aggression (an unresolved level −1 counts as 1) and the normalised memory, and
  // saves. The new id is the Unix time in seconds, "-", and a microsecond tick. Returns the id, or
  // "" when MAX_COMPANIONS exist or saving failed (the store is then as before).
  std::string create(const SeatSettings& seat, const OpponentProfile& profile, const nlohmann::json& memory);

  // In-memory changes; false (and nothing changed) for an id not in the store.
  bool remove(const std::string& id);
  bool set_memory(const std::string& id, const nlohmann::json& memory);  // stores normalize(memory)
  // The name cleaned to NAME_LIMIT; an empty result changes nothing and gives false.
  bool rename(const std::string& id, const std::string& name);
  // Copies the seat's name, persona and service id and the difficulty and aggression (held to
  // 0..2) into the companion; its id, memory and enabled flag stay.
  bool update(const std::string& id, const SeatSettings& seat, int difficulty, int aggression);

  nlohmann::ordered_json snapshot() const { return companions_; }
  // Puts back a snapshot() of this store (anything but an object is ignored).
  void restore(nlohmann::ordered_json snapshot);

 private:
  void load();

  std::filesystem::path file_;
  nlohmann::ordered_json companions_ = nlohmann::ordered_json::object();
  std::string load_error_;
};

}  // namespace qm::ai
