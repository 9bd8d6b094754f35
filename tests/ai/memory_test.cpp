#include "ai/memory.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "poker/player_names.h"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

json memory(std::int64_t hands, std::int64_t vpip, std::int64_t raises, std::int64_t folds, json recent = json::array(),
            json seen = json::array()) {
  return {{"hands", hands}, {"hero_vpip", vpip}, {"hero_raises", raises}, {"hero_folds", folds},
          {"recent", std::move(recent)}, {"seen", std::move(seen)}};
}

// A memory as the companion file stores it: the keys in their documented order.
ordered_json stored_form(const json& memory) {
  ordered_json out = ordered_json::object();
  for (const char* key : {"hands", "hero_vpip", "hero_raises", "hero_folds", "recent", "seen"}) out[key] = memory[key];
  return out;
}

// ---------------------------------------------------------------------------------------------
// normalize

struct NormalizeCase {
  const char* name;
  json raw;
  json expected;
};

class MemoryNormalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(MemoryNormalize, GivesTheSixKeysWithinTheirLimitsAndIsStable) {
  const NormalizeCase& c = GetParam();
  const json normal = AIMemory::normalize(c.raw);
  EXPECT_EQ(normal, c.expected);
  EXPECT_EQ(AIMemory::normalize(normal), normal);
}

std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Values, MemoryNormalize,
    ::testing::Values(
        NormalizeCase{"NotAnObject", json::array({1, 2}), memory(0, 0, 0, 0)},
        NormalizeCase{"EmptyObject", json::object(), memory(0, 0, 0, 0)},
        NormalizeCase{"CountersTruncatedAndClamped",
                      {{"hands", 3.9}, {"hero_vpip", -5}, {"hero_raises", 1e20}, {"hero_folds", 10000001}},
                      memory(3, 0, 10000000, 10000000)},
        NormalizeCase{"HugeUnsignedCounterClamped",
                      {{"hands", std::numeric_limits<std::uint64_t>::max()}, {"hero_vpip", -0.5}},
                      memory(10000000, 0, 0, 0)},
        NormalizeCase{"NonNumbersBecomeZero",
                      {{"hands", true}, {"hero_vpip", "7"}, {"hero_raises", nullptr}, {"hero_folds", {1}}},
                      memory(0, 0, 0, 0)},
        NormalizeCase{"NotFiniteBecomesZero",
                      {{"hands", std::nan("")}, {"hero_vpip", std::numeric_limits<double>::infinity()}},
                      memory(0, 0, 0, 0)},
        NormalizeCase{"NewestEightSummariesAndThirtyTwoIdentitiesKept",
                      {{"recent", numbered("r", 0, 10)}, {"seen", numbered("s", 0, 40)}},
                      memory(0, 0, 0, 0, numbered("r", 2, 10), numbered("s", 8, 40))},
        NormalizeCase{"NonTextElementsBecomeEmptyTexts",
                      {{"recent", {1, "a", nullptr}}, {"seen", {{{"x", 1}}, "b"}}},
                      memory(0, 0, 0, 0, {"", "a", ""}, json::array({"", "b"}))},
        NormalizeCase{"TextsCleanedAndCut",
                      {{"recent", {" \tx\u0001y ", repeat("中", 330)}}, {"seen", {repeat("h", 150)}}},
                      memory(0, 0, 0, 0, json::array({"xy", repeat("中", 320)}), {repeat("h", 100)})},
        NormalizeCase{"ListsThatAreNotListsBecomeEmpty", {{"recent", "r"}, {"seen", {{"a", "b"}}}},
                      memory(0, 0, 0, 0)}),
    [](const ::testing::TestParamInfo<NormalizeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// observe

TableEvent action(Phase phase, int seat, const std::string& name, int to) {
  TableEvent event;
  event.kind = EventKind::Action;
  event.phase = phase;
  event.seat = seat;
  event.action = name;
  event.to = to;
  return event;
}

TableEvent blind(int seat, int amount) {
  TableEvent event;
  event.kind = EventKind::Blind;
  event.phase = Phase::Preflop;
  event.seat = seat;
  event.amount = amount;
  return event;
}

TableEvent street(Phase phase) {
  TableEvent event;
  event.kind = EventKind::Street;
  event.phase = phase;
  return event;
}

PlayerView finished_view(std::vector<TableEvent> events, bool showdown, Phase phase = Phase::Complete) {
  PlayerView view;
  view.phase = phase;
  view.events = std::move(events);
  view.result.valid = phase == Phase::Complete;
  view.result.showdown = showdown;
  return view;
}

const json EARLIER = memory(4, 2, 1, 0, {"older hand"}, {"T1:2"});

struct ObserveCase {
  const char* name;
  PlayerView view;
  int seat;
  std::string identity;
  json expected;  // the memory that starts as EARLIER
};

class MemoryObserve : public ::testing::TestWithParam<ObserveCase> {};

TEST_P(MemoryObserve, CountsTheUsersHabitsAndSummarisesTheSeatsOwnActions) {
  const ObserveCase& c = GetParam();
  EXPECT_EQ(AIMemory::observe(EARLIER, c.view, c.seat, c.identity), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Hands, MemoryObserve,
    ::testing::Values(
        ObserveCase{"UserCallsPreflopThenFolds",
                    finished_view({blind(1, 5), blind(0, 10), action(Phase::Preflop, 1, "raise", 30),
                                   action(Phase::Preflop, 0, "call", 30), street(Phase::Flop),
                                   action(Phase::Flop, 0, "check", 0), action(Phase::Flop, 1, "raise", 40),
                                   action(Phase::Flop, 0, "fold", 0)},
                                  false),
                    1, "T1:3",
                    memory(5, 3, 1, 1,
                           json::array({"older hand", "T1:3；自己的行动 preflop:raise:30,flop:raise:40；玩家主动入池=true，"
                                          "加注=false，弃牌=true；摊牌=false"}),
                           json::array({"T1:2", "T1:3"}))},
        ObserveCase{"UserRaisesOnlyAfterTheFlopAndTheHandIsShown",
                    finished_view({action(Phase::Preflop, 2, "call", 10), action(Phase::Preflop, 0, "check", 10),
                                   street(Phase::Flop), action(Phase::Flop, 0, "raise", 20),
                                   action(Phase::Flop, 2, "call", 20), street(Phase::River),
                                   action(Phase::River, 0, "check", 0), action(Phase::River, 2, "check", 0)},
                                  true),
                    2, "T1:3",
                    memory(5, 2, 2, 0,
                           json::array({"older hand", "T1:3；自己的行动 preflop:call:10,flop:call:20,river:check:0；玩家主动入池="
                                          "false，加注=true，弃牌=false；摊牌=true"}),
                           json::array({"T1:2", "T1:3"}))},
        ObserveCase{"SeatThatNeverActed",
                    finished_view({action(Phase::Preflop, 0, "raise", 25), action(Phase::Preflop, 1, "fold", 0)},
                                  false),
                    3, "T1:3",
                    memory(5, 3, 2, 0,
                           json::array({"older hand", "T1:3；自己的行动 ；玩家主动入池=true，加注=true，弃牌=false；摊牌=false"}),
                           json::array({"T1:2", "T1:3"}))},
        ObserveCase{"HandNotComplete", finished_view({action(Phase::Preflop, 0, "fold", 0)}, false, Phase::River), 1,
                    "T1:3", EARLIER},
        ObserveCase{"HandAlreadyCounted", finished_view({action(Phase::Preflop, 0, "fold", 0)}, false), 1, "T1:2",
                    EARLIER}),
    [](const ::testing::TestParamInfo<ObserveCase>& info) { return std::string(info.param.name); });

TEST(MemoryObserveRun, ManyHandsKeepTheNewestSummariesAndNeverCountAHandTwice) {
  json remembered = json(nullptr);  // whatever a seat starts with is normalised first
  const PlayerView view = finished_view({action(Phase::Preflop, 0, "call", 10), action(Phase::Preflop, 1, "check", 10)}, false);
  for (int hand = 1; hand <= 40; ++hand) {
    remembered = AIMemory::observe(remembered, view, 1, "S:" + std::to_string(hand));
    remembered = AIMemory::observe(remembered, view, 1, "S:" + std::to_string(hand));  // saved again
  }
  EXPECT_EQ(remembered["hands"], 40);
  EXPECT_EQ(remembered["hero_vpip"], 40);
  EXPECT_EQ(remembered["seen"], numbered("S:", 9, 41));
  ASSERT_EQ(remembered["recent"].size(), 8u);
  EXPECT_EQ(remembered["recent"].front().get<std::string>().rfind("S:33；", 0), 0u);
  EXPECT_EQ(remembered["recent"].back().get<std::string>().rfind("S:40；", 0), 0u);

  // A summary is cut to its limit; the identity it starts with is kept whole in "seen".
  const std::string long_identity = repeat("长", 400);
  const json cut = AIMemory::observe(json::object(), view, 1, long_identity);
  EXPECT_EQ(cut["recent"][0], repeat("长", 320));
  EXPECT_EQ(cut["seen"][0], repeat("长", 100));
  EXPECT_EQ(AIMemory::observe(cut, view, 1, long_identity), cut);
}

TEST(MemoryObserveRun, AHandPlayedOnTheRealTableIsCountedFromTheSeatsOwnView) {
  Table table({1000, 1000, 1000}, 5, 10, 7);
  ASSERT_EQ(table.start_hand(0), "");
  // Button 0 acts first preflop in a three-seat hand; the user raises and everyone folds to it.
  ASSERT_EQ(table.actor, 0);
  ASSERT_EQ(table.act(0, "raise", 30), "");
  ASSERT_EQ(table.act(table.actor, "fold"), "");
  ASSERT_EQ(table.act(table.actor, "fold"), "");
  ASSERT_EQ(table.phase, Phase::Complete);
  const json observed = AIMemory::observe(json::object(), table.view_for(2), 2, "real:1");
  EXPECT_EQ(observed["hands"], 1);
  EXPECT_EQ(observed["hero_vpip"], 1);
  EXPECT_EQ(observed["hero_raises"], 1);
  EXPECT_EQ(observed["hero_folds"], 0);
  EXPECT_EQ(observed["recent"][0],
            "real:1；自己的行动 preflop:fold:10；玩家主动入池=true，加注=true，弃牌=false；摊牌=false");
}

// ---------------------------------------------------------------------------------------------
// The companion file

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> keys(const ordered_json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

// A fresh data directory per test; the store lives at its ai/companions.json.
class CompanionFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir = fs::temp_directory_path() / ("qm_memory_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / AIMemory::FILE_NAME;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // Names left in the ai/ directory besides the store itself (a temporary file would show here).
  std::set<std::string> others() const {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
      if (entry.path().filename() != file.filename()) out.insert(entry.path().filename().string());
    }
    return out;
  }

  fs::path dir;
  fs::path file;
};

SeatSettings seat_named(const std::string& name) {
  SeatSettings seat;
  seat.enabled = true;
  seat.name = name;
  seat.persona = "稳";
  seat.service_id = "model-1";
  return seat;
}

TEST_F(CompanionFile, AMissingFileIsAnEmptyStoreThatSavesIntoANewDirectory) {
  AIMemory store(file);
  EXPECT_EQ(store.load_error(), "");
  EXPECT_TRUE(store.companions().empty());
  EXPECT_FALSE(fs::exists(file.parent_path()));

  const std::string id = store.create(seat_named("老周"), {2, 1}, memory(3, 1, 0, 2));
  ASSERT_NE(id, "");
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_TRUE(others().empty());
  // Compact JSON of the whole store, and a fresh load gives the same store back.
  EXPECT_EQ(read_bytes(file), store.companions().dump());
  const AIMemory again(file);
  EXPECT_EQ(again.load_error(), "");
  EXPECT_EQ(again.companions(), store.companions());
}

TEST_F(CompanionFile, EntriesAreNormalisedBoundToTheirKeyAndOnlyTheFirstThirtyTwoKeysCount) {
  ordered_json stored = ordered_json::object();
  stored["c1"] = {{"enabled", false},      {"name", ""},        {"persona", "  冷静 \u0007"},
                  {"companion_id", "else"}, {"service_id", "deep"}, {"difficulty", 5.7},
                  {"aggression", "2"},      {"memory", {{"hands", 2.5}, {"recent", {"a"}}}},
                  {"extra", 1}};
  stored[std::string(65, 'k')] = ordered_json::object();  // too long: skipped, but looked at
  stored[std::string(64, 'k')] = ordered_json::object();
  stored["not-an-object"] = 5;
  stored["bad\u0001key"] = ordered_json::object();
  for (const std::string& key : numbered("f", 0, 30)) stored[key] = {{"name", key}};
  write_bytes(file, stored.dump());

  const AIMemory store(file);
  EXPECT_EQ(store.load_error(), "");
  std::vector<std::string> expected_keys = {"c1", std::string(64, 'k')};
  for (const std::string& key : numbered("f", 0, 27)) expected_keys.push_back(key);
  EXPECT_EQ(keys(store.companions()), expected_keys);
  EXPECT_FALSE(store.has("f27"));

  const ordered_json c1 = {{"enabled", true},
                           {"name", PlayerNames::default_name(1)},
                           {"persona", "冷静"},
                           {"companion_id", "c1"},
                           {"service_id", "deep"},
                           {"difficulty", 2},
                           {"aggression", 0},
                           {"memory", stored_form(memory(2, 0, 0, 0, {"a"}))}};
  EXPECT_EQ(store.companions()["c1"], c1);
  const ordered_json& plain = store.companions()[std::string(64, 'k')];
  EXPECT_EQ(plain["persona"], Config::DEFAULT_PERSONA);
  EXPECT_EQ(plain["service_id"], "default");
  EXPECT_EQ(plain["companion_id"], std::string(64, 'k'));
  EXPECT_EQ(plain["difficulty"], 1);
  EXPECT_EQ(plain["aggression"], 0);
}

TEST_F(CompanionFile, LevelsAreTruncatedAndHeldToTheirRangeWithTheirOwnDefaults) {
  struct Levels {
    json difficulty, aggression;  // null = absent
    int expected_difficulty, expected_aggression;
  };
  const std::vector<Levels> cases = {
      {-3, -1, 0, 0},        {1.9, 2.99, 1, 2}, {nullptr, nullptr, 1, 0}, {"2", true, 1, 0},
      {2, 1, 2, 1},          {1e300, -1e300, 2, 0},
  };
  ordered_json stored = ordered_json::object();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ordered_json entry = ordered_json::object();
    if (!cases[i].difficulty.is_null()) entry["difficulty"] = cases[i].difficulty;
    if (!cases[i].aggression.is_null()) entry["aggression"] = cases[i].aggression;
    stored["case" + std::to_string(i)] = entry;
  }
  write_bytes(file, stored.dump());
  const AIMemory store(file);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(stored["case" + std::to_string(i)].dump());
    const ordered_json& companion = store.companions()["case" + std::to_string(i)];
    EXPECT_EQ(companion["difficulty"], cases[i].expected_difficulty);
    EXPECT_EQ(companion["aggression"], cases[i].expected_aggression);
  }
}

TEST_F(CompanionFile, AFileOfExactlyTheSizeLimitStillLoads) {
  const std::string body = R"({"a":{"name":"阿一"}})";
  write_bytes(file, body + std::string(AIMemory::MAX_BYTES - body.size(), ' '));
  ASSERT_EQ(fs::file_size(file), AIMemory::MAX_BYTES);
  AIMemory store(file);
  EXPECT_EQ(store.load_error(), "");
  EXPECT_EQ(store.companions()["a"]["name"], "阿一");
  EXPECT_EQ(store.save(), "");
}

// A present file the store cannot use: the store is empty, says why, and never writes over it.
struct DamagedCase {
  const char* name;
  std::string bytes;  // ignored for the directory case
  bool directory = false;
};

class DamagedCompanionFile : public CompanionFile, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedCompanionFile, LoadsEmptyReportsItAndIsNeverOverwritten) {
  const DamagedCase& c = GetParam();
  if (c.directory) {
    fs::create_directories(file / "inside");
  } else {
    write_bytes(file, c.bytes);
  }

  AIMemory store(file);
  EXPECT_EQ(store.load_error(), AIMemory::DAMAGED_ERROR);
  EXPECT_TRUE(store.companions().empty());
  EXPECT_EQ(store.save(), AIMemory::DAMAGED_ERROR);
  EXPECT_EQ(store.create(seat_named("新人"), {1, 0}, json::object()), "");
  EXPECT_TRUE(store.companions().empty());
  EXPECT_EQ(store.save(), AIMemory::DAMAGED_ERROR);

  if (c.directory) {
    EXPECT_TRUE(fs::is_directory(file / "inside"));
  } else {
    EXPECT_EQ(read_bytes(file), c.bytes);
  }
  EXPECT_TRUE(others().empty());
}

const std::string VALID_STORE = R"({"1700000000-1":{"name":"老周","memory":{"hands":12}}})";

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedCompanionFile,
    ::testing::Values(DamagedCase{"NotJson", VALID_STORE.substr(0, VALID_STORE.size() - 3)},
                      DamagedCase{"JsonArray", "[" + VALID_STORE + "]"},
                      DamagedCase{"JsonText", "\"companions\""},
                      DamagedCase{"EmptyFile", ""},
                      DamagedCase{"OverTheSizeLimit",
                                  VALID_STORE + std::string(AIMemory::MAX_BYTES + 1 - VALID_STORE.size(), ' ')},
                      DamagedCase{"NestedTooDeep", R"({"a":{"memory":)" + std::string(400, '[') +
                                                       std::string(400, ']') + "}}"},
                      DamagedCase{"ADirectory", "", true}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST_F(CompanionFile, CreateBuildsTheCompanionFromTheSeatTheLevelsAndTheMemory) {
  AIMemory store(file);
  SeatSettings seat;
  seat.enabled = false;
  seat.name = "  老周\n";
  seat.persona = "";
  seat.companion_id = "new:3";
  seat.service_id = "model-9";
  const auto before = std::chrono::system_clock::now();
  const std::string id = store.create(seat, {-1, 7}, {{"hands", 4.5}, {"recent", {"一手"}}});
  const auto after = std::chrono::system_clock::now();

  ASSERT_NE(id, "");
  // Whole seconds, "-", a tick: two runs of digits.
  const std::size_t dash = id.find('-');
  ASSERT_NE(dash, std::string::npos) << id;
  const std::string whole = id.substr(0, dash), tick = id.substr(dash + 1);
  ASSERT_FALSE(whole.empty() || tick.empty()) << id;
  ASSERT_EQ((whole + tick).find_first_not_of("0123456789"), std::string::npos) << id;
  const long long seconds = std::stoll(whole);
  EXPECT_GE(seconds, std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count());
  EXPECT_LE(seconds, std::chrono::duration_cast<std::chrono::seconds>(after.time_since_epoch()).count());

  const ordered_json expected = {{"enabled", true},      {"name", "老周"},       {"persona", ""},
                                 {"companion_id", id},   {"service_id", "model-9"}, {"difficulty", 1},
                                 {"aggression", 2},      {"memory", stored_form(memory(4, 0, 0, 0, {"一手"}))}};
  EXPECT_EQ(store.companions()[id], expected);
  EXPECT_EQ(AIMemory(file).companions()[id], expected);
}

TEST_F(CompanionFile, CreateRefusesTheThirtyThirdCompanionAndKeepsIdsUnique) {
  AIMemory store(file);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < AIMemory::MAX_COMPANIONS; ++i) {
    const std::string id = store.create(seat_named("陪练" + std::to_string(i)), {1, 0}, json::object());
    ASSERT_NE(id, "") << i;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), AIMemory::MAX_COMPANIONS);
  const std::string full = read_bytes(file);
  EXPECT_EQ(store.create(seat_named("多一位"), {1, 0}, json::object()), "");
  EXPECT_EQ(store.companions().size(), AIMemory::MAX_COMPANIONS);
  EXPECT_EQ(read_bytes(file), full);
  EXPECT_EQ(AIMemory(file).companions().size(), AIMemory::MAX_COMPANIONS);
}

TEST_F(CompanionFile, AFailedWriteLeavesTheStoreAsItWas) {
  // The data directory holds a plain file where the ai/ directory should be.
  write_bytes(dir / "ai", "not a directory");
  AIMemory store(dir / "ai" / "companions.json");
  EXPECT_EQ(store.load_error(), "");
  EXPECT_EQ(store.create(seat_named("老周"), {1, 0}, json::object()), "");
  EXPECT_TRUE(store.companions().empty());
  EXPECT_EQ(store.save(), AIMemory::SAVE_ERROR);
  EXPECT_EQ(read_bytes(dir / "ai"), "not a directory");
}

TEST_F(CompanionFile, ChangesStayInMemoryUntilSavedAndASnapshotUndoesThem) {
  AIMemory store(file);
  const std::string a = store.create(seat_named("阿一"), {0, 0}, memory(1, 1, 0, 0));
  const std::string b = store.create(seat_named("阿二"), {2, 2}, json::object());
  ASSERT_NE(a, "");
  ASSERT_NE(b, "");
  const std::string on_disk = read_bytes(file);
  const ordered_json snapshot = store.snapshot();

  // Unknown ids and an empty name change nothing.
  EXPECT_FALSE(store.remove("missing"));
  EXPECT_FALSE(store.rename("missing", "谁"));
  EXPECT_FALSE(store.set_memory("missing", json::object()));
  EXPECT_FALSE(store.update("missing", seat_named("谁"), 1, 1));
  EXPECT_FALSE(store.rename(a, " \t "));
  EXPECT_EQ(store.companions(), snapshot);

  EXPECT_TRUE(store.rename(a, "  一二三四五六七八九十十一十二"));
  EXPECT_EQ(store.companions()[a]["name"], "一二三四五六七八九十十一");
  EXPECT_TRUE(store.set_memory(a, {{"hands", -4}, {"seen", {"x"}}}));
  EXPECT_EQ(store.companions()[a]["memory"], stored_form(memory(0, 0, 0, 0, json::array(), {"x"})));
  SeatSettings changed = seat_named("");
  changed.persona = "激进";
  changed.service_id = "model-2";
  changed.companion_id = "ignored";
  EXPECT_TRUE(store.update(b, changed, 9, -2));
  const ordered_json& updated = store.companions()[b];
  EXPECT_EQ(updated["name"], PlayerNames::default_name(1));
  EXPECT_EQ(updated["persona"], "激进");
  EXPECT_EQ(updated["service_id"], "model-2");
  EXPECT_EQ(updated["companion_id"], b);
  EXPECT_EQ(updated["difficulty"], 2);
  EXPECT_EQ(updated["aggression"], 0);
  EXPECT_TRUE(store.remove(a));
  EXPECT_FALSE(store.has(a));
  EXPECT_EQ(read_bytes(file), on_disk);

  store.restore(json::array());  // not a snapshot: ignored
  EXPECT_FALSE(store.has(a));
  store.restore(snapshot);
  EXPECT_EQ(store.companions(), snapshot);
  EXPECT_EQ(keys(store.companions()), (std::vector<std::string>{a, b}));

  ASSERT_TRUE(store.remove(a));
  EXPECT_EQ(store.save(), "");
  EXPECT_EQ(keys(AIMemory(file).companions()), std::vector<std::string>{b});
  EXPECT_TRUE(others().empty());
}

}  // namespace
}  // namespace qm::ai
