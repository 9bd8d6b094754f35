// The root's table session, preferences and settings: resuming a saved table from home, the
// refusals of damaged session files, when session.json is written, where failures show, the
// preferences file as the root reads and writes it, and the settings screen and opponent editor
// applied to a running table. Every test runs real roots on a private data directory.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/root_window.h"
#include "app_test_support.h"
#include "poker/history.h"
#include "poker/session.h"
#include "poker/store_io.h"
#include "ui/action_dock.h"
#include "ui/home.h"
#include "ui/info_sheet.h"
#include "ui/lobby.h"
#include "ui/opponent_editor.h"
#include "ui/preferences.h"
#include "ui/settings_screen.h"
#include "ui/table_menu.h"
#include "ui/table_view.h"
#include "ui/touch_scroll.h"
#include "ui/unit_switch.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The tests compare whole label texts, so this tail is spelled out once, with its full stops, and
// added after the reason that each refusal case carries.
const QString RESUME_REFUSAL_END = QStringLiteral("。仍可新开练习桌或查看已完成的历史。");

// Tests stand in for a restart by destroying one root and building another on the same directory.
// The directory is a fixture member, so it outlives the roots, which are locals of the test
// bodies, and gtest builds a new fixture, hence a new directory, for each test.
class RootSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    test::app();
    // Creating the temporary directory can fail. A fatal failure in SetUp makes gtest skip the
    // test body, so no root gets built on an empty path.
    ASSERT_TRUE(data_.isValid());
  }

  // The fixed seeds make the shuffles and the bots repeat from run to run, which the tests rely on
  // when they wait for a given street or actor. The quit handler is swapped for an empty one, so a
  // quit request has no effect on the test process.
  std::unique_ptr<RootWindow> make_root(bool smoke = false, bool capture = false) {
    RootOptions options;
    options.smoke = smoke;
    options.capture = capture;
    options.seed = 7;
    options.bot_seed = 11;
    options.data_dir = data_.path();
    auto root = std::make_unique<RootWindow>(options);
    root->quit_handler = [] {};
    return root;
  }

  fs::path dir() const { return fs::path(data_.path().toStdString()); }
  fs::path session_file() const { return dir() / Session::FILE_NAME; }
  fs::path preferences_file() const { return dir() / Preferences::FILE_NAME; }

  // A missing file reads as an empty string rather than an error. Two reads of a file that is
  // absent both times would therefore compare equal, so a test that depends on the file being
  // there has to check that separately.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Opening the stream truncates what was there, so the text replaces the file. Parent directories
  // are not created and a failed open goes unreported; a caller writing into a subfolder makes the
  // folder first.
  static void write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  // Exceptions are switched off for the parse, so damaged or missing text gives a discarded value.
  // Indexing that value by key throws, which gtest turns into a failure of the test.
  static json read_json(const fs::path& path) { return json::parse(read(path), nullptr, false); }
  // A replaced file is a new inode: the atomic writer always renames a fresh file over the target.
  static ino_t inode(const fs::path& path) {
    // The word struct is needed here because stat is also the name of the function called on the
    // next line. A missing file gives 0, so a test must rule out 0 before it treats two equal
    // results as the same file.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  }

  // Every seat checks or calls (the user through the root, the others directly on the table,
  // as the smoke test does), refreshing after each step, until `stop` holds.
  static void check_around(RootWindow& root, const std::function<bool(const Table&)>& stop) {
    // The reference is taken once and holds because no step here starts a new table. The loop also
    // ends at 200 steps or when the hand completes, even if the condition was not met, so callers
    // check afterwards that they arrived where they wanted.
    Table& table = *root.table();
    for (int step = 0; step < 200 && !stop(table) && table.phase != Phase::Complete; ++step) {
      const int seat = table.actor;
      if (seat == 0) {
        root._human_action("check_call");
      } else {
        // An empty string from act means the move was accepted. Acting on the table directly keeps
        // the bots' choices out of the test, but the root does not notice such a change, so the
        // refresh after it is what updates the screen and saves the session.
        ASSERT_EQ(table.act(seat, table.legal_actions(seat).check ? "check" : "call"), "");
        root._refresh();
      }
    }
  }

  static bool on_turn_with_seat_3(const Table& t) { return t.phase == Phase::Turn && t.actor == 3; }

  // A four-seat table stopped on the turn with seat 3 to act, seat 0 having raised preflop.
  std::unique_ptr<RootWindow> table_on_the_turn() {
    auto root = make_root();
    // With the question switched off, none of the user's moves in this helper can stop at a
    // confirmation.
    root->preferences().confirm_all_in = false;
    root->_apply_new_table(4, 100);
    Table& table = *root->table();
    check_around(*root, [](const Table& t) { return t.actor == 0; });
    // This function returns a value, so gtest's fatal ASSERT macros do not compile here. The
    // checks are non-fatal and the calling test carries on after a failure.
    EXPECT_EQ(table.actor, 0);
    // The smallest legal raise puts a raise event into the saved session. edit_raise looks for
    // that event later and fails if there is none.
    root->_human_action("raise", table.legal_actions(0).min_raise_to);
    check_around(*root, on_turn_with_seat_3);
    EXPECT_TRUE(on_turn_with_seat_3(table));
    return root;
  }

  QTemporaryDir data_;
};

// ---- The table session ---------------------------------------------------------------------

TEST_F(RootSettingsTest, ATableCutOffOnTheTurnResumesPausedWithItsBoardStacksActorAndLog) {
  // The state is copied out as values because the table it comes from is destroyed with the first
  // root at the end of the block below.
  std::vector<Card> board;
  std::vector<int> stacks;
  QString log;
  std::string session_id;
  {
    auto first = table_on_the_turn();
    board = first->table()->board;
    for (const Seat& seat : first->table()->seats) stacks.push_back(seat.stack);
    log = first->log();
    session_id = first->session_id();
  }  // the process ends: nothing more is written

  auto root = make_root();
  Home& home = *root->home();
  EXPECT_EQ(home.primary_button()->text(), QStringLiteral("恢复上次牌桌  →"));
  EXPECT_EQ(home.note_label()->text(), QStringLiteral("上次牌桌已保存在本机，恢复后保持暂停。"));
  EXPECT_FALSE(home.new_table_button()->isHidden());
  EXPECT_EQ(root->table(), nullptr);

  home.primary_button()->click();
  ASSERT_NE(root->table(), nullptr);
  // The comparison runs against a table rebuilt from the file: board, stacks, actor and log come
  // back as they were, while the pause is new, since the first root was not paused when it went
  // away.
  const Table& table = *root->table();
  EXPECT_EQ(table.phase, Phase::Turn);
  EXPECT_EQ(table.actor, 3);
  EXPECT_EQ(table.board, board);
  for (int seat = 0; seat < 4; ++seat) EXPECT_EQ(table.seats[seat].stack, stacks[seat]) << seat;
  EXPECT_EQ(root->log(), log);
  EXPECT_EQ(root->session_id(), session_id);
  EXPECT_EQ(root->player_count(), 4);
  EXPECT_EQ(root->selected_count(), 4);
  EXPECT_TRUE(root->paused());
  EXPECT_FALSE(root->_modal_open());
  // Seat 3 is a computer seat and is to act, so without the pause a timer would be running here
  // and the hand would move on before the user had looked at it.
  EXPECT_FALSE(root->bot_timer_active());
  EXPECT_EQ(root->turn_line(), QStringLiteral("牌局已暂停"));
  EXPECT_EQ(root->bot(3)->style_name(), "标准 · 均衡");

  // Unpausing lets seat 3 act.
  root->_toggle_pause();
  EXPECT_TRUE(root->bot_timer_active());
  const std::size_t events = table.events.size();
  // The step is called directly instead of waiting for the timer. Seat 3 being the newest event's
  // seat shows that the resumed bot acted from the restored position.
  root->_bot_step();
  EXPECT_GT(table.events.size(), events);
  EXPECT_EQ(table.events.back().seat, 3);
}

// One way to spoil a saved session and the reason home must then give. The edit works on parsed
// json, so the file stays valid json in all cases and what gets refused is its content.
struct Damage {
  // This also becomes the test's name suffix, so it has to be made of characters gtest accepts
  // there: letters, digits and underscores.
  const char* name;
  std::function<void(json&)> edit;
  QString message;
};

// gtest finds this by its name and parameter type and uses it for the parameter in its messages;
// otherwise it would print the raw bytes of the struct.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

// The ordinary fixture supplies the directory and the helpers, and the interface adds GetParam, so
// each Damage value runs as a test of its own.
class RootSessionRefusalTest : public RootSettingsTest, public testing::WithParamInterface<Damage> {};

TEST_P(RootSessionRefusalTest, HomeExplainsAndTheFileStays) {
  { table_on_the_turn(); }
  // The root that wrote the session was a temporary and is already gone at this point, so nothing
  // can overwrite the edited file before the next root reads it.
  json file = read_json(session_file());
  GetParam().edit(file);
  write(session_file(), file.dump());
  // The reference bytes are taken after the damage is written, because dump may lay the json out
  // differently from the program's own writer. What must survive the refusal is this damaged text.
  const std::string bytes = read(session_file());

  auto root = make_root();
  root->home()->primary_button()->click();
  EXPECT_EQ(root->table(), nullptr);
  EXPECT_EQ(root->home()->status_label()->text(), QStringLiteral("无法恢复：") + GetParam().message + RESUME_REFUSAL_END);
  EXPECT_EQ(root->_top_modal(), root->home());
  EXPECT_EQ(read(session_file()), bytes);
  // Home stays usable: a new table still starts (after confirming it replaces the saved one).
  root->home()->new_table_button()->click();
  EXPECT_EQ(root->_top_modal(), root->lobby());
  // No table is open, yet the lobby proposes four seats at 100 BB: starting a table stores its
  // size and depth as the default, and the helper started one with those values.
  EXPECT_EQ(root->lobby()->summary_label()->text(),
            QStringLiteral("4 人桌 · 每人 100 BB · 盲注 5 / 10\r\n现有牌桌将被替换，开始前需要确认。"));
}

void edit_raise(json& file) {
  for (json& event : file["events"]) {
    // The kind is tested first on purpose. Indexing a mutable json object by a key it lacks
    // inserts a null under that key, so asking for the action of an event without one would alter
    // more than the raise.
    if (event["kind"] == "action" && event["action"] == "raise") {
      // Ten chips more keeps the entry well formed, and the mismatch shows up only when the hand
      // is recalculated from its events.
      event["to"] = event["to"].get<int>() + 10;
      return;
    }
  }
  FAIL() << "no raise in the session";
}

// Two of the values sit close to legal ones. A depth of 75 is replaced by 100 when a new table is
// asked for, but a saved table that claims it is refused; and -1 is the saved hand while nothing
// is stored, so -2 lies one below that. NotAnObject swaps the whole document for an array.
INSTANTIATE_TEST_SUITE_P(
    Cases, RootSessionRefusalTest,
    testing::Values(Damage{"SessionIdAbc", [](json& f) { f["session_id"] = "abc"; }, QStringLiteral("存档标识无效")},
                    Damage{"DepthOf75", [](json& f) { f["starting_bb"] = 75; }, QStringLiteral("初始筹码无效")},
                    Damage{"SavedHandMinusTwo", [](json& f) { f["saved_hand"] = -2; }, QStringLiteral("保存进度无效")},
                    Damage{"EditedRaise", edit_raise, QStringLiteral("记录与规则重算结果不一致")},
                    Damage{"NotAnObject", [](json& f) { f = json::array({1, 2}); }, QStringLiteral("记录格式损坏")}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(RootSettingsTest, TheSessionIsWrittenOncePerChangeAndAgainAfterSettings) {
  auto root = make_root();
  root->_apply_new_table(3, 100);
  // Starting the table has already written the session once. The refreshes and the menu below
  // change nothing in the hand, so the same inode afterwards means that no second file was renamed
  // into place.
  const ino_t first = inode(session_file());
  ASSERT_NE(first, 0u);
  root->_refresh();
  root->_refresh();
  root->_open_menu();  // an overlay opening and closing refreshes too
  root->menu()->close_sheet();
  EXPECT_EQ(inode(session_file()), first);
  // A change the stamp sees. The file's contents show the write: its inode cannot, since after
  // several writes the file system may hand the first file's freed inode out again.
  check_around(*root, [](const Table& t) { return t.events.size() > 6; });
  EXPECT_EQ(read_json(session_file())["events"].size(), root->table()->events.size());
  // A change it cannot see: new opponent settings.
  root->_open_settings();
  json values = root->settings()->values();
  // Index 0 is seat 1, because the user's seat has no opponent profile.
  values["opponents"][0] = {{"difficulty", 2}, {"aggression", 2}};
  root->_apply_settings(values);
  // No event was added by the settings change, so a save that looked only at the progress of the
  // hand would miss it. Finding the new profile on disk shows that applying settings forces a
  // write.
  EXPECT_EQ(read_json(session_file())["opponent_settings"]["profiles"][0], json({{"difficulty", 2}, {"aggression", 2}}));
}

TEST_F(RootSettingsTest, AFailedSessionWriteIsShownAndRetriedAtTheNextRefresh) {
  auto root = make_root();
  root->_apply_new_table(3, 100);
  // A folder where the file belongs: the rename over it fails.
  fs::remove(session_file());
  // The regular file has to go first, since a directory cannot be created under the path of an
  // existing file.
  fs::create_directories(session_file() / "in the way");
  check_around(*root, [](const Table& t) { return t.events.size() > 5; });
  // The failed write does not stop play. The hand goes on and the warning is appended to whatever
  // the turn line says.
  EXPECT_TRUE(root->turn_line().endsWith(QStringLiteral(" · 当前进度保存失败，请检查存储空间"))) << root->turn_line().toStdString();
  root->_open_home();
  EXPECT_EQ(root->home()->status_label()->text(), QStringLiteral("当前牌桌保存失败，请检查存储空间。"));
  fs::remove_all(session_file());
  root->home()->primary_button()->click();  // back to the table: the refresh tries again
  EXPECT_TRUE(fs::is_regular_file(session_file()));
  EXPECT_FALSE(root->turn_line().contains(QStringLiteral("保存失败")));
  // The events played while saving was blocked are in the file too, so the retry writes the
  // current state and not the one that failed.
  EXPECT_EQ(read_json(session_file())["events"].size(), root->table()->events.size());
}

// Capture runs play normally (their hands are stored) but leave the session and the settings
// alone; smoke runs write nothing at all.
TEST_F(RootSettingsTest, SmokeAndCaptureRunsLeaveSessionAndSettingsAloneAndNeverOfferToResume) {
  { table_on_the_turn(); }
  const std::string bytes = read(session_file());
  const std::string preferences = read(preferences_file());
  const auto hands_before = History::files(dir() / History::DIRECTORY);
  // The first pass is the smoke run and the second the capture run. The order matters for the
  // check on hand files: a capture run stores its hand, so the list is compared in the pass before
  // it.
  for (const bool capture : {false, true}) {
    auto root = make_root(!capture, capture);
    // The session file exists and would be offered by a normal root, so the plain start text shows
    // that these modes do not look for it.
    EXPECT_EQ(root->home()->primary_button()->text(), QStringLiteral("开始新局  →")) << capture;
    EXPECT_FALSE(root->_session_enabled());
    root->_apply_new_table(2, 50);
    // A condition that does not come true plays the hand to its end, the moment at which a hand
    // file is written in a normal run.
    check_around(*root, [](const Table&) { return false; });
    EXPECT_EQ(root->table()->phase, Phase::Complete);
    root->_open_home();
    root->close();
    if (!capture) {
      EXPECT_EQ(History::files(dir() / History::DIRECTORY), hands_before);
    }
  }
  EXPECT_EQ(read(session_file()), bytes);
  EXPECT_EQ(read(preferences_file()), preferences);
}

TEST_F(RootSettingsTest, AnIdleTableWritesNoSession) {
  HandSession session(SessionOptions{false, 7, 11, data_.path(), true});
  session.start_table(3);  // seated, no hand dealt
  // True here means that nothing failed, not that a file was written: with no hand dealt there is
  // nothing to save, and the next line finds no file.
  EXPECT_TRUE(session.save_session());
  EXPECT_FALSE(fs::exists(session_file()));
  ASSERT_EQ(session.next_hand(), HandSession::NextHand::Started);
  EXPECT_TRUE(session.save_session());
  EXPECT_TRUE(fs::exists(session_file()));
}

// A hand file already on disk for the current hand is that hand stored (the session that
// would have said so was cut off): it counts as saved and is never written over.
TEST_F(RootSettingsTest, AHandFileAlreadyStoredCountsAsSavedAndStaysAsItIs) {
  HandSession session(SessionOptions{false, 7, 11, data_.path(), true});
  session.start_table(2);
  ASSERT_EQ(session.next_hand(), HandSession::NextHand::Started);
  Table& table = *session.table();
  // No root takes part, so the table is played out by itself, both seats checking or calling. The
  // assertion inside ends the test if a move is refused, which also keeps the loop from spinning.
  while (table.phase != Phase::Complete) {
    const int seat = table.actor;
    ASSERT_EQ(table.act(seat, table.legal_actions(seat).check ? "check" : "call"), "");
  }
  // The name is built from the session id and hand number 1, as save_record will build it, so the
  // text planted here sits exactly where the new record would go.
  const fs::path hand_file = dir() / History::DIRECTORY / HandLoop::hand_file_name(session.session_id(), 1);
  fs::create_directories(hand_file.parent_path());
  // The text is no hand record, which makes an overwrite easy to see and shows that the presence
  // of the file is enough for the hand to count as stored.
  write(hand_file, "stored before");
  session.save_record();
  EXPECT_EQ(read(hand_file), "stored before");
  EXPECT_EQ(session.saved_hand(), 1);
  EXPECT_EQ(session.save_status(), "记录已保存");
  // Nothing is left waiting for a later attempt either.
  EXPECT_EQ(session.unsaved_hands(), 0u);
}

// The crash between the hand file and the session: the session shows the hand before its last
// action; resuming takes the table to the stored end instead of letting the hand be played again.
TEST_F(RootSettingsTest, ResumingAHandWhoseFileExistsContinuesFromItsStoredEnd) {
  std::string cut;
  fs::path hand_file;
  {
    auto root = make_root();
    root->_apply_new_table(2, 100);
    Table& table = *root->table();
    check_around(*root, [](const Table& t) { return t.phase == Phase::River; });
    // The session as it stood before the hand's last steps...
    cut = read(session_file());
    check_around(*root, [](const Table&) { return false; });
    ASSERT_EQ(table.phase, Phase::Complete);
    hand_file = dir() / History::DIRECTORY / HandLoop::hand_file_name(root->session_id(), 1);
    ASSERT_TRUE(fs::exists(hand_file));
  }
  // The older session now lies beside the finished hand's file. Put back after the block, it
  // cannot be overwritten by the first root, which is already destroyed.
  write(session_file(), cut);  // ...is what the crash left
  const std::string stored = read(hand_file);
  // Comparing text alone would miss a rewrite with identical content, so the inode is kept as
  // well.
  const ino_t stored_inode = inode(hand_file);

  auto root = make_root();
  root->home()->primary_button()->click();
  ASSERT_NE(root->table(), nullptr);
  // The session on disk stops at the river. A completed hand can therefore only come from the
  // stored record.
  EXPECT_EQ(root->table()->phase, Phase::Complete);
  EXPECT_EQ(root->saved_hand(), 1);
  EXPECT_EQ(root->save_status(), "记录已保存");
  EXPECT_EQ(read(hand_file), stored);
  EXPECT_EQ(inode(hand_file), stored_inode);
  // A resumed table is paused, so the pause is lifted before the next hand is asked for.
  root->_toggle_pause();
  root->_next_hand();
  EXPECT_EQ(root->table()->hand_number, 2);
  EXPECT_EQ(inode(hand_file), stored_inode);
}

// ---- Preferences -----------------------------------------------------------------------------

TEST_F(RootSettingsTest, StoredPreferencesReachTheTableAndANewTableBecomesTheDefault) {
  json values = Preferences::defaults(true);
  values["speed"] = 2;
  values["bb"] = false;
  values["felt"] = 1;
  values["difficulty"] = 2;
  // Seat 1 gets a profile of its own, shown below as the beginner level with the aggressive style.
  // Seat 2 keeps none, so the general difficulty of 2 reaches it with the balanced style.
  values["opponents"][0] = {{"difficulty", 0}, {"aggression", 2}};
  values["ai_seats"][1]["name"] = "老周";
  values["players"] = 3;
  values["depth"] = 200;
  // A default error_code means success, so this compares the result with no error.
  ASSERT_EQ(Preferences::save_values(values, preferences_file()), std::error_code());
  {
    auto root = make_root();
    EXPECT_EQ(root->selected_count(), 3);
    EXPECT_EQ(root->starting_bb(), 200);
    EXPECT_EQ(root->unit_switch()->selected(), 0);
    EXPECT_EQ(root->table_view()->felt(), 1);
    root->_apply_new_table(3, 200);
    EXPECT_EQ(root->bot(1)->style_name(), "入门 · 偏激进");
    EXPECT_EQ(root->bot(2)->style_name(), "进阶（实验） · 均衡");
    EXPECT_EQ(root->table()->seats[2].name, "老周");
    // Depth 200 at a big blind of 10 is 2000 chips. What the seat has already bet is added back,
    // since a blind may have left its stack by now.
    EXPECT_EQ(root->table()->seats[0].stack + root->table()->seats[0].total_bet, 2000);
    check_around(*root, [](const Table& t) { return t.actor > 0; });
    root->_schedule_bot();
    EXPECT_EQ(root->bot_timer_interval(), 250);
    root->_apply_new_table(6, 50);
  }
  // Read after the root is gone, so the values come from the file. The new table replaced the size
  // and the depth, and the remaining preferences came through that save unchanged.
  const json stored = Preferences::load(preferences_file()).values;
  EXPECT_EQ(stored["players"], 6);
  EXPECT_EQ(stored["depth"], 50);
  EXPECT_EQ(stored["speed"], 2);
  EXPECT_EQ(stored["ai_seats"][1]["name"], "老周");
}

TEST_F(RootSettingsTest, ADamagedPreferencesFileStaysUntilTheUserSavesSettings) {
  // The speed line could be read by itself, but the last line is not a key with a value. The
  // default speed of 1 checked below shows that one bad line makes the root set the whole file
  // aside.
  const std::string damaged = "[ui]\nspeed=2\nthis line is no setting\n";
  write(preferences_file(), damaged);
  auto root = make_root();
  EXPECT_EQ(root->preferences().speed, 1);  // defaults
  // Starting a table stores the preferences in a normal run, and here the damaged text must
  // outlast both that and the close.
  root->_apply_new_table(3, 50);
  root->close();
  EXPECT_EQ(read(preferences_file()), damaged);

  root->_open_settings();
  root->settings()->_select_page(0);
  QComboBox* speed = root->settings()->option("speed");
  // Setting the index from code does not emit activated, which Qt keeps for the user's own choice.
  // The test emits it afterwards so that the screen takes the change.
  speed->setCurrentIndex(0);
  emit speed->activated(0);
  root->settings()->save_button()->click();
  const Preferences::Loaded loaded = Preferences::load(preferences_file());
  EXPECT_EQ(loaded.state, Preferences::FileState::Read);
  EXPECT_EQ(loaded.values["speed"], 0);
  // The table started earlier could not put its size on disk while the file was damaged. The root
  // kept it in memory and the user's save writes it now.
  EXPECT_EQ(loaded.values["players"], 3);
}

TEST_F(RootSettingsTest, CancellingSettingsLeavesTheFileByteIdentical) {
  auto root = make_root();
  root->_apply_new_table(3, 100);
  const std::string before = read(preferences_file());
  // The helper returns empty text for a missing file, so without this check the comparison at the
  // end could pass with no file at all.
  ASSERT_FALSE(before.empty());
  root->_open_settings();
  root->settings()->_select_page(1);
  root->settings()->toggle("motion")->click();
  EXPECT_TRUE(root->settings()->dirty());
  root->settings()->cancel_button()->click();
  EXPECT_FALSE(root->settings()->isVisible());
  EXPECT_EQ(read(preferences_file()), before);
  EXPECT_TRUE(root->preferences().motion);
}

TEST_F(RootSettingsTest, AFailedPreferencesSaveShowsOnHomeTheLobbyAndTheTurnLine) {
  auto root = make_root();
  // The directory takes the file's place after the root has loaded its preferences, so loading is
  // not disturbed and the first save, made by the new table, is the one that fails.
  fs::create_directories(preferences_file() / "in the way");
  root->_apply_new_table(3, 100);
  const QString failure = QStringLiteral("设置保存失败，请检查存储空间");
  EXPECT_EQ(root->settings_status(), failure);
  EXPECT_TRUE(root->turn_line().endsWith(QStringLiteral(" · ") + failure)) << root->turn_line().toStdString();
  root->_open_lobby();
  EXPECT_TRUE(root->lobby()->summary_label()->text().endsWith(QStringLiteral("\n") + failure));
  root->_close_lobby();
  root->_open_home();
  EXPECT_EQ(root->home()->status_label()->text(), failure);
  // Once the file can be written again the next save clears it.
  fs::remove_all(preferences_file());
  root->_save_preferences();
  EXPECT_TRUE(root->settings_status().isEmpty());
  // With the failure gone, home falls back to its usual line about the open table instead of
  // keeping the old message or going blank.
  EXPECT_EQ(root->home()->status_label()->text(), QStringLiteral("当前牌桌已保留，回到牌桌后继续。"));
}

// ---- Settings and the opponent editor ------------------------------------------------------------

TEST_F(RootSettingsTest, SavedSettingsApplyToTheRunningTableFromTheNextDecision) {
  auto root = make_root();
  root->preferences().confirm_all_in = false;
  root->_apply_new_table(3, 100);
  // Waiting for more than four events puts the change well inside the hand, so the position
  // recorded below cannot be mistaken for 0, where the opening profiles stand.
  check_around(*root, [](const Table& t) { return t.actor == 0 && t.events.size() > 4; });
  ASSERT_EQ(root->table()->actor, 0);
  // The number of events so far is also the index of the next one, which is the event from which
  // the new profiles must be recorded.
  const std::size_t events = root->table()->events.size();

  root->_open_menu();
  root->menu()->entry_button(QStringLiteral("牌桌设置"))->click();
  SettingsScreen& settings = *root->settings();
  ASSERT_TRUE(settings.isVisible());
  EXPECT_EQ(settings.context_label()->text(), QStringLiteral("当前牌桌暂停中 · 保存后返回原来的位置"));
  EXPECT_FALSE(root->bot_timer_active());
  settings._select_page(0);
  settings.option("speed")->setCurrentIndex(0);
  emit settings.option("speed")->activated(0);
  settings._select_page(1);
  settings.option("bb")->setCurrentIndex(0);
  emit settings.option("bb")->activated(0);
  settings.toggle("four_color")->click();
  settings._select_page(SettingsRules::OPPONENTS_PAGE);
  OpponentEditor& editor = *settings.editor();
  EXPECT_EQ(editor.count(), 3);
  editor.seat_button(2)->click();
  // The picker's index is one ahead of the stored level: index 1 is saved as difficulty 0, as the
  // profile checks below show. The style picker's index 2 is stored as aggression 2.
  editor.level_picker()->setCurrentIndex(1);
  emit editor.level_picker()->activated(1);
  editor.style_picker()->setCurrentIndex(2);
  emit editor.style_picker()->activated(2);
  editor.name_field()->clear();
  // The name goes in as key presses, after the old one is cleared, so that the field reports it as
  // the user's own edit.
  QTest::keyClicks(editor.name_field(), QStringLiteral("Zoe"));
  settings.save_button()->click();

  EXPECT_FALSE(settings.isVisible());
  EXPECT_EQ(root->preferences().speed, 0);
  EXPECT_FALSE(root->preferences().use_bb);
  EXPECT_EQ(root->unit_switch()->selected(), 0);
  EXPECT_TRUE(root->table_view()->four_color());
  EXPECT_EQ(root->bot(2)->style_name(), "入门 · 偏激进");
  EXPECT_EQ(root->table()->seats[2].style, "入门 · 偏激进");
  EXPECT_EQ(root->table()->seats[2].name, "Zoe");
  // The hand records from which event on the new settings played, and the session says so.
  const json& changes = root->session().opponent_changes();
  // The first entry holds the profiles the hand began with and the second the ones saved just now,
  // so a replay can tell which profile made which decision.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1]["event"], events);
  EXPECT_EQ(changes[1]["profiles"][1], json({{"difficulty", 0}, {"aggression", 2}}));
  EXPECT_EQ(read_json(session_file())["opponent_changes"], changes);
  const json stored = Preferences::load(preferences_file()).values;
  EXPECT_EQ(stored["speed"], 0);
  EXPECT_EQ(stored["four_color"], true);
  EXPECT_EQ(stored["opponents"][1], json({{"difficulty", 0}, {"aggression", 2}}));
  EXPECT_EQ(stored["ai_seats"][1]["name"], "Zoe");
  // The slow pace is in force for the computer seats.
  root->_human_action("check_call");
  // The user's check or call may end the hand, in which case no computer seat is waiting and there
  // is no delay to check.
  if (root->table()->actor > 0) {
    EXPECT_EQ(root->bot_timer_interval(), 1000);
  }
}

TEST_F(RootSettingsTest, TheLobbyHomeAndTheSeatSheetOpenSettingsWhereTheyPoint) {
  auto root = make_root();
  root->home()->settings_button()->click();
  ASSERT_TRUE(root->settings()->isVisible());
  EXPECT_EQ(root->_top_modal(), root->settings());
  EXPECT_EQ(root->settings()->context_label()->text(), QStringLiteral("应用于本机的所有练习桌"));
  root->_back();
  EXPECT_EQ(root->_top_modal(), root->home());

  root->_home_destination(QStringLiteral("new"));
  root->lobby()->preset_button(1)->click();  // six seats
  root->lobby()->opponents_button()->click();
  EXPECT_EQ(root->_top_modal(), root->settings());
  EXPECT_EQ(root->settings()->page(), SettingsRules::OPPONENTS_PAGE);
  // The editor shows six seats although no table exists yet, so it takes the number from the
  // choice made in the lobby. Seat 1 is selected because seat 0 belongs to the user.
  EXPECT_EQ(root->settings()->editor()->count(), 6);
  EXPECT_EQ(root->settings()->editor()->selected(), 1);
  root->settings()->cancel();
  EXPECT_EQ(root->_top_modal(), root->lobby());

  root->lobby()->start_button()->click();
  ASSERT_NE(root->table(), nullptr);
  // The last argument is the seat the sheet is about. Its configure button hands that number on,
  // so the editor opens at seat 2 and not at its usual first opponent.
  root->_open_info(QStringLiteral("阿岚 · 座位详情"), QStringLiteral("…"), 2);
  root->info()->configure_button()->click();
  EXPECT_TRUE(root->info()->isHidden());
  EXPECT_EQ(root->_top_modal(), root->settings());
  EXPECT_EQ(root->settings()->page(), SettingsRules::OPPONENTS_PAGE);
  EXPECT_EQ(root->settings()->editor()->selected(), 2);
  EXPECT_EQ(root->settings()->editor()->heading_label()->text(), QStringLiteral("座位 2 · 阿岚"));
}


// ---- How it looks ------------------------------------------------------------------------------

// Home offering the saved table, the settings index, every category page and the opponent editor
// with its evaluation open, at the phone column and in a wide window: the footer's buttons and the
// heading lie inside the window. With $QM_SCREENSHOT_DIR set the pictures are written there.
struct Look {
  std::string name;
  // Values from 100 up stand for the page left after taking 100 away, opened with an opponent's
  // evaluation showing. This tells the editor picture apart from the plain one of the same page.
  int page;  // -2 = home, else the settings page (-1 the index)
  QSize size;
};

void PrintTo(const Look& look, std::ostream* out) {
  *out << look.name << ' ' << look.size.width() << 'x' << look.size.height();
}

// The list follows SettingsRules::PAGE_COUNT, so a new page is covered without a change here. Each
// of the two sizes gets that many pages plus home, the index and the opened editor.
std::vector<Look> looks() {
  std::vector<Look> out;
  for (const QSize size : {QSize(540, 960), QSize(1280, 800)}) {
    out.push_back({"home-resume", -2, size});
    out.push_back({"settings-index", SettingsRules::INDEX, size});
    for (int page = 0; page < SettingsRules::PAGE_COUNT; ++page) out.push_back({"settings-" + std::to_string(page), page, size});
    out.push_back({"opponent-editor", 100 + SettingsRules::OPPONENTS_PAGE, size});
  }
  return out;
}

class RootSettingsLook : public RootSettingsTest, public testing::WithParamInterface<Look> {};

TEST_P(RootSettingsLook, ShowsItsControlsInsideTheWindow) {
  const Look look = GetParam();
  { table_on_the_turn(); }  // a saved table for home to offer
  auto root = make_root();
  root->resize(look.size);
  root->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
  std::vector<QWidget*> reach;
  if (look.page == -2) {
    reach = {root->home()->primary_button()};
    EXPECT_EQ(root->home()->primary_button()->text(), QStringLiteral("恢复上次牌桌  →"));
  } else {
    root->_open_settings();
    SettingsScreen& settings = *root->settings();
    const int page = look.page >= 100 ? look.page - 100 : look.page;
    settings._select_page(page);
    if (look.page >= 100) {
      settings.editor()->seat_button(1)->click();
      settings.editor()->evaluation_button()->click();
      // Opening the evaluation changes the height of the page. The pending layout has to run
      // before the scroll, or the scroll would aim at the old position.
      QApplication::processEvents();
      settings.body()->ensureWidgetVisible(settings.editor()->evaluation_label(), 0, 0);
    }
    reach = {settings.save_button(), settings.cancel_button(), settings.back_button(), settings.heading_label()};
  }
  QApplication::processEvents();
  const QRect window = root->rect();
  for (QWidget* widget : reach) {
    EXPECT_TRUE(widget->isVisible());
    // A widget can count as visible while lying outside the window, so its rectangle, converted to
    // window coordinates, is compared with the window's own.
    EXPECT_TRUE(window.contains(root->shown_rect(widget))) << widget->metaObject()->className();
  }
  const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    const QString name = QStringLiteral("%1/%2-%3x%4.png")
                             .arg(dir, QString::fromStdString(look.name))
                             .arg(look.size.width())
                             .arg(look.size.height());
    EXPECT_TRUE(root->grab().save(name));
  }
}

// gtest does not accept hyphens in test names, so they become underscores: "settings-index" at 540
// by 960 is listed as settings_index_540x960.
INSTANTIATE_TEST_SUITE_P(Screens, RootSettingsLook, testing::ValuesIn(looks()), [](const testing::TestParamInfo<Look>& info) {
  std::string name = info.param.name + "_" + std::to_string(info.param.size.width()) + "x" +
                     std::to_string(info.param.size.height());
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

}  // namespace
}  // namespace qm
