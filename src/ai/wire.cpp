#include "ai/wire.h"

#include <array>

#include "ai/text.h"
#include "ai/trace_log.h"
#include "poker/crypto.h"
#include "poker/store_io.h"

namespace qm::ai {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// A reply field as text: a text as it is, null or missing as "", anything else as its JSON text.
std::string as_text(const json& object, const char* key) {
  if (!object.is_object()) return "";
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  if (const auto* value = it->get_ptr<const json::string_t*>()) return *value;
  return compact(*it);
}

const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A token count the service reported: a whole number in 0..100000000.
const json* count(const json* object, const char* key) {
  const json* value = object != nullptr ? member(*object, key) : nullptr;
  return value != nullptr && Store::is_integer(*value, 0, 100000000) ? value : nullptr;
}

}  // namespace

namespace Wire {

std::string route(std::string_view base, std::string_view wire, bool listing) {
  std::string url(base);
  if (listing)
    url += "/models";
  else if (wire == "messages")
    url += "/messages";
  else
    url += "/chat/completions";
  return url;
}

std::vector<std::pair<std::string, std::string>> headers(std::string_view key, std::string_view wire, bool listing) {
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back("Content-Type", "application/json");
  if (!key.empty()) out.emplace_back("Authorization", "Bearer " + std::string(key));
  if (!listing && wire == "messages") out.emplace_back("anthropic-version", std::string(ANTHROPIC_VERSION));
  return out;
}

ordered_json body(std::string_view wire, std::string_view model, const std::vector<Message>& messages, int limit,
                  const WireOptions& options) {
  ordered_json out = ordered_json::object();
  out["model"] = std::string(model);
  out["stream"] = false;
  if (wire == "messages") {
    std::string system;
    ordered_json turns = ordered_json::array();
    for (const Message& message : messages) {
      if (message.role == "system") {
        if (!system.empty()) system += "\n\n";
        system += message.content;
      } else {
        turns.push_back({{"role", message.role}, {"content", message.content}});
      }
    }
    out["system"] = std::move(system);
    out["messages"] = std::move(turns);
    out["max_tokens"] = limit;
    return out;
  }
  out["messages"] = to_json_value(messages);
  out[options.token_key] = limit;
  if (options.json) out["response_format"] = {{"type", "json_object"}};
  if (options.thinking) out["thinking"] = {{"type", "disabled"}};
  return out;
}

std::string cache_key(std::string_view base, std::string_view model, std::string_view wire, std::string_view key) {
  return compact(json::array({std::string(base), std::string(model), std::string(wire), sha256_hex(key)}));
}

json decode(std::string_view body) {
  // Replies nest a few levels. A deeper body is refused before parsing: copying or comparing a
  // value recurses once per level, and a hostile reply of a few hundred kilobytes of brackets
  // would exhaust the stack.
  if (!Store::nesting_within(body, MAX_DEPTH)) return json(json::value_t::discarded);
  return json::parse(body.begin(), body.end(), nullptr, false);
}

std::string status_message(int status) {
  std::string_view hint = "服务暂不可用";
  switch (status) {
    case 400:
      hint = "该模型或服务暂不兼容，请刷新模型后重试";
      break;
    case 401:
      hint = "密钥无效或已过期";
      break;
    case 403:
      hint = "服务拒绝访问，请检查账号权限";
      break;
    case 404:
      hint = "地址或模型不存在";
      break;
    case 429:
      hint = "请求限流或额度不足";
      break;
    default:
      break;
  }
  return "HTTP " + std::to_string(status) + " · " + std::string(hint);
}

json usage(const json& reply) {
  json out = json::object();
  const json* reported = member(reply, "usage");
  if (reported == nullptr || !reported->is_object()) return out;
  const json* input = count(reported, "prompt_tokens");
  if (input == nullptr) input = count(reported, "input_tokens");
  const json* output = count(reported, "completion_tokens");
  if (output == nullptr) output = count(reported, "output_tokens");
  if (input != nullptr) out["input_tokens"] = Store::integer_value(*input);
  if (output != nullptr) out["output_tokens"] = Store::integer_value(*output);
  if (input != nullptr && output != nullptr) {
    out["total_tokens"] = Store::integer_value(*input) + Store::integer_value(*output);
  }
  const json* reasoning = count(member(*reported, "completion_tokens_details"), "reasoning_tokens");
  if (reasoning == nullptr) reasoning = count(member(*reported, "output_tokens_details"), "reasoning_tokens");
  if (reasoning != nullptr) out["reasoning_tokens"] = Store::integer_value(*reasoning);
  return out;
}

Reply read(const json& reply, std::string_view wire) {
  Reply out;
  if (wire == "messages") {
    if (const json* blocks = member(reply, "content"); blocks != nullptr && blocks->is_array()) {
      for (const json& block : *blocks) {
        const json* type = member(block, "type");
        const json* text = member(block, "text");
        if (type != nullptr && *type == "text" && text != nullptr && text->is_string()) {
          out.content += text->get_ref<const json::string_t&>();
        }
      }
    }
    out.finish_reason = as_text(reply, "stop_reason");
    return out;
  }
  const json* choices = member(reply, "choices");
  if (choices == nullptr || !choices->is_array() || choices->empty() || !choices->front().is_object()) {
    out.error = "服务响应缺少模型回复";
    return out;
  }
  const json& first = choices->front();
  if (const json* message = member(first, "message"); message != nullptr && message->is_object()) {
    if (const json* content = member(*message, "content"); content != nullptr && content->is_string()) {
      out.content = content->get<std::string>();
    }
  }
  out.finish_reason = as_text(first, "finish_reason");
  return out;
}

bool adapt(const json& reply, int status, WireOptions& options, bool& token_key_switched) {
  if (status != 400 && status != 422) return false;
  const json* error = member(reply, "error");
  if (error == nullptr || !error->is_object()) return false;
  const std::string message = text::lower(as_text(*error, "message"));
  static constexpr std::array<std::string_view, 6> REJECTIONS = {"unsupported",  "not supported", "unknown",
                                                                 "unrecognized", "not permitted", "not allowed"};
  bool rejected = false;
  for (const std::string_view word : REJECTIONS) rejected = rejected || text::contains(message, word);
  if (!rejected) return false;
  const std::string param = as_text(*error, "param");
  if (options.json && (param == "response_format" || text::contains(message, "response_format"))) {
    options.json = false;
    return true;
  }
  if (options.thinking && (param == "thinking" || text::contains(message, "thinking"))) {
    options.thinking = false;
    return true;
  }
  if (param == options.token_key || text::contains(message, options.token_key)) {
    if (token_key_switched) return false;
    options.token_key = options.token_key == "max_tokens" ? "max_completion_tokens" : "max_tokens";
    token_key_switched = true;
    return true;
  }
  return false;
}

std::string length_message(int limit) {
  return "单次回复达到长度上限（" + std::to_string(limit) + " tokens），并非牌局次数用完。可换模型或本手本地接管。";
}

}  // namespace Wire

ordered_json to_json_value(const std::vector<Message>& messages) {
  ordered_json out = ordered_json::array();
  for (const Message& message : messages) out.push_back({{"role", message.role}, {"content", message.content}});
  return out;
}

}  // namespace qm::ai
