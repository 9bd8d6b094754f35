#include "ai/config.h"

#include <algorithm>
#include <utility>

#include "ai/providers.h"
#include "ai/text.h"
#include "poker/player_names.h"
#include "poker/store_io.h"

namespace qm::ai {

using nlohmann::json;

namespace {

const json& member(const json& object, const char* key) {
  static const json missing;
  if (!object.is_object()) return missing;
  const auto it = object.find(key);
  return it == object.end() ? missing : *it;
}

bool has(const json& object, const char* key) { return object.is_object() && object.contains(key); }

// The cleaned member, or `fallback` when the member is absent (a present value is always cleaned,
// so a present non-text gives "").
std::string cleaned(const json& object, const char* key, std::size_t limit, std::string_view fallback) {
  return has(object, key) ? Config::clean(member(object, key), limit) : std::string(fallback);
}

constexpr std::string_view SPECIAL_CHARACTERS = "服务地址不能含账号、查询参数或特殊字符";

bool is_port(std::string_view digits) {
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// The host without its port: a bracketed literal up to its closing bracket, else up to the last
// ':'. What follows must be a port number; otherwise the whole text is the host, so that
// "127.0.0.1:80.example.com" is not taken for this machine.
std::string_view host_name(std::string_view host) {
  std::size_t colon = std::string_view::npos;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos || close + 1 == host.size()) return host;
    colon = host[close + 1] == ':' ? close + 1 : std::string_view::npos;
  } else {
    colon = host.rfind(':');
  }
  if (colon == std::string_view::npos || !is_port(host.substr(colon + 1))) return host;
  return host.substr(0, colon);
}

}  // namespace

namespace Config {

std::string clean(const json& value, std::size_t limit) { return Store::clean_text(value, limit); }

std::string clean(std::string_view text, std::size_t limit) {
  // Most texts (model ids, addresses) are short printable ASCII already: nothing to remove, strip
  // or cut. Everything else takes the full UTF-8 walk.
  const bool plain =
      text.size() <= limit && std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (plain && (text.empty() || (text.front() != ' ' && text.back() != ' '))) return std::string(text);
  return Store::clean_text(text, limit);
}

ServiceSettings service(const json& raw) {
  ServiceSettings out;
  out.endpoint = cleaned(raw, "endpoint", ENDPOINT_LIMIT, "");
  out.model = cleaned(raw, "model", MODEL_LIMIT, "");
  out.timeout = 60;
  out.speech = !has(raw, "speech") || member(raw, "speech") == json(true);
  out.api = member(raw, "api") == json("messages") ? "messages" : "chat";
  return out;
}

ServiceSettings service(const ServiceSettings& settings) {
  ServiceSettings out;
  out.endpoint = clean(settings.endpoint, ENDPOINT_LIMIT);
  out.model = clean(settings.model, MODEL_LIMIT);
  out.speech = settings.speech;
  out.api = settings.api == "messages" ? "messages" : "chat";
  return out;
}

std::vector<SeatSettings> seats(const json& raw) {
  std::vector<SeatSettings> out;
  out.reserve(SEAT_COUNT);
  for (int i = 0; i < SEAT_COUNT; ++i) {
    const bool listed = raw.is_array() && static_cast<std::size_t>(i) < raw.size() && raw[i].is_object();
    const json& item = listed ? raw[i] : json::object();
    SeatSettings seat;
    seat.enabled = member(item, "enabled") == json(true);
    seat.name = cleaned(item, "name", 12, "");
    if (seat.name.empty()) seat.name = PlayerNames::default_name(i + 1);
    seat.persona = cleaned(item, "persona", 120, DEFAULT_PERSONA);
    seat.companion_id = cleaned(item, "companion_id", 64, "");
    seat.service_id = cleaned(item, "service_id", 48, "default");
    out.push_back(std::move(seat));
  }
  return out;
}

Endpoint base_endpoint(std::string_view address) {
  // 1. Strip, and drop one trailing slash.
  std::string_view url = text::strip(address);
  const std::string_view stripped = url;
  if (text::ends_with(url, "/")) url.remove_suffix(1);
  // 2.
  if (url.empty()) return {"", "请填写服务地址"};
  // 3. Anything that could smuggle credentials, a query or a second authority into the request.
  if (text::has_control(stripped) || text::length(stripped) > ADDRESS_MAX) return {"", std::string(SPECIAL_CHARACTERS)};
  if (url.find_first_of("@?#\\ ") != std::string_view::npos) return {"", std::string(SPECIAL_CHARACTERS)};
  // 4. The scheme, exactly as written.
  const bool secure = text::starts_with(url, "https://");
  if (!secure && !text::starts_with(url, "http://")) return {"", "服务地址需要以 https:// 开头"};
  // 5. The host (with its port, if any).
  const std::size_t host_start = url.find("://") + 3;
  const std::size_t host_end = url.find('/', host_start);
  const std::string_view host =
      url.substr(host_start, host_end == std::string_view::npos ? std::string_view::npos : host_end - host_start);
  if (host.empty()) return {"", "服务地址缺少域名"};
  // 6. Plain HTTP only to this machine.
  if (!secure) {
    const std::string_view name = host_name(host);
    if (name != "localhost" && name != "127.0.0.1" && name != "[::1]") {
      return {"", "仅本机调试可使用 HTTP，远程服务请使用 HTTPS"};
    }
  }
  // 7. A pasted request address stands for its base.
  bool explicit_route = false;
  for (const std::string_view route : {"/chat/completions", "/messages", "/responses", "/models"}) {
    if (text::ends_with(url, route)) {
      url.remove_suffix(route.size());
      explicit_route = true;
      break;
    }
  }
  // 8. Provider-specific bases.
  const std::string origin = std::string(url.substr(0, host_start)) + std::string(host);
  std::string base(url);
  if (origin == Providers::COMMANDCODE_ORIGIN && (base == origin || base == origin + "/v1")) {
    base = origin + "/provider/v1";
  } else if (base == origin && !explicit_route && origin != Providers::DEEPSEEK_ORIGIN) {
    base += "/v1";
  }
  return {std::move(base), ""};
}

Endpoint endpoint(std::string_view address) {
  Endpoint base = base_endpoint(address);
  if (base.ok()) base.url += "/chat/completions";
  return base;
}

std::string validate(const ServiceSettings& service) {
  const Endpoint chat = endpoint(service.endpoint);
  if (!chat.ok()) return chat.error;
  if (clean(service.model, MODEL_LIMIT).empty()) return "请填写模型名称";
  return "";
}

}  // namespace Config

json to_json_value(const ServiceSettings& service) {
  return {{"endpoint", service.endpoint},
          {"model", service.model},
          {"timeout", service.timeout},
          {"speech", service.speech},
          {"api", service.api}};
}

json to_json_value(const SeatSettings& seat) {
  return {{"enabled", seat.enabled},
          {"name", seat.name},
          {"persona", seat.persona},
          {"companion_id", seat.companion_id},
          {"service_id", seat.service_id}};
}

json to_json_value(const std::vector<SeatSettings>& seats) {
  json out = json::array();
  for (const SeatSettings& seat : seats) out.push_back(to_json_value(seat));
  return out;
}

}  // namespace qm::ai
