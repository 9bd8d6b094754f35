#include "app/hand_session.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "poker/history.h"
#include "poker/store_io.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Plays the current hand to its end: every seat checks or calls.
void finish_hand(HandSession& session) {
  Table& table = *session.table();
  for (int step = 0; step < 200 && table.phase != Phase::Complete; ++step) {
    const int seat = table.actor;
    if (seat == 0) {
      session.act_for_user(table.legal_actions(0).check ? "check" : "call", 0);
    } else {
      session.bot_step();
    }
  }
  ASSERT_EQ(table.phase, Phase::Complete);
}

TEST(HandSession, HandsWhoseSaveFailedAreWrittenLaterInOrderEachExactlyOnce) {
  test::app();
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  const fs::path root = data.path().toStdString();
  // A file where the hands folder belongs: every save fails until it goes.
  std::ofstream(root / "hands") << "not a folder";
  HandSession session(SessionOptions{false, 7, 11, data.path()});
  session.start_table(3);
  for (int hand = 1; hand <= 3; ++hand) {
    ASSERT_EQ(session.next_hand(), HandSession::NextHand::Started);
    finish_hand(session);
    session.save_record();
    session.save_record();  // every refresh tries again; nothing is queued twice
    EXPECT_EQ(session.unsaved_hands(), static_cast<std::size_t>(hand));
    EXPECT_EQ(session.save_status(), "保存失败 · 牌局文件夹的位置被一个文件占用；返回此页会重试");
  }
  // The next hand keeps showing the failure while earlier hands are unsaved.
  ASSERT_EQ(session.next_hand(), HandSession::NextHand::Started);
  EXPECT_NE(session.save_status().find("失败"), std::string::npos);

  fs::remove(root / "hands");
  session.save_record();  // the refresh after the folder is back
  EXPECT_EQ(session.unsaved_hands(), 0u);
  EXPECT_EQ(session.save_status(), "记录已保存");
  std::vector<std::string> names = History::files(root / "hands");
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 3u);
  std::vector<fs::file_time_type> written;
  for (int hand = 1; hand <= 3; ++hand) {
    const nlohmann::json read = History::read_record(root / "hands" / names[hand - 1]);
    ASSERT_TRUE(read.contains("record")) << names[hand - 1];
    EXPECT_EQ(read["record"]["hand"], hand);
    written.push_back(fs::last_write_time(root / "hands" / names[hand - 1]));
  }
  // In the order the hands finished, and never again once written.
  EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
  const auto inode_of = [&](const std::string& name) {
    struct stat info {};
    ::stat((root / "hands" / name).c_str(), &info);
    return info.st_ino;
  };
  const auto first_inode = inode_of(names[0]);
  finish_hand(session);
  session.save_record();
  session.save_record();
  EXPECT_EQ(History::files(root / "hands").size(), 4u);
  EXPECT_EQ(inode_of(names[0]), first_inode);  // a rewrite would rename a new file over it
}

TEST(HandSession, SaveFailureTextsNameTheCauseTheUserCanMend) {
  const struct {
    std::errc error;
    const char* text;
  } cases[] = {
      {std::errc::no_space_on_device, "保存失败 · 请检查存储空间；返回此页会重试"},
      {std::errc::permission_denied, "保存失败 · 没有写入牌局文件夹的权限；返回此页会重试"},
      {std::errc::read_only_file_system, "保存失败 · 没有写入牌局文件夹的权限；返回此页会重试"},
      {std::errc::not_a_directory, "保存失败 · 牌局文件夹的位置被一个文件占用；返回此页会重试"},
      {std::errc::io_error, "保存失败 · 请检查存储空间；返回此页会重试"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HandSession::save_failure_text(std::make_error_code(c.error)), c.text) << static_cast<int>(c.error);
  }
}

TEST(HandSession, SmokeModeWritesNothingAndNeverStartsTheTimer) {
  test::app();
  QTemporaryDir data;
  HandSession session(SessionOptions{true, 7, 11, data.path()});
  session.start_table(2);
  ASSERT_EQ(session.next_hand(), HandSession::NextHand::Started);
  EXPECT_FALSE(session.bot_timer_active());
  finish_hand(session);
  session.save_record();
  EXPECT_EQ(session.save_status(), "测试模式");
  EXPECT_EQ(session.saved_hand(), 1);
  EXPECT_FALSE(fs::exists(fs::path(data.path().toStdString()) / "hands"));
}

TEST(HandSession, EveryTableChangeIsAnnouncedAndRefusalsCarryTheEnginesWords) {
  test::app();
  QTemporaryDir data;
  HandSession session(SessionOptions{true, 7, 11, data.path()});
  QSignalSpy changed(&session, &HandSession::changed);
  QSignalSpy refused(&session, &HandSession::refused);
  session.start_table(2);
  session.next_hand();
  EXPECT_EQ(changed.count(), 1);
  const int actor = session.table()->actor;
  if (actor == 0) {
    EXPECT_FALSE(session.act_for_user("raise", 1).empty());
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(changed.count(), 1);
  }
  finish_hand(session);
  EXPECT_GT(changed.count(), 1);
  // The deal's id is the stored record's, computed once for the hand.
  EXPECT_EQ(session.hand_id(), History::hand_id(session.table()->record_state()));
}

TEST(HandSession, StartingUpRemovesOnlyStaleTemporariesBesideTheHandFiles) {
  test::app();
  QTemporaryDir data;
  const fs::path hands = fs::path(data.path().toStdString()) / "hands";
  fs::create_directories(hands);
  const fs::path stale = Store::temporary_path(hands / "a-0001.json");
  const fs::path young = Store::temporary_path(hands / "a-0002.json");
  const fs::path kept = hands / "a-0003.json";
  for (const fs::path& p : {stale, young, kept}) std::ofstream(p) << "{}";
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  fs::last_write_time(kept, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  {
    HandSession smoke(SessionOptions{true, 7, 11, data.path()});
    EXPECT_TRUE(fs::exists(stale));  // smoke mode touches nothing
  }
  HandSession session(SessionOptions{false, 7, 11, data.path()});
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(young));  // may be another run's write in progress
  EXPECT_TRUE(fs::exists(kept));
}

}  // namespace
}  // namespace qm
