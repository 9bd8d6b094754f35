// Trace: the in-memory record of a table's model exchanges, one entry per HTTP attempt, without
// secrets. Entries are redacted on the way in (keys, bearer tokens, service-style secret keys,
// credentials fields and hidden reasoning removed; long texts, lists and request bodies cut), and
// the whole trace is held to 160 entries and 2 MiB of JSON text by dropping the oldest. Nothing
// here is written to disk.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::ai {

class Trace {
 public:
  static constexpr std::size_t MAX_ENTRIES = 160;
  static constexpr std::size_t MAX_BYTES = 2097152;
  static constexpr std::size_t TEXT_LIMIT = 32768;     // characters of one text
  static constexpr std::size_t LIST_LIMIT = 128;       // elements of one list
  static constexpr std::size_t REQUEST_LIMIT = 65536;  // characters of a request's JSON text
  static constexpr std::string_view MASK = "[已隐藏密钥]";

  // Redacts the entry with the secrets, then adds it, or replaces in place the entry with the
  // same id (an attempt's final record replaces its pending one). An entry without a text id is
  // dropped. A request whose JSON text is too long is kept as a marked preview.
  void append(const nlohmann::ordered_json& entry, const std::vector<std::string>& secrets);
  // Copies of the entries whose context names that seat, oldest first.
  std::vector<nlohmann::ordered_json> for_seat(int seat) const;
  // Sets the outcome text of the entry with that id; false when there is none.
  bool resolve(std::string_view id, std::string_view outcome);
  void clear();

  const std::deque<nlohmann::ordered_json>& entries() const { return entries_; }
  // UTF-8 size of the compact JSON text of the whole list of entries.
  std::size_t bytes() const;

  // An entry may show its request and reply once its hand (the current hand when it names none)
  // is over: an earlier hand, or the current hand completed.
  static bool unlocked(const nlohmann::ordered_json& entry, long long current_hand, bool hand_complete);

  // Any value without secrets. Texts: every non-empty secret, then every "Bearer <token>" and every
  // "sk-" key of at least 8 further characters (both case-insensitive) replaced by MASK; then cut
  // to TEXT_LIMIT characters with a marker. Dictionaries lose the members "authorization",
  // "api_key", "key", "reasoning_content", "thinking" and "reasoning" (any case), and their member
  // names are redacted like texts. Lists keep their first LIST_LIMIT elements. Other values as they are.
  static nlohmann::ordered_json redact(const nlohmann::ordered_json& value, const std::vector<std::string>& secrets);
  static std::string redact_text(std::string_view text, const std::vector<std::string>& secrets);

 private:
  void prune();

  std::deque<nlohmann::ordered_json> entries_;
  std::deque<std::size_t> sizes_;  // compact JSON size of each entry, kept beside it
  std::size_t total_ = 0;          // sum of sizes_
};

// Compact JSON text; text that is not valid UTF-8 is written with replacement characters
// instead of failing.
std::string compact(const nlohmann::ordered_json& value);
std::string compact(const nlohmann::json& value);

}  // namespace qm::ai
