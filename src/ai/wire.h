// Wire: the Qt-free half of the model client. It builds the request of one attempt on either wire
// (OpenAI-compatible chat completions, or the messages wire of Claude-family gateways), reads a
// reply into content, finish reason and reported usage, words the HTTP status messages, and
// decides the compatibility adaptation after a rejected parameter. Pure functions; nothing throws.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/providers.h"

namespace qm::ai {

// One conversation turn as callers build it.
struct Message {
  std::string role;  // "system", "user" or "assistant"
  std::string content;

  bool operator==(const Message&) const = default;
};

namespace Wire {

inline constexpr int DEFAULT_LIMIT = 4096;        // output tokens of a first attempt
inline constexpr int LENGTH_LIMIT = 16384;        // output tokens of the one retry after a cut-off reply
inline constexpr long long CHAT_BYTES = 262144;   // reply body cap of a chat attempt
inline constexpr long long LIST_BYTES = 2097152;  // reply body cap of a model list
inline constexpr std::string_view ANTHROPIC_VERSION = "2023-06-01";

// The request URL: base + "/models" for a model list, "/messages" on the messages wire, else
// "/chat/completions".
std::string route(std::string_view base, std::string_view wire, bool listing);

// Header lines in order: Content-Type, Authorization (only for a non-empty key), and on the
// messages wire of a chat request anthropic-version. The key appears in no other header.
std::vector<std::pair<std::string, std::string>> headers(std::string_view key, std::string_view wire, bool listing);

// The JSON body of a chat request. Chat wire: model, stream false, messages, the limit under the
// options' token key, then response_format and thinking when the options ask for them. Messages
// wire: model, stream false, system (the system messages joined by a blank line), the other
// messages in order, max_tokens.
nlohmann::ordered_json body(std::string_view wire, std::string_view model, const std::vector<Message>& messages,
                            int limit, const WireOptions& options);

// The cache key of one service + model + wire + key: a JSON list whose last element is the
// SHA-256 of the key, so the key itself is never held.
std::string cache_key(std::string_view base, std::string_view model, std::string_view wire, std::string_view key);

// Deepest nesting of lists and dictionaries accepted in a reply.
inline constexpr int MAX_DEPTH = 64;

// The reply body parsed as JSON; a discarded value for anything that is not valid UTF-8 JSON
// or nests deeper than MAX_DEPTH.
nlohmann::json decode(std::string_view body);

// "HTTP <status> · <hint>".
std::string status_message(int status);

// The reported usage of a parsed reply: input_tokens, output_tokens, total_tokens (only with both)
// and reasoning_tokens, each only when reported as a whole number in 0..100000000.
nlohmann::json usage(const nlohmann::json& reply);

struct Reply {
  std::string content;
  std::string finish_reason;
  std::string error;  // a reply without the expected shape
};
// The visible text and the finish reason of a parsed successful reply on that wire.
Reply read(const nlohmann::json& reply, std::string_view wire);

// After a 400 or 422 on the chat wire: when the error names a rejected optional parameter, turns
// it off (response_format, then thinking) or switches the token key (once per task), and returns
// true; false when no adaptation applies.
bool adapt(const nlohmann::json& reply, int status, WireOptions& options, bool& token_key_switched);

// The message of a reply cut off at `limit` tokens.
std::string length_message(int limit);

}  // namespace Wire

nlohmann::ordered_json to_json_value(const std::vector<Message>& messages);

}  // namespace qm::ai
