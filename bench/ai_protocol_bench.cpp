// Seat protocol: the work around one model decision apart from the network. Building the request
// of a nine-seat river view with a long history, and checking a reply, happen once per model turn
// on the UI thread, so each should stay far below a frame (16 ms).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ai/protocol.h"
#include "poker/table.h"

namespace {

using nlohmann::json;
using namespace qm;

// A nine-seat hand played to the river with every seat calling or checking.
Table river_table() {
  Table table(std::vector<int>(9, 2000), 5, 10, 11);
  table.start_hand(0);
  while (table.phase != Phase::River && table.phase != Phase::Complete) {
    const LegalActions legal = table.legal_actions(table.actor);
    table.act(table.actor, legal.check ? "check" : "call");
  }
  return table;
}

const json MEMORY = {{"hands", 120},
                     {"hero_vpip", 40},
                     {"hero_raises", 22},
                     {"hero_folds", 70},
                     {"recent", json::array({"玩家翻牌前加注，河牌全押", "玩家弃牌", "玩家跟注到摊牌"})},
                     {"seen", 118}};

void BM_DecisionRequest(benchmark::State& state) {
  const Table table = river_table();
  const PlayerView view = table.view_for(table.actor);
  const ai::SeatSettings seat{true, "小明", "爱吐槽的老玩家", "", "default"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ai::Protocol::messages(view, table.actor, seat, {1, 2}, MEMORY));
  }
}
BENCHMARK(BM_DecisionRequest)->Unit(benchmark::kMicrosecond);

void BM_TableTalkRequest(benchmark::State& state) {
  const Table table = river_table();
  const PlayerView view = table.view_for(table.actor);
  const ai::SeatSettings seat{true, "小明", "爱吐槽的老玩家", "", "default"};
  json history = json::array();
  for (int i = 0; i < 12; ++i) history.push_back({{"name", "阿杰"}, {"text", "这一下够狠啊" + std::to_string(i)}});
  for (auto _ : state) {
    benchmark::DoNotOptimize(ai::Protocol::messages(view, table.actor, seat, {1, 2}, MEMORY, true, history));
  }
}
BENCHMARK(BM_TableTalkRequest)->Unit(benchmark::kMicrosecond);

void BM_DecisionReply(benchmark::State& state) {
  const Table table = river_table();
  const LegalActions legal = table.legal_actions(table.actor);
  const std::string reply = "```json\n{\"action\":\"raise\",\"amount\":" + std::to_string(legal.min_raise_to) + ".0}\n```";
  for (auto _ : state) benchmark::DoNotOptimize(ai::Protocol::decision(reply, legal));
}
BENCHMARK(BM_DecisionReply)->Unit(benchmark::kMicrosecond);

void BM_TableTalkReply(benchmark::State& state) {
  const std::vector<std::string> earlier = {"行，这口先让你。", "这点筹码就想看下一张？", "河牌来得真巧", "别急，慢慢来",
                                            "这一下够狠啊"};
  const std::string reply = R"({"text":"  这张河牌我可不怕，跟你看看！  "})";
  for (auto _ : state) benchmark::DoNotOptimize(ai::Protocol::table_talk(reply, earlier));
}
BENCHMARK(BM_TableTalkReply)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
