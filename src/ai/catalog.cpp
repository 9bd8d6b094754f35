#include "ai/catalog.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "ai/config.h"
#include "ai/providers.h"
#include "ai/text.h"

namespace qm::ai {

using nlohmann::json;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares the two texts as alternating runs of text and digits, in one pass. Text runs compare
// character by character (case folded) as whole runs, so a run that ends where the other goes on
// comes first; digit runs compare by value, leading zeros ignored.
int natural_compare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (true) {
    const bool a_end = i == a.size();
    const bool b_end = j == b.size();
    if (a_end || b_end) return a_end ? (b_end ? 0 : -1) : 1;
    const bool a_digit = is_digit(a[i]);
    const bool b_digit = is_digit(b[j]);
    if (a_digit && b_digit) {
      while (i + 1 < a.size() && a[i] == '0' && is_digit(a[i + 1])) ++i;
      while (j + 1 < b.size() && b[j] == '0' && is_digit(b[j + 1])) ++j;
      std::size_t a_stop = i;
      std::size_t b_stop = j;
      while (a_stop < a.size() && is_digit(a[a_stop])) ++a_stop;
      while (b_stop < b.size() && is_digit(b[b_stop])) ++b_stop;
      if (a_stop - i != b_stop - j) return a_stop - i < b_stop - j ? -1 : 1;
      if (const int order = a.compare(i, a_stop - i, b, j, b_stop - j); order != 0) return order < 0 ? -1 : 1;
      i = a_stop;
      j = b_stop;
      continue;
    }
    if (a_digit != b_digit) return a_digit ? -1 : 1;  // the text run that ends here comes first
    const char x = fold(a[i]);
    const char y = fold(b[j]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    ++i;
    ++j;
  }
}

constexpr std::array<std::string_view, 11> NOT_CHAT = {"embedding", "rerank",    "whisper",      "tts-",
                                                       "dall-e",    "gpt-image", "moderation",   "transcribe",
                                                       "realtime",  "sora",      "text-to-image"};

// The api of an entry that lists its endpoints, or "" when it serves neither wire.
std::string listed_api(const json& endpoints) {
  bool messages = false;
  for (const json& route : endpoints) {
    const auto* value = route.get_ptr<const json::string_t*>();
    if (value == nullptr) continue;
    if (text::ends_with(*value, "/chat/completions")) return "chat";
    messages = messages || text::ends_with(*value, "/messages");
  }
  return messages ? "messages" : "";
}

}  // namespace

namespace Catalog {

bool natural_less(std::string_view a, std::string_view b) { return natural_compare(a, b) < 0; }

ModelList parse(const json& decoded) {
  static const json empty_list = json::array();
  static const json empty_object = json::object();
  const json* list = &decoded;
  if (decoded.is_object()) {
    if (const auto data = decoded.find("data"); data != decoded.end())
      list = &*data;
    else if (const auto models = decoded.find("models"); models != decoded.end())
      list = &*models;
    else
      list = &empty_list;
  }
  if (!list->is_array()) return {{}, 0, std::string(FORMAT_ERROR)};

  ModelList out;
  std::unordered_set<std::string_view> seen;
  const std::size_t count = std::min(list->size(), MAX_ELEMENTS);
  seen.reserve(count);
  out.models.reserve(count);
  for (std::size_t n = 0; n < count; ++n) {
    const json& element = (*list)[n];
    const json* raw_id = nullptr;
    const json* item = &empty_object;
    if (element.is_string()) {
      raw_id = &element;
    } else if (element.is_object()) {
      item = &element;
      if (const auto id = element.find("id"); id != element.end()) raw_id = &*id;
    }
    const auto* raw_text = raw_id != nullptr ? raw_id->get_ptr<const json::string_t*>() : nullptr;
    if (raw_text == nullptr) continue;
    std::string id = Config::clean(*raw_text, 120);
    if (id.empty() || id != *raw_text || !seen.insert(*raw_text).second) continue;

    std::string api = "chat";
    if (const auto endpoints = item->find("supported_endpoints"); endpoints != item->end()) {
      api = endpoints->is_array() ? listed_api(*endpoints) : "";
    } else {
      const std::string lowered = text::lower(id);
      if (std::any_of(NOT_CHAT.begin(), NOT_CHAT.end(),
                      [&](std::string_view word) { return text::contains(lowered, word); })) {
        api.clear();
      }
    }
    if (api.empty()) {
      ++out.skipped;
      continue;
    }
    std::string name = id;
    if (const auto raw_name = item->find("name"); raw_name != item->end()) name = Config::clean(*raw_name, 120);
    out.models.push_back({std::move(id), std::move(name), std::move(api)});
  }
  std::stable_sort(out.models.begin(), out.models.end(),
                   [](const ModelEntry& a, const ModelEntry& b) { return natural_compare(a.id, b.id) < 0; });
  return out;
}

int initial(const std::vector<ModelEntry>& models, std::string_view current, std::string_view address) {
  const auto index_of = [&](auto&& matches) -> int {
    const auto it = std::find_if(models.begin(), models.end(), matches);
    return it == models.end() ? -1 : static_cast<int>(it - models.begin());
  };
  if (const int found = index_of([&](const ModelEntry& m) { return m.id == current; }); found >= 0) return found;
  const std::string_view preferred = Providers::PRESETS[Providers::identify(address)].model;
  if (!preferred.empty()) {
    if (const int found = index_of([&](const ModelEntry& m) { return m.id == preferred; }); found >= 0) return found;
  }
  for (const std::string_view word : {"flash", "mini", "haiku", "luna"}) {
    const int found = index_of([&](const ModelEntry& m) { return text::contains(text::lower(m.id), word); });
    if (found >= 0) return found;
  }
  return models.empty() ? -1 : 0;
}

}  // namespace Catalog

json to_json_value(const ModelEntry& entry) { return {{"id", entry.id}, {"name", entry.name}, {"api", entry.api}}; }

json to_json_value(const std::vector<ModelEntry>& models) {
  json out = json::array();
  for (const ModelEntry& entry : models) out.push_back(to_json_value(entry));
  return out;
}

}  // namespace qm::ai
