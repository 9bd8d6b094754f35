#include "ai/trace_log.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/text.h"

namespace qm::ai {
namespace {

using nlohmann::ordered_json;

const std::string MASK = "[已隐藏密钥]";
const std::string KEY = "qm-test-secret-0123456789";

ordered_json entry(const std::string& id, int seat = 1, int hand = 1) {
  return {{"id", id},
          {"context", {{"seat", seat}, {"hand", hand}, {"purpose", "decision"}}},
          {"model", "m"},
          {"request", {{"model", "m"}, {"messages", ordered_json::array()}}},
          {"state", "pending"}};
}

TEST(Trace, RedactTextHidesSecretsBearerTokensAndServiceKeys) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"echo: " + KEY + " and again " + KEY, "echo: " + MASK + " and again " + MASK},
      {"Authorization: Bearer abc.DEF_123-~+/=", "Authorization: " + MASK},
      {"header bearer\t\tTOKEN42 rest", "header " + MASK + " rest"},
      {"BEARER x", MASK},
      {"Bearer", "Bearer"},
      {"Bearer ", "Bearer "},
      {"a key sk-abcdefgh1234 here", "a key " + MASK + " here"},
      {"SK-ABCDEFGH_-9", MASK},
      {"密钥sk-abcdefgh12是这个", "密钥" + MASK + "是这个"},
      {"(sk-proj-abcdefgh)", "(" + MASK + ")"},
      {"sk-short1", "sk-short1"},
      {"task-abcdefghijkl", "task-abcdefghijkl"},
      {"ask-abcdefghijkl", "ask-abcdefghijkl"},
      {"no secrets here, 你好", "no secrets here, 你好"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Trace::redact_text(c.text, {KEY, ""}), c.expected);
  }
}

TEST(Trace, RedactCutsLongTextsAfterHidingSecrets) {
  // The key straddles the cut: hiding it first leaves no half of it behind.
  const std::string text = std::string(Trace::TEXT_LIMIT - 5, 'x') + KEY + std::string(10, 'y');
  const std::string redacted = Trace::redact_text(text, {KEY});
  EXPECT_EQ(redacted.find(KEY.substr(0, 5)), std::string::npos);
  EXPECT_EQ(redacted, std::string(Trace::TEXT_LIMIT - 5, 'x') + "[已隐藏密" + "\n…记录已截短");

  std::string chinese;
  for (int i = 0; i < 40000; ++i) chinese += "汉";
  EXPECT_EQ(text::length(Trace::redact_text(chinese, {})), Trace::TEXT_LIMIT + text::length("\n…记录已截短"));
  const std::string exact(Trace::TEXT_LIMIT, 'z');
  EXPECT_EQ(Trace::redact_text(exact, {}), exact);
}

TEST(Trace, RedactDropsCredentialAndReasoningMembersAtAnyDepthAndCutsLists) {
  ordered_json numbers = ordered_json::array();
  for (int i = 0; i < 200; ++i) numbers.push_back(i);
  const ordered_json value = {
      {"Authorization", "Bearer x"},
      {"API_KEY", KEY},
      {"key", "k"},
      {"request",
       {{"model", "m"},
        {"thinking", {{"type", "disabled"}}},
        {"messages", {{{"role", "assistant"}, {"content", "hi " + KEY}, {"reasoning_content", "hidden"}}}}}},
      {"Reasoning", "chain"},
      {"keys", "kept"},
      {"numbers", numbers},
      {"flag", true},
      {"ratio", 0.5},
      {KEY, "a member named after the key"},
  };
  const ordered_json redacted = Trace::redact(value, {KEY});
  const ordered_json expected_request = {{"model", "m"},
                                         {"messages", {{{"role", "assistant"}, {"content", "hi " + MASK}}}}};
  EXPECT_EQ(redacted["request"], expected_request);
  EXPECT_FALSE(redacted.contains("Authorization"));
  EXPECT_FALSE(redacted.contains("API_KEY"));
  EXPECT_FALSE(redacted.contains("key"));
  EXPECT_FALSE(redacted.contains("Reasoning"));
  EXPECT_EQ(redacted["keys"], "kept");
  EXPECT_EQ(redacted["numbers"].size(), Trace::LIST_LIMIT);
  EXPECT_EQ(redacted["numbers"].back(), 127);
  EXPECT_EQ(redacted["flag"], true);
  EXPECT_EQ(redacted["ratio"], 0.5);
  EXPECT_EQ(compact(redacted).find(KEY), std::string::npos);
}

TEST(Trace, AppendRedactsReplacesByIdAndDropsEntriesWithoutId) {
  Trace trace;
  ordered_json first = entry("1:1");
  first["response"] = "the key is " + KEY;
  trace.append(first, {KEY});
  trace.append(entry("1:2"), {});
  ordered_json without_id = entry("x");
  without_id.erase("id");
  trace.append(without_id, {});
  ordered_json numeric_id = entry("x");
  numeric_id["id"] = 3;
  trace.append(numeric_id, {});
  ASSERT_EQ(trace.entries().size(), 2u);
  EXPECT_EQ(trace.entries()[0]["response"], "the key is " + MASK);

  ordered_json final_record = entry("1:1");
  final_record["state"] = "complete";
  trace.append(final_record, {});
  ASSERT_EQ(trace.entries().size(), 2u);
  EXPECT_EQ(trace.entries()[0]["state"], "complete");  // replaced in place, order kept
  EXPECT_EQ(trace.entries()[1]["id"], "1:2");
}

TEST(Trace, AnOversizedRequestIsKeptAsAMarkedPreview) {
  Trace trace;
  ordered_json big = entry("1:1");
  big["request"] = {{"messages",
                     {{{"role", "user"}, {"content", std::string(30000, 'a')}},
                      {{"role", "user"}, {"content", std::string(30000, 'b')}},
                      {{"role", "user"}, {"content", std::string(30000, 'c')}}}}};
  trace.append(big, {});
  const ordered_json& request = trace.entries()[0]["request"];
  EXPECT_EQ(request["record_truncated"], true);
  const std::string preview = request["preview"];
  EXPECT_EQ(text::length(preview), Trace::REQUEST_LIMIT + text::length("\n…请求记录过长，已截短"));
  EXPECT_TRUE(text::ends_with(preview, "\n…请求记录过长，已截短"));
  EXPECT_TRUE(text::starts_with(preview, "{\"messages\":[{\"role\":\"user\",\"content\":\"aaa"));
}

TEST(Trace, KeepsAtMost160EntriesAndTwoMebibytesByDroppingTheOldest) {
  Trace trace;
  for (int i = 0; i < 161; ++i) trace.append(entry("e" + std::to_string(i)), {});
  ASSERT_EQ(trace.entries().size(), Trace::MAX_ENTRIES);
  EXPECT_EQ(trace.entries().front()["id"], "e1");
  EXPECT_EQ(trace.entries().back()["id"], "e160");

  // Entries of about 100 KB each: the list keeps what fits in 2 MiB of JSON text.
  trace.clear();
  for (int i = 0; i < 30; ++i) {
    ordered_json large = entry("big" + std::to_string(i));
    large["response"] = std::string(30000, 'r');
    large["request"]["messages"] = {{{"content", std::string(30000, 'q')}}, {{"content", std::string(30000, 's')}}};
    trace.append(large, {});
    ordered_json list = ordered_json::array();
    for (const ordered_json& kept : trace.entries()) list.push_back(kept);
    ASSERT_EQ(trace.bytes(), compact(list).size());  // the running size is the real one
    ASSERT_LE(trace.bytes(), Trace::MAX_BYTES);
  }
  EXPECT_LT(trace.entries().size(), 30u);
  EXPECT_EQ(trace.entries().back()["id"], "big29");

  // A single entry larger than the whole budget stays on its own.
  trace.clear();
  for (int i = 0; i < 3; ++i) trace.append(entry("small" + std::to_string(i)), {});
  ordered_json huge = entry("alone");
  huge["context"]["notes"] = ordered_json::array();
  for (int i = 0; i < 100; ++i) huge["context"]["notes"].push_back(std::string(30000, 'n'));
  trace.append(huge, {});
  ASSERT_EQ(trace.entries().size(), 1u);
  EXPECT_GT(trace.bytes(), Trace::MAX_BYTES);
  EXPECT_EQ(trace.entries()[0]["id"], "alone");
}

TEST(Trace, ForSeatResolveAndClear) {
  Trace trace;
  trace.append(entry("a", 1), {});
  trace.append(entry("b", 2), {});
  trace.append(entry("c", 1), {});
  ordered_json no_context = entry("d");
  no_context.erase("context");
  trace.append(no_context, {});

  std::vector<ordered_json> seat_one = trace.for_seat(1);
  ASSERT_EQ(seat_one.size(), 2u);
  EXPECT_EQ(seat_one[0]["id"], "a");
  EXPECT_EQ(seat_one[1]["id"], "c");
  seat_one[0]["state"] = "changed";  // a copy: the trace is untouched
  EXPECT_EQ(trace.entries()[0]["state"], "pending");

  EXPECT_TRUE(trace.resolve("c", "执行：跟注 20"));
  EXPECT_FALSE(trace.resolve("zzz", "x"));
  EXPECT_EQ(trace.for_seat(1)[1]["outcome"], "执行：跟注 20");
  ordered_json list = ordered_json::array();
  for (const ordered_json& kept : trace.entries()) list.push_back(kept);
  EXPECT_EQ(trace.bytes(), compact(list).size());

  trace.clear();
  EXPECT_TRUE(trace.entries().empty());
  EXPECT_TRUE(trace.for_seat(1).empty());
  EXPECT_EQ(trace.bytes(), 2u);
}

TEST(Trace, AnEntryUnlocksAfterItsHandOrWhenTheCurrentHandIsComplete) {
  struct Case {
    ordered_json entry;
    long long current;
    bool complete;
    bool unlocked;
  };
  ordered_json no_hand = entry("n");
  no_hand["context"].erase("hand");
  const std::vector<Case> cases = {
      {entry("a", 1, 3), 3, false, false}, {entry("a", 1, 3), 3, true, true}, {entry("a", 1, 2), 3, false, true},
      {no_hand, 3, false, false},          {no_hand, 3, true, true},          {entry("a", 1, 4), 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(compact(c.entry["context"]) + " current " + std::to_string(c.current));
    EXPECT_EQ(Trace::unlocked(c.entry, c.current, c.complete), c.unlocked);
  }
}

}  // namespace
}  // namespace qm::ai
