// Crash safety of the table session and the hand files, against the real application. The app
// runs headless with its test-only autoplay switch (the computer plays every seat without delays,
// writing hand files and session.json as a normal run does) and is killed with SIGKILL at random
// moments, over and over on one data directory. After every kill:
//  - session.json, when present, is whole and restores (the last written file, or the one before
//    when the last write was cut), and the next start resumes exactly that table;
//  - every hand file verifies, and no hand file seen earlier was ever written again.
// Start-up dominates each round; the number of rounds keeps the whole test near a minute.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/hand_loop.h"
#include "poker/history.h"
#include "poker/rng.h"
#include "poker/session.h"
#include "poker/store_io.h"

extern char** environ;

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int ROUNDS = 200;

// One run of the app: its stdout, read until it exits.
class AppRun {
 public:
  explicit AppRun(const fs::path& data) {
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    read_fd_ = pipe_fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("QUILLMERE_", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
      env_text.push_back(entry);
    }
    env_text.push_back("QUILLMERE_DATA_DIR=" + data.string());
    env_text.push_back("QUILLMERE_TEST_AUTOPLAY=1");
    env_text.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> env;
    for (std::string& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    char binary[] = QM_APP_BINARY;
    char* argv[] = {binary, nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, binary, &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
  }

  ~AppRun() {
    if (pid_ > 0) kill_now();
    if (read_fd_ >= 0) ::close(read_fd_);
  }

  // Waits up to timeout_ms for the first line; false when none came.
  bool wait_for_line(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output_.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{read_fd_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[512];
      const ssize_t got = ::read(read_fd_, buffer, sizeof buffer);
      if (got <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  void kill_now() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    killed_ = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    pid_ = -1;
    char buffer[512];
    for (ssize_t got; (got = ::read(read_fd_, buffer, sizeof buffer)) > 0;) output_.append(buffer, static_cast<std::size_t>(got));
  }

  const std::string& output() const { return output_; }
  bool killed() const { return killed_; }

 private:
  pid_t pid_ = -1;
  int read_fd_ = -1;
  std::string output_;
  bool killed_ = false;
};

// What a start resumes from the data directory, computed the way the app does.
struct Resumable {
  std::string session_id;
  int hand = 0;
  std::size_t events = 0;
  int saved_hand = -1;
  bool from_hand_file = false;  // the session was cut off before its hand's stored end

  std::string line() const {
    return "QM_AUTOPLAY_RESUMED " + session_id + " " + std::to_string(hand) + " " + std::to_string(events) + " " +
           std::to_string(saved_hand);
  }
};

std::optional<Resumable> resumable(const fs::path& data, std::string& error) {
  if (!fs::exists(data / Session::FILE_NAME)) return std::nullopt;
  const fs::path hands = data / History::DIRECTORY;
  History::ReplayResult restored =
      Session::restore(data / Session::FILE_NAME, [&](const std::string& id, int hand) -> std::optional<json> {
        json read = History::read_record(hands / HandLoop::hand_file_name(id, hand));
        if (!read.contains("record")) return std::nullopt;
        return read["record"];
      });
  if (!restored.ok()) {
    error = restored.error;
    return std::nullopt;
  }
  const json& file = *restored.record;
  const json raw = History::read_record(data / Session::FILE_NAME)["record"];
  return Resumable{file["session_id"].get<std::string>(), restored.game->hand_number, restored.game->events.size(),
                   static_cast<int>(Store::integer_value(file["saved_hand"])),
                   raw["events"].size() < restored.game->events.size()};
}

// How a stored file is recognised again: a rewrite (always by rename) gives it a new inode.
struct Identity {
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const Identity&) const = default;
};

Identity identity(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {info.st_ino, info.st_size, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

TEST(SessionKill, RandomKillsNeverLeaveATornSessionOrARewrittenHandFile) {
  const fs::path data = fs::temp_directory_path() / ("qm_kill_" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(data);
  struct Cleanup {
    fs::path path;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } cleanup{data};
  Rng rng(20240611);
  std::map<std::string, Identity> seen;
  std::optional<Resumable> expected;
  int resumed = 0, advanced = 0, adopted = 0;
  std::set<std::string> temporaries;

  // How long a start takes here (a sanitizer build starts several times slower); the kills are
  // spread over windows of that scale, so every build plays about as far per round.
  double startup_us = 200000;
  for (int round = 0; round < ROUNDS && !testing::Test::HasFailure(); ++round) {
    const auto spawned = std::chrono::steady_clock::now();
    AppRun run(data);
    // A quarter of the kills come at any moment from the spawn on (start-up, the resume, the
    // first writes); the others once the app has reported its table and is playing.
    if (round % 4 == 0) {
      ::usleep(static_cast<useconds_t>(rng.below(static_cast<int>(startup_us * 1.2))));
    } else {
      ASSERT_TRUE(run.wait_for_line(15000)) << "round " << round << ": the app reported nothing";
      const double took =
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - spawned).count();
      startup_us = 0.8 * startup_us + 0.2 * took;
      ::usleep(static_cast<useconds_t>(rng.below(std::clamp(static_cast<int>(startup_us * 0.4), 60000, 250000))));
    }
    run.kill_now();
    ASSERT_TRUE(run.killed()) << "round " << round << ": the app ended by itself:\n" << run.output();

    // The start resumed exactly what the disk held when it began.
    // (A line the kill cut short does not count.)
    const std::size_t end = run.output().find('\n');
    const std::string first = end == std::string::npos ? std::string() : run.output().substr(0, end);
    EXPECT_EQ(first.find("QM_AUTOPLAY_REFUSED"), std::string::npos) << first;
    if (expected && !first.empty()) {
      EXPECT_EQ(first, expected->line()) << "round " << round;
      ++resumed;
    }

    // What the next start will find.
    std::string error;
    const std::optional<Resumable> now = resumable(data, error);
    ASSERT_TRUE(error.empty()) << "round " << round << ": session.json does not restore: " << error;
    if (now && expected && now->session_id == expected->session_id) {
      // Within one table the session never goes back.
      EXPECT_GE(std::make_pair(now->hand, now->events), std::make_pair(expected->hand, expected->events))
          << "round " << round;
      if (std::make_pair(now->hand, now->events) > std::make_pair(expected->hand, expected->events)) ++advanced;
    } else if (now && expected) {
      ++advanced;  // a rebuy started a new table
    }
    if (now && now->from_hand_file) ++adopted;
    expected = now;

    // Every hand file whole and verified; none seen before written again.
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(data / History::DIRECTORY, missing)) {
      const std::string name = entry.path().filename().string();
      if (Store::is_temporary_name(name)) {
        temporaries.insert(name);  // a write cut off: never a hand file, swept a minute later
        continue;
      }
      const Identity id = identity(entry.path());
      const auto known = seen.find(name);
      if (known != seen.end()) {
        EXPECT_EQ(known->second, id) << name << " was written again";
        continue;
      }
      const json read = History::read_record(entry.path());
      ASSERT_TRUE(read.contains("record")) << name << ": " << read.dump();
      EXPECT_EQ(History::verify(read["record"]), "") << name;
      seen.emplace(name, id);
    }
  }
  std::error_code missing;
  for (const auto& entry : fs::directory_iterator(data, missing)) {
    if (Store::is_temporary_name(entry.path().filename().string())) temporaries.insert(entry.path().filename().string());
  }
  // The rounds really played on: tables resumed, sessions moved forward, hands were stored.
  EXPECT_GT(resumed, ROUNDS / 2);
  EXPECT_GT(advanced, ROUNDS / 3);
  EXPECT_GE(seen.size(), 5u);
  std::cout << "kills " << ROUNDS << ", resumed " << resumed << ", advanced " << advanced << ", hand files "
            << seen.size() << ", sessions taken to their hand file's end " << adopted << ", cut-off writes "
            << temporaries.size() << std::endl;
}

}  // namespace
}  // namespace qm
