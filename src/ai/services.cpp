#include "ai/services.h"

#include <algorithm>
#include <unordered_set>

#include "poker/crypto.h"

namespace qm::ai {

using nlohmann::json;

namespace Services {

std::vector<ServiceProfile> normalize(const json& raw, const ServiceSettings& legacy) {
  std::vector<ServiceProfile> bank;
  std::unordered_set<std::string> taken;
  bool has_default = false;
  if (raw.is_array()) {
    for (const json& item : raw) {
      if (bank.size() >= MAX_PROFILES) break;
      if (!item.is_object()) continue;
      std::string id = Config::clean(item.contains("id") ? item["id"] : json(), 48);
      if (id.empty() || !taken.insert(id).second) continue;
      ServiceProfile profile;
      profile.id = std::move(id);
      if (item.contains("label")) profile.label = Config::clean(item["label"], 24);
      profile.service = Config::service(item.contains("service") ? item["service"] : json());
      profile.remember = item.contains("remember") && item["remember"] == json(true);
      has_default = has_default || profile.id == DEFAULT_ID;
      bank.push_back(std::move(profile));
    }
  }
  if (!has_default) {
    ServiceProfile fallback{std::string(DEFAULT_ID), "默认模型", Config::service(legacy), false};
    bank.insert(bank.begin(), std::move(fallback));
    if (bank.size() > MAX_PROFILES) bank.resize(MAX_PROFILES);
  }
  return bank;
}

const ServiceProfile* find(const std::vector<ServiceProfile>& bank, std::string_view id) {
  const auto it = std::find_if(bank.begin(), bank.end(), [&](const ServiceProfile& p) { return p.id == id; });
  return it == bank.end() ? nullptr : &*it;
}

ServiceSettings resolve(const std::vector<ServiceProfile>& bank, std::string_view id, const ServiceSettings& legacy) {
  if (id.empty()) id = DEFAULT_ID;
  if (const ServiceProfile* profile = find(bank, id)) return Config::service(profile->service);
  if (id == DEFAULT_ID) return Config::service(legacy);
  return {};
}

std::string binding(const ServiceSettings& service) {
  const Endpoint base = Config::base_endpoint(service.endpoint);
  return sha256_hex(base.ok() ? base.url : std::string());
}

}  // namespace Services

json to_json_value(const ServiceProfile& profile) {
  return {{"id", profile.id},
          {"label", profile.label},
          {"service", to_json_value(profile.service)},
          {"remember", profile.remember}};
}

json to_json_value(const std::vector<ServiceProfile>& bank) {
  json out = json::array();
  for (const ServiceProfile& profile : bank) out.push_back(to_json_value(profile));
  return out;
}

}  // namespace qm::ai
