#include "ai/providers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/text.h"

namespace qm::ai {
namespace {

ServiceSettings service(std::string endpoint, std::string model, std::string api = "chat") {
  ServiceSettings out;
  out.endpoint = std::move(endpoint);
  out.model = std::move(model);
  out.api = std::move(api);
  return out;
}

TEST(Providers, PresetsAreHttpsOriginsWithTheirFixedPathsAndSurviveNormalisation) {
  const std::vector<std::string> paths = {"", "", "/v1", "/v1", "/compatible-mode/v1", "/provider/v1"};
  ASSERT_EQ(Providers::PRESETS[0].endpoint, "");
  for (int number = 1; number < 6; ++number) {
    const ProviderPreset& preset = Providers::PRESETS[number];
    SCOPED_TRACE(std::string(preset.id));
    const std::string base(preset.endpoint);
    const std::string origin = Providers::origin(base);
    EXPECT_TRUE(text::starts_with(origin, "https://"));
    EXPECT_EQ(origin.find(':', 6), std::string::npos);  // no port
    EXPECT_EQ(base, origin + paths[number]);
    EXPECT_EQ(Providers::identify(base), number);
    // The settings page writes the preset's base URL into the address field; it must come back
    // from normalisation unchanged, or the binding of a remembered key would change.
    EXPECT_EQ(Config::base_endpoint(base).url, base);
  }
  EXPECT_EQ(Providers::PRESETS[1].model, "deepseek-flash");
  EXPECT_EQ(Providers::PRESETS[4].model, "qwen-plus");
  EXPECT_EQ(Providers::PRESETS[4].label, "阿里云百炼 · 北京");
}

TEST(Providers, IdentifyAcceptsPastedRequestAddressesAndTheKnownAliases) {
  struct Case {
    std::string address;
    int number;
  };
  const std::vector<Case> cases = {
      {"https://api.deepseek.com", 1},
      {"https://api.deepseek.com/v1/", 1},
      {"https://api.deepseek.com/chat/completions", 1},
      {"https://api.openai.com/v1/chat/completions", 2},
      {"https://api.openai.com", 2},
      {"https://api.siliconflow.cn/v1/models", 3},
      {"  https://dashscope.aliyuncs.com/compatible-mode/v1/  ", 4},
      {"https://api.commandcode.ai/provider/v1/messages", 5},
      {"https://api.commandcode.ai/v1", 5},
      {"https://api.commandcode.ai", 5},
      {"https://api.openai.com/v2", 0},
      {"https://example.com/v1", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(Providers::identify(c.address), c.number);
  }
}

TEST(Providers, OriginIsSchemeAndHostLowerCased) {
  EXPECT_EQ(Providers::origin(" HTTPS://Api.Example.com:8443/v1/chat "), "https://api.example.com:8443");
  EXPECT_EQ(Providers::origin("https://api.example.com"), "https://api.example.com");
  EXPECT_EQ(Providers::origin("https://api.example.com/"), "https://api.example.com");
  EXPECT_EQ(Providers::origin("Example"), "example");
  // Two addresses of the same host share an origin whatever their paths; other hosts do not.
  EXPECT_EQ(Providers::origin("https://x.example/v1"), Providers::origin("https://X.example/other/path"));
  EXPECT_NE(Providers::origin("https://x.example/v1"), Providers::origin("https://y.example/v1"));
}

TEST(Providers, WireIsMessagesForTheMessagesApiAndForClaudeOnCommandCode) {
  EXPECT_EQ(Providers::wire(service("https://example.com/v1", "gpt-x", "messages")), "messages");
  EXPECT_EQ(Providers::wire(service("https://api.commandcode.ai", "Claude-Sonnet-4")), "messages");
  EXPECT_EQ(Providers::wire(service("https://api.commandcode.ai/provider/v1", "anthropic/claude-haiku")), "messages");
  EXPECT_EQ(Providers::wire(service("https://api.commandcode.ai", "gpt-5")), "chat");
  EXPECT_EQ(Providers::wire(service("https://example.com/v1", "claude-sonnet")), "chat");
}

TEST(Providers, OptionsGuessTheTokenKeyAndTheDeepSeekSwitches) {
  struct Case {
    ServiceSettings service;
    WireOptions options;
  };
  const std::vector<Case> cases = {
      {service("https://api.openai.com/v1", "gpt-4o"), {"max_completion_tokens", false, false}},
      {service("https://api.openai.com/v1", "anything"), {"max_completion_tokens", false, false}},
      {service("https://api.commandcode.ai", "openai/GPT-5"), {"max_completion_tokens", false, false}},
      {service("https://api.commandcode.ai", "o3-mini"), {"max_completion_tokens", false, false}},
      {service("https://api.commandcode.ai", "o4"), {"max_completion_tokens", false, false}},
      {service("https://api.commandcode.ai", "deepseek/deepseek-v4-pro"), {"max_tokens", true, true}},
      {service("https://api.commandcode.ai", "deepseek-v3"), {"max_tokens", false, false}},
      {service("https://api.commandcode.ai", "claude-sonnet"), {"max_tokens", false, false}},
      {service("https://api.deepseek.com", "deepseek-chat"), {"max_tokens", true, true}},
      {service("https://example.com/v1", "gpt-4o"), {"max_tokens", false, false}},
      {service("https://api.siliconflow.cn/v1", "deepseek-v4"), {"max_tokens", false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service.endpoint + " " + c.service.model);
    EXPECT_EQ(Providers::options(c.service), c.options);
  }
}

}  // namespace
}  // namespace qm::ai
