// Store I/O: what every store of the application (hand files, the session, the training profile,
// the model-seat memories, the arena) needs to read and write its files safely.
//  - The integer check and the text cleaning that every reader of stored JSON puts each field
//    through before use.
//  - The atomic writer: bytes go to a temporary file of their own beside the target (a name
//    unique to this write, ending in ".tmp"), which is synced and renamed over the target, and
//    the directory is synced after the rename. Readers never see half a file, a failed write
//    leaves the earlier file intact, two processes saving the same name never disturb each other,
//    and a file reported saved survives a power cut.
//  - The start-up sweep that removes temporary files an interrupted write left behind.
// Nothing here throws; failures are error codes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

namespace qm::Store {

// The shared integer check: a number (integer or floating), finite, equal to its integer part,
// and low <= value <= high. Booleans and texts are not numbers.
bool is_integer(const nlohmann::json& value, std::int64_t low, std::int64_t high);
// The value of a field that passed is_integer (0 for anything that is not a number; a double
// outside the 64-bit range saturates).
std::int64_t integer_value(const nlohmann::json& value);

// The shared text cleaning: a value that is not text gives ""; otherwise characters below code 32
// and code 127 are removed (and bytes that are not UTF-8), surrounding whitespace stripped, and the
// first `limit` characters (code points) kept.
std::string clean_text(const nlohmann::json& value, std::size_t limit = 32);
std::string clean_text(std::string_view text, std::size_t limit = 32);

// A fresh temporary name for one write of `target`, in the target's directory:
// target + "." + process id + "." + 16 hexadecimal digits + ".tmp". No two calls in any process
// give the same name.
std::filesystem::path temporary_path(const std::filesystem::path& target);
// Whether a bare file name is one that temporary_path gives, or the single "<name>.json.tmp" that
// earlier builds wrote for every JSON store.
bool is_temporary_name(std::string_view name);

// Bytes to a new temporary_path file, written, flushed, synced and closed with every error
// checked, renamed over target, then the directory synced. Empty error_code on success. The
// parent directory must exist. On failure the temporary file is removed and an earlier target is
// untouched (unless only the directory sync failed, after which the new file may be in place).
std::error_code write_atomically(const std::filesystem::path& target, std::string_view bytes);
// Writes bytes to path (created or truncated), checking write, flush, sync and close. Exposed so
// a full device can be exercised directly.
std::error_code write_file(const std::filesystem::path& path, std::string_view bytes);

// Whether a JSON text nests no deeper than `limit` brackets, counting outside strings only (exact
// for valid JSON; invalid JSON is refused by the parser anyway). Readers check this before
// parsing: copying or comparing a value recurses once per level, so a few hundred kilobytes of
// brackets would otherwise exhaust the stack.
bool nesting_within(std::string_view text, int limit);

// The value under key, or null when the object lacks it (or is no object): never inserts, never
// throws.
const nlohmann::json& field(const nlohmann::json& object, std::string_view key);

// Removes, directly inside `directory`, the regular files whose names is_temporary_name accepts
// and whose last write is at least min_age old (a younger one may belong to a write in progress,
// of this process or another). Returns how many were removed; a missing directory removes none.
int remove_stale_temporaries(const std::filesystem::path& directory,
                             std::chrono::seconds min_age = std::chrono::minutes(1));

}  // namespace qm::Store
