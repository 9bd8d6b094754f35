// Services: the bank of named service profiles that seats, the coach and the arena choose from.
// A bank holds at most 16 profiles with unique ids and always one with the id "default". Pure
// functions; a bank read from anywhere is normalised before use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/config.h"

namespace qm::ai {

struct ServiceProfile {
  std::string id;  // 1 to 48 characters, unique in its bank
  std::string label = "模型档案";
  ServiceSettings service;
  bool remember = false;  // the credential vault keeps this profile's key

  bool operator==(const ServiceProfile&) const = default;
};

namespace Services {

inline constexpr std::size_t MAX_PROFILES = 16;
inline constexpr std::string_view DEFAULT_ID = "default";

// The bank from any value: dictionaries only, ids cleaned to 48 characters, empty and repeated
// ids skipped, at most 16 collected. Without a "default" profile, {"default", "默认模型", legacy,
// remember false} goes in front and the bank is cut back to 16.
std::vector<ServiceProfile> normalize(const nlohmann::json& raw, const ServiceSettings& legacy = {});

// The profile with that id, or nullptr.
const ServiceProfile* find(const std::vector<ServiceProfile>& bank, std::string_view id);

// The normalised service of the profile (an empty id means "default"); "default" missing from
// the bank gives the legacy service, any other missing id the empty settings.
ServiceSettings resolve(const std::vector<ServiceProfile>& bank, std::string_view id,
                        const ServiceSettings& legacy = {});

// 64 lower-case hex digits: SHA-256 of the service's base URL ("" when its address is invalid).
// A remembered key is released only to a profile whose address still has this binding.
std::string binding(const ServiceSettings& service);

}  // namespace Services

nlohmann::json to_json_value(const ServiceProfile& profile);
nlohmann::json to_json_value(const std::vector<ServiceProfile>& bank);

}  // namespace qm::ai
