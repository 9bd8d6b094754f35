#include "poker/history.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "poker/rng.h"
#include "poker/table.h"
#include "table_test_support.h"

namespace qm {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Live hands: played through a real table, with the frames a viewer would expect collected as
// the hand is played, so the replay can be held against what actually happened.

struct LiveHand {
  json record;
  std::vector<json> frames;
  json final_view;
  int net = 0;
  json mid_record;  // record_state() before the first action on the flop (null if none was taken)
};

// A seeded mix of folds, checks, calls, raises of every size and all-ins, so hands reach side
// pots, short all-ins and run-outs.
Decision random_decision(const LegalActions& legal, Rng& rng) {
  const int roll = rng.below(100);
  if (legal.call && roll < 12) return {"fold", 0};
  if (legal.raise && roll >= 70) {
    if (roll >= 95 && legal.all_in) return {"all_in", 0};
    const int low = std::min(legal.min_raise_to, legal.max_raise_to);
    const int high = std::min(legal.max_raise_to, low + 200);
    return {"raise", rng.range(low, high)};
  }
  return {legal.check ? "check" : "call", 0};
}

LiveHand play_live(std::vector<int> stacks, std::uint64_t seed, int button = 0, std::vector<int> deck = {}) {
  Table table(stacks, 5, 10, static_cast<std::int64_t>(seed));
  LiveHand live;
  table.event_observer = [&](const TableEvent& event, const PlayerView& view) {
    PlayerView shown = view;
    shown.actor = -1;
    shown.legal = LegalActions{};
    live.frames.push_back({{"event", to_json_value(event)}, {"view", to_json_value(shown)}, {"decision", false}});
  };
  EXPECT_EQ(table.start_hand(button, deck), "");
  Rng rng(static_cast<std::int64_t>(seed ^ 0x5eedULL));
  while (table.actor >= 0) {
    const int seat = table.actor;
    if (table.phase == Phase::Flop && live.mid_record.is_null()) live.mid_record = table.record_state();
    live.frames.push_back({{"event", {{"kind", "decision"}, {"seat", seat}}},
                           {"view", to_json_value(table.view_for(0))},
                           {"decision", true}});
    EXPECT_EQ(table.act(seat, random_decision(table.legal_actions(seat), rng)), "");
  }
  table.event_observer = nullptr;
  live.record = table.completed_record();
  live.final_view = to_json_value(table.view_for(0));
  live.net = table.seats[0].stack - stacks[0];
  return live;
}

using ::qm::test::worked_hand;

// Three seats that only check and call, so the hand reaches a showdown with ranks and a split-free pot.
json showdown_hand() {
  Table table({1000, 1000, 1000}, 5, 10, 9);
  EXPECT_EQ(table.start_hand(), "");
  while (table.actor >= 0) {
    const LegalActions legal = table.legal_actions(table.actor);
    EXPECT_EQ(table.act(table.actor, legal.check ? "check" : "call"), "");
  }
  return table.completed_record();
}

json six_seat_hand() { return play_live({1000, 1000, 1000, 1000, 1000, 1000}, 77).record; }

json through_text(const json& value) { return json::parse(value.dump()); }

json& raise_event(json& record) {
  for (json& event : record["events"]) {
    if (event["kind"] == "action" && event["action"] == "raise") return event;
  }
  ADD_FAILURE() << "no raise in the record";
  return record["events"][0];
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory per test, removed afterwards.
class HistoryDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() /
          ("qm_history_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // Every name, kind and byte under dir, to prove that an operation left the disk as it was.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      out[entry.path().string()] = entry.is_regular_file() ? read_bytes(entry.path()) : "<dir>";
    }
    return out;
  }
  fs::path dir;
};

// ---------------------------------------------------------------------------------------------
// Hand id

TEST(HistoryHandId, KnownDealGivesTheKnownId) {
  std::vector<int> deck(52);
  std::iota(deck.begin(), deck.end(), 0);
  const json record = {{"hand", 1}, {"button", 0}, {"small_blind", 5}, {"big_blind", 10},
                       {"starting_stacks", {1000, 1000}}, {"deck", deck}};
  EXPECT_EQ(History::hand_id(record), "QM-B447B2F7475D1708");
  // The played worked hand has the same deal, so the same id whatever its actions were.
  EXPECT_EQ(History::hand_id(worked_hand()), "QM-B447B2F7475D1708");
}

TEST(HistoryHandId, DependsOnTheDealOnlyAndSurvivesJsonRoundTrip) {
  const json record = six_seat_hand();
  const std::string id = History::hand_id(record);
  ASSERT_EQ(id.size(), 19u);
  EXPECT_EQ(id.substr(0, 3), "QM-");
  for (char c : id.substr(3)) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << id;

  json as_doubles = record;
  for (json& stack : as_doubles["starting_stacks"]) stack = stack.get<double>();
  for (json& card : as_doubles["deck"]) card = card.get<double>();
  as_doubles["hand"] = as_doubles["hand"].get<double>();
  EXPECT_EQ(History::hand_id(as_doubles), id);

  json other_actions = record;
  other_actions["events"] = json::array();
  other_actions["result"] = json::object();
  other_actions["seat_names"] = {"x"};
  EXPECT_EQ(History::hand_id(other_actions), id);

  // Each part of the deal moves the id.
  for (const char* key : {"hand", "button", "small_blind", "big_blind"}) {
    json changed = record;
    changed[key] = changed[key].get<int>() + 1;
    EXPECT_NE(History::hand_id(changed), id) << key;
  }
  json swapped = record;
  std::swap(swapped["deck"][0], swapped["deck"][1]);
  EXPECT_NE(History::hand_id(swapped), id);
  json richer = record;
  richer["starting_stacks"][2] = 1001;
  EXPECT_NE(History::hand_id(richer), id);
}

TEST(HistoryHandId, NeedsListsOfStacksAndDeck) {
  const json good = worked_hand();
  std::vector<json> bad = {json::object(), json::array(), json("text"), json(nullptr)};
  json no_stacks = good;
  no_stacks.erase("starting_stacks");
  bad.push_back(no_stacks);
  json text_deck = good;
  text_deck["deck"] = "0 1 2";
  bad.push_back(text_deck);
  for (const json& record : bad) EXPECT_EQ(History::hand_id(record), "待校验") << record.dump().substr(0, 80);

  // Entries of other types are written as text rather than refused, and keys missing from the
  // identity take their defaults.
  json odd = good;
  odd["deck"][0] = "A";
  odd["starting_stacks"][0] = json::array({1});
  EXPECT_NE(History::hand_id(odd), "待校验");
  json bare = {{"starting_stacks", json::array()}, {"deck", json::array()}};
  json explicit_defaults = {{"hand", 0}, {"button", 0}, {"small_blind", 5}, {"big_blind", 10},
                            {"starting_stacks", json::array()}, {"deck", json::array()}};
  EXPECT_EQ(History::hand_id(bare), History::hand_id(explicit_defaults));
}

// ---------------------------------------------------------------------------------------------
// Listing

using HistoryFiles = HistoryDisk;

TEST_F(HistoryFiles, ListsNewestTableFirstAndSkipsLeftoversAndOtherNames) {
  for (const char* name : {"1700000000-1-0001.json", "1699999999-9-0005.json", "1700000000-1-0002.json",
                           "1700000000-1-0003.json.tmp", "notes.txt"}) {
    write_bytes(dir / name, "{}");
  }
  fs::create_directory(dir / "folder.json");
  EXPECT_EQ(History::files(dir),
            (std::vector<std::string>{"1700000000-1-0002.json", "1700000000-1-0001.json", "1699999999-9-0005.json"}));
}

TEST_F(HistoryFiles, MissingDirectoryOrAFileInsteadListsNothing) {
  EXPECT_TRUE(History::files(dir / "absent").empty());
  write_bytes(dir / "plain", "x");
  EXPECT_TRUE(History::files(dir / "plain").empty());
}

// ---------------------------------------------------------------------------------------------
// Saving

using HistorySave = HistoryDisk;

TEST_F(HistorySave, WritesCompactJsonCreatingTheDirectoryAndReadsBack) {
  const json record = worked_hand();
  const fs::path hands = dir / "data" / "hands";
  ASSERT_FALSE(History::save(record, "1735000000-123456-0001.json", hands));
  const std::string bytes = read_bytes(hands / "1735000000-123456-0001.json");
  EXPECT_EQ(bytes, record.dump());
  EXPECT_FALSE(fs::exists(hands / "1735000000-123456-0001.json.tmp"));
  const json back = History::read_record(hands / "1735000000-123456-0001.json");
  ASSERT_TRUE(back.contains("record")) << back.dump();
  EXPECT_EQ(back["record"], record);

  // Saving again under the same name replaces the file whole.
  json changed = record;
  changed["id"] = "QM-0";
  ASSERT_FALSE(History::save(changed, "1735000000-123456-0001.json", hands));
  EXPECT_EQ(read_bytes(hands / "1735000000-123456-0001.json"), changed.dump());
}

TEST_F(HistorySave, TextsThatAreNotUtf8DoNotStopTheSave) {
  json record = worked_hand();
  record["seat_names"][1] = "bad\xff";
  ASSERT_FALSE(History::save(record, "a.json", dir));
  const json back = History::read_record(dir / "a.json");
  ASSERT_TRUE(back.contains("record")) << back.dump();
  EXPECT_TRUE(History::replay(back["record"]).ok());
}

TEST_F(HistorySave, RefusesNamesWithADirectoryPartOrWithoutTheEnding) {
  const json record = worked_hand();
  for (const std::string& name : std::vector<std::string>{"x/y.json", "hand.txt", "../escape.json", "/tmp/abs.json", "a\\b.json", "",
                                 "hand.json.tmp", std::string("a\0b.json", 8)}) {
    EXPECT_EQ(History::save(record, name, dir), std::make_error_code(std::errc::invalid_argument)) << name;
  }
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.json"));
}

TEST_F(HistorySave, DirectoryThatCannotBeCreatedIsReported) {
  // A regular file where a parent directory should be stops even root.
  write_bytes(dir / "blocker", "x");
  const std::error_code error = History::save(worked_hand(), "a.json", dir / "blocker" / "hands");
  EXPECT_TRUE(error);
  EXPECT_FALSE(History::save(worked_hand(), "a.json", dir / "fine"));
  const std::error_code on_file = History::save(worked_hand(), "a.json", dir / "blocker");
  EXPECT_TRUE(on_file);
  EXPECT_EQ(read_bytes(dir / "blocker"), "x");
}

// Names of the temporary files under dir.
std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tmp")) out.push_back(name);
  }
  return out;
}

// Each way a save can break part-way: the earlier file keeps its bytes and no partial target or
// temporary file remains, so a later retry starts clean.
TEST_F(HistorySave, FailedSaveLeavesTheEarlierFileIntact) {
  const json earlier = worked_hand();
  const json later = six_seat_hand();
  const std::string name = "1735000000-1-0001.json";
  const fs::path target = dir / name;

  {  // No temporary file can be created: the target's name leaves no room for the temporary's
     // suffix within the file system's name limit.
    const std::string long_name = std::string(240, 'h') + ".json";
    write_bytes(dir / long_name, earlier.dump());
    EXPECT_EQ(History::save(later, long_name, dir), std::make_error_code(std::errc::filename_too_long));
    EXPECT_EQ(read_bytes(dir / long_name), earlier.dump());
    EXPECT_TRUE(temporaries(dir).empty());
    fs::remove(dir / long_name);
  }
  {  // The rename cannot go over the target (a non-empty directory stands there).
    fs::create_directories(target / "inside");
    EXPECT_TRUE(History::save(later, name, dir));
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_TRUE(temporaries(dir).empty());
    fs::remove_all(target);
  }
  {  // The write itself fails part-way: a file size limit stops writes past 512 bytes as a full
     // disk would, for root as for anyone.
    ASSERT_FALSE(History::save(earlier, name, dir));
    ASSERT_GT(later.dump().size(), 1024u);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::error_code error = History::save(later, name, dir);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(error, std::make_error_code(std::errc::file_too_large));
    EXPECT_EQ(read_bytes(target), earlier.dump());
    EXPECT_TRUE(temporaries(dir).empty());
  }
  {  // What earlier builds left under the fixed name "<target>.tmp" (a half file, or a directory
     // that could not be replaced) no longer stands in the way of a save.
    write_bytes(dir / (name + ".tmp"), "{\"half");
    ASSERT_FALSE(History::save(later, name, dir));
    EXPECT_EQ(read_bytes(target), later.dump());
    fs::remove(dir / (name + ".tmp"));
    fs::create_directories(dir / (name + ".tmp") / "inside");
    ASSERT_FALSE(History::save(earlier, name, dir));
    EXPECT_EQ(read_bytes(target), earlier.dump());
    fs::remove_all(dir / (name + ".tmp"));
  }
  EXPECT_EQ(History::files(dir), std::vector<std::string>{name});
}

// ---------------------------------------------------------------------------------------------
// Reading

using HistoryRead = HistoryDisk;

TEST_F(HistoryRead, RefusesWhatIsNotARecordAndChangesNothingOnDisk) {
  const json good = worked_hand();
  write_bytes(dir / "not_json.json", "{\"schema_version\": 1,");
  write_bytes(dir / "array.json", "[1,2,3]");
  write_bytes(dir / "number.json", "12");
  write_bytes(dir / "empty.json", "");
  write_bytes(dir / "deep.json", std::string(100000, '[') + std::string(100000, ']'));
  write_bytes(dir / "deep_object.json", "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}");
  // Over the cap by one byte, though otherwise a fine record.
  std::string padded = good.dump();
  padded.insert(padded.size() - 1, std::string(History::MAX_BYTES - padded.size() + 1, ' '));
  ASSERT_EQ(padded.size(), History::MAX_BYTES + 1);
  write_bytes(dir / "big.json", padded);
  // Exactly at the cap is still read.
  std::string at_cap = good.dump();
  at_cap.insert(at_cap.size() - 1, std::string(History::MAX_BYTES - at_cap.size(), ' '));
  write_bytes(dir / "at_cap.json", at_cap);
  fs::create_directory(dir / "folder.json");
  ::mkfifo((dir / "pipe.json").c_str(), 0600);
  // A whole record and then more: the bytes are not one JSON document. The parser would stop at
  // a NUL and take what came before it.
  write_bytes(dir / "nul_tail.json", good.dump() + std::string(1, '\0') + "garbage");
  write_bytes(dir / "nul_only.json", good.dump() + std::string(1, '\0'));
  write_bytes(dir / "second_document.json", good.dump() + "{}");
  write_bytes(dir / "text_tail.json", good.dump() + " x");
  // Whitespace after the document is still one document.
  write_bytes(dir / "newline.json", good.dump() + "\n");

  const auto before = snapshot();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing.json", "无法读取牌局文件"}, {"folder.json", "无法读取牌局文件"},
      {"pipe.json", "无法读取牌局文件"},    {"big.json", "牌局文件过大"},
      {"not_json.json", "记录格式损坏"},    {"array.json", "记录格式损坏"},
      {"number.json", "记录格式损坏"},      {"empty.json", "记录格式损坏"},
      {"deep.json", "记录格式损坏"},        {"deep_object.json", "记录格式损坏"},
      {"nul_tail.json", "记录格式损坏"},    {"nul_only.json", "记录格式损坏"},
      {"second_document.json", "记录格式损坏"}, {"text_tail.json", "记录格式损坏"},
  };
  for (const auto& [name, message] : cases) {
    const json result = History::read_record(dir / name);
    EXPECT_EQ(result, json({{"error", message}})) << name;
  }
  for (const char* name : {"at_cap.json", "newline.json"}) {
    const json read = History::read_record(dir / name);
    ASSERT_TRUE(read.contains("record")) << name;
    EXPECT_EQ(read["record"], good) << name;
  }
  EXPECT_EQ(snapshot(), before);
}

// ---------------------------------------------------------------------------------------------
// Replay

TEST(HistoryReplay, RoundTripThroughAFileGivesTheLiveHandsIdFramesAndOutcome) {
  const fs::path dir = fs::temp_directory_path() / ("qm_history_round_" + std::to_string(::getpid()));
  for (std::uint64_t seed : {3ULL, 11ULL, 29ULL}) {
    for (int seats : {2, 6, 9}) {
      std::vector<int> stacks(seats, 400);
      stacks[seats - 1] = 90;  // a short stack brings all-ins and side pots
      const LiveHand live = play_live(stacks, seed * 31 + seats, seats - 1);
      ASSERT_FALSE(History::save(live.record, "hand.json", dir));
      const json read = History::read_record(dir / "hand.json");
      ASSERT_TRUE(read.contains("record")) << read.dump();
      const History::ReplayResult replayed = History::replay(read["record"]);
      ASSERT_TRUE(replayed.ok()) << replayed.error;
      EXPECT_EQ(History::verify(read["record"]), "");

      EXPECT_EQ(History::hand_id(read["record"]), History::hand_id(live.record));
      ASSERT_EQ(replayed.frames.size(), live.frames.size());
      for (std::size_t i = 0; i < live.frames.size(); ++i) {
        ASSERT_EQ(History::to_json_value(replayed, i), live.frames[i]) << "frame " << i;
      }
      EXPECT_EQ(to_json_value(replayed.final_view), live.final_view);
      EXPECT_EQ(replayed.net, live.net);
      ASSERT_NE(replayed.record, nullptr);
      EXPECT_EQ(*replayed.record, read["record"]);
      ASSERT_NE(replayed.game, nullptr);
      EXPECT_EQ(replayed.game->completed_record(), live.record);
      EXPECT_FALSE(replayed.game->event_observer);
      EXPECT_FALSE(replayed.game->moment_observer);
    }
  }
  fs::remove_all(dir);
}

TEST(HistoryReplay, FramesRunEventByEventWithADecisionBeforeEachAction) {
  const History::ReplayResult replayed = History::replay(worked_hand());
  ASSERT_TRUE(replayed.ok()) << replayed.error;
  std::vector<std::string> kinds;
  for (const auto& frame : replayed.frames) {
    kinds.push_back(frame.decision ? "decision" : std::string(event_kind_name(frame.event.kind)));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"start", "blind", "blind", "decision", "action", "decision", "action",
                                             "street", "decision", "action", "decision", "action", "decision",
                                             "action", "refund", "finish"}));
  for (std::size_t i = 0; i < replayed.frames.size(); ++i) {
    const History::Frame& frame = replayed.frames[i];
    const PlayerView view = replayed.view_at(i);
    if (frame.decision) {
      // The seat to act, its turn visible, and seat 0's legal set exactly when seat 0 acts.
      const History::Frame& applied = replayed.frames[i + 1];
      EXPECT_EQ(frame.event.seat, applied.event.seat);
      EXPECT_EQ(view.actor, frame.event.seat);
      EXPECT_EQ(view.legal.valid, frame.event.seat == 0);
    } else {
      EXPECT_EQ(view.actor, -1);
      EXPECT_FALSE(view.legal.valid);
    }
    // Seat 0's view never shows seat 1's cards in a hand without showdown.
    EXPECT_TRUE(view.seats[1].hole.empty());
    EXPECT_EQ(view.seats[0].hole.size(), 2u);
  }
  EXPECT_EQ(replayed.net, 10);
  EXPECT_EQ(replayed.game->seats[1].stack, 990);
}

TEST(HistoryReplay, FramesKeepTheEventsOnceAndViewAtRestoresEachFramesFullView) {
  const History::ReplayResult replayed = History::replay(six_seat_hand());
  ASSERT_TRUE(replayed.ok()) << replayed.error;
  ASSERT_EQ(replayed.events, replayed.game->events);
  std::size_t recorded = 0;
  for (std::size_t i = 0; i < replayed.frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const History::Frame& frame = replayed.frames[i];
    // An event frame has seen its own event; a decision frame everything recorded before it.
    if (!frame.decision) ++recorded;
    ASSERT_EQ(frame.event_count, recorded);
    if (!frame.decision) {
      EXPECT_EQ(replayed.events[recorded - 1], frame.event);
    }
    const PlayerView full = replayed.view_at(i);
    EXPECT_EQ(full.events, std::vector<TableEvent>(replayed.events.begin(), replayed.events.begin() + recorded));
  }
  EXPECT_EQ(recorded, replayed.events.size());
  EXPECT_EQ(replayed.final_view.events, replayed.events);
  // Past the end there is no frame to show, and no view or JSON made up for it.
  EXPECT_EQ(replayed.view_at(replayed.frames.size()).viewer, -1);
  EXPECT_TRUE(replayed.view_at(replayed.frames.size()).seats.empty());
  EXPECT_EQ(History::to_json_value(replayed, replayed.frames.size()), json::object());
}

TEST(HistoryReplay, StoredNamesAreCleanedOntoTheRebuiltSeats) {
  json record = worked_hand();
  record["seat_names"] = {" \t小夏的名字特别特别特别长啊啊\n", 17, "extra"};
  const History::ReplayResult replayed = History::replay(record);
  ASSERT_TRUE(replayed.ok()) << replayed.error;
  EXPECT_EQ(replayed.game->seats[0].name, "小夏的名字特别特别特别长");
  EXPECT_EQ(replayed.final_view.seats[0].name, "小夏的名字特别特别特别长");
  EXPECT_EQ(replayed.game->seats[1].name, "小夏");  // a non-text name keeps the default
}

TEST(HistoryReplay, TheResultHoldsTheRecordCopiedMovedOrSharedAndNoneWhenRefused) {
  const json record = six_seat_hand();
  const History::ReplayResult copied = History::replay(record);
  ASSERT_TRUE(copied.ok()) << copied.error;
  ASSERT_NE(copied.record, nullptr);
  EXPECT_EQ(*copied.record, record);

  json handed = record;
  const History::ReplayResult moved = History::replay(std::move(handed));
  ASSERT_TRUE(moved.ok()) << moved.error;
  ASSERT_NE(moved.record, nullptr);
  EXPECT_EQ(*moved.record, record);

  const auto kept = std::make_shared<const json>(record);
  const History::ReplayResult shared = History::replay(kept);
  ASSERT_TRUE(shared.ok()) << shared.error;
  EXPECT_EQ(shared.record, kept);  // the same object, not a copy
  // The three forms replay alike.
  ASSERT_EQ(shared.frames.size(), copied.frames.size());
  for (std::size_t i = 0; i < copied.frames.size(); ++i) {
    EXPECT_EQ(History::to_json_value(shared, i), History::to_json_value(copied, i));
    EXPECT_EQ(History::to_json_value(moved, i), History::to_json_value(copied, i));
  }

  json edited = record;
  edited["schema_version"] = 2;
  EXPECT_EQ(History::replay(std::make_shared<const json>(edited)).record, nullptr);
  EXPECT_EQ(History::replay(std::move(edited)).record, nullptr);
  const History::ReplayResult missing = History::replay(std::shared_ptr<const json>());
  EXPECT_EQ(missing.error, "暂不支持此版本的记录");
  EXPECT_EQ(missing.record, nullptr);
}

struct Refusal {
  std::string name;
  std::function<void(json&)> edit;
  std::string message;
};

class HistoryReplayRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(HistoryReplayRefuses, WithTheMessageOfItsCheck) {
  const std::string& name = GetParam().name;
  json record = name.starts_with("six") ? six_seat_hand() : name.starts_with("showdown") ? showdown_hand() : worked_hand();
  ASSERT_TRUE(History::replay(record).ok());
  GetParam().edit(record);
  const json as_stored = through_text(record);
  const History::ReplayResult replayed = History::replay(as_stored);
  EXPECT_EQ(replayed.error, GetParam().message);
  EXPECT_EQ(History::verify(as_stored), GetParam().message);
  EXPECT_TRUE(replayed.frames.empty());
  EXPECT_EQ(replayed.game, nullptr);
}

const auto k_refusals = ::testing::Values(
    Refusal{"schema2", [](json& r) { r["schema_version"] = 2; }, "暂不支持此版本的记录"},
    Refusal{"schema_missing", [](json& r) { r.erase("schema_version"); }, "暂不支持此版本的记录"},
    Refusal{"schema_text", [](json& r) { r["schema_version"] = "1"; }, "暂不支持此版本的记录"},
    Refusal{"one_seat", [](json& r) { r["starting_stacks"] = {1000}; }, "座位数据无效"},
    Refusal{"ten_seats", [](json& r) { r["starting_stacks"] = std::vector<int>(10, 1000); }, "座位数据无效"},
    Refusal{"stacks_not_list", [](json& r) { r["starting_stacks"] = "1000,1000"; }, "座位数据无效"},
    Refusal{"stack_negative", [](json& r) { r["starting_stacks"][1] = -5; }, "筹码数据无效"},
    Refusal{"stack_fraction", [](json& r) { r["starting_stacks"][0] = 1.5; }, "筹码数据无效"},
    Refusal{"stack_huge", [](json& r) { r["starting_stacks"][0] = 100000001; }, "筹码数据无效"},
    Refusal{"small_blind_zero", [](json& r) { r["small_blind"] = 0; }, "盲注数据无效"},
    Refusal{"big_blind_zero", [](json& r) { r["big_blind"] = 0; }, "盲注数据无效"},
    Refusal{"big_blind_text", [](json& r) { r["big_blind"] = "10"; }, "盲注数据无效"},
    Refusal{"big_below_small", [](json& r) { r["big_blind"] = 4; }, "盲注大小无效"},
    Refusal{"six_button_9", [](json& r) { r["button"] = 9; }, "牌局编号无效"},
    Refusal{"button_negative", [](json& r) { r["button"] = -1; }, "牌局编号无效"},
    Refusal{"hand_zero", [](json& r) { r["hand"] = 0; }, "牌局编号无效"},
    Refusal{"deck_51", [](json& r) { r["deck"].erase(51); }, "牌堆数据无效"},
    Refusal{"deck_card_52", [](json& r) { r["deck"][3] = 52; }, "牌堆数据无效"},
    Refusal{"events_not_list", [](json& r) { r["events"] = json::object(); }, "操作记录无效"},
    Refusal{"events_too_many", [](json& r) { r["events"] = std::vector<json>(1001, json::object()); }, "操作记录无效"},
    Refusal{"deck_repeat", [](json& r) { r["deck"][0] = r["deck"][1]; }, "牌堆必须包含 52 张不同的有效牌"},
    Refusal{"button_without_chips",
            [](json& r) {
              r["starting_stacks"] = {1000, 1000, 0};
              r["button"] = 2;
            },
            "庄家座位无效"},
    Refusal{"event_not_object", [](json& r) { r["events"][3] = 5; }, "操作格式损坏"},
    Refusal{"action_seat_missing", [](json& r) { r["events"][3].erase("seat"); }, "下注格式损坏"},
    Refusal{"action_seat_out_of_range", [](json& r) { r["events"][3]["seat"] = 2; }, "下注格式损坏"},
    Refusal{"action_to_fraction", [](json& r) { r["events"][3]["to"] = 10.5; }, "下注格式损坏"},
    Refusal{"action_unknown", [](json& r) { r["events"][3]["action"] = "all_in"; }, "未知操作"},
    Refusal{"action_wrong_seat", [](json& r) { r["events"][3]["seat"] = 1; }, "无法重建牌局：尚未轮到该玩家行动"},
    Refusal{"raise_edited_legal", [](json& r) { raise_event(r)["to"] = 30; }, "记录与规则重算结果不一致"},
    Refusal{"raise_edited_small", [](json& r) { raise_event(r)["to"] = 5; },
            "无法重建牌局：不足最小加注；只有全押可例外"},
    Refusal{"raise_edited_huge", [](json& r) { raise_event(r)["to"] = 5000; }, "无法重建牌局：加注总额超出范围"},
    Refusal{"action_after_finish",
            [](json& r) {
              r["events"].push_back({{"kind", "action"}, {"seat", 0}, {"action", "check"}, {"to", 0}});
            },
            "无法重建牌局：尚未轮到该玩家行动"},
    Refusal{"cut_after_flop",
            [](json& r) {
              r["events"].erase(r["events"].begin() + 6, r["events"].end());
              r["result"] = json::object();
            },
            "记录尚未完成"},
    Refusal{"result_edited", [](json& r) { r["result"]["pot"] = 21; }, "记录与规则重算结果不一致"},
    Refusal{"result_missing", [](json& r) { r.erase("result"); }, "记录与规则重算结果不一致"},
    Refusal{"payout_edited", [](json& r) { r["events"].back()["payouts"]["0"] = 19; }, "记录与规则重算结果不一致"},
    Refusal{"event_extra_key", [](json& r) { r["events"][5]["note"] = "x"; }, "记录与规则重算结果不一致"},
    Refusal{"event_dropped", [](json& r) { r["events"].erase(9); }, "记录与规则重算结果不一致"},
    Refusal{"street_board_edited", [](json& r) { r["events"][5]["board"][0] = 51; }, "记录与规则重算结果不一致"},
    Refusal{"result_pot_fraction", [](json& r) { r["result"]["pot"] = 20.5; }, "记录与规则重算结果不一致"},
    Refusal{"result_extra_key", [](json& r) { r["result"]["note"] = 1; }, "记录与规则重算结果不一致"},
    Refusal{"result_share_moved",
            [](json& r) {
              r["result"]["pots"][0]["shares"]["0"] = 19;
              r["result"]["pots"][0]["shares"]["1"] = 1;
            },
            "记录与规则重算结果不一致"},
    Refusal{"result_contribution", [](json& r) { r["result"]["contributions"][1] = 11; }, "记录与规则重算结果不一致"},
    Refusal{"finish_payout_key_as_number", [](json& r) {
              json& payouts = r["events"].back()["payouts"];
              payouts["00"] = payouts["0"];
              payouts.erase("0");
            }, "记录与规则重算结果不一致"},
    Refusal{"showdown_rank_name", [](json& r) { r["result"]["ranks"]["0"]["name"] = "同花顺"; }, "记录与规则重算结果不一致"},
    Refusal{"showdown_rank_kicker", [](json& r) { r["result"]["ranks"]["1"]["kickers"][0] = 3; }, "记录与规则重算结果不一致"},
    Refusal{"showdown_rank_dropped", [](json& r) { r["result"]["ranks"].erase("2"); }, "记录与规则重算结果不一致"},
    Refusal{"showdown_winner_order", [](json& r) { r["result"]["pots"][0]["eligible"] = {2, 1, 0}; }, "记录与规则重算结果不一致"},
    Refusal{"showdown_flag", [](json& r) { r["result"]["showdown"] = 1; }, "记录与规则重算结果不一致"},
    Refusal{"not_an_object", [](json& r) { r = json::array({1}); }, "暂不支持此版本的记录"},
    // The keys a saved hand file adds must describe the deal they sit beside.
    Refusal{"id_of_another_deal", [](json& r) { r["id"] = "QM-0000000000000000"; }, "记录与规则重算结果不一致"},
    Refusal{"id_not_text", [](json& r) { r["id"] = 5; }, "记录与规则重算结果不一致"},
    Refusal{"id_kept_folded_stack_edited",
            [](json& r) {
              r["id"] = History::hand_id(r);
              r["starting_stacks"][1] = 99999999;  // seat 1 folds on the flop: the hand replays alike
            },
            "记录与规则重算结果不一致"},
    Refusal{"id_kept_undealt_cards_swapped",
            [](json& r) {
              r["id"] = History::hand_id(r);
              std::swap(r["deck"][50], r["deck"][51]);  // the hand ends on the flop
            },
            "记录与规则重算结果不一致"},
    Refusal{"table_size_other", [](json& r) { r["table_size"] = 3; }, "座位数据无效"},
    Refusal{"table_size_text", [](json& r) { r["table_size"] = "2"; }, "座位数据无效"},
    Refusal{"six_table_size_fraction", [](json& r) { r["table_size"] = 6.5; }, "座位数据无效"});

INSTANTIATE_TEST_SUITE_P(History, HistoryReplayRefuses, k_refusals,
                         [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST(HistoryReplay, AStoredIdAndSeatCountAreOptionalButMustMatchTheDeal) {
  json record = worked_hand();
  record["id"] = History::hand_id(record);
  record["table_size"] = 2.0;  // read back as a double by another reader
  EXPECT_TRUE(History::replay(through_text(record)).ok());
  // The same two edits of the deal replay cleanly without an id to hold them against, and are
  // refused with it: the id is what shows them.
  json edited = worked_hand();
  edited["starting_stacks"][1] = 99999999;
  std::swap(edited["deck"][50], edited["deck"][51]);
  EXPECT_EQ(History::verify(edited), "");
  edited["id"] = record["id"];
  EXPECT_EQ(History::verify(edited), "记录与规则重算结果不一致");
}

TEST(HistoryReplay, NumbersStoredAsWholeDoublesAreAccepted) {
  json record = worked_hand();
  // Every integer in the record as a double, as another JSON reader would give it back.
  std::function<void(json&)> to_doubles = [&](json& value) {
    if (value.is_number_integer()) value = value.get<double>();
    else if (value.is_structured()) for (json& child : value) to_doubles(child);
  };
  to_doubles(record);
  EXPECT_TRUE(History::replay(record).ok());
}

TEST(HistoryReplay, UnfinishedHandIsRefusedByHistoryButContinuesForTheSession) {
  // The first seeded hand that sees a decision on the flop.
  LiveHand live;
  for (std::uint64_t seed = 1; seed < 100 && !live.mid_record.is_object(); ++seed) {
    live = play_live({600, 600, 600, 600}, seed, 0);
  }
  ASSERT_TRUE(live.mid_record.is_object()) << "no seeded hand reached a decision on the flop";
  const json stored = through_text(live.mid_record);
  EXPECT_EQ(History::replay(stored).error, "记录尚未完成");
  EXPECT_EQ(History::verify(stored), "记录尚未完成");
  EXPECT_EQ(History::verify(stored, false), "");

  History::ReplayResult resumed = History::replay(stored, false);
  ASSERT_TRUE(resumed.ok()) << resumed.error;
  ASSERT_NE(resumed.game, nullptr);
  EXPECT_EQ(resumed.game->phase, Phase::Flop);
  EXPECT_GE(resumed.game->actor, 0);
  EXPECT_EQ(resumed.game->record_state(), live.mid_record);
  // The rebuilt table plays on: the session can finish the hand from here.
  Table& game = *resumed.game;
  while (game.actor >= 0) {
    const LegalActions legal = game.legal_actions(game.actor);
    ASSERT_EQ(game.act(game.actor, legal.check ? "check" : "call"), "");
  }
  EXPECT_EQ(game.phase, Phase::Complete);
  EXPECT_EQ(game.chip_total(), 2400);
}

// Real hand files cut short and with bits flipped: every variant reads or replays to a message
// of its own kind, or (when the damage happens to be harmless) replays cleanly; none crashes.
TEST(HistoryFuzz, DamagedHandFilesAlwaysGiveAMessage) {
  const fs::path dir = fs::temp_directory_path() / ("qm_history_fuzz_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::set<std::string> read_messages = {"无法读取牌局文件", "牌局文件过大", "记录格式损坏"};
  const std::set<std::string> replay_messages = {
      "暂不支持此版本的记录", "座位数据无效", "筹码数据无效", "盲注数据无效", "盲注大小无效", "牌局编号无效",
      "牌堆数据无效", "操作记录无效", "操作格式损坏", "下注格式损坏", "未知操作", "记录尚未完成",
      "记录与规则重算结果不一致", "牌堆必须包含 52 张不同的有效牌", "至少需要两名有筹码的玩家", "庄家座位无效"};
  // Hand files as saved, so damage can also reach the id and the seat count, or make them
  // disagree with the deal.
  std::vector<std::string> sources;
  const auto as_saved = [](json record) {
    record["id"] = History::hand_id(record);
    record["table_size"] = record["starting_stacks"].size();
    return record.dump();
  };
  for (std::uint64_t seed : {1ULL, 2ULL, 3ULL}) sources.push_back(as_saved(play_live({300, 500, 200, 800, 1000, 90}, seed).record));
  sources.push_back(as_saved(worked_hand()));

  Rng rng(20240601);
  int read_refused = 0, replay_refused = 0, tails = 0, id_mismatches = 0;
  for (int round = 0; round < 3500; ++round) {
    std::string bytes = sources[static_cast<std::size_t>(rng.below(static_cast<int>(sources.size())))];
    const int kind = rng.below(7);
    if (kind == 0) {
      // Bytes after the whole document: a NUL and anything, or anything that is not a blank.
      std::string tail = rng.below(2) == 0 ? std::string(1, '\0') : std::string(1, "x{[\"1,"[rng.below(6)]);
      for (int i = rng.below(8); i > 0; --i) tail.push_back(static_cast<char>(rng.below(256)));
      write_bytes(dir / "damaged.json", bytes + tail);
      ASSERT_EQ(History::read_record(dir / "damaged.json"), json({{"error", "记录格式损坏"}})) << round;
      ++tails;
      continue;
    }
    if (kind <= 2) {
      bytes.resize(static_cast<std::size_t>(rng.below(static_cast<int>(bytes.size()))));
    } else {
      const int flips = 1 + rng.below(4);
      for (int f = 0; f < flips; ++f) {
        bytes[static_cast<std::size_t>(rng.below(static_cast<int>(bytes.size())))] ^=
            static_cast<char>(1 << rng.below(8));
      }
    }
    write_bytes(dir / "damaged.json", bytes);
    const json read = History::read_record(dir / "damaged.json");
    ASSERT_EQ(read.size(), 1u);
    if (read.contains("error")) {
      ASSERT_TRUE(read_messages.count(read["error"].get<std::string>())) << read.dump();
      ++read_refused;
      continue;
    }
    const json& record = read["record"];
    ASSERT_TRUE(record.is_object());
    const std::string recomputed = History::hand_id(record);
    const bool id_differs = record.contains("id") && record["id"] != recomputed;
    const std::string verdict = History::verify(record);
    // An accepted file's id and seat count always describe its deal.
    if (verdict.empty()) {
      ASSERT_FALSE(id_differs) << record.dump();
      if (record.contains("table_size")) {
        ASSERT_EQ(record["table_size"], record["starting_stacks"].size());
      }
    }
    if (id_differs && verdict == "记录与规则重算结果不一致") ++id_mismatches;
    if (!verdict.empty()) {
      const bool known = replay_messages.count(verdict) || verdict.starts_with("无法重建牌局：");
      ASSERT_TRUE(known) << verdict;
      ++replay_refused;
    }
    // The full replay (with frames) on every accepted variant and a share of the refused ones:
    // same verdict, and an accepted hand comes back complete.
    if (verdict.empty() || round % 4 == 0) {
      const History::ReplayResult replayed = History::replay(read["record"]);
      ASSERT_EQ(replayed.error, verdict);
      if (replayed.ok()) {
        ASSERT_NE(replayed.game, nullptr);
        ASSERT_EQ(replayed.game->phase, Phase::Complete);
      }
    }
  }
  // Both kinds of refusal are reached, so the loop exercises the replay's checks, not just the parser.
  EXPECT_GT(read_refused, 100);
  EXPECT_GT(replay_refused, 100);
  EXPECT_GT(tails, 100);
  EXPECT_GT(id_mismatches, 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qm
