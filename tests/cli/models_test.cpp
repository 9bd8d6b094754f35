#include "cli/models_command.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_test_support.h"

#if QM_HAVE_MODEL_CLIENT
#include "../ai/transport/loopback_server.h"
#endif

namespace qm::cli {
namespace {

using nlohmann::json;
using test::lines;
using test::Outcome;
using test::run_line;

const std::string KEY = "qm-cli-key-51c0de";

// Sets or clears QUILLMERE_API_KEY for one test and clears it afterwards.
class KeyInEnvironment {
 public:
  explicit KeyInEnvironment(const char* value) {
    if (value != nullptr)
      ::setenv("QUILLMERE_API_KEY", value, 1);
    else
      ::unsetenv("QUILLMERE_API_KEY");
  }
  ~KeyInEnvironment() { ::unsetenv("QUILLMERE_API_KEY"); }
};

TEST(ModelsCommand, WrongCommandLinesAreUsageErrors) {
  const std::vector<std::vector<std::string>> wrong = {
      {"models"},
      {"models", "--service"},
      {"models", "--service", "https://a.example/v1", "--model", "m"},
      {"models", "--service", "https://a.example/v1", "--wire", "grpc"},
      {"models", "--service", "https://a.example/v1", "--key", KEY},
      {"models", "--service", "https://a.example/v1", "--service", "https://b.example/v1"},
      {"service-test", "--service", "https://a.example/v1"},
      {"service-test", "--model", "m"},
      {"service-test", "--service", "https://a.example/v1", "--model", "m", "extra"},
  };
  for (const std::vector<std::string>& args : wrong) {
    SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : args[0]);
    const Outcome outcome = run_line(args);
    EXPECT_EQ(outcome.code, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("用法：quillmere-cli " + args[0]), std::string::npos) << outcome.err;
  }
  EXPECT_NE(run_line({"--help"}).out.find("quillmere-cli service-test --service"), std::string::npos);
}

#if QM_HAVE_MODEL_CLIENT

using ai::test::LoopbackServer;
using ai::test::RecordedRequest;
using ai::test::Scripted;

TEST(ModelsCommand, ListsTheUsableModelsWithTheKeyFromTheEnvironment) {
  LoopbackServer server([](const RecordedRequest&) {
    return Scripted::json(200, json{{"data",
                                     {{{"id", "chat-10"}},
                                      {{"id", "chat-9"}, {"name", "九号"}},
                                      {{"id", "claude-x"}, {"supported_endpoints", {"/v1/messages"}}},
                                      {{"id", "text-embedding-3"}}}}});
  });
  const KeyInEnvironment key(KEY.c_str());
  const Outcome outcome = run_line({"models", "--service", server.base() + "/models"});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(lines(outcome.out),
            (std::vector<std::string>{"chat-9\tchat\t九号", "chat-10\tchat\tchat-10", "claude-x\tmessages\tclaude-x"}));
  EXPECT_EQ(outcome.err, "已获取 3 个可选模型。可以直接保存，或先测试所选模型。\n已隐藏 1 个不适用的模型。\n");
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0].path, "/v1/models");
  EXPECT_EQ(server.requests[0].header("authorization"), "Bearer " + KEY);
  EXPECT_EQ((outcome.out + outcome.err).find(KEY), std::string::npos);
}

TEST(ModelsCommand, FailuresPrintTheAppsMessageAndExitWithOne) {
  struct Case {
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {401, "HTTP 401 · 密钥无效或已过期"},
      {429, "HTTP 429 · 请求限流或额度不足"},
      {404, "HTTP 404 · 地址或模型不存在；服务不提供列表时可手动填写模型。"},
      {200, "服务返回的模型列表格式无法识别，可重试或手动填写模型。；服务不提供列表时可手动填写模型。"},
  };
  const KeyInEnvironment no_key(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    LoopbackServer server([&](const RecordedRequest&) { return Scripted::json(c.status, json{{"data", "none"}}); });
    const Outcome outcome = run_line({"models", "--service", server.base()});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.message + "\n");
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_FALSE(server.requests[0].has("authorization"));  // no key in the environment: none sent
  }
  const Outcome remote_http = run_line({"models", "--service", "http://models.example/v1"});
  EXPECT_EQ(remote_http.code, 1);
  EXPECT_EQ(remote_http.err, "仅本机调试可使用 HTTP，远程服务请使用 HTTPS\n");
}

TEST(ServiceTestCommand, PassesOnlyWhenTheModelAnswersTheCheck) {
  std::string content;
  LoopbackServer server([&](const RecordedRequest&) {
    return Scripted::json(200, json{{"choices", {{{"message", {{"content", content}}}, {"finish_reason", "stop"}}}}});
  });
  const KeyInEnvironment key(KEY.c_str());

  content = "```json\n{\"ok\": true}\n```";
  const Outcome passed = run_line({"service-test", "--service", server.base(), "--model", "local-model"});
  EXPECT_EQ(passed.code, 0) << passed.err;
  EXPECT_EQ(passed.out, "连接成功，模型可用。保存后到“电脑对手”启用。\n");
  EXPECT_EQ(passed.err, "");
  ASSERT_EQ(server.requests.size(), 1u);
  const json body = json::parse(server.requests[0].body);
  EXPECT_EQ(body["model"], "local-model");
  EXPECT_EQ(body["messages"], json::parse(R"([{"role":"system","content":"Return only a JSON object: {\"ok\":true}"},)"
                                          R"({"role":"user","content":"Connection test, no game data."}])"));

  content = "OK!";
  const Outcome failed = run_line({"service-test", "--service", server.base(), "--model", "local-model"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "服务已响应，但未通过回复检查；请重试或选择其他模型。\n");
}

TEST(ServiceTestCommand, SpeaksTheMessagesWireAndReportsHttpErrors) {
  LoopbackServer server([](const RecordedRequest& request) {
    if (request.path != "/v1/messages") return Scripted::json(404, json::object());
    return Scripted::json(401, json{{"error", {{"message", "bad key"}}}});
  });
  const KeyInEnvironment key(KEY.c_str());
  const Outcome outcome =
      run_line({"service-test", "--wire", "messages", "--service", server.base(), "--model", "claude-local"});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.err, "HTTP 401 · 密钥无效或已过期\n");
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(server.requests[0].header("authorization"), "Bearer " + KEY);

  const KeyInEnvironment broken("line\nbreak");
  EXPECT_EQ(run_line({"service-test", "--service", server.base(), "--model", "m"}).err, "密钥格式无效\n");
  EXPECT_EQ(server.requests.size(), 1u);
}

#else

TEST(ModelsCommand, ABuildWithoutTheNetworkClientSaysSo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"models", "--service", "https://a.example/v1"},
        std::vector<std::string>{"service-test", "--service", "https://a.example/v1", "--model", "m"}}) {
    const Outcome outcome = run_line(args);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.err, "此版本未包含模型服务功能（构建时未启用 Qt Network）\n");
  }
}

#endif

}  // namespace
}  // namespace qm::cli
