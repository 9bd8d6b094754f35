// Model services: the client's own work around the network. Targets: a 4096-entry model list
// decoded and parsed in under 10 ms; everything a chat request costs apart from the network
// (settings and address checks, the cache key, the body and its text, the pending and final
// trace records redacted, the reply decoded and read, the entry stored in the trace) in under
// 1 ms per request.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ai/catalog.h"
#include "ai/config.h"
#include "ai/providers.h"
#include "ai/trace_log.h"
#include "ai/wire.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using namespace qm::ai;

const std::string KEY = "sk-bench-0123456789abcdefghijklmnop";

// A list as large services return it: ids with dates and sizes, some non-chat models.
std::string model_list_body() {
  json data = json::array();
  const std::vector<std::string> families = {
      "gpt-4o", "qwen2.5-72b-instruct", "deepseek-v4", "claude-sonnet", "text-embedding-3", "glm-4.5", "Kimi-K2"};
  for (int i = 0; i < 4096; ++i) {
    const std::string id = families[i % families.size()] + "-" + std::to_string(20240000 + i);
    data.push_back({{"id", id}, {"object", "model"}, {"created", 1700000000 + i}, {"owned_by", "bench"}});
  }
  return json{{"object", "list"}, {"data", data}}.dump();
}

void BM_ModelListDecodeAndParse(benchmark::State& state) {
  const std::string body = model_list_body();
  for (auto _ : state) {
    const ModelList list = Catalog::parse(Wire::decode(body));
    benchmark::DoNotOptimize(list.models.data());
  }
  state.SetLabel(std::to_string(body.size()) + " bytes");
}
BENCHMARK(BM_ModelListDecodeAndParse)->Unit(benchmark::kMillisecond);

void BM_ModelListParseDecoded(benchmark::State& state) {
  const json decoded = Wire::decode(model_list_body());
  for (auto _ : state) {
    const ModelList list = Catalog::parse(decoded);
    benchmark::DoNotOptimize(list.models.data());
  }
}
BENCHMARK(BM_ModelListParseDecoded)->Unit(benchmark::kMillisecond);

// A seat decision as the table sends it: a system prompt of rules and a user message holding the
// observation as JSON text, about 6 KB together.
std::vector<Message> decision_messages() {
  std::string rules;
  for (int i = 0; i < 40; ++i) rules += "规则 " + std::to_string(i) + "：只返回 JSON 对象，金额为整数筹码。";
  json observation = {{"hand", 42}, {"street", "flop"}, {"board", {"A♠", "7♥", "2♦"}}, {"hole", {"K♠", "Q♠"}}};
  json actions = json::array();
  for (int i = 0; i < 30; ++i) actions.push_back({{"seat", i % 6}, {"action", "call"}, {"amount", 10 * i}});
  observation["actions"] = actions;
  return {{"system", rules}, {"user", observation.dump()}};
}

std::string reply_body() {
  return json{
      {"id", "chatcmpl-1"},
      {"choices",
       {{{"index", 0},
         {"message", {{"role", "assistant"}, {"content", R"({"action":"raise","amount":60})"}}},
         {"finish_reason", "stop"}}}},
      {"usage",
       {{"prompt_tokens", 1800}, {"completion_tokens", 12}, {"completion_tokens_details", {{"reasoning_tokens", 0}}}}}}
      .dump();
}

void BM_SendOwnWork(benchmark::State& state) {
  const json raw_service = {{"endpoint", "https://api.deepseek.com"}, {"model", "deepseek-chat"}};
  const std::vector<Message> messages = decision_messages();
  const std::string reply = reply_body();
  const std::vector<std::string> secrets = {KEY};
  Trace trace;
  long long serial = 0;
  for (auto _ : state) {
    // Start checks and the task.
    const ServiceSettings service = Config::service(raw_service);
    const Endpoint base = Config::base_endpoint(service.endpoint);
    const std::string problem = Config::validate(service);
    const std::string wire = Providers::wire(service);
    const WireOptions options = Providers::options(service);
    const std::string cache = Wire::cache_key(base.url, service.model, wire, KEY);
    // The request and its pending record.
    const ordered_json body = Wire::body(wire, service.model, messages, Wire::DEFAULT_LIMIT, options);
    const std::string text = compact(body);
    const auto headers = Wire::headers(KEY, wire, false);
    ordered_json entry = {{"id", "1:" + std::to_string(++serial)},
                          {"context", {{"seat", 2}, {"hand", 42}, {"purpose", "decision"}}},
                          {"model", service.model},
                          {"url", Wire::route(base.url, wire, false)},
                          {"request", body},
                          {"attempt", 1},
                          {"limit", Wire::DEFAULT_LIMIT},
                          {"state", "pending"},
                          {"started", 1.7e9}};
    const ordered_json pending = Trace::redact(entry, secrets);
    // The reply and the final record.
    const json parsed = Wire::decode(reply);
    const Wire::Reply read = Wire::read(parsed, wire);
    const json usage = Wire::usage(parsed);
    entry["state"] = "complete";
    entry["response"] = read.content;
    entry["usage"] = usage;
    entry["finish_reason"] = read.finish_reason;
    entry["http_status"] = 200;
    entry["elapsed_ms"] = 840;
    const ordered_json final_entry = Trace::redact(entry, secrets);
    trace.append(pending, secrets);
    trace.append(final_entry, secrets);
    benchmark::DoNotOptimize(problem.data());
    benchmark::DoNotOptimize(cache.data());
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(headers.data());
  }
  state.SetLabel(std::to_string(compact(Wire::body("chat", "deepseek-chat", messages, 4096, {})).size()) +
                 " byte body, trace held at " + std::to_string(trace.entries().size()) + " entries");
}
BENCHMARK(BM_SendOwnWork)->Unit(benchmark::kMicrosecond);

void BM_RedactLongReply(benchmark::State& state) {
  std::string text;
  while (text.size() < 32768) text += "模型的回复 Bearer abc.def 和 sk-abcdefghijk 以及普通文字。";
  const std::vector<std::string> secrets = {KEY};
  for (auto _ : state) benchmark::DoNotOptimize(Trace::redact_text(text, secrets).data());
  state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_RedactLongReply)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
