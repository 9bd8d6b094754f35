#include "ai/wire.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/trace_log.h"

namespace qm::ai {
namespace {

using nlohmann::json;

const std::vector<Message> CONVERSATION = {
    {"system", "规则一"}, {"user", "问题"}, {"system", "规则二"}, {"assistant", "回答"}, {"user", "再问"}};

TEST(Wire, ChatBodyHasItsFieldsInOrderWithTheOptionsAsked) {
  EXPECT_EQ(compact(Wire::body("chat", "deepseek-chat", {{"user", "hi"}}, 4096, {"max_tokens", true, true})),
            R"({"model":"deepseek-chat","stream":false,"messages":[{"role":"user","content":"hi"}],)"
            R"("max_tokens":4096,"response_format":{"type":"json_object"},"thinking":{"type":"disabled"}})");
  EXPECT_EQ(
      compact(Wire::body("chat", "gpt-x", {{"system", "s"}, {"user", "u"}}, 16384,
                         {"max_completion_tokens", false, false})),
      R"({"model":"gpt-x","stream":false,"messages":[{"role":"system","content":"s"},{"role":"user","content":"u"}],)"
      R"("max_completion_tokens":16384})");
}

TEST(Wire, MessagesBodyJoinsTheSystemMessagesAndKeepsTheOthersInOrder) {
  EXPECT_EQ(
      compact(Wire::body("messages", "claude-x", CONVERSATION, 4096, {"max_completion_tokens", true, true})),
      R"({"model":"claude-x","stream":false,"system":"规则一\n\n规则二","messages":[)"
      R"({"role":"user","content":"问题"},{"role":"assistant","content":"回答"},{"role":"user","content":"再问"}],)"
      R"("max_tokens":4096})");
  EXPECT_EQ(compact(Wire::body("messages", "m", {{"user", "u"}}, 10, {})),
            R"({"model":"m","stream":false,"system":"","messages":[{"role":"user","content":"u"}],"max_tokens":10})");
}

TEST(Wire, TheKeyTravelsOnlyInTheAuthorizationHeader) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Wire::headers("k-1", "chat", false),
            (Headers{{"Content-Type", "application/json"}, {"Authorization", "Bearer k-1"}}));
  EXPECT_EQ(Wire::headers("k-1", "messages", false), (Headers{{"Content-Type", "application/json"},
                                                              {"Authorization", "Bearer k-1"},
                                                              {"anthropic-version", "2023-06-01"}}));
  EXPECT_EQ(Wire::headers("", "messages", false),
            (Headers{{"Content-Type", "application/json"}, {"anthropic-version", "2023-06-01"}}));
  EXPECT_EQ(Wire::headers("k-1", "messages", true),
            (Headers{{"Content-Type", "application/json"}, {"Authorization", "Bearer k-1"}}));
  EXPECT_EQ(Wire::route("https://x/v1", "chat", false), "https://x/v1/chat/completions");
  EXPECT_EQ(Wire::route("https://x/v1", "messages", false), "https://x/v1/messages");
  EXPECT_EQ(Wire::route("https://x/v1", "messages", true), "https://x/v1/models");

  const std::string key = "sk-cache-secret-1234";
  const std::string cache = Wire::cache_key("https://x/v1", "m", "chat", key);
  EXPECT_EQ(cache.find(key), std::string::npos);
  EXPECT_NE(cache, Wire::cache_key("https://x/v1", "m", "chat", key + " "));  // the key as passed
  EXPECT_NE(cache, Wire::cache_key("https://x/v1", "m", "messages", key));
}

TEST(Wire, StatusMessagesNameTheHint) {
  EXPECT_EQ(Wire::status_message(400), "HTTP 400 · 该模型或服务暂不兼容，请刷新模型后重试");
  EXPECT_EQ(Wire::status_message(401), "HTTP 401 · 密钥无效或已过期");
  EXPECT_EQ(Wire::status_message(403), "HTTP 403 · 服务拒绝访问，请检查账号权限");
  EXPECT_EQ(Wire::status_message(404), "HTTP 404 · 地址或模型不存在");
  EXPECT_EQ(Wire::status_message(429), "HTTP 429 · 请求限流或额度不足");
  EXPECT_EQ(Wire::status_message(302), "HTTP 302 · 服务暂不可用");
  EXPECT_EQ(Wire::status_message(503), "HTTP 503 · 服务暂不可用");
}

TEST(Wire, UsageKeepsOnlyReportedWholeCountsInRange) {
  struct Case {
    json reply;
    json usage;
  };
  const std::vector<Case> cases = {
      {json{{"usage",
             {{"prompt_tokens", 10},
              {"completion_tokens", 5.0},
              {"completion_tokens_details", {{"reasoning_tokens", 2}}}}}},
       json{{"input_tokens", 10}, {"output_tokens", 5}, {"total_tokens", 15}, {"reasoning_tokens", 2}}},
      {json{{"usage",
             {{"input_tokens", 7}, {"output_tokens", 3}, {"output_tokens_details", {{"reasoning_tokens", 1}}}}}},
       json{{"input_tokens", 7}, {"output_tokens", 3}, {"total_tokens", 10}, {"reasoning_tokens", 1}}},
      {json{{"usage", {{"prompt_tokens", 10}}}}, json{{"input_tokens", 10}}},
      {json{{"usage", {{"prompt_tokens", -1}, {"input_tokens", 4}, {"completion_tokens", 100000001}}}},
       json{{"input_tokens", 4}}},
      {json{{"usage", {{"prompt_tokens", 1.5}, {"completion_tokens", "5"}, {"total_tokens", 99}}}}, json::object()},
      {json{{"usage", "lots"}}, json::object()},
      {json::array(), json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    EXPECT_EQ(Wire::usage(c.reply), c.usage);
  }
}

TEST(Wire, ReadTakesTheVisibleTextOfEachWire) {
  const json messages = {{"content",
                          {{{"type", "text"}, {"text", "第一"}},
                           {{"type", "tool_use"}, {"text", "不显示"}},
                           {{"type", "text"}, {"text", 5}},
                           {{"type", "text"}, {"text", "第二"}}}},
                         {"stop_reason", "end_turn"}};
  EXPECT_EQ(Wire::read(messages, "messages").content, "第一第二");
  EXPECT_EQ(Wire::read(messages, "messages").finish_reason, "end_turn");
  EXPECT_EQ(Wire::read(json{{"content", "plain"}}, "messages").content, "");
  EXPECT_EQ(Wire::read(json::object(), "messages").error, "");

  const json chat = {{"choices", {{{"message", {{"content", "你好"}}}, {"finish_reason", "stop"}}}}};
  EXPECT_EQ(Wire::read(chat, "chat").content, "你好");
  EXPECT_EQ(Wire::read(chat, "chat").finish_reason, "stop");
  const json not_text = {{"choices", {{{"message", {{"content", {{{"type", "text"}}}}}}, {"finish_reason", nullptr}}}}};
  EXPECT_EQ(Wire::read(not_text, "chat").content, "");
  EXPECT_EQ(Wire::read(not_text, "chat").finish_reason, "");
  EXPECT_EQ(Wire::read(json{{"choices", {{{"finish_reason", 3}}}}}, "chat").finish_reason, "3");
  for (const json& bad :
       {json::object(), json{{"choices", json::array()}}, json{{"choices", {"text"}}}, json{{"choices", "x"}}}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_EQ(Wire::read(bad, "chat").error, "服务响应缺少模型回复");
  }
}

TEST(Wire, AdaptDropsResponseFormatThenThinkingThenSwitchesTheTokenKeyOnce) {
  const auto rejection = [](const std::string& message, const json& param = nullptr) {
    return json{{"error", {{"message", message}, {"param", param}}}};
  };
  WireOptions options{"max_tokens", true, true};
  bool switched = false;
  EXPECT_TRUE(Wire::adapt(rejection("Unsupported parameter", "response_format"), 400, options, switched));
  EXPECT_EQ(options, (WireOptions{"max_tokens", false, true}));
  // The same rejection again no longer applies: response_format is already off.
  EXPECT_FALSE(Wire::adapt(rejection("Unsupported parameter", "response_format"), 400, options, switched));
  EXPECT_TRUE(Wire::adapt(rejection("Unknown field: thinking"), 422, options, switched));
  EXPECT_EQ(options, (WireOptions{"max_tokens", false, false}));
  EXPECT_TRUE(Wire::adapt(rejection("max_tokens is not supported with this model"), 400, options, switched));
  EXPECT_EQ(options, (WireOptions{"max_completion_tokens", false, false}));
  EXPECT_TRUE(switched);
  EXPECT_FALSE(Wire::adapt(rejection("Unrecognized", "max_completion_tokens"), 400, options, switched));
  EXPECT_EQ(options.token_key, "max_completion_tokens");

  WireOptions fresh{"max_tokens", true, false};
  bool fresh_switched = false;
  EXPECT_FALSE(Wire::adapt(rejection("Unsupported parameter", "response_format"), 500, fresh, fresh_switched));
  EXPECT_FALSE(Wire::adapt(rejection("Invalid value", "response_format"), 400, fresh, fresh_switched));
  EXPECT_FALSE(Wire::adapt(json{{"error", "unsupported response_format"}}, 400, fresh, fresh_switched));
  EXPECT_FALSE(Wire::adapt(rejection("not allowed: temperature", "temperature"), 400, fresh, fresh_switched));
  EXPECT_EQ(fresh, (WireOptions{"max_tokens", true, false}));
  EXPECT_TRUE(Wire::adapt(rejection("response_format is NOT PERMITTED here"), 400, fresh, fresh_switched));
  EXPECT_FALSE(fresh.json);
}

TEST(Wire, DecodeNeverThrowsOnBrokenBodies) {
  for (const std::string& body : {std::string("{\"a\":"), std::string("{\"a\":\"\xff\"}"), std::string(""),
                                 std::string("\xef\xbb\xbf[1]x"), std::string(200000, '[')}) {
    EXPECT_TRUE(Wire::decode(body).is_discarded());
  }
  EXPECT_EQ(Wire::decode(R"({"a":"é"})")["a"], "é");
}

TEST(Wire, DecodeRefusesNestingDeeperThanTheLimit) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_FALSE(Wire::decode(nested(Wire::MAX_DEPTH)).is_discarded());
  EXPECT_TRUE(Wire::decode(nested(Wire::MAX_DEPTH + 1)).is_discarded());
  EXPECT_TRUE(Wire::decode(std::string(300000, '{')).is_discarded());
  // Brackets inside texts, escaped quotes included, are not nesting.
  const std::string text = R"({"content":"[[[[ \"{{{{" })";
  const std::string deep_text = "{\"a\":\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"}";
  EXPECT_FALSE(Wire::decode(text).is_discarded());
  EXPECT_EQ(Wire::decode(deep_text)["a"].get<std::string>().size(), 201u);
}

}  // namespace
}  // namespace qm::ai
