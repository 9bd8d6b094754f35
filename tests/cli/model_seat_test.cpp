// selfplay with one seat played by a model service: the real quillmere-cli program against a real
// loopback HTTP server that answers the seat's decision requests.
#include "cli/model_seat.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_test_support.h"

#if QM_HAVE_MODEL_CLIENT
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "../ai/transport/loopback_server.h"
#endif

namespace qm::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::lines;
using test::Outcome;
using test::run_line;

const std::string KEY = "qm-seat-key-7f3a9e";

std::vector<std::string> selfplay(const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"selfplay", "--seats", "3", "--hands", "5", "--seed", "11", "--out", "unused"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST(ModelSeatOptions, WrongModelSeatLinesAreUsageErrorsWithTheReason) {
  struct Case {
    std::vector<std::string> extra;
    std::string reason;
  };
  const std::string local = "http://127.0.0.1:9/v1";
  const std::vector<Case> cases = {
      {{"--model-seat", "0", "--service", local, "--model", "m"}, "--model-seat 必须是 1 到 2"},
      {{"--model-seat", "3", "--service", local, "--model", "m"}, "--model-seat 必须是 1 到 2"},
      {{"--model-seat", "one", "--service", local, "--model", "m"}, "--model-seat 必须是整数"},
      {{"--model-seat", "1", "--model", "m"}, "--model-seat 需要 --service 和 --model"},
      {{"--model-seat", "1", "--service", local}, "--model-seat 需要 --service 和 --model"},
      {{"--service", local, "--model", "m"}, "--service、--model 和 --wire 只用于 --model-seat"},
      {{"--wire", "chat"}, "--service、--model 和 --wire 只用于 --model-seat"},
      {{"--model-seat", "1", "--service", local, "--model", "m", "--wire", "grpc"}, "--wire 必须是 chat 或 messages"},
      {{"--model-seat", "1", "--service", "http://models.example/v1", "--model", "m"},
       "--service：仅本机调试可使用 HTTP，远程服务请使用 HTTPS"},
      {{"--model-seat", "1", "--service", "https://user@models.example/v1", "--model", "m"},
       "--service：服务地址不能含账号、查询参数或特殊字符"},
      {{"--model-seat", "1", "--service", local, "--model", " \t"}, "--model：请填写模型名称"},
      {{"--model-seat", "1", "--service", local, "--model", "m", "--model-seat", "2"}, "重复的选项：--model-seat"},
      {{"--model-seat", "1", "--service", local, "--service", local, "--model", "m"}, "重复的选项：--service"},
      {{"--model-seat", "1", "--service", local, "--model", "m", "--wire", "chat", "--wire", "chat"},
       "重复的选项：--wire"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& word : c.extra) line += word + " ";
    SCOPED_TRACE(line);
    const Outcome outcome = run_line(selfplay(c.extra));
    EXPECT_EQ(outcome.code, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(lines(outcome.err).at(0), c.reason);
    EXPECT_NE(outcome.err.find("[--model-seat 座位 --service 地址 --model 模型 [--wire chat|messages]]"),
              std::string::npos);
  }
}

#if QM_HAVE_MODEL_CLIENT

using ai::test::LoopbackServer;
using ai::test::RecordedRequest;
using ai::test::Scripted;
using ai::test::spin_until;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

struct Ran {
  int code = -1;  // -1: did not exit normally within the time allowed
  std::string out;
  std::string err;
};

// Runs the real program with QUILLMERE_API_KEY set to `key` (unset when null) while this
// process's event loop keeps serving the loopback server.
Ran run_program(const std::vector<std::string>& args, const char* key) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("QUILLMERE_API_KEY");
  if (key != nullptr) environment.insert("QUILLMERE_API_KEY", QString::fromUtf8(key));
  process.setProcessEnvironment(environment);
  QStringList arguments;
  for (const std::string& arg : args) arguments << QString::fromStdString(arg);
  process.start(QM_CLI_BINARY, arguments);
  Ran ran;
  if (!process.waitForStarted(10000)) return ran;
  const bool ended = spin_until([&] { return process.state() == QProcess::NotRunning; }, 120000);
  if (!ended) {
    process.kill();
    process.waitForFinished(5000);
    return ran;
  }
  ran.out = process.readAllStandardOutput().toStdString();
  ran.err = process.readAllStandardError().toStdString();
  if (process.exitStatus() == QProcess::NormalExit) ran.code = process.exitCode();
  return ran;
}

// The facts document of a decision request (its last user turn, on either wire), or an empty
// object when the request does not carry one.
json facts_of(const RecordedRequest& request) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array() || body["messages"].empty()) {
    return json::object();
  }
  const json& last = body["messages"].back();
  if (!last.is_object() || last.value("role", json()) != "user" || !last.value("content", json()).is_string()) {
    return json::object();
  }
  const json facts = json::parse(last["content"].get<std::string>(), nullptr, false);
  return facts.is_object() ? facts : json::object();
}

// A chat-completions reply whose content is `content`.
Scripted chat_reply(const json& content) {
  return Scripted::json(200, json{{"choices", {{{"message", {{"content", content.dump()}}}, {"finish_reason", "stop"}}}},
                                  {"usage", {{"total_tokens", 12}}}});
}

// A model that checks when it may and calls otherwise, read from the request's own legal set.
Scripted passive_model(const RecordedRequest& request) {
  const json legal = facts_of(request).value("observation", json::object()).value("legal", json::object());
  const std::string action = legal.value("check", false) ? "check" : "call";
  return chat_reply({{"action", action}, {"amount", 0}});
}

// A fresh output directory per test, removed afterwards.
class ModelSeatRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("qm_model_seat_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  std::vector<std::string> args(const std::string& service, int hands = 5) const {
    return {"selfplay", "--seats", "3", "--hands", std::to_string(hands), "--seed", "11", "--out", dir.string(),
            "--model-seat", "1", "--service", service, "--model", "local-model"};
  }

  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir;
};

TEST_F(ModelSeatRun, EveryDecisionOfTheModelSeatComesFromTheServiceAndTheFilesVerify) {
  LoopbackServer server(passive_model);
  ASSERT_TRUE(server.listening());
  const Ran ran = run_program(args(server.base()), KEY.c_str());
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  ASSERT_EQ(lines(ran.out).size(), 5u);

  const std::vector<fs::path> saved = files();
  ASSERT_EQ(saved.size(), 5u);
  int model_actions = 0;
  for (const fs::path& file : saved) {
    SCOPED_TRACE(file.filename().string());
    const json record = json::parse(read_text(file));
    EXPECT_EQ(record["online_seats"], json::array({true, false}));
    for (const json& event : record["events"]) {
      if (event.value("kind", "") != "action" || event.value("seat", -1) != 1) continue;
      ++model_actions;
      EXPECT_TRUE(event["action"] == "check" || event["action"] == "call") << event.dump();
    }
  }
  // One request per decision of seat 1, each asked by seat 1 with its own cards and legal set.
  ASSERT_GT(model_actions, 0);
  ASSERT_EQ(server.requests.size(), static_cast<std::size_t>(model_actions));
  for (const RecordedRequest& request : server.requests) {
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.header("authorization"), "Bearer " + KEY);
    const json facts = facts_of(request);
    ASSERT_TRUE(facts.contains("observation")) << request.body;
    EXPECT_EQ(facts["observation"]["actor"], 1);
    EXPECT_TRUE(facts["observation"].contains("legal"));
    EXPECT_EQ(json::parse(request.body)["model"], "local-model");
  }
  // The seat's memory of the user grows over the run: the last request has seen earlier hands.
  EXPECT_GT(facts_of(server.requests.back()).value("memory", json::object()).value("hands", 0), 0);

  std::vector<std::string> verify = {"verify"};
  for (const fs::path& file : saved) verify.push_back(file.string());
  const Ran verified = run_program(verify, nullptr);
  EXPECT_EQ(verified.code, 0) << verified.out << verified.err;
  for (const std::string& line : lines(verified.out)) EXPECT_EQ(line.substr(line.size() - 3), "\tok");

  // The key went into the request header and nowhere else.
  for (const fs::path& file : saved) EXPECT_EQ(read_text(file).find(KEY), std::string::npos) << file;
  EXPECT_EQ((ran.out + ran.err).find(KEY), std::string::npos);
}

TEST_F(ModelSeatRun, AKeylessServiceGetsNoAuthorizationHeader) {
  LoopbackServer server(passive_model);
  const Ran ran = run_program(args(server.base(), 1), nullptr);
  ASSERT_EQ(ran.code, 0) << ran.err;
  for (const RecordedRequest& request : server.requests) EXPECT_FALSE(request.has("authorization"));
  EXPECT_EQ(files().size(), 1u);
}

TEST_F(ModelSeatRun, TheMessagesWireIsUsedWhenAsked) {
  LoopbackServer server([](const RecordedRequest& request) {
    if (request.path != "/v1/messages") return Scripted::json(404, json::object());
    const json legal = facts_of(request).value("observation", json::object()).value("legal", json::object());
    const json decision = {{"action", legal.value("check", false) ? "check" : "call"}, {"amount", 0}};
    return Scripted::json(200, json{{"content", {{{"type", "text"}, {"text", decision.dump()}}}},
                                    {"stop_reason", "end_turn"}});
  });
  std::vector<std::string> line = args(server.base(), 2);
  line.insert(line.end(), {"--wire", "messages"});
  const Ran ran = run_program(line, KEY.c_str());
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(files().size(), 2u);
  ASSERT_FALSE(server.requests.empty());
  for (const RecordedRequest& request : server.requests) EXPECT_EQ(request.path, "/v1/messages");
}

// The run stops at the first refused reply, says why, and saves nothing of that hand.
TEST_F(ModelSeatRun, ARefusedReplyStopsTheRunWithTheProtocolsMessage) {
  struct Case {
    const char* name;
    std::function<json(const json& legal)> reply;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"ActionNotInTheLegalSet",
       [](const json& legal) {
         return json{{"action", legal.value("check", false) ? "call" : "check"}, {"amount", 0}};
       },
       "模型返回了当前不允许的操作"},
      {"RaiseAboveTheStack", [](const json&) { return json{{"action", "raise"}, {"amount", 1000000}}; },
       "模型的加注额超出合法范围"},
      {"NotAnObject", [](const json&) { return json("call"); }, "模型回复格式不符合要求，请重试或选择其他模型"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    LoopbackServer server([&](const RecordedRequest& request) {
      return chat_reply(c.reply(facts_of(request).value("observation", json::object()).value("legal", json::object())));
    });
    const Ran ran = run_program(args(server.base()), KEY.c_str());
    EXPECT_EQ(ran.code, 1);
    // "第 N 手，座位 1：" and the message, as the last line.
    const std::vector<std::string> said = lines(ran.err);
    ASSERT_FALSE(said.empty());
    const std::string& last = said.back();
    const std::string seat_part = " 手，座位 1：";
    const std::size_t number_end = last.find(seat_part);
    ASSERT_TRUE(last.rfind("第 ", 0) == 0 && number_end != std::string::npos) << ran.err;
    const std::string number = last.substr(std::string("第 ").size(), number_end - std::string("第 ").size());
    EXPECT_EQ(last.substr(number_end + seat_part.size()), c.message);
    // Exactly one request: the first reply was refused and nothing was asked again or substituted.
    EXPECT_EQ(server.requests.size(), 1u);
    // Hands before the stopped one are saved (the model seat did not act in them); that one is not.
    const int stopped = std::stoi(number);
    EXPECT_EQ(files().size(), static_cast<std::size_t>(stopped - 1));
    EXPECT_EQ(lines(ran.out).size(), static_cast<std::size_t>(stopped - 1));
    std::string padded = number;
    padded.insert(0, padded.size() < 4 ? 4 - padded.size() : 0, '0');
    EXPECT_FALSE(fs::exists(dir / ("selfplay-11-" + padded + ".json")));
  }
}

TEST_F(ModelSeatRun, AnUnreachableServiceStopsTheRunWithTheClientsMessage) {
  std::string closed;
  {
    LoopbackServer reserved([](const RecordedRequest&) { return Scripted::json(200, json::object()); });
    closed = reserved.base();
  }  // the port is closed again: connections are refused
  const Ran ran = run_program(args(closed), KEY.c_str());
  EXPECT_EQ(ran.code, 1);
  EXPECT_NE(ran.err.find("座位 1：连接失败，请检查网络、证书或服务响应"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find(KEY), std::string::npos);
  for (const fs::path& file : files()) EXPECT_EQ(read_text(file).find(KEY), std::string::npos);
}

TEST_F(ModelSeatRun, AServiceErrorIsReportedAsTheClientReportsIt) {
  LoopbackServer server([](const RecordedRequest&) {
    return Scripted::json(401, json{{"error", {{"message", "bad key"}}}});
  });
  const Ran ran = run_program(args(server.base()), KEY.c_str());
  EXPECT_EQ(ran.code, 1);
  EXPECT_NE(ran.err.find("座位 1：HTTP 401 · 密钥无效或已过期"), std::string::npos) << ran.err;
}

#else

TEST(ModelSeatOptions, ABuildWithoutTheNetworkClientSaysSo) {
  const Outcome outcome =
      run_line(selfplay({"--model-seat", "1", "--service", "http://127.0.0.1:9/v1", "--model", "m"}));
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, std::string(MODEL_CLIENT_MISSING) + "\n");
  EXPECT_FALSE(ModelSeat::available());
}

#endif

}  // namespace
}  // namespace qm::cli
