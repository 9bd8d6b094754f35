#include "poker/store_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#define QM_HAVE_FSYNC 1
#elif defined(_WIN32)
#include <process.h>
#endif

#include "poker/crypto.h"

namespace qm::Store {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::error_code errno_code(int fallback = EIO) {
  const int e = errno;
  return {e != 0 ? e : fallback, std::generic_category()};
}

// "wb" creates or truncates; "wbx" (C11) fails with EEXIST when the name is taken, so a write
// never goes through a file or link that someone else put there.
std::FILE* open_for_writing(const fs::path& path, bool exclusive) {
#ifdef _WIN32
  return ::_wfopen(path.c_str(), exclusive ? L"wbx" : L"wb");
#else
  return std::fopen(path.c_str(), exclusive ? "wbx" : "wb");
#endif
}

std::error_code write_to(const fs::path& path, std::string_view bytes, bool exclusive) {
  errno = 0;
  std::FILE* file = open_for_writing(path, exclusive);
  if (file == nullptr) return errno_code();
  std::error_code error;
  // Every stage reports separately: a short write, a flush that meets a full device, a sync
  // refused by the disk, and a close that flushes the last buffer can each be the one that fails.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = errno_code();
  if (!error && std::fflush(file) != 0) error = errno_code();
  if (!error && std::ferror(file) != 0) error = errno_code();
#ifdef QM_HAVE_FSYNC
  // Without the sync a crash right after the rename can leave an empty file under the target name.
  // Devices and file systems that cannot sync (EINVAL, e.g. a character device) have nothing to lose.
  if (!error) {
    errno = 0;
    if (::fsync(::fileno(file)) != 0 && errno != EINVAL && errno != ENOTSUP) error = errno_code();
  }
#endif
  errno = 0;
  if (std::fclose(file) != 0 && !error) error = errno_code();
  return error;
}

// The rename lives in the directory's own data: until the directory reaches the disk, a power
// cut can bring back the old entry (or none) although the file's bytes were synced.
std::error_code sync_directory(const fs::path& directory) {
#ifdef QM_HAVE_FSYNC
  const fs::path where = directory.empty() ? fs::path(".") : directory;
  errno = 0;
  const int fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_code();
  std::error_code error;
  errno = 0;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) error = errno_code();
  ::close(fd);
  return error;
#else
  (void)directory;
  return {};
#endif
}

long long process_id() {
#ifdef _WIN32
  return ::_getpid();
#else
  return ::getpid();
#endif
}

// One random base per process and a counter per write: the process id keeps two programs apart,
// the base keeps apart processes that reuse an id (or share a folder across machines), the
// counter keeps apart the writes of one process.
std::uint64_t next_write_number() {
  static const std::uint64_t base = secure_random_u64();
  static std::atomic<std::uint64_t> counter{0};
  return base + counter.fetch_add(1, std::memory_order_relaxed);
}

bool all_of(std::string_view text, bool (*accept)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), accept);
}
bool decimal_digit(char c) { return c >= '0' && c <= '9'; }
bool hex_digit(char c) { return decimal_digit(c) || (c >= 'a' && c <= 'f'); }

// One decoded UTF-8 sequence: code point and byte length, or length 0 for an ill-formed sequence
// (overlong forms, surrogates and values above U+10FFFF included).
struct Utf8Unit {
  char32_t code = 0;
  std::size_t length = 0;
};

Utf8Unit decode_utf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) { length = 2; code = lead & 0x1F; minimum = 0x80; }
  else if ((lead & 0xF0) == 0xE0) { length = 3; code = lead & 0x0F; minimum = 0x800; }
  else if ((lead & 0xF8) == 0xF0) { length = 4; code = lead & 0x07; minimum = 0x10000; }
  else return {};
  if (at + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return {};
    code = (code << 6) | (next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

bool is_blank(char32_t code) {
  switch (code) {
    case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return code >= 0x2000 && code <= 0x200A;
  }
}

}  // namespace

bool is_integer(const json& value, std::int64_t low, std::int64_t high) {
  if (low > high) return false;
  if (const auto* unsigned_value = value.get_ptr<const json::number_unsigned_t*>()) {
    if (high < 0) return false;
    const auto v = *unsigned_value;
    return v <= static_cast<std::uint64_t>(high) && (low <= 0 || v >= static_cast<std::uint64_t>(low));
  }
  if (const auto* signed_value = value.get_ptr<const json::number_integer_t*>()) {
    return low <= *signed_value && *signed_value <= high;
  }
  if (const auto* real = value.get_ptr<const json::number_float_t*>()) {
    const double v = *real;
    if (!std::isfinite(v) || v != std::trunc(v)) return false;
    // Bounds in the application stay far below 2^53, where doubles hold every integer exactly.
    return static_cast<double>(low) <= v && v <= static_cast<double>(high);
  }
  return false;
}

std::int64_t integer_value(const json& value) {
  if (const auto* unsigned_value = value.get_ptr<const json::number_unsigned_t*>()) {
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(*unsigned_value, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  }
  if (const auto* signed_value = value.get_ptr<const json::number_integer_t*>()) return *signed_value;
  if (const auto* real = value.get_ptr<const json::number_float_t*>()) {
    const double v = std::trunc(*real);
    // Out-of-range conversion is undefined, so saturate at the ends of the 64-bit range.
    if (!(v > -9.2e18)) return v != v ? 0 : std::numeric_limits<std::int64_t>::min();
    if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(v);
  }
  return 0;
}

std::string clean_text(std::string_view text, std::size_t limit) {
  // Pass 1: keep the byte ranges of acceptable code points.
  struct Piece {
    std::size_t at;
    std::size_t length;
    bool blank;
  };
  std::vector<Piece> pieces;
  pieces.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Unit unit = decode_utf8(text, at);
    if (unit.length == 0) {
      ++at;  // a stray byte is dropped on its own, the rest of the text survives
      continue;
    }
    if (unit.code >= 32 && unit.code != 127) pieces.push_back({at, unit.length, is_blank(unit.code)});
    at += unit.length;
  }
  // Pass 2: strip blanks at both ends, then keep the first `limit` code points.
  std::size_t first = 0;
  std::size_t last = pieces.size();
  while (first < last && pieces[first].blank) ++first;
  while (last > first && pieces[last - 1].blank) --last;
  last = std::min(last, first + limit);
  std::string out;
  for (std::size_t i = first; i < last; ++i) out.append(text.substr(pieces[i].at, pieces[i].length));
  return out;
}

std::string clean_text(const json& value, std::size_t limit) {
  const auto* text = value.get_ptr<const json::string_t*>();
  return text != nullptr ? clean_text(std::string_view(*text), limit) : std::string();
}

fs::path temporary_path(const fs::path& target) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(next_write_number()));
  fs::path temporary = target;
  temporary += "." + std::to_string(process_id()) + "." + digits + ".tmp";
  return temporary;
}

bool is_temporary_name(std::string_view name) {
  if (!name.ends_with(".tmp")) return false;
  std::string_view rest = name.substr(0, name.size() - 4);
  // "<target>.<pid>.<16 hex digits>"
  const std::size_t hex_dot = rest.rfind('.');
  if (hex_dot != std::string_view::npos && hex_dot > 0) {
    const std::string_view hex = rest.substr(hex_dot + 1);
    const std::string_view before = rest.substr(0, hex_dot);
    const std::size_t pid_dot = before.rfind('.');
    if (hex.size() == 16 && all_of(hex, hex_digit) && pid_dot != std::string_view::npos && pid_dot > 0 &&
        all_of(before.substr(pid_dot + 1), decimal_digit)) {
      return true;
    }
  }
  // The fixed "<target>.tmp" of earlier builds' JSON stores.
  return rest.size() > 5 && rest.ends_with(".json");
}

std::error_code write_file(const fs::path& path, std::string_view bytes) { return write_to(path, bytes, false); }

bool nesting_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

const nlohmann::json& field(const nlohmann::json& object, std::string_view key) {
  static const nlohmann::json null_value;
  if (!object.is_object()) return null_value;
  const auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

std::error_code write_atomically(const fs::path& target, std::string_view bytes) {
  std::error_code error;
  fs::path temporary;
  // A fresh name is taken by nobody; should one be (a file planted under it), the next is tried.
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = temporary_path(target);
    error = write_to(temporary, bytes, true);
    if (error != std::errc::file_exists) break;
  }
  std::error_code ignored;
  if (error) {
    if (error != std::errc::file_exists) fs::remove(temporary, ignored);
    return error;
  }
  fs::rename(temporary, target, error);
  if (error) {
    fs::remove(temporary, ignored);
    return error;
  }
  return sync_directory(target.parent_path());
}

int remove_stale_temporaries(const fs::path& directory, std::chrono::seconds min_age) {
  int removed = 0;
  std::error_code error;
  fs::directory_iterator it(directory, error);
  const auto now = fs::file_time_type::clock::now();
  for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
    if (!is_temporary_name(it->path().filename().string())) continue;
    std::error_code entry_error;
    if (!fs::is_regular_file(it->symlink_status(entry_error)) || entry_error) continue;
    const auto written = fs::last_write_time(it->path(), entry_error);
    if (entry_error || now - written < min_age) continue;
    if (fs::remove(it->path(), entry_error) && !entry_error) ++removed;
  }
  return removed;
}

}  // namespace qm::Store
