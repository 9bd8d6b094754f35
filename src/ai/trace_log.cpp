#include "ai/trace_log.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ai/text.h"

namespace qm::ai {

using nlohmann::ordered_json;

namespace {

bool token_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '~' || c == '+' || c == '/' || c == '=' || c == '-';
}

bool key_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Word characters for the boundary before a secret key: ASCII letters, digits and underscore
// only, so a key glued to Chinese text is still found.
bool word_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool space_character(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool matches_folded(std::string_view text, std::size_t at, std::string_view lower_word) {
  if (at + lower_word.size() > text.size()) return false;
  for (std::size_t i = 0; i < lower_word.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

// Length of a "Bearer <token>" match at `at`, or 0.
std::size_t bearer_at(std::string_view text, std::size_t at) {
  if (!matches_folded(text, at, "bearer")) return 0;
  std::size_t end = at + 6;
  const std::size_t spaces = end;
  while (end < text.size() && space_character(text[end])) ++end;
  if (end == spaces) return 0;
  const std::size_t token = end;
  while (end < text.size() && token_character(text[end])) ++end;
  return end == token ? 0 : end - at;
}

// Length of a secret-key match ("sk-" and at least 8 key characters, at a word start) at `at`, or 0.
std::size_t secret_key_at(std::string_view text, std::size_t at) {
  if (at > 0 && word_character(text[at - 1])) return 0;
  if (!matches_folded(text, at, "sk-")) return 0;
  std::size_t end = at + 3;
  while (end < text.size() && key_character(text[end])) ++end;
  return end - (at + 3) >= 8 ? end - at : 0;
}

void replace_all(std::string& text, std::string_view secret) {
  if (secret.empty()) return;
  std::size_t at = text.find(secret);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (; at != std::string::npos; at = text.find(secret, from)) {
    out.append(text, from, at - from);
    out.append(Trace::MASK);
    from = at + secret.size();
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

// Members never kept, compared lower-cased.
constexpr std::array<std::string_view, 6> DROPPED = {"authorization",     "api_key",  "key",
                                                     "reasoning_content", "thinking", "reasoning"};

bool dropped_member(std::string_view name) {
  if (name.size() > 17) return false;  // longer than any dropped name
  const std::string lowered = text::lower(name);
  return std::find(DROPPED.begin(), DROPPED.end(), lowered) != DROPPED.end();
}

std::size_t size_of(const ordered_json& entry) { return compact(entry).size(); }

}  // namespace

std::string compact(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Trace::redact_text(std::string_view input, const std::vector<std::string>& secrets) {
  std::string text(input);
  for (const std::string& secret : secrets) replace_all(text, secret);
  // One pass for both patterns; most texts hold neither a 'b' nor an 's' followed by the rest.
  std::string out;
  bool changed = false;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    std::size_t match = 0;
    if (c == 'b' || c == 'B')
      match = bearer_at(text, at);
    else if (c == 's' || c == 'S')
      match = secret_key_at(text, at);
    if (match == 0) continue;
    if (!changed) out.reserve(text.size());
    changed = true;
    out.append(text, copied, at - copied);
    out.append(MASK);
    at += match - 1;
    copied = at + 1;
  }
  if (changed) {
    out.append(text, copied, std::string::npos);
    text = std::move(out);
  }
  if (text::length(text) > TEXT_LIMIT) {
    text = std::string(text::head(text, TEXT_LIMIT)) + "\n…记录已截短";
  }
  return text;
}

ordered_json Trace::redact(const ordered_json& value, const std::vector<std::string>& secrets) {
  if (const auto* text = value.get_ptr<const ordered_json::string_t*>()) return redact_text(*text, secrets);
  if (value.is_object()) {
    ordered_json out = ordered_json::object();
    for (const auto& [name, member] : value.items()) {
      if (dropped_member(name)) continue;
      out[redact_text(name, secrets)] = redact(member, secrets);
    }
    return out;
  }
  if (value.is_array()) {
    ordered_json out = ordered_json::array();
    const std::size_t count = std::min(value.size(), LIST_LIMIT);
    for (std::size_t i = 0; i < count; ++i) out.push_back(redact(value[i], secrets));
    return out;
  }
  return value;
}

void Trace::append(const ordered_json& raw, const std::vector<std::string>& secrets) {
  // 1. Redact; an entry without an id cannot be updated later and is dropped.
  ordered_json entry = redact(raw, secrets);
  if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) return;
  // 2. An oversized request is kept as a marked preview of its text.
  if (const auto request = entry.find("request"); request != entry.end()) {
    const std::string body = compact(*request);
    if (text::length(body) > REQUEST_LIMIT) {
      *request = ordered_json{{"record_truncated", true},
                              {"preview", std::string(text::head(body, REQUEST_LIMIT)) + "\n…请求记录过长，已截短"}};
    }
  }
  // 3. Replace in place, or add at the end.
  const std::size_t size = size_of(entry);
  const auto same =
      std::find_if(entries_.begin(), entries_.end(), [&](const ordered_json& old) { return old["id"] == entry["id"]; });
  if (same != entries_.end()) {
    const std::size_t index = static_cast<std::size_t>(same - entries_.begin());
    total_ = total_ - sizes_[index] + size;
    sizes_[index] = size;
    *same = std::move(entry);
  } else {
    entries_.push_back(std::move(entry));
    sizes_.push_back(size);
    total_ += size;
  }
  // 4.
  prune();
}

void Trace::prune() {
  const auto drop_oldest = [this] {
    total_ -= sizes_.front();
    sizes_.pop_front();
    entries_.pop_front();
  };
  while (entries_.size() > MAX_ENTRIES) drop_oldest();
  while (entries_.size() > 1 && bytes() > MAX_BYTES) drop_oldest();
}

std::size_t Trace::bytes() const {
  // "[" + entries joined by "," + "]".
  return entries_.empty() ? 2 : total_ + entries_.size() + 1;
}

std::vector<ordered_json> Trace::for_seat(int seat) const {
  std::vector<ordered_json> out;
  for (const ordered_json& entry : entries_) {
    const auto context = entry.find("context");
    if (context == entry.end() || !context->is_object()) continue;
    const auto value = context->find("seat");
    if (value != context->end() && value->is_number() && *value == seat) out.push_back(entry);
  }
  return out;
}

bool Trace::resolve(std::string_view id, std::string_view outcome) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    ordered_json& entry = entries_[i];
    const auto* entry_id = entry["id"].get_ptr<const ordered_json::string_t*>();
    if (entry_id == nullptr || *entry_id != id) continue;
    entry["outcome"] = std::string(outcome);
    const std::size_t size = size_of(entry);
    total_ = total_ - sizes_[i] + size;
    sizes_[i] = size;
    prune();
    return true;
  }
  return false;
}

void Trace::clear() {
  entries_.clear();
  sizes_.clear();
  total_ = 0;
}

bool Trace::unlocked(const ordered_json& entry, long long current_hand, bool hand_complete) {
  if (hand_complete) return true;
  long long hand = current_hand;
  if (const auto context = entry.find("context"); context != entry.end() && context->is_object()) {
    if (const auto value = context->find("hand"); value != context->end() && value->is_number()) {
      hand = value->get<long long>();
    }
  }
  return hand < current_hand;
}

}  // namespace qm::ai
