#include "ai/service_check.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm::ai {
namespace {

using nlohmann::json;

const std::string PASSED = "连接成功，模型可用。保存后到“电脑对手”启用。";
const std::string FAILED_CHECK = "服务已响应，但未通过回复检查；请重试或选择其他模型。";

TEST(ServiceCheck, TheTestMessagesCarryNoGameData) {
  const std::vector<Message> messages = ServiceCheck::test_messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], (Message{"system", "Return only a JSON object: {\"ok\":true}"}));
  EXPECT_EQ(messages[1], (Message{"user", "Connection test, no game data."}));
}

TEST(ServiceCheck, TheTestPassesOnlyForAnObjectWithOkTrue) {
  struct Case {
    std::string content;
    std::string status;
  };
  const std::vector<Case> cases = {
      {R"({"ok":true})", PASSED},
      {"  {\"ok\": true, \"note\": 1}\n", PASSED},
      {"```json\n{\"ok\":true}\n```", PASSED},
      {"```\n{\"ok\":true}\n```", PASSED},
      {R"({"ok":false})", FAILED_CHECK},
      {R"({"ok":"true"})", FAILED_CHECK},
      {R"({"ok":1})", FAILED_CHECK},
      {R"([{"ok":true}])", FAILED_CHECK},
      {"好的：{\"ok\":true}", FAILED_CHECK},
      {"{\"ok\":true} 以上", FAILED_CHECK},
      {"", FAILED_CHECK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(ServiceCheck::test_status(json{{"content", c.content}, {"status", 200}}), c.status);
  }
  EXPECT_EQ(ServiceCheck::test_status(json{{"error", "HTTP 401 · 密钥无效或已过期"}, {"status", 401}}),
            "HTTP 401 · 密钥无效或已过期");
  EXPECT_FALSE(ServiceCheck::test_passed(json{{"error", "x"}, {"content", R"({"ok":true})"}}));
}

TEST(ServiceCheck, ListStatusOffersManualEntryExceptForRefusalsAndBadAddresses) {
  const std::string address = "https://api.example.com/v1";
  const std::string hint = "；服务不提供列表时可手动填写模型。";
  EXPECT_EQ(ServiceCheck::list_status(json{{"error", "HTTP 404 · 地址或模型不存在"}, {"status", 404}}, address),
            "HTTP 404 · 地址或模型不存在" + hint);
  EXPECT_EQ(ServiceCheck::list_status(json{{"error", "连接失败，请检查网络、证书或服务响应"}, {"status", 0}}, address),
            "连接失败，请检查网络、证书或服务响应" + hint);
  for (const int status : {401, 403, 429}) {
    SCOPED_TRACE(status);
    const std::string error = "HTTP " + std::to_string(status);
    EXPECT_EQ(ServiceCheck::list_status(json{{"error", error}, {"status", status}}, address), error);
  }
  EXPECT_EQ(ServiceCheck::list_status(json{{"error", "服务地址缺少域名"}}, "https:///v1"), "服务地址缺少域名");

  const json models =
      json::array({{{"id", "a"}, {"name", "a"}, {"api", "chat"}}, {{"id", "b"}, {"name", "b"}, {"api", "chat"}}});
  EXPECT_EQ(ServiceCheck::list_status(json{{"models", models}, {"skipped", 0}}, address),
            "已获取 2 个可选模型。可以直接保存，或先测试所选模型。");
  EXPECT_EQ(ServiceCheck::list_status(json{{"models", models}, {"skipped", 3}}, address),
            "已获取 2 个可选模型。可以直接保存，或先测试所选模型。\n已隐藏 3 个不适用的模型。");
  EXPECT_EQ(ServiceCheck::list_status(json{{"models", json::array()}, {"skipped", 1}}, address),
            "没有找到适用的对话模型，可手动填写模型 ID。\n已隐藏 1 个不适用的模型。");
}

}  // namespace
}  // namespace qm::ai
