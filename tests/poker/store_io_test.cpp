#include "poker/store_io.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

// Every fsync of this test program passes through here on its way to the kernel, so a test can see
// which descriptors the writer synced, and when. (The definition in the program takes the place of
// the C library's for the library code linked into it.)
namespace {
struct SyncWatch {
  bool active = false;
  std::filesystem::path target;  // the file whose directory sync is awaited
  dev_t directory_device = 0;
  ino_t directory_inode = 0;
  int directory_syncs = 0;
  int directory_syncs_after_rename = 0;
  int file_syncs = 0;
};
SyncWatch g_watch;
}  // namespace

extern "C" int fsync(int fd) {
  if (g_watch.active) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
      if (S_ISDIR(st.st_mode) && st.st_dev == g_watch.directory_device && st.st_ino == g_watch.directory_inode) {
        ++g_watch.directory_syncs;
        if (std::filesystem::exists(g_watch.target)) ++g_watch.directory_syncs_after_rename;
      } else if (S_ISREG(st.st_mode)) {
        ++g_watch.file_syncs;
      }
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace qm {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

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

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename().string());
  return out;
}

// A fresh directory per test, removed afterwards.
class StoreDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() /
          ("qm_store_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

// ---------------------------------------------------------------------------------------------
// Integer check and text cleaning

TEST(StoreIntegerCheck, AcceptsWholeNumbersOfEitherTypeWithinBoundsOnly) {
  struct Case {
    json value;
    std::int64_t low, high;
    bool expected;
  };
  const std::vector<Case> cases = {
      {5, 0, 10, true},           {5.0, 0, 10, true},        {-5, -10, 10, true},
      {0, 0, 0, true},            {10, 0, 10, true},         {11, 0, 10, false},
      {-1, 0, 10, false},         {1.5, 0, 10, false},       {-0.5, -1, 1, false},
      {json(10.0), 0, 10, true},  {10.000001, 0, 10, false}, {"5", 0, 10, false},
      {true, 0, 10, false},       {nullptr, 0, 10, false},   {json::array({1}), 0, 10, false},
      {json(18446744073709551615ULL), 0, 100, false},        {json(3ULL), 1, 5, true},
      {json(3ULL), 4, 5, false},  {1e300, 0, 100000000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Store::is_integer(c.value, c.low, c.high), c.expected) << c.value.dump() << " in " << c.low
                                                                     << ".." << c.high;
  }
  EXPECT_FALSE(Store::is_integer(json(std::numeric_limits<double>::infinity()), 0, 10));
  EXPECT_FALSE(Store::is_integer(json(std::numeric_limits<double>::quiet_NaN()), 0, 10));
}

TEST(StoreIntegerCheck, IntegerValueSaturatesInsteadOfOverflowing) {
  EXPECT_EQ(Store::integer_value(json(1e300)), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Store::integer_value(json(-1e300)), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(Store::integer_value(json(7.9)), 7);
  EXPECT_EQ(Store::integer_value(json(-7.9)), -7);
  EXPECT_EQ(Store::integer_value(json("7")), 0);
}

TEST(StoreTextCleaning, RemovesControlsTrimsAndCutsByCharacters) {
  struct Case {
    json value;
    std::size_t limit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"  小夏  ", 12, "小夏"},
      {"a\tb\nc\x7f" "d", 12, "abcd"},
      {"\x01\x1f  名字 ", 12, "名字"},
      {"一二三四五六七八九十十一十二", 12, "一二三四五六七八九十十一"},  // 12 characters, not 12 bytes
      {"\u3000全角空格\u3000", 12, "全角空格"},
      {"ab\xff\xfe" "cd", 12, "abcd"},       // stray bytes dropped, the rest kept
      {"\xe5\xb0", 12, ""},                  // a cut-off sequence is not half a character
      {"\xc0\xaf", 12, ""},                  // overlong '/' is refused
      {"abc", 0, ""},
      {42, 12, ""},
      {nullptr, 12, ""},
      {json::array({"x"}), 12, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Store::clean_text(c.value, c.limit), c.expected) << c.value.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(StoreWriteFile, FullDeviceIsReportedNotSwallowed) {
  // /dev/full accepts the open and refuses every write with "no space": buffered writers that
  // ignore flush and close errors report success here.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(Store::write_file("/dev/full", std::string(100, 'x')), std::make_error_code(std::errc::no_space_on_device));
  EXPECT_EQ(Store::write_file("/dev/full", std::string(100000, 'x')),
            std::make_error_code(std::errc::no_space_on_device));
}

TEST(StoreTemporaryNames, AreFreshForEveryWriteBesideTheTargetAndEndInTmp) {
  const fs::path target = fs::path("/data/hands") / "1735000000-1-0001.json";
  const std::string prefix = target.filename().string() + "." + std::to_string(::getpid()) + ".";
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const fs::path temporary = Store::temporary_path(target);
    EXPECT_EQ(temporary.parent_path(), target.parent_path());
    const std::string name = temporary.filename().string();
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
    EXPECT_EQ(name.size(), prefix.size() + 16 + 4) << name;
    EXPECT_TRUE(name.ends_with(".tmp")) << name;
    EXPECT_TRUE(Store::is_temporary_name(name)) << name;
    EXPECT_TRUE(seen.insert(name).second) << "repeated " << name;
  }
}

TEST(StoreTemporaryNames, OnlyTheWritersOwnFormsCountAsTemporary) {
  struct Case {
    const char* name;
    bool temporary;
  };
  const Case cases[] = {
      {"a.json.4242.0123456789abcdef.tmp", true},
      {"profile.json.1.ffffffffffffffff.tmp", true},
      {"credentials.bin.77.00000000000000a0.tmp", true},
      {"1700000000-1-0003.json.tmp", true},          // the fixed name of earlier builds
      {"notes.tmp", false},
      {".json.tmp", false},
      {"a.json", false},
      {"a.json.4242.0123456789abcdef", false},
      {"a.json.4242.0123456789ABCDEF.tmp", false},   // the writer's digits are lower case
      {"a.json.4242.0123456789abcde.tmp", false},    // 15 digits
      {"a.json.42x2.0123456789abcdef.tmp", false},
      {"a.json..0123456789abcdef.tmp", false},
      {".4242.0123456789abcdef.tmp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Store::is_temporary_name(c.name), c.temporary) << c.name;
}

using StoreWrite = StoreDisk;

TEST_F(StoreWrite, ReplacesTheTargetWholeAndLeavesNoTemporary) {
  const fs::path target = dir / "session.json";
  ASSERT_FALSE(Store::write_atomically(target, "{\"a\":1}"));
  EXPECT_EQ(read_bytes(target), "{\"a\":1}");
  ASSERT_FALSE(Store::write_atomically(target, "{}"));
  EXPECT_EQ(read_bytes(target), "{}");
  EXPECT_EQ(names_in(dir), std::set<std::string>{"session.json"});
  // A missing parent is the caller's to create: refused, nothing made.
  EXPECT_EQ(Store::write_atomically(dir / "absent" / "x.json", "{}"),
            std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(names_in(dir), std::set<std::string>{"session.json"});
}

// A hand reported saved must survive a power cut: the file's bytes are synced before the rename,
// and the directory, which holds the rename, after it.
TEST_F(StoreWrite, SyncsTheFileAndThenItsDirectoryAfterTheRename) {
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  g_watch = {};
  g_watch.target = dir / "1735000000-1-0001.json";
  g_watch.directory_device = st.st_dev;
  g_watch.directory_inode = st.st_ino;
  g_watch.active = true;
  const std::error_code error = Store::write_atomically(g_watch.target, "{}");
  g_watch.active = false;
  ASSERT_FALSE(error);
  EXPECT_GE(g_watch.file_syncs, 1);
  EXPECT_EQ(g_watch.directory_syncs, 1);
  EXPECT_EQ(g_watch.directory_syncs_after_rename, 1);
}

// Two programs saving under one name (two self-play runs into one folder, two app instances):
// each write has its own temporary file, so neither removes or renames the other's, and every
// save succeeds with one whole file in place at the end.
TEST_F(StoreWrite, ConcurrentProcessesWritingTheSameNamesAllSucceed) {
  constexpr int k_processes = 4;
  constexpr int k_rounds = 200;
  const std::vector<std::string> names = {"a.json", "b.json", "c.json"};
  std::vector<pid_t> children;
  for (int p = 0; p < k_processes; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int round = 0; round < k_rounds; ++round) {
        for (const std::string& name : names) {
          const std::string bytes = "{\"writer\":" + std::to_string(p) + ",\"round\":" + std::to_string(round) +
                                    ",\"pad\":\"" + std::string(static_cast<std::size_t>(100 * (p + 1)), 'x') + "\"}";
          if (Store::write_atomically(dir / name, bytes)) ++failures;
        }
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer saw a failed save";
  }
  for (const std::string& name : names) {
    const json last = json::parse(read_bytes(dir / name), nullptr, false);
    ASSERT_TRUE(last.is_object()) << name << " is not one whole write";
    EXPECT_EQ(last["round"], k_rounds - 1);
    EXPECT_EQ(last["pad"].get<std::string>().size(), 100u * (last["writer"].get<std::size_t>() + 1));
  }
  EXPECT_EQ(names_in(dir), std::set<std::string>(names.begin(), names.end()));
}

// ---------------------------------------------------------------------------------------------
// Start-up sweep

using StoreSweep = StoreDisk;

TEST_F(StoreSweep, RemovesOnlyTheWritersTemporariesOlderThanTheAge) {
  const auto now = fs::file_time_type::clock::now();
  const auto age = [&](const fs::path& path, std::chrono::seconds seconds) { fs::last_write_time(path, now - seconds); };
  struct Entry {
    const char* name;
    int age_seconds;
    bool removed;
  };
  const Entry entries[] = {
      {"1735000000-1-0001.json.4242.0123456789abcdef.tmp", 120, true},
      {"1735000000-1-0002.json.tmp", 3600, true},
      {"profile.json.99.fedcba9876543210.tmp", 61, true},
      {"1735000000-1-0003.json.4242.0123456789abcdef.tmp", 5, false},  // a write may be in progress
      {"1735000000-1-0001.json", 3600, false},
      {"notes.tmp", 3600, false},
      {"readme.txt", 3600, false},
  };
  std::set<std::string> kept;
  for (const Entry& e : entries) {
    write_bytes(dir / e.name, "{\"half");
    age(dir / e.name, std::chrono::seconds(e.age_seconds));
    if (!e.removed) kept.insert(e.name);
  }
  // A directory under a temporary's name is not a leftover of the writer.
  fs::create_directory(dir / "old.json.1.0000000000000001.tmp");
  age(dir / "old.json.1.0000000000000001.tmp", std::chrono::hours(1));
  kept.insert("old.json.1.0000000000000001.tmp");
  // Nor is a link, whatever it points at.
  write_bytes(dir / "outside.json", "keep");
  fs::create_symlink(dir / "outside.json", dir / "link.json.1.0000000000000002.tmp");
  kept.insert("outside.json");
  kept.insert("link.json.1.0000000000000002.tmp");

  EXPECT_EQ(Store::remove_stale_temporaries(dir), 3);
  EXPECT_EQ(names_in(dir), kept);
  EXPECT_EQ(read_bytes(dir / "outside.json"), "keep");
  EXPECT_EQ(Store::remove_stale_temporaries(dir), 0);
  // With no minimum age the young one goes too; a missing directory is nothing to sweep.
  EXPECT_EQ(Store::remove_stale_temporaries(dir, std::chrono::seconds(0)), 1);
  EXPECT_EQ(Store::remove_stale_temporaries(dir / "absent"), 0);
}

}  // namespace
}  // namespace qm
