#include "ui/preferences.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "poker/opponent_profiles.h"

namespace qm {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class PreferencesTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qm_preferences_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path() const { return dir_ / Preferences::FILE_NAME; }

  void write(const std::string& text) const {
    std::ofstream out(path(), std::ios::binary);
    out << text;
  }

  std::string read() const {
    std::ifstream in(path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

// Every key away from its default, so a key that does not survive the trip shows.
json changed_values() {
  json values = Preferences::defaults(true);
  for (const Preferences::UiKey& key : Preferences::UI_KEYS) {
    const std::string name(key.key);
    values[name] = key.boolean ? json(!values[name].get<bool>()) : json((values[name].get<int>() + 1) % (key.max + 1));
  }
  values["opponents"][2] = {{"difficulty", 2}, {"aggression", 1}};
  values["opponents"][7] = {{"difficulty", 0}, {"aggression", 2}};
  values["players"] = 6;
  values["depth"] = 200;
  values["ai_service"]["endpoint"] = "https://api.example.com/v1";
  values["ai_service"]["model"] = "模型-1";
  values["ai_profiles"].push_back({{"id", "second"},
                                   {"label", "第二档案"},
                                   {"service", {{"endpoint", "https://b.example.com"}, {"model", "m2"}}},
                                   {"remember", true}});
  values["coach_service_id"] = "second";
  values["ai_seats"][0]["name"] = "老周";
  values["ai_seats"][3]["enabled"] = true;
  values["ai_seats"][3]["persona"] = "话少";
  return Preferences::normalized(values, true);
}

TEST_F(PreferencesTest, EveryKeyRoundTripsThroughTheFile) {
  const json values = changed_values();
  ASSERT_NE(values, Preferences::defaults(true));
  ASSERT_EQ(Preferences::save_values(values, path()), std::error_code());
  const Preferences::Loaded loaded = Preferences::load(path(), false);
  EXPECT_EQ(loaded.state, Preferences::FileState::Read);
  EXPECT_EQ(loaded.values, values);
  for (const auto& [key, value] : values.items()) EXPECT_EQ(loaded.values[key], value) << key;
  // Writing what was read gives the same bytes.
  const std::string first = read();
  ASSERT_EQ(Preferences::save_values(loaded.values, path()), std::error_code());
  EXPECT_EQ(read(), first);
}

TEST_F(PreferencesTest, AMissingFileGivesTheDefaultsWithTheLayoutsSidebar) {
  for (const bool sidebar : {false, true}) {
    const Preferences::Loaded loaded = Preferences::load(path(), sidebar);
    EXPECT_EQ(loaded.state, Preferences::FileState::Missing);
    EXPECT_EQ(loaded.values["sidebar"], sidebar);
    EXPECT_EQ(loaded.values["speed"], 1);
    EXPECT_EQ(loaded.values["bb"], true);
    EXPECT_EQ(loaded.values["players"], 2);
    EXPECT_EQ(loaded.values["depth"], 100);
    EXPECT_EQ(loaded.values["coach_service_id"], "default");
    EXPECT_EQ(Profiles::normalize(loaded.values["opponents"]), Profiles::normalize(json()));
    EXPECT_EQ(loaded.values["ai_seats"].size(), 8u);
    EXPECT_EQ(loaded.values["ai_seats"][0]["name"], "小夏");
  }
}

struct Stored {
  const char* name;
  const char* lines;  // inside the file, after the other sections' defaults
  const char* key;
  json expected;
};

void PrintTo(const Stored& stored, std::ostream* out) { *out << stored.name; }

class PreferencesStoredTest : public PreferencesTest, public testing::WithParamInterface<Stored> {};

TEST_P(PreferencesStoredTest, LoadsUnderItsKeysRule) {
  // A sound neighbour on each side shows that a bad key falls back alone.
  write(std::string("[table]\nplayers=4\n[ui]\nfelt=1\nmotion=false\n") + GetParam().lines + "\n");
  const Preferences::Loaded loaded = Preferences::load(path());
  EXPECT_EQ(loaded.state, Preferences::FileState::Read);
  EXPECT_EQ(loaded.values[GetParam().key], GetParam().expected);
  EXPECT_EQ(loaded.values["felt"], 1);
  EXPECT_EQ(loaded.values["motion"], false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesStoredTest,
    testing::Values(Stored{"SpeedSevenIsHeldToTwo", "speed=7", "speed", 2},
                    Stored{"SpeedAsDoubleCounts", "speed=2.0", "speed", 2},
                    Stored{"SpeedAsTextIsIgnored", "speed=\"2\"", "speed", 1},
                    Stored{"SpeedNotJsonIsIgnored", "speed=fast", "speed", 1},
                    Stored{"SpeedFractionIsIgnored", "speed=1.5", "speed", 1},
                    Stored{"CoachSideFiveIsHeldToOne", "coach_side=5", "coach_side", 1},
                    Stored{"NegativeDifficultyIsHeldToZero", "difficulty=-3", "difficulty", 0},
                    Stored{"SoundKeepsTwo", "sound=2", "sound", 2},
                    Stored{"BbAsIntegerIsIgnored", "bb=1", "bb", true},
                    Stored{"BbFalseIsKept", "bb=false", "bb", false},
                    Stored{"HapticsAsTextIsIgnored", "haptics=\"true\"", "haptics", false},
                    Stored{"TheLaterOfTwoLinesWins", "speed=0\nspeed=2", "speed", 2},
                    Stored{"SpacesAroundTheSignAreAllowed", "  speed = 0  ", "speed", 0},
                    Stored{"PlayersTwelveIsHeldToNine", "[table]\nplayers=12", "players", 9},
                    Stored{"PlayersOneIsHeldToTwo", "[table]\nplayers=1", "players", 2},
                    Stored{"DepthOf150FallsBack", "[table]\ndepth=150", "depth", 100},
                    Stored{"DepthOf50IsKept", "[table]\ndepth=50", "depth", 50},
                    Stored{"DepthAsTextFallsBack", "[table]\ndepth=\"200\"", "depth", 100},
                    Stored{"CoachIdIsCleanedAndCut",
                           "[ai]\ncoach_service_id=\"  abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijXYZ \"",
                           "coach_service_id", "abcdefghijabcdefghijabcdefghijabcdefghijabcdefgh"},
                    Stored{"CoachIdOfNoTextFallsBack", "[ai]\ncoach_service_id=5", "coach_service_id", "default"}),
    [](const testing::TestParamInfo<Stored>& info) { return std::string(info.param.name); });

TEST_F(PreferencesTest, ADamagedFileGivesTheDefaults) {
  const std::vector<std::pair<const char*, std::string>> files = {
      {"a line that is no setting", "[ui]\nspeed=2\nthis is not a setting\n"},
      {"a key before any section", "speed=2\n[ui]\nfelt=1\n"},
      {"a broken section header", "[ui\nspeed=2\n"},
      {"a key with a space", "[ui]\nsp eed=2\n"},
      {"binary bytes", std::string("\x00\x01\x02\xff\xfe", 5)},
      {"past the size cap", "[ui]\nspeed=2\n; " + std::string(Preferences::MAX_BYTES, 'x') + "\n"},
  };
  for (const auto& [name, text] : files) {
    write(text);
    const Preferences::Loaded loaded = Preferences::load(path(), true);
    EXPECT_EQ(loaded.state, Preferences::FileState::Damaged) << name;
    EXPECT_EQ(loaded.values, Preferences::defaults(true)) << name;
  }
  fs::remove(path());
  fs::create_directories(path());
  EXPECT_EQ(Preferences::load(path()).state, Preferences::FileState::Damaged);
}

TEST_F(PreferencesTest, AValueNestedDeeperThanAnySettingFallsBackAlone) {
  // Deep enough that walking it recursively would exhaust the stack.
  const std::size_t depth = 120000;
  write("[table]\nplayers=4\nopponents=" + std::string(depth, '[') + std::string(depth, ']') + "\n[ui]\nspeed=0\n");
  const Preferences::Loaded loaded = Preferences::load(path());
  EXPECT_EQ(loaded.state, Preferences::FileState::Read);
  EXPECT_EQ(loaded.values["opponents"], Preferences::defaults()["opponents"]);
  EXPECT_EQ(loaded.values["players"], 4);
  EXPECT_EQ(loaded.values["speed"], 0);
}

TEST_F(PreferencesTest, CommentsBlankLinesAndAByteOrderMarkAreAccepted) {
  write("\xEF\xBB\xBF; written by hand\r\n\r\n# another comment\r\n[ui]\r\nspeed=0\r\n[unknown]\r\nx=1\r\n");
  const Preferences::Loaded loaded = Preferences::load(path());
  EXPECT_EQ(loaded.state, Preferences::FileState::Read);
  EXPECT_EQ(loaded.values["speed"], 0);
  EXPECT_FALSE(loaded.values.contains("x"));
}

TEST_F(PreferencesTest, NoServiceKeyIsEverWritten) {
  json values = changed_values();
  values["ai_key"] = "sk-SECRET-typed";
  values["ai_keys"] = {{"default", "sk-SECRET-default"}, {"second", "sk-SECRET-second"}};
  values["ai_service"]["api_key"] = "sk-SECRET-nested";
  values["ai_profiles"][1]["key"] = "sk-SECRET-profile";
  values["ai_seats"][0]["key"] = "sk-SECRET-seat";
  ASSERT_EQ(Preferences::save_values(values, path()), std::error_code());
  const std::string text = read();
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  EXPECT_EQ(text.find("ai_key"), std::string::npos);
  EXPECT_FALSE(Preferences::load(path()).values.contains("ai_key"));
}

TEST_F(PreferencesTest, AFailedWriteIsReportedAndLeavesTheFileAsItWas) {
  ASSERT_EQ(Preferences::save_values(changed_values(), path()), std::error_code());
  const std::string before = read();
  // The target replaced by a directory cannot be renamed over; a path under a file cannot exist.
  const fs::path blocked = dir_ / "blocked.cfg";
  fs::create_directories(blocked / "inside");
  EXPECT_TRUE(Preferences::save_values(Preferences::defaults(), blocked));
  EXPECT_TRUE(Preferences::save_values(Preferences::defaults(), path() / "below.cfg"));
  EXPECT_EQ(read(), before);
}

}  // namespace
}  // namespace qm
