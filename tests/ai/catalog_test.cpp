#include "ai/catalog.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm::ai {
namespace {

using nlohmann::json;

std::vector<std::string> ids(const ModelList& list) {
  std::vector<std::string> out;
  for (const ModelEntry& entry : list.models) out.push_back(entry.id);
  return out;
}

std::vector<ModelEntry> entries(const std::vector<std::string>& names) {
  std::vector<ModelEntry> out;
  for (const std::string& name : names) out.push_back({name, name, "chat"});
  return out;
}

TEST(Catalog, BareTextsSortNaturallyIgnoringCaseAndSkipNonChatModels) {
  const ModelList list = Catalog::parse(json::array({"MODEL-10", "model-2", "text-embedding-3-large"}));
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(ids(list), (std::vector<std::string>{"model-2", "MODEL-10"}));
  EXPECT_EQ(list.skipped, 1);
  EXPECT_EQ(list.models[0].name, "model-2");
  EXPECT_EQ(list.models[0].api, "chat");
}

TEST(Catalog, ReadsDataThenModelsThenABareListAndRefusesOtherShapes) {
  const json entry = {{"id", "m1"}};
  EXPECT_EQ(ids(Catalog::parse(json{{"data", {entry}}, {"models", {{{"id", "other"}}}}})),
            std::vector<std::string>{"m1"});
  EXPECT_EQ(ids(Catalog::parse(json{{"models", {entry}}})), std::vector<std::string>{"m1"});
  EXPECT_EQ(ids(Catalog::parse(json::array({entry}))), std::vector<std::string>{"m1"});
  // A dictionary without either member is an empty list, not a format error.
  const ModelList empty = Catalog::parse(json{{"object", "list"}});
  EXPECT_TRUE(empty.ok());
  EXPECT_TRUE(empty.models.empty());

  for (const json& bad : {json{{"data", json::object()}}, json{{"data", nullptr}}, json("models"), json(3), json()}) {
    SCOPED_TRACE(bad.dump());
    const ModelList list = Catalog::parse(bad);
    EXPECT_EQ(list.error, "服务返回的模型列表格式无法识别，可重试或手动填写模型。");
    EXPECT_TRUE(list.models.empty());
  }
}

TEST(Catalog, DropsUncleanRepeatedAndNonTextIdsWithoutCountingThem) {
  const json raw = json::array({
      json{{"id", " padded"}},
      json{{"id", "tab\there"}},
      json{{"id", std::string(121, 'a')}},
      json{{"id", 12}},
      json{{"name", "no id"}},
      7,
      nullptr,
      "",
      json{{"id", "kept"}, {"name", "  显示名\n "}},
      json{{"id", "kept"}, {"name", "second copy"}},
      json{{"id", std::string(120, 'b')}, {"name", 5}},
  });
  const ModelList list = Catalog::parse(raw);
  EXPECT_EQ(ids(list), (std::vector<std::string>{std::string(120, 'b'), "kept"}));
  EXPECT_EQ(list.skipped, 0);
  EXPECT_EQ(list.models[1].name, "显示名");
  EXPECT_EQ(list.models[0].name, "");  // a present non-text name cleans to empty
}

TEST(Catalog, SupportedEndpointsChooseTheWireOrSkipTheModel) {
  const json raw = json::array({
      json{{"id", "gpt-5"}, {"supported_endpoints", {"/v1/responses", "/v1/chat/completions"}}},
      json{{"id", "claude-sonnet"}, {"supported_endpoints", {"/v1/messages"}}},
      json{{"id", "both"}, {"supported_endpoints", {"/v1/messages", "/v1/chat/completions"}}},
      json{{"id", "responses-only"}, {"supported_endpoints", {"/v1/responses"}}},
      json{{"id", "malformed"}, {"supported_endpoints", "/v1/chat/completions"}},
      json{{"id", "embedding-listed-for-chat"}, {"supported_endpoints", {3, "/chat/completions"}}},
      json{{"id", "text-embedding-3"}},
      json{{"id", "whisper-1"}},
      json{{"id", "gpt-image-1"}},
      json{{"id", "Qwen-Text-To-Image"}},
      json{{"id", "gpt-4o-realtime"}},
  });
  const ModelList list = Catalog::parse(raw);
  ASSERT_EQ(ids(list), (std::vector<std::string>{"both", "claude-sonnet", "embedding-listed-for-chat", "gpt-5"}));
  EXPECT_EQ(list.models[0].api, "chat");
  EXPECT_EQ(list.models[1].api, "messages");
  EXPECT_EQ(list.models[2].api, "chat");  // listed endpoints beat the name rule
  EXPECT_EQ(list.skipped, 7);
}

TEST(Catalog, ReadsAtMostTheFirst4096Elements) {
  json data = json::array();
  for (int i = 0; i < 4097; ++i) data.push_back("m-" + std::to_string(i));
  const ModelList list = Catalog::parse(json{{"data", data}});
  ASSERT_EQ(list.models.size(), 4096u);
  EXPECT_EQ(list.models.front().id, "m-0");
  EXPECT_EQ(list.models.back().id, "m-4095");
}

TEST(Catalog, NaturalOrderComparesDigitRunsByValue) {
  struct Case {
    std::string a;
    std::string b;
  };
  // Each pair is in order: a before b, never b before a.
  const std::vector<Case> cases = {
      {"model-2", "MODEL-10"}, {"a1", "ab"}, {"gpt-4", "gpt-4o"}, {"qwen2.5-7b", "qwen2.5-72b"}, {"v9", "v010"},
      {"abc", "abd"},          {"a", "a0"},  {"1", "a"},          {"glm-4-9b", "glm-4.5"},       {"x-001-b", "x-1-c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " < " + c.b);
    EXPECT_TRUE(Catalog::natural_less(c.a, c.b));
    EXPECT_FALSE(Catalog::natural_less(c.b, c.a));
  }
  EXPECT_FALSE(Catalog::natural_less("Model-7", "model-07"));
  EXPECT_FALSE(Catalog::natural_less("model-07", "Model-7"));
}

TEST(Catalog, InitialPrefersTheCurrentModelThenTheProviderDefaultThenTheWordOrder) {
  const std::vector<ModelEntry> list = entries({"a-mini", "b-flash", "deepseek-flash", "qwen-plus", "z"});
  EXPECT_EQ(Catalog::initial(list, "z", "https://api.deepseek.com"), 4);
  EXPECT_EQ(Catalog::initial(list, "gone", "https://api.deepseek.com"), 2);
  EXPECT_EQ(Catalog::initial(list, "", "https://dashscope.aliyuncs.com/compatible-mode/v1"), 3);
  // No current model and no provider default: "flash" beats the earlier "mini".
  EXPECT_EQ(Catalog::initial(list, "", "https://example.com/v1"), 1);
  EXPECT_EQ(Catalog::initial(entries({"a-luna", "b-Haiku"}), "", "https://example.com/v1"), 1);
  EXPECT_EQ(Catalog::initial(entries({"plain", "other"}), "", "https://api.deepseek.com"), 0);
  EXPECT_EQ(Catalog::initial({}, "x", "https://api.deepseek.com"), -1);
}

}  // namespace
}  // namespace qm::ai
