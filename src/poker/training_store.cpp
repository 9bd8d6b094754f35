#include "poker/training_store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "poker/crypto.h"
#include "poker/history.h"
#include "poker/local_time.h"
#include "poker/practice.h"
#include "poker/store_io.h"

namespace qm {

using Document = TrainingStore::Document;
namespace fs = std::filesystem;

namespace {

// The value under key, or null: never inserts, never throws.
template <class J>
const J& field(const J& object, std::string_view key) {
  static const J null_value;
  if (!object.is_object()) return null_value;
  const auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

// The shared integer check, for either JSON flavour (a number is copied as a scalar, never a tree).
template <class J>
bool whole(const J& value, std::int64_t low, std::int64_t high) {
  if (!value.is_number()) return false;
  if constexpr (std::is_same_v<J, nlohmann::json>) {
    return Store::is_integer(value, low, high);
  } else {
    return Store::is_integer(nlohmann::json(value), low, high);
  }
}

// Code points of a UTF-8 text (continuation bytes are not counted).
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

template <class J>
bool text_within(const J& value, std::size_t limit) {
  const auto* text = value.template get_ptr<const typename J::string_t*>();
  return text != nullptr && characters(*text) <= limit;
}

template <class J>
bool optional_bool(const J& object, std::string_view key) {
  const J& value = field(object, key);
  return value.is_null() || value.is_boolean();
}

// The length of the well-formed UTF-8 sequence at `at`, 0 for a stray byte.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) length = 2, code = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0) length = 3, code = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0) length = 4, code = lead & 0x07;
  else return 0;
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The first `limit` characters of a text, bytes that are not UTF-8 dropped; line breaks and
// spaces are kept (notes and reasons are free text).
std::string keep_text(std::string_view text, std::size_t limit) {
  std::string out;
  out.reserve(std::min(text.size(), limit * 4));
  std::size_t kept = 0;
  for (std::size_t at = 0; at < text.size() && kept < limit;) {
    const std::size_t length = sequence_length(text, at);
    if (length == 0) {
      ++at;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
    ++kept;
  }
  return out;
}

// Nesting of a value, walked without recursion; false once deeper than limit.
template <class J>
bool depth_within(const J& root, int limit) {
  std::vector<std::pair<const J*, int>> pending{{&root, 1}};
  while (!pending.empty()) {
    const auto [value, depth] = pending.back();
    pending.pop_back();
    if (!value->is_structured()) continue;
    if (depth > limit) return false;
    for (const J& child : *value) {
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
  }
  return true;
}

// A mark that holds nothing the user wrote: no star, not pending, no tags, no note.
bool plain_mark(const Document& mark) {
  const auto set = [&](const char* key) {
    const Document& flag = field(mark, key);
    return flag.is_boolean() && flag.get<bool>();
  };
  const Document& tags = field(mark, "tags");
  const Document& note = field(mark, "note");
  return !set("star") && !set("pending") && !(tags.is_array() && !tags.empty()) &&
         !(note.is_string() && !note.get_ref<const std::string&>().empty());
}

bool is_tag(std::string_view text) {
  return std::find(TrainingStore::TAGS.begin(), TrainingStore::TAGS.end(), text) != TrainingStore::TAGS.end();
}

bool is_question_id(std::string_view key) {
  for (std::string_view lesson : TrainingStore::LESSONS) {
    if (key.size() == lesson.size() + 2 && key.starts_with(lesson) && key[lesson.size()] == ':' &&
        key.back() >= '0' && key.back() <= '2') {
      return true;
    }
  }
  return false;
}

template <class J>
bool academy_ok(const J& academy) {
  if (!academy.is_object() || academy.size() > TrainingStore::MAX_ACADEMY) return false;
  for (auto it = academy.begin(); it != academy.end(); ++it) {
    const J& answer = it.value();
    if (!is_question_id(it.key()) || !answer.is_object()) return false;
    if (!field(answer, "correct").is_boolean() || !whole(field(answer, "tries"), 1, 100000) ||
        !text_within(field(answer, "date"), 40)) {
      return false;
    }
  }
  return true;
}

template <class J>
bool is_action(const J& value) {
  const auto* text = value.template get_ptr<const typename J::string_t*>();
  return text != nullptr && is_action_name(*text);
}

template <class J>
bool session_ok(const J& session) {
  if (session.empty()) return true;
  const J& queue = field(session, "queue");
  if (!queue.is_array() || queue.empty() || queue.size() > 5) return false;
  for (const J& entry : queue) {
    if (!entry.is_object() || !field(entry, "record").is_object() || !whole(field(entry, "point"), 0, 1000) ||
        !field(entry, "topic").is_string()) {
      return false;
    }
  }
  if (!whole(field(session, "cursor"), 0, static_cast<std::int64_t>(queue.size()) - 1)) return false;
  const J& answer = field(session, "answer");
  if (!answer.is_object()) return false;
  if (!answer.empty()) {
    if (!is_action(field(answer, "action")) || !whole(field(answer, "amount"), 0, 900000000)) return false;
    const J& attempt = field(answer, "attempt");
    if (!attempt.is_null() && !attempt.is_string()) return false;
  }
  if (!whole(field(session, "mode"), 0, 1) || !field(session, "playing").is_boolean() ||
      !field(session, "branch_id").is_string()) {
    return false;
  }
  return !field(session, "playing").template get<bool>() || field(session, "branch_record").is_object();
}

template <class J>
bool document_ok(const J& data) {
  // 1. A map of schema 1, nested no deeper than the loader accepts.
  if (!data.is_object() || !whole(field(data, "schema"), 1, 1)) return false;
  if (!depth_within(data, TrainingStore::MAX_DEPTH)) return false;
  // 2. Lesson answers.
  const J& academy = field(data, "academy");
  if (!academy.is_null() && !academy_ok(academy)) return false;
  // 3. The four required containers and their sizes.
  const J& marks = field(data, "marks");
  const J& attempts = field(data, "attempts");
  const J& branches = field(data, "branches");
  const J& session = field(data, "session");
  if (!marks.is_object() || !branches.is_object() || !attempts.is_array() || !session.is_object()) return false;
  if (marks.size() > TrainingStore::MAX_MARKS || attempts.size() > TrainingStore::MAX_ATTEMPTS ||
      branches.size() > TrainingStore::MAX_BRANCHES) {
    return false;
  }
  // 4. Decisions worth discussing.
  const J& decisions = field(data, "decisions");
  if (!decisions.is_null()) {
    if (!decisions.is_object() || decisions.size() > TrainingStore::MAX_DECISIONS) return false;
    for (auto it = decisions.begin(); it != decisions.end(); ++it) {
      const J& entry = it.value();
      if (characters(it.key()) > 120 || !entry.is_object()) return false;
      for (const char* key : {"hand", "topic", "reason", "verdict", "date"}) {
        if (!text_within(field(entry, key), 500)) return false;
      }
      if (!whole(field(entry, "point"), 0, 1000) || !field(entry, "scored").is_boolean()) return false;
    }
  }
  // 5. Marks.
  for (auto it = marks.begin(); it != marks.end(); ++it) {
    const J& mark = it.value();
    if (characters(it.key()) > 80 || !mark.is_object()) return false;
    if (!optional_bool(mark, "star") || !optional_bool(mark, "pending") || !optional_bool(mark, "seen")) return false;
    const J& note = field(mark, "note");
    if (!note.is_null() && !text_within(note, 2000)) return false;
    const J& tags = field(mark, "tags");
    if (!tags.is_null()) {
      if (!tags.is_array()) return false;
      for (const J& tag : tags) {
        const auto* text = tag.template get_ptr<const typename J::string_t*>();
        if (text == nullptr || !is_tag(*text)) return false;
      }
    }
  }
  // 6. Attempts.
  for (const J& attempt : attempts) {
    if (!attempt.is_object()) return false;
    for (const char* key : {"id", "hand", "topic", "action", "feedback", "date"}) {
      if (!text_within(field(attempt, key), 1000)) return false;
    }
    if (!whole(field(attempt, "point"), 0, 1000) || !whole(field(attempt, "amount"), 0, 900000000) ||
        !optional_bool(attempt, "unclear")) {
      return false;
    }
  }
  // 7. Branches.
  for (auto it = branches.begin(); it != branches.end(); ++it) {
    const J& branch = it.value();
    if (characters(it.key()) > 100 || !branch.is_object()) return false;
    if (!field(branch, "record").is_object() || !field(branch, "source").is_string() ||
        !field(branch, "mode").is_string() || !whole(field(branch, "point"), 0, 1000)) {
      return false;
    }
  }
  // 8. The suspended drill.
  return session_ok(session);
}

// Builds an ordered document from JSON text in one pass. The library's own ordered parser looks
// every key up in its object before inserting it, which is quadratic in a map of 20000 marks;
// this builder appends, finding repeated keys through a hash set once an object grows large, and
// refuses a repeated key or nesting deeper than the limit, so no deep or ambiguous document is
// ever built.
class OrderedBuilder {
 public:
  using J = Document;
  using object_base = J::object_t::Container;

  explicit OrderedBuilder(int depth_limit) : depth_limit_(depth_limit) {}

  J root;

  bool null() { return put(J(nullptr)); }
  bool boolean(bool value) { return put(J(value)); }
  bool number_integer(J::number_integer_t value) { return put(J(value)); }
  bool number_unsigned(J::number_unsigned_t value) { return put(J(value)); }
  bool number_float(J::number_float_t value, const J::string_t&) { return put(J(value)); }
  bool string(J::string_t& value) { return put(J(std::move(value))); }
  bool binary(J::binary_t&) { return false; }

  bool start_object(std::size_t) { return open(J::object()); }
  bool start_array(std::size_t) { return open(J::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(J::string_t& name) {
    Level& level = levels_.back();
    auto& members = static_cast<object_base&>(level.value->get_ref<J::object_t&>());
    // Small objects are searched directly; large ones through a set built once they grow.
    if (level.keys) {
      if (!level.keys->insert(name).second) return false;
    } else {
      for (const auto& member : members) {
        if (member.first == name) return false;
      }
      if (members.size() >= 32) {
        level.keys = std::make_unique<std::unordered_set<std::string>>();
        for (const auto& member : members) level.keys->insert(member.first);
        level.keys->insert(name);
      }
    }
    members.emplace_back(std::move(name), J());
    slot_ = &members.back().second;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  struct Level {
    J* value;
    std::unique_ptr<std::unordered_set<std::string>> keys;
  };

  J* place(J&& value) {
    if (levels_.empty()) {
      root = std::move(value);
      return &root;
    }
    J& parent = *levels_.back().value;
    if (parent.is_array()) {
      auto& items = parent.get_ref<J::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }
  bool put(J&& value) {
    place(std::move(value));
    return true;
  }
  bool open(J&& container) {
    if (static_cast<int>(levels_.size()) >= depth_limit_) return false;
    J* placed = place(std::move(container));
    levels_.push_back({placed, nullptr});
    return true;
  }
  bool close() {
    levels_.pop_back();
    return true;
  }

  int depth_limit_;
  std::vector<Level> levels_;
  J* slot_ = nullptr;
};

std::string compact(const Document& value) { return value.dump(-1, ' ', false, Document::error_handler_t::replace); }

}  // namespace

TrainingStore::TrainingStore(fs::path store_path) : data(new_document()), path(std::move(store_path)) { load(); }

Document TrainingStore::new_document() {
  return Document{{"schema", SCHEMA},
                  {"marks", Document::object()},
                  {"attempts", Document::array()},
                  {"branches", Document::object()},
                  {"session", Document::object()},
                  {"decisions", Document::object()}};
}

bool TrainingStore::valid(const Document& value) { return document_ok(value); }
bool TrainingStore::valid(const nlohmann::json& value) { return document_ok(value); }
bool TrainingStore::valid_academy(const Document& value) { return academy_ok(value); }

void TrainingStore::load() {
  // 1. No file: the new document.
  if (path.empty()) return;
  std::error_code code;
  const fs::file_status status = fs::status(path, code);
  if (code && code != std::errc::no_such_file_or_directory) {
    load_failed = true;
    error = UNREADABLE;
    return;
  }
  if (!fs::exists(status)) return;
  // 2. Unreadable or too long.
  const auto fail_unreadable = [this] {
    load_failed = true;
    error = UNREADABLE;
  };
  if (!fs::is_regular_file(status)) return fail_unreadable();
  const std::uintmax_t length = fs::file_size(path, code);
  if (code || length > MAX_BYTES) return fail_unreadable();
#ifdef _WIN32
  std::FILE* file = ::_wfopen(path.c_str(), L"rb");
#else
  std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
  if (file == nullptr) return fail_unreadable();
  // Read at most one byte past the cap, so a file that grew after the size check is still caught.
  std::string text;
  text.reserve(static_cast<std::size_t>(length));
  char chunk[1 << 16];
  while (text.size() <= MAX_BYTES) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
    if (n == 0) break;
    text.append(chunk, n);
  }
  const bool read_error = std::ferror(file) != 0;
  std::fclose(file);
  if (read_error || text.size() > MAX_BYTES) return fail_unreadable();
  // 3. JSON that passes the check, or nothing.
  OrderedBuilder builder(MAX_DEPTH);
  bool parsed = false;
  try {
    parsed = Document::sax_parse(text, &builder, Document::input_format_t::json, true, false);
  } catch (...) {
    parsed = false;
  }
  if (!parsed || !valid(builder.root)) {
    load_failed = true;
    error = DAMAGED;
    return;
  }
  data = std::move(builder.root);
  // Optional on reading; present in memory so every writer finds it.
  if (!data.contains("decisions")) data["decisions"] = Document::object();
}

TrainingStore::Saved TrainingStore::write() {
  // 1. Memory only.
  if (path.empty()) return Saved::Ok;
  // 2. Never over a file that failed to load; its error stays.
  if (load_failed) return Saved::Refused;
  // 3. Never a document the loader would refuse.
  if (!valid(data)) {
    error = INVALID;
    return Saved::Invalid;
  }
  const std::string bytes = compact(data);
  if (bytes.size() > MAX_BYTES) {
    error = TOO_LARGE;
    return Saved::TooLarge;
  }
  // 4. Directory, then the atomic write.
  std::error_code code;
  const fs::path directory = path.parent_path();
  if (!directory.empty()) {
    fs::create_directories(directory, code);
    if (!code && !fs::is_directory(directory, code)) code = std::make_error_code(std::errc::not_a_directory);
  }
  if (!code) code = Store::write_atomically(path, bytes);
  if (code) {
    error = WRITE_FAILED;
    return Saved::Failed;
  }
  // 5. Success.
  error.clear();
  return Saved::Ok;
}

bool TrainingStore::save() { return write() == Saved::Ok; }

bool TrainingStore::holds(std::string_view key, bool list) {
  const Document& value = field(data, key);
  if (list ? value.is_array() : value.is_object()) return true;
  // A section someone replaced with the wrong type: no adder touches it, and no save can pass.
  error = INVALID;
  return false;
}

Document TrainingStore::mark(const std::string& id) const {
  Document out{{"star", false}, {"pending", false}, {"seen", false}, {"tags", Document::array()}, {"note", ""}};
  const Document& stored = field(field(data, "marks"), id);
  if (stored.is_object()) {
    for (auto it = stored.begin(); it != stored.end(); ++it) out[it.key()] = it.value();
  }
  return out;
}

bool TrainingStore::set_mark(const std::string& id, const Document& value) {
  if (characters(id) > 80 || !value.is_object()) {
    error = BAD_INPUT;
    return false;
  }
  // Only the known fields, each of its type; the rest of a caller's map is not stored.
  Document clean = Document::object();
  for (const char* key : {"star", "pending", "seen"}) {
    const Document& flag = field(value, key);
    if (flag.is_boolean()) clean[key] = flag;
  }
  const Document& tags = field(value, "tags");
  if (tags.is_array()) {
    Document kept = Document::array();
    for (const Document& tag : tags) {
      if (tag.is_string() && is_tag(tag.get_ref<const std::string&>())) kept.push_back(tag);
    }
    clean["tags"] = std::move(kept);
  }
  const Document& note = field(value, "note");
  if (note.is_string()) clean["note"] = keep_text(note.get_ref<const std::string&>(), 2000);
  if (!holds("marks", false)) return false;

  Document& marks = data["marks"];
  auto& members = marks.get_ref<Document::object_t&>();
  const auto found = marks.find(id);
  const bool existed = found != marks.end();
  const Document before = existed ? *found : Document();
  // At the limit a new hand makes way for the oldest mark that holds nothing the user wrote
  // (only "seen"), else for the oldest of all.
  std::optional<std::pair<std::size_t, Document::object_t::value_type>> evicted;
  if (!existed && members.size() >= MAX_MARKS) {
    auto victim = std::find_if(members.begin(), members.end(), [](const auto& member) { return plain_mark(member.second); });
    if (victim == members.end()) victim = members.begin();
    evicted.emplace(static_cast<std::size_t>(victim - members.begin()), *victim);
    members.erase(victim);
  }
  marks[id] = std::move(clean);
  const Saved saved = write();
  if (saved == Saved::TooLarge) {
    // Too large to be read back: the change is taken back whole.
    if (existed) {
      marks[id] = before;
    } else {
      marks.erase(id);
      if (evicted) {
        auto& items = static_cast<Document::object_t::Container&>(members);
        Document::object_t::Container rebuilt;
        rebuilt.reserve(items.size() + 1);
        for (std::size_t i = 0; i <= items.size(); ++i) {
          if (i == evicted->first) rebuilt.push_back(evicted->second);
          if (i < items.size()) rebuilt.push_back(items[i]);
        }
        items = std::move(rebuilt);
      }
    }
  }
  return saved == Saved::Ok;
}

void TrainingStore::seen(const std::string& id) {
  Document current = mark(id);
  if (current["seen"].get<bool>()) return;
  const Document& stored = field(field(data, "marks"), id);
  Document value = stored.is_object() ? stored : Document::object();
  value["seen"] = true;
  set_mark(id, value);
}

std::string TrainingStore::uid() {
  std::string out;
  char buffer[17];
  for (int i = 0; i < 2; ++i) {
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(secure_random_u64()));
    out += buffer;
  }
  return out;
}

std::string TrainingStore::now_text() { return LocalTime::date_time(LocalTime::now(), 'T'); }

std::string TrainingStore::add_attempt(const std::string& hand, int point, const std::string& topic,
                                       const std::string& action, std::int64_t amount, const std::string& feedback) {
  if (point < 0 || point > 1000 || amount < 0 || amount > 900000000) {
    error = BAD_INPUT;
    return {};
  }
  if (!holds("attempts", true)) return {};
  const std::string id = uid();
  Document& attempts = data["attempts"];
  auto& list = attempts.get_ref<Document::array_t&>();
  // The log keeps its newest MAX_ATTEMPTS answers.
  if (list.size() >= MAX_ATTEMPTS) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - MAX_ATTEMPTS + 1));
  list.push_back(Document{{"id", id},
                          {"hand", keep_text(hand, 1000)},
                          {"point", point},
                          {"topic", keep_text(topic, 1000)},
                          {"action", keep_text(action, 1000)},
                          {"amount", amount},
                          {"feedback", keep_text(feedback, 1000)},
                          {"date", now_text()},
                          {"unclear", false}});
  if (write() == Saved::TooLarge) {
    // Too long to read back: the oldest answers make way, as they do at the count limit.
    std::size_t excess = compact(data).size() - MAX_BYTES;
    std::size_t drop = 0;
    while (drop + 1 < list.size() && excess > 0) {
      const std::size_t size = compact(list[drop]).size() + 1;
      excess = size >= excess ? 0 : excess - size;
      ++drop;
    }
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(drop));
    write();
  }
  return id;
}

void TrainingStore::set_unclear(const std::string& id, bool value) {
  if (!holds("attempts", true)) return;
  auto& list = data["attempts"].get_ref<Document::array_t&>();
  const auto found = std::find_if(list.begin(), list.end(), [&](const Document& attempt) {
    const Document& key = field(attempt, "id");
    return key.is_string() && key.get_ref<const std::string&>() == id;
  });
  if (found == list.end()) {
    write();
    return;
  }
  const bool before = field(*found, "unclear").is_boolean() && field(*found, "unclear").get<bool>();
  (*found)["unclear"] = value;
  const Document hand = field(*found, "hand");
  bool any = false;
  for (const Document& attempt : list) {
    if (field(attempt, "hand") == hand && field(attempt, "unclear").is_boolean() && field(attempt, "unclear").get<bool>()) {
      any = true;
      break;
    }
  }
  const std::string hand_id = hand.is_string() ? hand.get<std::string>() : std::string();
  if (characters(hand_id) > 80) {
    // No mark can be kept for a key that long; the attempt alone changes.
    write();
    return;
  }
  Document mark_value = field(field(data, "marks"), hand_id);
  if (!mark_value.is_object()) mark_value = Document::object();
  mark_value["pending"] = any;
  if (!set_mark(hand_id, mark_value)) {
    const bool too_large = error == TOO_LARGE;
    if (too_large) (*found)["unclear"] = before;
  }
}

std::string TrainingStore::save_branch(const nlohmann::json& record, const std::string& source, int point,
                                       const std::string& mode) {
  if (!record.is_object() || point < 0 || point > 1000 || !depth_within(record, MAX_DEPTH - 3)) {
    error = BAD_INPUT;
    return {};
  }
  if (!holds("branches", false)) return {};
  Document& branches = data["branches"];
  if (branches.size() >= MAX_BRANCHES) {
    error = BRANCHES_FULL;
    return {};
  }
  const std::string id = uid();
  branches[id] = Document{{"record", Document(record)},
                          {"source", keep_text(source, 1000)},
                          {"point", point},
                          {"mode", keep_text(mode, 1000)},
                          {"date", now_text()}};
  if (write() == Saved::TooLarge) {
    branches.erase(id);
    return {};
  }
  return id;
}

Document TrainingStore::report() const {
  Document topics = Document::object();
  std::unordered_set<std::string> positions;
  const Document& attempts = field(data, "attempts");
  for (const Document& attempt : attempts) {
    const Document& topic_value = field(attempt, "topic");
    const std::string topic = topic_value.is_string() ? topic_value.get<std::string>() : std::string();
    Document& entry = topics[topic];
    if (entry.is_null()) entry = Document{{"total", 0}, {"unclear", 0}, {"different", 0}};
    entry["total"] = entry["total"].get<int>() + 1;
    if (field(attempt, "unclear").is_boolean() && field(attempt, "unclear").get<bool>()) {
      entry["unclear"] = entry["unclear"].get<int>() + 1;
    }
    const Document& feedback = field(attempt, "feedback");
    if (feedback.is_string() && feedback.get_ref<const std::string&>() == "不同选择") {
      entry["different"] = entry["different"].get<int>() + 1;
    }
    const Document& hand = field(attempt, "hand");
    positions.insert((hand.is_string() ? hand.get<std::string>() : std::string()) + ":" +
                     std::to_string(Store::integer_value(nlohmann::json(field(attempt, "point")))));
  }
  std::string suggested = "翻前入池";
  int best = -1;
  for (auto it = topics.begin(); it != topics.end(); ++it) {
    const int weight = it.value()["unclear"].get<int>() * 3 + it.value()["different"].get<int>();
    if (weight > best) {
      best = weight;
      suggested = it.key();
    }
  }
  return Document{{"attempts", attempts.is_array() ? attempts.size() : 0},
                  {"positions", positions.size()},
                  {"topics", std::move(topics)},
                  {"suggested", suggested}};
}

bool TrainingStore::remember_entry(const std::string& hand, int point, const std::string& topic,
                                   const std::string& verdict, bool scored, const std::string& reason, Undo& undo) {
  const std::string key = hand + ":" + std::to_string(point);
  if (characters(key) > 120 || point < 0 || point > 1000) return false;
  if (!data.is_object()) return false;
  // Optional in a loaded file; created by the first entry.
  if (!data.contains("decisions")) data["decisions"] = Document::object();
  if (!holds("decisions", false)) return false;
  Document& decisions = data["decisions"];
  const auto found = decisions.find(key);
  if (found != decisions.end() && verdict == PENDING_VERDICT) return false;
  Document entry{{"hand", keep_text(hand, 500)},       {"point", point},
                 {"topic", keep_text(topic, 500)},     {"verdict", keep_text(verdict, 500)},
                 {"scored", scored},                   {"reason", keep_text(reason, 500)},
                 {"date", now_text()}};
  if (found != decisions.end()) {
    // A replaced entry keeps its place in the insertion order.
    undo.emplace_back(key, *found);
    *found = std::move(entry);
    return true;
  }
  auto& members = decisions.get_ref<Document::object_t&>();
  while (members.size() >= MAX_DECISIONS) members.erase(members.begin());
  static_cast<Document::object_t::Container&>(members).emplace_back(key, std::move(entry));
  undo.emplace_back(key, Document());
  return true;
}

void TrainingStore::take_back(Undo& undo) {
  if (!holds("decisions", false)) return;
  Document& decisions = data["decisions"];
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
    if (it->second.is_null()) decisions.erase(it->first);
    else decisions[it->first] = std::move(it->second);
  }
}

void TrainingStore::remember_decision(const std::string& hand, int point, const std::string& topic,
                                      const std::string& verdict, bool scored, const std::string& reason) {
  Undo undo;
  if (!remember_entry(hand, point, topic, verdict, scored, reason, undo)) return;
  // A document too large to read back keeps its earlier entries (an evicted oldest one stays gone).
  if (write() == Saved::TooLarge) take_back(undo);
}

void TrainingStore::suggest_hand(const nlohmann::json& record) {
  const History::ReplayResult replay = History::replay(record);
  if (!replay.ok()) return;
  std::vector<Practice::DecisionPoint> points = Practice::points(replay);
  // The largest calls first; equal amounts keep the hand's order.
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) {
    return a.view.legal.call_amount > b.view.legal.call_amount;
  });
  const std::string hand = History::hand_id(record);
  Undo undo;
  bool changed = false;
  for (std::size_t i = 0; i < points.size() && i < 3; ++i) {
    changed = remember_entry(hand, points[i].point, points[i].topic, std::string(PENDING_VERDICT), false,
                             std::string(SUGGEST_REASON), undo) ||
              changed;
  }
  if (changed && write() == Saved::TooLarge) take_back(undo);
}

Document TrainingStore::suggested_decisions() const {
  Document out = Document::array();
  const Document& decisions = field(data, "decisions");
  if (!decisions.is_object()) return out;
  const auto& members = decisions.get_ref<const Document::object_t&>();
  for (auto it = members.rbegin(); it != members.rend() && out.size() < SUGGESTED; ++it) out.push_back(it->second);
  return out;
}

}  // namespace qm
