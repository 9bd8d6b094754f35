#include "ai/client.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QNetworkReply>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "ai/trace_log.h"
#include "loopback_server.h"
#include "self_signed.h"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using test::LoopbackServer;
using test::RecordedRequest;
using test::Scripted;

const std::string KEY = "qm-loopback-key-7f3a9c";
const std::string TIMED_OUT = "连接超时，请重试或本地接管";
const std::string CONNECTION_FAILED = "连接失败，请检查网络、证书或服务响应";
const std::string UNREADABLE = "服务响应格式无法识别，请重试或更换模型";

json chat_reply(const std::string& content, const std::string& finish = "stop") {
  return {{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", finish}}}},
          {"usage", {{"prompt_tokens", 12}, {"completion_tokens", 3}}}};
}

json body_of(const RecordedRequest& request) { return json::parse(request.body, nullptr, false); }

// One client with everything it emits recorded.
struct Recorder {
  Recorder() {
    test::core_app();
    QObject::connect(&client, &Client::finished, [this](const json& result) { results.push_back(result); });
    QObject::connect(&client, &Client::exchange, [this](const ordered_json& entry) { entries.push_back(entry); });
    QObject::connect(&client, &Client::request_issued, [this] { ++issued; });
  }

  // Waits for the next result and returns it (an "error" naming the wait when none came).
  json wait() {
    const std::size_t before = seen;
    if (!test::spin_until([&] { return results.size() > before; }, 15000)) return json{{"error", "no result"}};
    return results[seen++];
  }

  json send(const ServiceSettings& service, const std::vector<Message>& messages, int cap = 4,
            const std::string& key = KEY) {
    client.send(service, key, messages, cap, ordered_json{{"seat", 2}, {"hand", 7}, {"purpose", "decision"}});
    return wait();
  }

  json list(const ServiceSettings& service, const std::string& key = KEY) {
    client.list_models(service, key);
    return wait();
  }

  Client client;
  std::vector<json> results;
  std::vector<ordered_json> entries;
  int issued = 0;
  std::size_t seen = 0;
};

// The test's name as the model id, so the shared caches of one test never reach another even
// when a later server is given the same port.
std::string unique_model(const std::string& suffix = "") {
  return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + suffix;
}

ServiceSettings service_at(const std::string& base, const std::string& api = "chat") {
  ServiceSettings service;
  service.endpoint = base;
  service.model = unique_model();
  service.api = api;
  return service;
}

const std::vector<Message> TURN = {{"system", "你是牌手"}, {"user", "轮到你了"}};

TEST(Client, SendsTheExactChatRequestAndReportsReplyUsageAndTrace) {
  LoopbackServer server(
      [](const RecordedRequest&) { return Scripted::json(200, chat_reply("{\"action\":\"call\"}")); });
  ASSERT_TRUE(server.listening());
  Recorder run;
  const ServiceSettings service = service_at(server.base());
  const json result = run.send(service, TURN);

  ASSERT_EQ(server.requests.size(), 1u);
  const RecordedRequest& request = server.requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/v1/chat/completions");
  EXPECT_EQ(request.body, R"({"model":")" + service.model +
                              R"(","stream":false,"messages":[{"role":"system","content":"你是牌手"},)"
                              R"({"role":"user","content":"轮到你了"}],"max_tokens":4096})");
  EXPECT_EQ(request.header("content-type"), "application/json");
  EXPECT_EQ(request.header("authorization"), "Bearer " + KEY);
  EXPECT_LT(request.position("content-type"), request.position("authorization"));
  EXPECT_FALSE(request.has("anthropic-version"));
  EXPECT_FALSE(request.has("x-api-key"));

  EXPECT_EQ(result["content"], "{\"action\":\"call\"}");
  EXPECT_EQ(result["finish_reason"], "stop");
  EXPECT_EQ(result["status"], 200);
  EXPECT_EQ(result["usage"], (json{{"input_tokens", 12}, {"output_tokens", 3}, {"total_tokens", 15}}));
  EXPECT_FALSE(result.contains("error"));
  EXPECT_TRUE(result.contains("elapsed_ms"));
  EXPECT_EQ(run.issued, 1);
  EXPECT_FALSE(run.client.busy());

  // One pending and one final record of the attempt, under the result's trace id.
  ASSERT_EQ(run.entries.size(), 2u);
  const ordered_json& pending = run.entries[0];
  const ordered_json& final_entry = run.entries[1];
  EXPECT_EQ(pending["state"], "pending");
  EXPECT_EQ(pending["id"], result["trace_id"]);
  EXPECT_EQ(final_entry["id"], result["trace_id"]);
  EXPECT_EQ(pending["url"], server.base() + "/chat/completions");
  EXPECT_EQ(pending["attempt"], 1);
  EXPECT_EQ(pending["limit"], 4096);
  EXPECT_EQ(pending["context"]["seat"], 2);
  EXPECT_EQ(compact(pending["request"]), request.body);
  EXPECT_GT(pending["started"].get<double>(), 1.6e9);
  EXPECT_EQ(final_entry["state"], "complete");
  EXPECT_EQ(final_entry["response"], "{\"action\":\"call\"}");
  EXPECT_EQ(final_entry["http_status"], 200);
  EXPECT_EQ(final_entry["error"], "");
  EXPECT_TRUE(final_entry["elapsed_ms"].is_number());

  const auto& usage = Client::usage();
  const auto record = std::find_if(usage.begin(), usage.end(), [&](const auto& item) {
    return item.first == server.base() + " | " + service.model;
  });
  ASSERT_NE(record, usage.end());
  EXPECT_EQ(record->second.requests, 1);
  EXPECT_EQ(record->second.completed, 1);
  EXPECT_EQ(record->second.errors, 0);
  EXPECT_EQ(record->second.tokens, 15);
  EXPECT_EQ(record->second.usage_reports, 1);
}

TEST(Client, SendsTheMessagesWireWithItsVersionHeaderAndJoinsTextBlocks) {
  const json reply = {{"content",
                       {{{"type", "text"}, {"text", "先"}},
                        {{"type", "thinking"}, {"thinking", "…"}},
                        {{"type", "text"}, {"text", "后"}}}},
                      {"stop_reason", "end_turn"},
                      {"usage", {{"input_tokens", 9}, {"output_tokens", 2}}}};
  LoopbackServer server([&](const RecordedRequest&) { return Scripted::json(200, reply); });
  Recorder run;
  const ServiceSettings service = service_at(server.base(), "messages");
  const json result = run.send(service, {{"system", "甲"}, {"user", "乙"}, {"system", "丙"}});

  ASSERT_EQ(server.requests.size(), 1u);
  const RecordedRequest& request = server.requests[0];
  EXPECT_EQ(request.path, "/v1/messages");
  EXPECT_EQ(request.body, R"({"model":")" + service.model +
                              R"(","stream":false,"system":"甲\n\n丙","messages":[{"role":"user","content":"乙"}],)"
                              R"("max_tokens":4096})");
  EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(request.header("authorization"), "Bearer " + KEY);
  EXPECT_LT(request.position("authorization"), request.position("anthropic-version"));
  EXPECT_FALSE(request.has("x-api-key"));
  EXPECT_EQ(result["content"], "先后");
  EXPECT_EQ(result["finish_reason"], "end_turn");
  EXPECT_EQ(result["usage"]["total_tokens"], 11);
}

TEST(Client, AnEmptyKeySendsNoAuthorizationHeader) {
  LoopbackServer server([](const RecordedRequest& request) {
    if (request.path == "/v1/models") return Scripted::json(200, json{{"data", {{{"id", "local"}}}}});
    return Scripted::json(200, chat_reply("ok"));
  });
  Recorder run;
  EXPECT_EQ(run.send(service_at(server.base()), TURN, 4, "")["content"], "ok");
  EXPECT_EQ(run.send(service_at(server.base(), "messages"), TURN, 4, "  ")["status"], 200);
  EXPECT_EQ(run.list(service_at(server.base()), "")["models"].size(), 1u);
  ASSERT_EQ(server.requests.size(), 3u);
  for (const RecordedRequest& request : server.requests) {
    SCOPED_TRACE(request.path);
    EXPECT_FALSE(request.has("authorization"));
    EXPECT_FALSE(request.has("x-api-key"));
  }
}

TEST(Client, ListsModelsFromEveryShapeWithAPlainGet) {
  json many = json::array();
  for (int i = 0; i < 4097; ++i) many.push_back({{"id", "m-" + std::to_string(i)}});
  struct Case {
    const char* name;
    json body;
    std::size_t models;
    int skipped;
  };
  const std::vector<Case> cases = {
      {"data", json{{"data", {{{"id", "b-10"}}, {{"id", "b-9"}}, {{"id", "tts-1"}}}}}, 2, 1},
      {"models", json{{"models", {{{"id", "qwen-plus"}, {"name", "通义千问"}}}}}, 1, 0},
      {"bare list", json::array({"x", "y", "x"}), 2, 0},
      {"4097 entries", json{{"data", many}}, 4096, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const RecordedRequest&) { return Scripted::json(200, c.body); });
    Recorder run;
    const json result = run.list(service_at(server.base(), "messages"));
    ASSERT_FALSE(result.contains("error")) << result.dump();
    EXPECT_EQ(result["models"].size(), c.models);
    EXPECT_EQ(result["skipped"], c.skipped);
    EXPECT_EQ(result["status"], 200);
    ASSERT_EQ(server.requests.size(), 1u);
    const RecordedRequest& request = server.requests[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/v1/models");
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(request.header("authorization"), "Bearer " + KEY);
    EXPECT_FALSE(request.has("anthropic-version"));  // lists send only the first two header lines
    EXPECT_EQ(run.issued, 1);
    EXPECT_TRUE(run.entries.empty());  // lists leave no trace entries
  }
  LoopbackServer sorted([&](const RecordedRequest&) { return Scripted::json(200, cases[0].body); });
  Recorder run;
  const json result = run.list(service_at(sorted.base()));
  EXPECT_EQ(result["models"][0], (json{{"id", "b-9"}, {"name", "b-9"}, {"api", "chat"}}));
  // Model lists leave the usage statistics alone.
  for (const auto& [key, record] : Client::usage()) EXPECT_NE(key.find(sorted.base()), 0u) << key;
}

TEST(Client, ARejectedResponseFormatIsLeftOutOnRetryAndInTheNextTask) {
  LoopbackServer server([](const RecordedRequest& request) {
    if (body_of(request).contains("response_format")) {
      return Scripted::json(400, json{{"error", {{"message", "Unsupported parameter"}, {"param", "response_format"}}}});
    }
    return Scripted::json(200, chat_reply("fine"));
  });
  Recorder run;
  const ServiceSettings service = service_at(server.base());
  // The local server stands in for a DeepSeek-like service, which starts with both switches on.
  Client::remember_options(server.base(), service.model, "chat", KEY, {"max_tokens", true, true});

  const json first = run.send(service, TURN);
  EXPECT_EQ(first["content"], "fine");
  ASSERT_EQ(server.requests.size(), 2u);
  EXPECT_TRUE(body_of(server.requests[0]).contains("response_format"));
  EXPECT_TRUE(body_of(server.requests[0]).contains("thinking"));
  EXPECT_FALSE(body_of(server.requests[1]).contains("response_format"));
  EXPECT_TRUE(body_of(server.requests[1]).contains("thinking"));
  EXPECT_EQ(run.issued, 2);
  // pending, retrying, pending, complete; attempts counted from 1.
  ASSERT_EQ(run.entries.size(), 4u);
  EXPECT_EQ(run.entries[1]["state"], "retrying");
  EXPECT_EQ(run.entries[1]["error"], "服务拒绝参数，自动调整兼容格式");
  EXPECT_EQ(run.entries[1]["http_status"], 400);
  EXPECT_EQ(run.entries[2]["attempt"], 2);
  EXPECT_NE(run.entries[0]["id"], run.entries[2]["id"]);
  EXPECT_EQ(first["trace_id"], run.entries[3]["id"]);
  // The trace never shows the thinking switch of the body.
  EXPECT_FALSE(run.entries[0]["request"].contains("thinking"));

  const json second = run.send(service, TURN);
  EXPECT_EQ(second["content"], "fine");
  ASSERT_EQ(server.requests.size(), 3u);
  EXPECT_FALSE(body_of(server.requests[2]).contains("response_format"));
}

TEST(Client, NeverIssuesMoreRequestsThanTheCap) {
  // Rejects whatever optional parameter the request still carries, then the token key, forever.
  const auto stubborn = [](const RecordedRequest& request) {
    const json body = body_of(request);
    std::string param = body.contains("max_tokens") ? "max_tokens" : "max_completion_tokens";
    if (body.contains("thinking")) param = "thinking";
    if (body.contains("response_format")) param = "response_format";
    return Scripted::json(400, json{{"error", {{"message", "unsupported parameter"}, {"param", param}}}});
  };
  struct Case {
    int cap;
    std::size_t requests;
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}, Case{4, 4}, Case{9, 4}, Case{0, 1}}) {
    SCOPED_TRACE(c.cap);
    LoopbackServer server(stubborn);
    Recorder run;
    const ServiceSettings service = service_at(server.base());
    Client::remember_options(server.base(), service.model, "chat", KEY, {"max_tokens", true, true});
    const json result = run.send(service, TURN, c.cap);
    EXPECT_EQ(server.requests.size(), c.requests);
    EXPECT_EQ(run.issued, static_cast<int>(c.requests));
    EXPECT_EQ(result["error"], "HTTP 400 · 该模型或服务暂不兼容，请刷新模型后重试");
    EXPECT_EQ(result["status"], 400);
  }
  // With the full cap the fourth request carries the switched key and is refused for good.
  LoopbackServer server(stubborn);
  Recorder run;
  const ServiceSettings service = service_at(server.base(), "chat");
  Client::remember_options(server.base(), service.model, "chat", KEY, {"max_tokens", true, true});
  run.send(service, TURN);
  ASSERT_EQ(server.requests.size(), 4u);
  EXPECT_TRUE(body_of(server.requests[2]).contains("max_tokens"));
  EXPECT_TRUE(body_of(server.requests[3]).contains("max_completion_tokens"));
  EXPECT_FALSE(body_of(server.requests[3]).contains("max_tokens"));
}

TEST(Client, ACutOffReplyIsRetriedOnceAt16384AndTheLimitIsRemembered) {
  bool cut_at_large_limit = false;
  LoopbackServer server([&](const RecordedRequest& request) {
    const bool small = body_of(request).value("max_tokens", 0) == 4096;
    if (small || cut_at_large_limit) return Scripted::json(200, chat_reply("半句", "length"));
    return Scripted::json(200, chat_reply("完整回复"));
  });
  Recorder run;
  const ServiceSettings service = service_at(server.base());

  const json first = run.send(service, TURN);
  EXPECT_EQ(first["content"], "完整回复");
  ASSERT_EQ(server.requests.size(), 2u);
  EXPECT_EQ(body_of(server.requests[1])["max_tokens"], 16384);
  EXPECT_EQ(run.entries[1]["state"], "retrying");
  EXPECT_EQ(run.entries[1]["response"], "半句");
  EXPECT_EQ(run.entries[1]["finish_reason"], "length");
  EXPECT_EQ(run.entries[1]["error"], "单次生成长度不足，自动扩大至 16384 tokens 重试一次");
  EXPECT_EQ(run.entries[2]["limit"], 16384);

  // Later tasks start at the remembered limit and are not length-retried again.
  cut_at_large_limit = true;
  const json second = run.send(service, TURN);
  ASSERT_EQ(server.requests.size(), 3u);
  EXPECT_EQ(body_of(server.requests[2])["max_tokens"], 16384);
  EXPECT_EQ(second["error"], "单次回复达到长度上限（16384 tokens），并非牌局次数用完。可换模型或本手本地接管。");
  EXPECT_EQ(second["content"], "半句");
  EXPECT_EQ(second["finish_reason"], "length");

  // Both attempts' reported tokens count: 15 + 15 for the first task, 15 for the second.
  const auto& usage = Client::usage();
  const auto record = std::find_if(usage.begin(), usage.end(), [&](const auto& item) {
    return item.first == server.base() + " | " + service.model;
  });
  ASSERT_NE(record, usage.end());
  EXPECT_EQ(record->second.requests, 3);
  EXPECT_EQ(record->second.completed, 2);
  EXPECT_EQ(record->second.errors, 1);
  EXPECT_EQ(record->second.tokens, 45);
  EXPECT_EQ(record->second.usage_reports, 3);
}

TEST(Client, ACapOfOneReportsTheCutOffAtTheFirstLimit) {
  LoopbackServer server([](const RecordedRequest&) { return Scripted::json(200, chat_reply("半句", "max_tokens")); });
  Recorder run;
  const json result = run.send(service_at(server.base()), TURN, 1);
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(result["error"], "单次回复达到长度上限（4096 tokens），并非牌局次数用完。可换模型或本手本地接管。");
}

TEST(Client, HttpErrorsAndRedirectsEndWithTheStatusMessage) {
  LoopbackServer elsewhere([](const RecordedRequest&) { return Scripted::json(200, chat_reply("redirected")); });
  struct Case {
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {400, "HTTP 400 · 该模型或服务暂不兼容，请刷新模型后重试"},
      {401, "HTTP 401 · 密钥无效或已过期"},
      {403, "HTTP 403 · 服务拒绝访问，请检查账号权限"},
      {404, "HTTP 404 · 地址或模型不存在"},
      {429, "HTTP 429 · 请求限流或额度不足"},
      {500, "HTTP 500 · 服务暂不可用"},
      {302, "HTTP 302 · 服务暂不可用"},
      {307, "HTTP 307 · 服务暂不可用"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    LoopbackServer server([&](const RecordedRequest& request) {
      Scripted reply = Scripted::json(c.status, json{{"error", {{"message", "no"}}}});
      reply.headers.emplace_back("Location", elsewhere.origin() + request.path);
      reply.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"test\"");
      return reply;
    });
    Recorder run;
    const json chat = run.send(service_at(server.base()), TURN);
    EXPECT_EQ(chat["error"], c.message);
    EXPECT_EQ(chat["status"], c.status);
    const json list = run.list(service_at(server.base()));
    EXPECT_EQ(list["error"], c.message);
    EXPECT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(run.entries.back()["state"], "error");
    EXPECT_EQ(run.entries.back()["http_status"], c.status);
  }
  EXPECT_EQ(elsewhere.requests.size(), 0u);  // redirects are never followed
  EXPECT_EQ(elsewhere.connections, 0);
}

TEST(Client, AServerThatStallsEndsInTheTimeOutAtTheTotalDeadline) {
  struct Case {
    const char* name;
    Scripted reply;
  };
  Scripted drip = Scripted::json(200, chat_reply(std::string(200, 'x')));
  drip.mode = Scripted::Drip;
  drip.drip_ms = 100;  // bytes keep arriving well inside any idle time-out
  Scripted silent;
  silent.mode = Scripted::Silent;
  for (const Case& c : {Case{"silent", silent}, Case{"drip", drip}}) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const RecordedRequest&) { return c.reply; });
    Recorder run;
    run.client.set_time_limit_override(800);
    const json chat = run.send(service_at(server.base()), TURN);
    EXPECT_EQ(chat["error"], TIMED_OUT);
    EXPECT_EQ(chat["transport_result"], QNetworkReply::TimeoutError);
    EXPECT_GE(chat["elapsed_ms"].get<long long>(), 800);
    EXPECT_EQ(run.entries.back()["transport_result"], QNetworkReply::TimeoutError);
    EXPECT_EQ(run.entries.back()["state"], "error");
    EXPECT_EQ(run.list(service_at(server.base()))["error"], TIMED_OUT);
  }
  // The product's deadlines: 60 s a chat attempt, 30 s a model list.
  Client product;
  EXPECT_EQ(product.time_limit_ms(ServiceSettings{}, false), 60000);
  EXPECT_EQ(product.time_limit_ms(ServiceSettings{}, true), 30000);
}

TEST(Client, BrokenRepliesGiveTheTransportOrFormatText) {
  std::string exact_body = chat_reply("").dump();
  const json padded = chat_reply(std::string(262144 - exact_body.size(), 'p'));
  exact_body = padded.dump();
  ASSERT_EQ(exact_body.size(), 262144u);
  struct Case {
    const char* name;
    Scripted reply;
    std::string chat_error;  // empty: the chat task succeeds
    std::string list_error;
  };
  Scripted cut = Scripted::text(200, R"({"choices":[{"message":{"content":"half)");
  cut.mode = Scripted::Cut;
  // Without a length announced, the cap is found while the body streams in.
  Scripted unsized_chat = Scripted::text(200, exact_body + " ");
  unsized_chat.mode = Scripted::Unsized;
  Scripted unsized_list = Scripted::text(200, "[" + std::string(2097152, ' ') + "]");
  unsized_list.mode = Scripted::Unsized;
  const std::string list_format = "服务返回的模型列表格式无法识别，可重试或手动填写模型。";
  const std::vector<Case> cases = {
      {"cut mid-body", cut, CONNECTION_FAILED, CONNECTION_FAILED},
      // A dictionary without "data" or "models" is an empty model list.
      {"exactly the chat cap", Scripted::text(200, exact_body), "", ""},
      {"one byte past the chat cap", Scripted::text(200, exact_body + " "), CONNECTION_FAILED, ""},
      {"past the list cap", Scripted::text(200, "[" + std::string(2097152, ' ') + "]"), CONNECTION_FAILED,
       CONNECTION_FAILED},
      {"streamed past the chat cap", unsized_chat, CONNECTION_FAILED, ""},
      {"streamed past the list cap", unsized_list, CONNECTION_FAILED, CONNECTION_FAILED},
      {"malformed JSON", Scripted::text(200, R"({"choices":[)"), UNREADABLE, list_format},
      {"invalid UTF-8", Scripted::text(200, "{\"choices\":[{\"message\":{\"content\":\"\xff\xfe\"}}]}"), UNREADABLE,
       list_format},
      {"deep nesting", Scripted::text(200, std::string(100000, '[') + std::string(100000, ']')), UNREADABLE,
       list_format},
      {"not an object", Scripted::json(200, json::array({1, 2})), UNREADABLE, ""},
      {"no choices", Scripted::json(200, json{{"id", "x"}}), "服务响应缺少模型回复", ""},
      {"blank content", Scripted::json(200, chat_reply(" \n ")), "模型未返回可用回复，请重试或选择其他模型", ""},
      {"empty body", Scripted::text(200, ""), UNREADABLE, list_format},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const RecordedRequest&) { return c.reply; });
    Recorder run;
    const json chat = run.send(service_at(server.base()), TURN);
    if (c.chat_error.empty()) {
      EXPECT_FALSE(chat.contains("error")) << chat.value("error", "");
    } else {
      EXPECT_EQ(chat.value("error", ""), c.chat_error);
    }
    const json list = run.list(service_at(server.base()));
    if (c.list_error.empty()) {
      EXPECT_FALSE(list.contains("error")) << list.value("error", "");
    } else {
      EXPECT_EQ(list.value("error", ""), c.list_error);
    }
    EXPECT_FALSE(run.client.busy());
  }
}

TEST(Client, ASelfSignedCertificateIsRefused) {
  const QSslConfiguration tls = test::self_signed();
  LoopbackServer server([](const RecordedRequest&) { return Scripted::json(200, chat_reply("must not arrive")); },
                        &tls);
  ASSERT_TRUE(server.listening());
  Recorder run;
  const json chat = run.send(service_at(server.base(true)), TURN);
  EXPECT_EQ(chat["error"], CONNECTION_FAILED);
  EXPECT_EQ(chat["transport_result"], QNetworkReply::SslHandshakeFailedError);
  EXPECT_EQ(run.list(service_at(server.base(true)))["error"], CONNECTION_FAILED);
  EXPECT_TRUE(server.requests.empty());
}

TEST(Client, CancelDuringASlowReplyEmitsNothingAndDropsTheLateReply) {
  Scripted slow = Scripted::json(200, chat_reply("late"));
  slow.delay_ms = 300;
  LoopbackServer server([&](const RecordedRequest& request) {
    return request.body.find("second") != std::string::npos ? Scripted::json(200, chat_reply("second reply")) : slow;
  });
  Recorder run;
  const ServiceSettings service = service_at(server.base());
  run.client.send(service, KEY, TURN);
  ASSERT_TRUE(test::spin_until([&] { return server.requests.size() == 1; }));
  EXPECT_TRUE(run.client.busy());
  run.client.cancel();
  EXPECT_FALSE(run.client.busy());
  test::spin_for(700);  // the slow reply has been written by now
  EXPECT_TRUE(run.results.empty());
  ASSERT_EQ(run.entries.size(), 2u);
  EXPECT_EQ(run.entries[1]["state"], "cancelled");
  EXPECT_EQ(run.entries[1]["error"], "请求已取消；返回牌桌后可重新请求");

  // A new task replaces one in flight: only the new one finishes.
  run.client.send(service, KEY, TURN);
  ASSERT_TRUE(test::spin_until([&] { return server.requests.size() == 2; }));
  const json second = run.send(service, {{"user", "second"}});
  EXPECT_EQ(second["content"], "second reply");
  test::spin_for(500);
  EXPECT_EQ(run.results.size(), 1u);
}

TEST(Client, StartChecksFinishInsideTheCallWithoutARequest) {
  LoopbackServer server([](const RecordedRequest&) { return Scripted::json(200, chat_reply("x")); });
  Recorder run;
  struct Case {
    ServiceSettings service;
    std::string key;
    std::string error;
  };
  ServiceSettings no_model = service_at(server.base());
  no_model.model = "";
  const std::vector<Case> cases = {
      {service_at("http://example.com/v1"), KEY, "仅本机调试可使用 HTTP，远程服务请使用 HTTPS"},
      {service_at(""), KEY, "请填写服务地址"},
      {no_model, KEY, "请填写模型名称"},
      {service_at(server.base()), KEY + "\r\nX-Injected: 1", "密钥格式无效"},
      {service_at(server.base()), "line\nbreak", "密钥格式无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const std::size_t before = run.results.size();
    run.client.send(c.service, c.key, TURN);
    ASSERT_EQ(run.results.size(), before + 1);  // synchronously
    EXPECT_EQ(run.results.back(), (json{{"error", c.error}}));
    EXPECT_FALSE(run.client.busy());
  }
  run.seen = run.results.size();
  run.client.list_models(no_model, "");  // a list needs no model
  EXPECT_EQ(run.wait().value("status", 0), 200);
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_TRUE(run.entries.empty());

  // An address the transport cannot open (a port beyond 65535) ends as a failed attempt.
  const json refused = run.send(service_at("http://localhost:99999/v1"), TURN);
  EXPECT_EQ(refused["error"], "无法连接，请检查服务地址与网络");
  EXPECT_EQ(run.entries.back()["state"], "error");
}

// Every log line of the process while a test runs.
std::vector<std::string>& log_lines() {
  static std::vector<std::string> lines;
  return lines;
}

void capture_log(QtMsgType, const QMessageLogContext&, const QString& message) {
  log_lines().push_back(message.toStdString());
}

TEST(Client, AKeyEchoedByTheServerNeverReachesTheTraceTheLogOrTheDataDirectory) {
  const fs::path data = fs::temp_directory_path() / ("qm_ai_redaction_" + std::to_string(::getpid()));
  fs::create_directories(data);
  qputenv("QUILLMERE_DATA_DIR", QByteArray::fromStdString(data.string()));
  log_lines().clear();
  const QtMessageHandler previous = qInstallMessageHandler(capture_log);

  // The server repeats the key everywhere it can, with and without its "Bearer " prefix: in the
  // reply text, in the reasoning, in the finish reason, and in an error message.
  LoopbackServer server([](const RecordedRequest& request) {
    const std::string echoed = request.header("authorization");
    if (request.body.find("fail") != std::string::npos) {
      return Scripted::json(401, json{{"error", {{"message", "bad key " + echoed}}}});
    }
    const std::string bare = echoed.substr(echoed.find(' ') + 1);  // without "Bearer "
    json reply = chat_reply("you sent " + echoed + " raw " + bare + " and sk-abcdefghijklmnop", bare);
    reply["choices"][0]["message"]["reasoning_content"] = echoed;
    return Scripted::json(200, reply);
  });
  Recorder run;
  const json ok = run.send(service_at(server.base()), TURN);
  const json failed = run.send(service_at(server.base()), {{"user", "fail"}});
  EXPECT_EQ(failed["error"], "HTTP 401 · 密钥无效或已过期");
  run.client.send(service_at(server.base()), "  " + KEY + "  ", TURN);  // stripped before use
  run.wait();
  ASSERT_EQ(server.requests.back().header("authorization"), "Bearer " + KEY);

  Trace trace;
  for (const ordered_json& entry : run.entries) trace.append(entry, {});
  ASSERT_EQ(trace.entries().size(), 3u);
  for (const ordered_json& entry : trace.entries()) {
    const std::string text = compact(entry);
    EXPECT_EQ(text.find(KEY), std::string::npos) << text;
    EXPECT_EQ(text.find("sk-abcdefghijklmnop"), std::string::npos) << text;
  }
  // The known key is hidden first, so its "Bearer " prefix stays; the service-style key is hidden too.
  EXPECT_EQ(trace.entries()[0]["response"], "you sent Bearer [已隐藏密钥] raw [已隐藏密钥] and [已隐藏密钥]");
  EXPECT_EQ(compact(failed).find(KEY), std::string::npos);
  EXPECT_FALSE(ok.dump().empty());

  qInstallMessageHandler(previous);
  for (const std::string& line : log_lines()) EXPECT_EQ(line.find(KEY), std::string::npos) << line;
  for (const auto& file : fs::recursive_directory_iterator(data)) {
    if (!file.is_regular_file()) continue;
    std::ifstream in(file.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str().find(KEY), std::string::npos) << file.path();
  }
  qunsetenv("QUILLMERE_DATA_DIR");
  fs::remove_all(data);
}

}  // namespace
}  // namespace qm::ai
