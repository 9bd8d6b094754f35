#include "poker/opponent_profiles.h"

#include <cmath>
#include <limits>

#include <ostream>

#include <gtest/gtest.h>

#include "poker/rng.h"

namespace qm {
namespace {

using json = nlohmann::json;

const std::vector<OpponentProfile> DEFAULTS(8, OpponentProfile{-1, 0});

TEST(Profiles, NormalizeOfAnythingButAListGivesEightDefaults) {
  for (const json& raw : {json(), json(3), json("x"), json::object(), json{{"difficulty", 1}}, json(true)}) {
    EXPECT_EQ(Profiles::normalize(raw), DEFAULTS) << raw.dump();
  }
}

TEST(Profiles, NormalizePadsShortListsAndCutsLongOnes) {
  const auto short_list = Profiles::normalize(json::array({{{"difficulty", 2}, {"aggression", 1}}}));
  ASSERT_EQ(short_list.size(), 8u);
  EXPECT_EQ(short_list[0], (OpponentProfile{2, 1}));
  for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(short_list[i], (OpponentProfile{-1, 0}));

  json long_list = json::array();
  for (int i = 0; i < 11; ++i) long_list.push_back({{"difficulty", i % 3}, {"aggression", (i + 1) % 3}});
  const auto cut = Profiles::normalize(long_list);
  ASSERT_EQ(cut.size(), 8u);
  EXPECT_EQ(cut[7], (OpponentProfile{1, 2}));
}

struct EntryCase {
  const char* name;
  json entry;
  OpponentProfile expected;
};
// Failures name the case, not its bytes.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class ProfileEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ProfileEntry, KeepsOnlyIntegralValuesInRange) {
  const auto& c = GetParam();
  const auto profiles = Profiles::normalize(json::array({json::object(), c.entry}));
  EXPECT_EQ(profiles[0], (OpponentProfile{-1, 0}));
  EXPECT_EQ(profiles[1], c.expected) << c.entry.dump();
}

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileEntry,
    ::testing::Values(
        EntryCase{"integers", {{"difficulty", 2}, {"aggression", 1}}, {2, 1}},
        EntryCase{"whole_reals", {{"difficulty", 1.0}, {"aggression", 2.0}}, {1, 2}},
        EntryCase{"half_reals", {{"difficulty", 1.5}, {"aggression", 0.5}}, {-1, 0}},
        EntryCase{"follow_default", {{"difficulty", -1}, {"aggression", 0}}, {-1, 0}},
        EntryCase{"too_high", {{"difficulty", 3}, {"aggression", 3}}, {-1, 0}},
        EntryCase{"too_low", {{"difficulty", -2}, {"aggression", -1}}, {-1, 0}},
        EntryCase{"texts", {{"difficulty", "1"}, {"aggression", "2"}}, {-1, 0}},
        EntryCase{"booleans", {{"difficulty", true}, {"aggression", true}}, {-1, 0}},
        EntryCase{"not_finite", {{"difficulty", NaN}, {"aggression", INF}}, {-1, 0}},
        EntryCase{"huge", {{"difficulty", 1e300}, {"aggression", std::numeric_limits<std::uint64_t>::max()}}, {-1, 0}},
        EntryCase{"nested", {{"difficulty", json::array({1})}, {"aggression", {{"v", 1}}}}, {-1, 0}},
        EntryCase{"one_of_two", {{"difficulty", 0}, {"aggression", 9}}, {0, 0}},
        EntryCase{"not_a_dictionary", json::array({1, 2}), {-1, 0}},
        EntryCase{"number", json(2), {-1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Profiles, ResolveHoldsTheSeatToTheListAndFillsTheDefaultLevel) {
  json raw = json::array();
  for (int i = 0; i < 8; ++i) raw.push_back({{"difficulty", i == 2 ? 2 : -1}, {"aggression", i % 3}});
  EXPECT_EQ(Profiles::resolve(raw, 3, 1), (OpponentProfile{2, 2}));   // entry 2 keeps its level
  EXPECT_EQ(Profiles::resolve(raw, 1, 1), (OpponentProfile{1, 0}));   // entry 0 follows the default
  EXPECT_EQ(Profiles::resolve(raw, 0, 0), (OpponentProfile{0, 0}));   // seat 0 uses entry 0
  EXPECT_EQ(Profiles::resolve(raw, 12, 1), (OpponentProfile{1, 1}));  // above 8 uses entry 7
  EXPECT_EQ(Profiles::resolve(raw, -5, 1), (OpponentProfile{1, 0}));
  EXPECT_EQ(Profiles::resolve(raw, 2, 7).difficulty, 2);   // the default level is clamped
  EXPECT_EQ(Profiles::resolve(raw, 2, -4).difficulty, 0);
  EXPECT_EQ(Profiles::resolve(json("broken"), 4, 1), (OpponentProfile{1, 0}));
}

TEST(Profiles, SnapshotResolvesSeatsOneToCountMinusOne) {
  json raw = json::array({{{"difficulty", 0}, {"aggression", 2}}, {{"difficulty", -1}, {"aggression", 1}}});
  const auto six = Profiles::snapshot(raw, 6, 2);
  ASSERT_EQ(six.size(), 5u);
  EXPECT_EQ(six[0], (OpponentProfile{0, 2}));
  EXPECT_EQ(six[1], (OpponentProfile{2, 1}));
  for (std::size_t i = 2; i < six.size(); ++i) EXPECT_EQ(six[i], (OpponentProfile{2, 0}));
  EXPECT_EQ(Profiles::snapshot(raw, 9, 1).size(), 8u);
  EXPECT_TRUE(Profiles::snapshot(raw, 1, 1).empty());
  EXPECT_TRUE(Profiles::snapshot(raw, -3, 1).empty());
  EXPECT_EQ(Profiles::snapshot(Profiles::normalize(raw), 6, 2), six);
}

TEST(Profiles, LabelsJoinLevelAndStyleNames) {
  EXPECT_EQ(Profiles::label(OpponentProfile{1, 0}), "标准 · 均衡");
  EXPECT_EQ(Profiles::label(OpponentProfile{0, 1}), "入门 · 偏被动");
  EXPECT_EQ(Profiles::label(OpponentProfile{2, 2}), "进阶（实验） · 偏激进");
  EXPECT_EQ(Profiles::label(9, -9), "进阶（实验） · 均衡");
}

TEST(Profiles, TypedListsNormalizeLikeStoredOnes) {
  const std::vector<OpponentProfile> typed = {{2, 1}, {5, 1}, {-1, 4}};
  const auto normalized = Profiles::normalize(typed);
  ASSERT_EQ(normalized.size(), 8u);
  EXPECT_EQ(normalized[0], (OpponentProfile{2, 1}));
  EXPECT_EQ(normalized[1], (OpponentProfile{-1, 1}));
  EXPECT_EQ(normalized[2], (OpponentProfile{-1, 0}));
  EXPECT_EQ(Profiles::normalize(Profiles::to_json_value(typed)), normalized);
}

TEST(Profiles, StoredFormRoundTripsThroughJsonText) {
  const std::vector<OpponentProfile> profiles = {{2, 1}, {-1, 2}, {0, 0}, {1, 1}, {-1, 0}, {2, 2}, {0, 1}, {1, 2}};
  const json stored = json::parse(Profiles::to_json_value(profiles).dump(), nullptr, false);
  ASSERT_FALSE(stored.is_discarded());
  EXPECT_EQ(Profiles::normalize(stored), profiles);
  EXPECT_EQ(stored[0], (json{{"difficulty", 2}, {"aggression", 1}}));
}

// ---------------------------------------------------------------- profiles in a stored hand

json profile_list(int difficulty) {
  json out = json::array();
  for (int i = 0; i < 8; ++i) out.push_back({{"difficulty", difficulty}, {"aggression", 1}});
  return out;
}

TEST(ProfilesRecordSnapshot, TakesTheLatestChangeUpToTheEventCount) {
  json record = {{"opponents", profile_list(0)},
                 {"opponent_changes", json::array({{{"event", 3}, {"profiles", profile_list(1)}},
                                                   {{"event", 9.0}, {"profiles", profile_list(2)}},
                                                   {{"event", 9}, {"profiles", profile_list(-1)}},
                                                   {{"event", 20}, {"profiles", profile_list(0)}}})}};
  EXPECT_EQ(Profiles::record_snapshot(record, 5)[0].difficulty, 1);
  EXPECT_EQ(Profiles::record_snapshot(record, 9)[0].difficulty, -1);  // equal events: the later entry
  EXPECT_EQ(Profiles::record_snapshot(record, 19)[0].difficulty, -1);  // event 20 lies beyond
  EXPECT_EQ(Profiles::record_snapshot(record, 25)[0].difficulty, 0);
  EXPECT_EQ(Profiles::record_snapshot(record, 25).size(), 8u);
}

TEST(ProfilesRecordSnapshot, SkipsMalformedChanges) {
  json record = {{"opponent_changes", json::array({7, "x",
                                                   {{"event", 1.5}, {"profiles", profile_list(2)}},
                                                   {{"event", -1}, {"profiles", profile_list(2)}},
                                                   {{"event", "2"}, {"profiles", profile_list(2)}},
                                                   {{"event", 2}, {"profiles", "none"}},
                                                   {{"event", 1}, {"profiles", profile_list(1)}}})}};
  const auto profiles = Profiles::record_snapshot(record, 10);
  ASSERT_EQ(profiles.size(), 8u);
  EXPECT_EQ(profiles[0].difficulty, 1);
}

TEST(ProfilesRecordSnapshot, FallsBackToTheOpeningProfilesThenToNothing) {
  EXPECT_EQ(Profiles::record_snapshot({{"opponents", profile_list(2)}}, 4)[3], (OpponentProfile{2, 1}));
  // A change that comes later than the asked event leaves the profiles the hand started with.
  json record = {{"opponents", profile_list(2)},
                 {"opponent_changes", json::array({{{"event", 8}, {"profiles", profile_list(0)}}})}};
  EXPECT_EQ(Profiles::record_snapshot(record, 4)[0].difficulty, 2);
  EXPECT_TRUE(Profiles::record_snapshot({{"opponents", "x"}}, 4).empty());
  EXPECT_TRUE(Profiles::record_snapshot(json::object(), 4).empty());
  EXPECT_TRUE(Profiles::record_snapshot(json::array({1}), 4).empty());
  EXPECT_TRUE(Profiles::record_snapshot(json(), 4).empty());
}

// Random JSON of every type and nesting: no reader may throw, and normalize always gives eight.
json random_json(Rng& rng, int depth) {
  switch (rng.below(depth > 2 ? 8 : 10)) {
    case 0: return nullptr;
    case 1: return rng.below(2) == 1;
    case 2: return rng.range(-5, 5);
    case 3: return rng.uniform() * 6 - 3;
    case 4: return std::numeric_limits<std::uint64_t>::max() - rng.below(3);
    case 5: return std::array{NaN, INF, -INF, 1e308}[rng.below(4)];
    case 6: return std::string(1, static_cast<char>('a' + rng.below(26)));
    case 7: return json::binary({1, 2, 3});
    case 8: {
      json a = json::array();
      for (int i = rng.below(10); i > 0; --i) a.push_back(random_json(rng, depth + 1));
      return a;
    }
    default: {
      static const char* keys[] = {"difficulty", "aggression", "event", "profiles", "opponents", "opponent_changes"};
      json o = json::object();
      for (int i = rng.below(6); i > 0; --i) o[keys[rng.below(6)]] = random_json(rng, depth + 1);
      return o;
    }
  }
}

TEST(Profiles, NoJsonValueMakesAReaderThrow) {
  Rng rng(17);
  for (int i = 0; i < 3000; ++i) {
    const json value = random_json(rng, 0);
    EXPECT_NO_THROW({
      const auto profiles = Profiles::normalize(value);
      EXPECT_EQ(profiles.size(), 8u);
      for (const auto& p : profiles) {
        EXPECT_TRUE(p.difficulty >= -1 && p.difficulty <= 2);
        EXPECT_TRUE(p.aggression >= 0 && p.aggression <= 2);
      }
      Profiles::resolve(value, rng.range(-2, 10), rng.range(-2, 4));
      Profiles::snapshot(value, rng.range(0, 9), 1);
      Profiles::record_snapshot(value, rng.range(-1, 30));
      Profiles::record_snapshot(json{{"opponent_changes", value}, {"opponents", value}}, rng.range(-1, 30));
    }) << value.dump();
  }
}

}  // namespace
}  // namespace qm
