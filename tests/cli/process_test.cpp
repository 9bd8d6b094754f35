// The real quillmere-cli program, started as processes with their standard streams pointed at
// directories, closed descriptors, a full device and files, as scripts would start it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_test_support.h"
#include "poker/history.h"

namespace qm::cli {
namespace {

namespace fs = std::filesystem;
using test::lines;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

struct Finished {
  int code = -1;  // the exit code, or -1 when the program did not exit normally
  std::string out;
  std::string err;
  long max_rss_kb = 0;
};

// One run of the program. Standard input comes from `input` (a file or a directory), or is closed
// when `input` is empty; standard output goes to `output` (a file or a device) and standard error
// to `error_file`. wait() collects the exit code, both outputs and the peak memory of that run.
class Program {
 public:
  Program(const std::vector<std::string>& args, const fs::path& input, const fs::path& output, fs::path error_file)
      : output_(output), error_(std::move(error_file)) {
    std::vector<std::string> argv_text = {QM_CLI_BINARY};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (input.empty()) {
        ::close(0);
      } else {
        const int fd = ::open(input.c_str(), O_RDONLY);
        if (fd < 0 || ::dup2(fd, 0) < 0) ::_exit(126);
      }
      const int out_fd = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err_fd = ::open(error_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }

  Finished wait() {
    Finished done;
    int status = 0;
    struct rusage usage {};
    if (pid_ <= 0 || ::wait4(pid_, &status, 0, &usage) != pid_) return done;
    done.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    done.max_rss_kb = usage.ru_maxrss;
    if (output_.parent_path() != "/dev") done.out = read_text(output_);
    done.err = read_text(error_);
    return done;
  }

 private:
  pid_t pid_ = -1;
  fs::path output_;
  fs::path error_;
};

class CliProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("qm_cli_process_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  Finished run(const std::vector<std::string>& args, const fs::path& input, const fs::path& output = {}) {
    return Program(args, input, output.empty() ? dir / "out.txt" : output, dir / "err.txt").wait();
  }
  fs::path dir;
};

TEST_F(CliProcess, EvalThatCannotReadItsInputSaysSoAndFails) {
  struct Case {
    const char* name;
    fs::path input;
  };
  for (const Case& c : {Case{"a directory", dir}, Case{"a closed descriptor", fs::path()}}) {
    const Finished done = run({"eval"}, c.input);
    EXPECT_EQ(done.code, 1) << c.name;
    EXPECT_EQ(done.out, "") << c.name;
    EXPECT_EQ(done.err, "无法读取标准输入\n") << c.name;
  }
  // An empty input is not a failure: there is simply nothing to score.
  std::ofstream(dir / "empty.txt").close();
  const Finished empty = run({"eval"}, dir / "empty.txt");
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.out, "");
}

TEST_F(CliProcess, EvalRefusesAnOverlongLineWithoutHoldingItAndScoresTheNext) {
  {
    std::ofstream input(dir / "in.txt", std::ios::binary);
    input << std::string(10 * 1024 * 1024, 'a') << "\nAs Ks Qs Js Ts\n"
          << std::string(MAX_EVAL_LINE, ' ') << "\n";  // exactly at the limit: a blank line, skipped
  }
  const Finished done = run({"eval"}, dir / "in.txt");
  EXPECT_EQ(done.code, 1);
  EXPECT_EQ(lines(done.out), (std::vector<std::string>{"error\t输入行超过 64 KiB", "6783750\t同花顺\tA♠ K♠ Q♠ J♠ 10♠"}));
  // Collecting the line would take tens of megabytes more than scoring one short hand does; the
  // program stays within a few (measured against itself, so instrumented builds compare alike).
  std::ofstream(dir / "short.txt") << "As Ks Qs Js Ts\n";
  const Finished baseline = run({"eval"}, dir / "short.txt");
  ASSERT_EQ(baseline.code, 0);
  EXPECT_LT(done.max_rss_kb - baseline.max_rss_kb, 8 * 1024) << done.max_rss_kb << " KB against " << baseline.max_rss_kb;
}

TEST_F(CliProcess, OutputThatCannotBeWrittenIsReportedOnStandardError) {
  ASSERT_TRUE(fs::exists("/dev/full"));
  std::ofstream(dir / "in.txt") << "As Ks Qs Js Ts\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"eval", "As", "Ks", "Qs", "Js", "Ts"},
                                               std::vector<std::string>{"eval"}, std::vector<std::string>{"--help"}}) {
    const Finished done = run(args, dir / "in.txt", "/dev/full");
    EXPECT_EQ(done.code, 1) << args.size();
    EXPECT_NE(done.err.find("写入标准输出失败"), std::string::npos) << done.err;
  }
}

TEST_F(CliProcess, TwoSelfplayRunsWithOneSeedIntoOneFolderBothSucceedAndEveryFileVerifies) {
  const fs::path hands = dir / "hands";
  const std::vector<std::string> args = {"selfplay", "--seats", "6", "--hands", "150", "--seed", "5", "--out", hands.string()};
  std::ofstream(dir / "in.txt").close();
  Program first(args, dir / "in.txt", dir / "first.txt", dir / "first_err.txt");
  Program second(args, dir / "in.txt", dir / "second.txt", dir / "second_err.txt");
  const Finished a = first.wait();
  const Finished b = second.wait();
  EXPECT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(b.code, 0) << b.err;
  EXPECT_EQ(lines(a.out).size(), 150u);
  EXPECT_EQ(lines(b.out).size(), 150u);
  // Both wrote the same 150 names; whichever rename came last, each file is whole and replays,
  // and no temporary file is left beside them.
  std::vector<std::string> all;
  for (const auto& entry : fs::directory_iterator(hands)) all.push_back(entry.path().filename().string());
  const std::vector<std::string> names = History::files(hands);
  EXPECT_EQ(names.size(), 150u);
  EXPECT_EQ(all.size(), names.size()) << "left beside the hand files: " << testing::PrintToString(all);
  std::vector<std::string> verify = {"verify"};
  for (const std::string& name : names) verify.push_back((hands / name).string());
  const Finished checked = run(verify, dir / "in.txt");
  EXPECT_EQ(checked.code, 0) << checked.out;
  const std::vector<std::string> verdicts = lines(checked.out);
  ASSERT_EQ(verdicts.size(), names.size());
  for (const std::string& line : verdicts) EXPECT_TRUE(line.ends_with("\tok")) << line;
}

}  // namespace
}  // namespace qm::cli
