#include "ai/services.h"

#include <string>

#include <gtest/gtest.h>

#include "poker/crypto.h"

namespace qm::ai {
namespace {

using nlohmann::json;

json profile(const std::string& id, const std::string& endpoint = "https://api.example.com/v1") {
  return {{"id", id}, {"label", "档案 " + id}, {"service", {{"endpoint", endpoint}, {"model", "m-" + id}}}};
}

ServiceSettings legacy_service() {
  ServiceSettings legacy;
  legacy.endpoint = "https://legacy.example/v1";
  legacy.model = "legacy-model";
  return legacy;
}

TEST(Services, NormalizeOfAnythingButAListIsTheDefaultProfileFromTheLegacyService) {
  for (const json& raw : {json(nullptr), json::object(), json("x"), json::array()}) {
    SCOPED_TRACE(raw.dump());
    const std::vector<ServiceProfile> bank = Services::normalize(raw, legacy_service());
    ASSERT_EQ(bank.size(), 1u);
    EXPECT_EQ(bank[0].id, "default");
    EXPECT_EQ(bank[0].label, "默认模型");
    EXPECT_EQ(bank[0].service, Config::service(legacy_service()));
    EXPECT_FALSE(bank[0].remember);
  }
}

TEST(Services, NormalizeDropsBadAndRepeatedIdsAndBuildsEachProfile) {
  json second = profile("b");
  second["remember"] = true;
  second["label"] = "  一个非常非常非常长的档案名称会被截短到二十四个字符为止  ";
  json third = profile("c");
  third["remember"] = "yes";
  third.erase("label");
  const json raw = json::array({profile("default"), "not a dictionary", profile("  "), second, profile("b"),
                                json{{"id", 7}}, third, json{{"id", "x\n"}, {"service", "bad"}}});
  const std::vector<ServiceProfile> bank = Services::normalize(raw);
  ASSERT_EQ(bank.size(), 4u);
  EXPECT_EQ(bank[0].id, "default");
  EXPECT_EQ(bank[0].service.model, "m-default");
  EXPECT_EQ(bank[1].id, "b");
  EXPECT_EQ(bank[1].label, "一个非常非常非常长的档案名称会被截短到二十四个字");
  EXPECT_TRUE(bank[1].remember);
  EXPECT_EQ(bank[2].id, "c");
  EXPECT_EQ(bank[2].label, "模型档案");
  EXPECT_FALSE(bank[2].remember);
  EXPECT_EQ(bank[3].id, "x");  // cleaned, then unique
  EXPECT_EQ(bank[3].service, ServiceSettings{});
}

TEST(Services, AFullBankWithoutDefaultGetsDefaultFirstAndLosesItsLastProfile) {
  json raw = json::array();
  for (int i = 0; i < 20; ++i) raw.push_back(profile("model-" + std::to_string(i)));
  const std::vector<ServiceProfile> bank = Services::normalize(raw, legacy_service());
  ASSERT_EQ(bank.size(), 16u);
  EXPECT_EQ(bank.front().id, "default");
  EXPECT_EQ(bank.front().service.model, "legacy-model");
  EXPECT_EQ(bank[1].id, "model-0");
  EXPECT_EQ(bank.back().id, "model-14");  // 16 collected, then the last gives way to "default"

  raw[19] = profile("default");  // beyond the 16 collected: never seen
  EXPECT_EQ(Services::normalize(raw).front().id, "default");
  EXPECT_EQ(Services::normalize(raw).front().label, "默认模型");
}

TEST(Services, ResolveFallsBackToTheLegacyServiceOnlyForDefault) {
  const std::vector<ServiceProfile> bank = Services::normalize(json::array({profile("default"), profile("coach")}));
  EXPECT_EQ(Services::resolve(bank, "coach").model, "m-coach");
  EXPECT_EQ(Services::resolve(bank, "").model, "m-default");
  EXPECT_EQ(Services::resolve(bank, "default", legacy_service()).model, "m-default");
  EXPECT_EQ(Services::resolve(bank, "gone", legacy_service()), ServiceSettings{});
  EXPECT_EQ(Config::validate(Services::resolve(bank, "gone")), "请填写服务地址");

  const std::vector<ServiceProfile> without_default = {
      {"coach", "教练", Config::service(profile("coach")["service"]), false}};
  EXPECT_EQ(Services::resolve(without_default, "", legacy_service()).model, "legacy-model");
  EXPECT_EQ(Services::find(without_default, "default"), nullptr);
  ASSERT_NE(Services::find(without_default, "coach"), nullptr);
  EXPECT_EQ(Services::find(without_default, "coach")->label, "教练");
}

TEST(Services, BindingFollowsTheBaseUrlNotTheSpelling) {
  ServiceSettings a;
  a.endpoint = "https://api.example.com/v1/";
  ServiceSettings b;
  b.endpoint = "https://api.example.com/v1/chat/completions";
  ServiceSettings other;
  other.endpoint = "https://api.example.org/v1";
  ServiceSettings invalid;
  invalid.endpoint = "http://api.example.com/v1";

  const std::string binding = Services::binding(a);
  EXPECT_EQ(binding, sha256_hex("https://api.example.com/v1"));
  EXPECT_EQ(binding.size(), 64u);
  EXPECT_EQ(binding.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(Services::binding(b), binding);
  EXPECT_NE(Services::binding(other), binding);
  EXPECT_EQ(Services::binding(invalid), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Services, StoredFormRoundTrips) {
  const std::vector<ServiceProfile> bank = Services::normalize(json::array({profile("default"), profile("b")}));
  EXPECT_EQ(Services::normalize(to_json_value(bank)), bank);
}

}  // namespace
}  // namespace qm::ai
