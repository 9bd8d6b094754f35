// Catalog: the model list a service returns, turned into the chat models the app can offer, and
// the model chosen first from such a list. Pure functions; nothing throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::ai {

struct ModelEntry {
  std::string id;    // at most 120 characters
  std::string name;  // display name
  std::string api;   // "chat" or "messages": the wire to use with this model

  bool operator==(const ModelEntry&) const = default;
};

// A parsed list, or the format error with no models.
struct ModelList {
  std::vector<ModelEntry> models;
  int skipped = 0;  // entries that are not usable chat models (embeddings, images, …)
  std::string error;

  bool ok() const { return error.empty(); }
};

namespace Catalog {

inline constexpr std::size_t MAX_ELEMENTS = 4096;
inline constexpr std::string_view FORMAT_ERROR = "服务返回的模型列表格式无法识别，可重试或手动填写模型。";

// The decoded response's `data` list, else its `models` list, else the value itself when it is a
// list. At most the first 4096 elements are read; ids that are empty, repeated or not already
// clean are dropped silently; models that serve neither chat completions nor messages are
// counted as skipped. Sorted by id in natural, case-insensitive order.
ModelList parse(const nlohmann::json& decoded);

// The index to select first: the current model, else the provider's default model, else the
// first id holding "flash", "mini", "haiku" or "luna" (word order first), else 0; −1 for no models.
int initial(const std::vector<ModelEntry>& models, std::string_view current, std::string_view address);

// Natural order ignoring ASCII case: runs of digits compare by their value ("-2" before "-10").
bool natural_less(std::string_view a, std::string_view b);

}  // namespace Catalog

nlohmann::json to_json_value(const ModelEntry& entry);
nlohmann::json to_json_value(const std::vector<ModelEntry>& models);

}  // namespace qm::ai
