// Config: the cleaning of user-supplied text, the normalised service settings, the eight AI seat
// settings and the rules for a service address. Every function is pure, accepts any JSON value
// and returns a new value; failures are messages, nothing throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::ai {

// One model service as the settings keep it. Config::service gives the only normalised form.
struct ServiceSettings {
  std::string endpoint;      // the address as typed, cleaned to 512 characters
  std::string model;         // model id, cleaned to 120 characters
  int timeout = 60;          // seconds; always 60
  bool speech = true;        // model seats may talk at the table
  std::string api = "chat";  // "chat" or "messages"

  bool operator==(const ServiceSettings&) const = default;
};

// The model-seat settings of one table seat (entry i of the list is seat i + 1).
struct SeatSettings {
  bool enabled = false;
  std::string name;
  std::string persona;
  std::string companion_id;  // empty: a temporary opponent without a saved companion
  std::string service_id = "default";

  bool operator==(const SeatSettings&) const = default;
};

// A normalised base URL, or the message that explains why the address is unusable.
struct Endpoint {
  std::string url;
  std::string error;

  bool ok() const { return error.empty(); }
};

namespace Config {

inline constexpr int SEAT_COUNT = 8;
inline constexpr std::size_t ENDPOINT_LIMIT = 512;
inline constexpr std::size_t MODEL_LIMIT = 120;
inline constexpr std::size_t ADDRESS_MAX = 1024;
inline constexpr std::string_view DEFAULT_PERSONA = "友善、简洁，专注扑克";

// A safe single-line text: "" for a value that is not text; otherwise characters below code 32
// and code 127 removed, surrounding whitespace stripped, the first `limit` characters kept.
std::string clean(const nlohmann::json& value, std::size_t limit = 32);
std::string clean(std::string_view text, std::size_t limit = 32);
inline std::string clean(const std::string& text, std::size_t limit = 32) {
  return clean(std::string_view(text), limit);
}
inline std::string clean(const char* text, std::size_t limit = 32) { return clean(std::string_view(text), limit); }

// The five-key service settings from any value (a non-dictionary counts as empty): endpoint and
// model cleaned, timeout 60, speech false only for a present value that is not exactly true, api
// "messages" only for exactly "messages".
ServiceSettings service(const nlohmann::json& raw);
// Re-normalises typed settings (a timeout other than 60 or an unknown api are corrected).
ServiceSettings service(const ServiceSettings& settings);

// Exactly eight seat settings; entry i from raw[i] when raw is a list holding a dictionary there.
// An absent or empty name falls back to the seat's default name; an absent persona to
// DEFAULT_PERSONA (an empty one stays empty); an absent service id to "default".
std::vector<SeatSettings> seats(const nlohmann::json& raw);

// The base URL of a service address, or the first failing check's message:
// "请填写服务地址", "服务地址不能含账号、查询参数或特殊字符", "服务地址需要以 https:// 开头",
// "服务地址缺少域名", "仅本机调试可使用 HTTP，远程服务请使用 HTTPS". A pasted request address
// ("/chat/completions", "/messages", "/responses", "/models") gives its base; a bare origin gains
// "/v1" except for DeepSeek and an explicit route; CommandCode's origin maps to "/provider/v1".
Endpoint base_endpoint(std::string_view address);
// The chat-completions URL: base URL + "/chat/completions", or the error of base_endpoint.
Endpoint endpoint(std::string_view address);
// "" when the settings can be used: the endpoint's error, else "请填写模型名称" for an empty model.
std::string validate(const ServiceSettings& service);

}  // namespace Config

// Stored forms, with the keys of the settings file.
nlohmann::json to_json_value(const ServiceSettings& service);
nlohmann::json to_json_value(const SeatSettings& seat);
nlohmann::json to_json_value(const std::vector<SeatSettings>& seats);

}  // namespace qm::ai
