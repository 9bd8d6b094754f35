#include "ai/config.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "poker/player_names.h"

namespace qm::ai {
namespace {

using nlohmann::json;

TEST(Config, CleanMakesAnyValueASafeSingleLineOfAtMostTheLimit) {
  struct Case {
    json value;
    std::size_t limit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {json(42), 32, ""},
      {json(nullptr), 32, ""},
      {json::array({"a"}), 32, ""},
      {json("  a\tb\nc\x7f d  "), 32, "abc d"},
      {json("\x01\x1f name \x7f"), 32, "name"},
      {json("深海陪练讲解教练"), 4, "深海陪练"},
      {json("   前后空白   "), 32, "前后空白"},
      {json(std::string(40, 'x')), 32, std::string(32, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(Config::clean(c.value, c.limit), c.expected);
  }
}

TEST(Config, ServiceAlwaysHasFiveNormalisedKeys) {
  const ServiceSettings empty = Config::service(json("not a dictionary"));
  EXPECT_EQ(to_json_value(empty),
            json({{"endpoint", ""}, {"model", ""}, {"timeout", 60}, {"speech", true}, {"api", "chat"}}));

  const ServiceSettings raw = Config::service(json{{"endpoint", "  https://x.example/v1\n"},
                                                   {"model", " deepseek-chat "},
                                                   {"timeout", 5},
                                                   {"speech", true},
                                                   {"api", "messages"},
                                                   {"extra", 1}});
  EXPECT_EQ(raw.endpoint, "https://x.example/v1");
  EXPECT_EQ(raw.model, "deepseek-chat");
  EXPECT_EQ(raw.timeout, 60);
  EXPECT_TRUE(raw.speech);
  EXPECT_EQ(raw.api, "messages");

  EXPECT_EQ(Config::service(json{{"endpoint", std::string(600, 'a')}}).endpoint.size(), 512u);
  EXPECT_EQ(Config::service(json{{"model", std::string(130, 'm')}}).model.size(), 120u);
}

TEST(Config, ServiceSpeechIsOffOnlyWhenPresentAndNotExactlyTrue) {
  struct Case {
    json raw;
    bool speech;
    std::string api;
  };
  const std::vector<Case> cases = {
      {json::object(), true, "chat"},
      {json{{"speech", true}}, true, "chat"},
      {json{{"speech", false}}, false, "chat"},
      {json{{"speech", "true"}}, false, "chat"},
      {json{{"speech", 1}}, false, "chat"},
      {json{{"speech", nullptr}}, false, "chat"},
      {json{{"api", "Messages"}}, true, "chat"},
      {json{{"api", "responses"}}, true, "chat"},
      {json{{"api", "messages"}}, true, "messages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw.dump());
    const ServiceSettings service = Config::service(c.raw);
    EXPECT_EQ(service.speech, c.speech);
    EXPECT_EQ(service.api, c.api);
  }
}

TEST(Config, SeatsAreAlwaysEightWithDefaultsForAnythingMissing) {
  for (const json& raw : {json(nullptr), json("x"), json::object(), json::array()}) {
    SCOPED_TRACE(raw.dump());
    const std::vector<SeatSettings> seats = Config::seats(raw);
    ASSERT_EQ(seats.size(), 8u);
    for (int i = 0; i < 8; ++i) {
      EXPECT_FALSE(seats[i].enabled);
      EXPECT_EQ(seats[i].name, PlayerNames::default_name(i + 1));
      EXPECT_EQ(seats[i].persona, "友善、简洁，专注扑克");
      EXPECT_EQ(seats[i].companion_id, "");
      EXPECT_EQ(seats[i].service_id, "default");
    }
  }
}

TEST(Config, SeatsKeepCleanedEntriesAndFallBackWhereTheRulesSay) {
  const json raw = json::array({
      json{{"enabled", true},
           {"name", "  长名字超过十二个字符的名字啊啊  "},
           {"persona", ""},
           {"companion_id", "c-1"},
           {"service_id", "model-17"}},
      json{{"enabled", "true"}, {"name", "   "}, {"persona", 5}},
      json("not a dictionary"),
      json{{"enabled", 1}, {"service_id", ""}},
  });
  const std::vector<SeatSettings> seats = Config::seats(raw);
  ASSERT_EQ(seats.size(), 8u);
  EXPECT_TRUE(seats[0].enabled);
  EXPECT_EQ(seats[0].name, "长名字超过十二个字符的名");
  EXPECT_EQ(seats[0].persona, "");  // an empty persona stays empty
  EXPECT_EQ(seats[0].companion_id, "c-1");
  EXPECT_EQ(seats[0].service_id, "model-17");
  EXPECT_FALSE(seats[1].enabled);
  EXPECT_EQ(seats[1].name, PlayerNames::default_name(2));  // an empty name falls back
  EXPECT_EQ(seats[1].persona, "");                         // a present non-text cleans to empty
  EXPECT_EQ(seats[2], Config::seats(json())[2]);
  EXPECT_FALSE(seats[3].enabled);
  EXPECT_EQ(seats[3].service_id, "");  // resolves as "default" later
  EXPECT_EQ(seats[7].name, PlayerNames::default_name(8));
}

struct EndpointCase {
  const char* name;
  std::string address;
  std::string url;  // expected base URL, or empty when `error` is expected
  std::string error;
};

class BaseEndpoint : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(BaseEndpoint, NormalisesOrRefusesWithTheFirstFailingCheck) {
  const EndpointCase& c = GetParam();
  const Endpoint result = Config::base_endpoint(c.address);
  EXPECT_EQ(result.url, c.url);
  EXPECT_EQ(result.error, c.error);
}

const std::string SPECIAL = "服务地址不能含账号、查询参数或特殊字符";
const std::string SCHEME = "服务地址需要以 https:// 开头";
const std::string PLAIN_HTTP = "仅本机调试可使用 HTTP，远程服务请使用 HTTPS";

INSTANTIATE_TEST_SUITE_P(
    Addresses, BaseEndpoint,
    ::testing::Values(
        EndpointCase{"V1Kept", "https://api.example.com/v1", "https://api.example.com/v1", ""},
        EndpointCase{"PastedChatRouteWithSlash", "https://api.example.com/v1/chat/completions/",
                     "https://api.example.com/v1", ""},
        EndpointCase{"SurroundingSpace", "  https://api.example.com/v1/ \n", "https://api.example.com/v1", ""},
        EndpointCase{"PastedModelsRoute", "https://api.example.com/v1/models", "https://api.example.com/v1", ""},
        EndpointCase{"PastedMessagesRoute", "https://gw.example.com/anthropic/v1/messages",
                     "https://gw.example.com/anthropic/v1", ""},
        EndpointCase{"PastedResponsesRoute", "https://api.example.com/v1/responses", "https://api.example.com/v1", ""},
        EndpointCase{"BareOriginGainsV1", "https://api.example.com", "https://api.example.com/v1", ""},
        EndpointCase{"BareOriginWithSlashGainsV1", "https://api.example.com/", "https://api.example.com/v1", ""},
        EndpointCase{"ExplicitRouteOnOriginStaysBare", "https://api.example.com/chat/completions",
                     "https://api.example.com", ""},
        EndpointCase{"DeepSeekOriginKeepsNoPath", "https://api.deepseek.com", "https://api.deepseek.com", ""},
        EndpointCase{"DeepSeekV1Kept", "https://api.deepseek.com/v1", "https://api.deepseek.com/v1", ""},
        EndpointCase{"CommandCodeOrigin", "https://api.commandcode.ai", "https://api.commandcode.ai/provider/v1", ""},
        EndpointCase{"CommandCodeV1", "https://api.commandcode.ai/v1/", "https://api.commandcode.ai/provider/v1", ""},
        EndpointCase{"CommandCodePastedV1Messages", "https://api.commandcode.ai/v1/messages",
                     "https://api.commandcode.ai/provider/v1", ""},
        EndpointCase{"PortKept", "https://api.example.com:8443", "https://api.example.com:8443/v1", ""},
        EndpointCase{"HttpLocalhostWithPort", "http://localhost:11434", "http://localhost:11434/v1", ""},
        EndpointCase{"HttpLoopbackV4", "http://127.0.0.1/v1", "http://127.0.0.1/v1", ""},
        EndpointCase{"HttpLoopbackV6WithPort", "http://[::1]:8080/v1", "http://[::1]:8080/v1", ""},
        EndpointCase{"HttpLoopbackV6", "http://[::1]", "http://[::1]/v1", ""},
        EndpointCase{"Empty", "", "", "请填写服务地址"}, EndpointCase{"OnlySpaces", "   ", "", "请填写服务地址"},
        EndpointCase{"OnlySlash", "/", "", "请填写服务地址"},
        EndpointCase{"UserInformation", "https://user:pw@api.example.com/v1", "", SPECIAL},
        EndpointCase{"Query", "https://api.example.com/v1?key=1", "", SPECIAL},
        EndpointCase{"Fragment", "https://api.example.com/v1#x", "", SPECIAL},
        EndpointCase{"Backslash", "https://api.example.com\\@evil.example/v1", "", SPECIAL},
        EndpointCase{"InnerSpace", "https://api.example.com/v 1", "", SPECIAL},
        EndpointCase{"ControlCharacter", "https://api.example.com/\tv1", "", SPECIAL},
        EndpointCase{"TooLong", "https://api.example.com/" + std::string(1001, 'a'), "", SPECIAL},
        EndpointCase{"CapitalScheme", "HTTPS://api.example.com/v1", "", SCHEME},
        EndpointCase{"NoScheme", "api.example.com/v1", "", SCHEME},
        EndpointCase{"OtherScheme", "ftp://api.example.com/v1", "", SCHEME},
        EndpointCase{"SchemeOnly", "https://", "", SCHEME},
        EndpointCase{"EmptyHost", "https:///v1", "", "服务地址缺少域名"},
        EndpointCase{"HttpRemote", "http://api.example.com/v1", "", PLAIN_HTTP},
        EndpointCase{"HttpLookalikeHost", "http://localhost.example.com/v1", "", PLAIN_HTTP},
        EndpointCase{"HttpOtherLoopbackAddress", "http://127.0.0.2:8080", "", PLAIN_HTTP},
        EndpointCase{"HttpLoopbackAsUserPart", "http://127.0.0.1:80.example.com", "", PLAIN_HTTP}),
    [](const ::testing::TestParamInfo<EndpointCase>& info) { return std::string(info.param.name); });

TEST(Config, EndpointAddsTheChatRouteToTheBaseAndRoundTrips) {
  const Endpoint chat = Config::endpoint("https://api.example.com/v1/chat/completions/");
  ASSERT_TRUE(chat.ok());
  EXPECT_EQ(chat.url, "https://api.example.com/v1/chat/completions");
  EXPECT_EQ(Config::endpoint(chat.url).url, chat.url);
  EXPECT_EQ(Config::endpoint("http://example.com").error, PLAIN_HTTP);
}

TEST(Config, ValidateChecksTheAddressBeforeTheModel) {
  ServiceSettings service;
  EXPECT_EQ(Config::validate(service), "请填写服务地址");
  service.model = "m";
  service.endpoint = "http://example.com";
  EXPECT_EQ(Config::validate(service), PLAIN_HTTP);
  service.endpoint = "https://api.example.com";
  service.model = " \t ";
  EXPECT_EQ(Config::validate(service), "请填写模型名称");
  service.model = "gpt-x";
  EXPECT_EQ(Config::validate(service), "");
}

}  // namespace
}  // namespace qm::ai
