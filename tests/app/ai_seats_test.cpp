// Model seats at the real table: a real RootWindow on a private data directory plays against a
// real HTTP service on the loopback interface (tests/ai/transport/loopback_server.h) that answers
// the real model client. The service reads every request the way a model would, from the facts
// the table sent (the acting seat, its legal set), and answers legal decisions and short table
// talk, or whatever a case needs: an action the table does not allow, a late reply. Nothing of the
// table or the client is replaced.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../ai/transport/loopback_server.h"
#include "ai/client.h"
#include "ai/memory.h"
#include "app/ai_seats.h"
#include "app/root_window.h"
#include "app_test_support.h"
#include "poker/history.h"
#include "ui/action_dock.h"
#include "ui/ai_bar.h"
#include "ui/ai_inspector.h"
#include "ui/ai_page.h"
#include "ui/confirm_dialog.h"
#include "ui/frame_driver.h"
#include "ui/info_sheet.h"
#include "ui/opponent_editor.h"
#include "ui/preferences.h"
#include "ui/settings_screen.h"
#include "ui/table_view.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ai::test::LoopbackServer;
using ai::test::RecordedRequest;
using ai::test::Scripted;
using ai::test::spin_for;
using ai::test::spin_until;

// A key in the form services issue, so the trace's pattern rule would catch it too.
constexpr const char* KEY = "sk-quillmere-test-7f3a9c21e5d04b";
constexpr const char* MODEL = "table-model";

// One request as the service reads it.
struct ModelRequest {
  bool speech = false;
  int actor = -1;
  int hand = -1;
  std::string phase;
  json legal;  // absent from table-talk requests
  json observation;
};

ModelRequest read_request(const RecordedRequest& request) {
  ModelRequest out;
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("messages")) return out;
  const std::string system = body["messages"][0].value("content", std::string());
  const json facts = json::parse(body["messages"][1].value("content", std::string()), nullptr, false);
  out.speech = system.find("桌边对白") != std::string::npos;
  out.observation = facts.value("observation", json::object());
  out.actor = out.observation.value("actor", -1);
  out.hand = out.observation.value("hand", -1);
  out.phase = out.observation.value("phase", std::string());
  out.legal = out.observation.value("legal", json());
  return out;
}

Scripted chat(const std::string& content) {
  json choice = json::object();
  choice["index"] = 0;
  choice["message"] = {{"role", "assistant"}, {"content", content}};
  choice["finish_reason"] = "stop";
  json body = json::object();
  body["choices"] = json::array({choice});
  body["usage"] = {{"prompt_tokens", 900}, {"completion_tokens", 12}};
  return Scripted::json(200, body);
}

// A reply the service cut off at its output limit.
Scripted cut_off() {
  Scripted reply = chat("{\"action\":");
  json body = json::parse(reply.body);
  body["choices"][0]["finish_reason"] = "length";
  return Scripted::json(200, body);
}

std::string decision_text(const std::string& action, int amount = 0) {
  return json({{"action", action}, {"amount", amount}}).dump();
}

// A legal decision read from the request's own legal set: free checks (with a minimum raise every
// fifth time), calls up to 60 chips, folds beyond that.
std::string legal_decision(const json& legal, int serial) {
  const bool may_raise = legal.value("raise", false);
  if (legal.value("check", false)) {
    if (may_raise && serial % 5 == 4) return decision_text("raise", legal.value("min_raise_to", 0));
    return decision_text("check");
  }
  if (legal.value("call", false) && legal.value("call_amount", 0) <= 60) return decision_text("call");
  return decision_text("fold");
}

class AiSeatsTest : public testing::Test {
 protected:
  void SetUp() override {
    test::app();
    ASSERT_TRUE(data_.isValid());
    server_ = std::make_unique<LoopbackServer>([this](const RecordedRequest& request) { return respond(request); });
    ASSERT_TRUE(server_->listening());
  }

  Scripted respond(const RecordedRequest& raw) {
    if (raw.method == "GET") {  // the settings page's model list
      ++list_requests_;
      json model = {{"id", MODEL}, {"object", "model"}};
      return Scripted::json(200, json({{"object", "list"}, {"data", json::array({model})}}));
    }
    const ModelRequest request = read_request(raw);
    (request.speech ? speeches_ : decisions_).push_back(request);
    if (request.speech) {
      if (talk) return talk(request);
      return chat(json({{"text", "这点筹码吓不到我" + std::to_string(speeches_.size())}}).dump());
    }
    if (decide) return decide(request);
    return chat(legal_decision(request.legal, static_cast<int>(decisions_.size())));
  }

  std::unique_ptr<RootWindow> make_root() {
    RootOptions options;
    options.seed = 7;
    options.bot_seed = 11;
    options.data_dir = data_.path();
    auto root = std::make_unique<RootWindow>(options);
    root->quit_handler = [] {};
    root->preferences().confirm_all_in = false;
    root->preferences().speed = 2;
    return root;
  }

  // The values the settings screen hands over when the user saved model seats: one profile for
  // the loopback service with the test key, and the given seats (seat -> companion id) enabled.
  json model_values(RootWindow& root, const std::map<int, std::string>& seats) const {
    json values = root._settings_values();
    const json service = {{"endpoint", server_->base()}, {"model", MODEL}, {"speech", true}, {"api", "chat"}};
    values["ai_service"] = service;
    values["ai_profiles"] = json::array({{{"id", "default"}, {"label", "本机模型"}, {"service", service}}});
    values["ai_keys"] = {{"default", KEY}};
    values["ai_key"] = KEY;
    const char* names[] = {"", "阿杰", "小敏", "老周", "", "", "", "", ""};
    for (const auto& [seat, companion] : seats) {
      values["ai_seats"][seat - 1] = {{"enabled", true},
                                      {"name", names[seat]},
                                      {"persona", "爱聊天，打法稳健"},
                                      {"companion_id", companion},
                                      {"service_id", "default"}};
    }
    return values;
  }

  // Saving the settings as the screen does: the AI part is asked first, then everything applies.
  static QString save_settings(RootWindow& root, const json& values) {
    const QString refusal = root.settings()->validate_ai(values);
    if (refusal.isEmpty()) root._apply_settings(values);
    return refusal;
  }

  // One step of the hand loop as the timer and the user would take it: the user checks or calls,
  // a model seat is asked (once) and its reply awaited, a bot seat acts. False when a model seat's
  // reply did not move the table (an AI error, or no reply at all).
  static bool step(RootWindow& root) {
    Table* table = root.table();
    if (table->actor == 0) {
      root._human_action("check_call");
      return true;
    }
    AiSeats& ai = root.ai();
    if (ai.drives(table->actor)) {
      const std::string stamp = root.action_stamp();
      if (!ai.busy()) root._bot_step();
      return spin_until([&] { return root.action_stamp() != stamp || !ai.error().empty(); }) && ai.error().empty();
    }
    root._bot_step();
    return true;
  }

  static bool finish_hand(RootWindow& root) {
    for (int i = 0; i < 400 && root.table()->phase != Phase::Complete; ++i) {
      if (!step(root)) return false;
    }
    return root.table()->phase == Phase::Complete;
  }

  // Steps until `seat` is to act (false when the hand ended first).
  static bool until_actor(RootWindow& root, int seat) {
    for (int i = 0; i < 400 && root.table()->phase != Phase::Complete; ++i) {
      if (root.table()->actor == seat) return true;
      if (!step(root)) return false;
    }
    return false;
  }

  // The next hand; a table that cannot go on is rebuilt as the rebuy question's answer would.
  static void next_hand(RootWindow& root) {
    root._next_hand();
    if (!root.confirmation()->isHidden()) root.confirmation()->accept_button()->click();
  }

  fs::path data() const { return fs::path(data_.path().toStdString()); }

  std::vector<json> hand_records() const {
    std::vector<json> out;
    for (const std::string& name : History::files(data() / "hands")) {
      json read = History::read_record(data() / "hands" / name);
      if (read.contains("record")) out.push_back(std::move(read["record"]));
    }
    return out;
  }

  // Every file under the data directory whose bytes contain `text`.
  std::vector<std::string> files_containing(const std::string& text) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(data())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      if (bytes.str().find(text) != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
  }

  json companions_on_disk() const {
    std::ifstream in(data() / "ai" / "companions.json");
    return json::parse(in, nullptr, false);
  }

  QTemporaryDir data_;
  std::unique_ptr<LoopbackServer> server_;
  std::vector<ModelRequest> decisions_;
  std::vector<ModelRequest> speeches_;
  int list_requests_ = 0;
  std::function<Scripted(const ModelRequest&)> decide;
  std::function<Scripted(const ModelRequest&)> talk;
};

TEST_F(AiSeatsTest, TwoModelSeatsPlayThirtyHandsOnLegalRepliesAndRememberEachHandOnce) {
  auto root = make_root();
  ASSERT_EQ(save_settings(*root, model_values(*root, {{1, "new:1"}, {2, ""}})), QString());
  // The editor's request became a saved companion, bound to seat 1 and stored under its new id.
  const std::string companion = root->ai().seats()[0].companion_id;
  ASSERT_FALSE(companion.empty());
  EXPECT_NE(companion.rfind("new:", 0), 0u);
  ASSERT_TRUE(companions_on_disk().contains(companion));
  EXPECT_EQ(root->ai().seats()[1].companion_id, "");

  root->_apply_new_table(4, 200);
  const Table& table = *root->table();
  EXPECT_EQ(table.seats[1].name, "阿杰");
  EXPECT_EQ(table.seats[2].name, "小敏");
  EXPECT_EQ(table.seats[1].style.rfind("在线 AI · ", 0), 0u) << table.seats[1].style;
  EXPECT_EQ(table.seats[3].style.find("在线"), std::string::npos);

  constexpr int HANDS = 30;
  std::map<std::string, int> hands_per_table;
  for (int hand = 0; hand < HANDS; ++hand) {
    if (hand > 0) next_hand(*root);
    ASSERT_TRUE(finish_hand(*root)) << "hand " << hand << ": " << root->ai().error();
    ++hands_per_table[root->session_id()];
    EXPECT_LE(root->ai().dialogue().size(), AiSeats::DIALOGUE_LIMIT);
  }

  // Only the model seats asked, each time with its own legal set; every decision was applied.
  ASSERT_GE(decisions_.size(), static_cast<std::size_t>(HANDS));
  std::map<std::pair<int, int>, int> talk_requests;
  for (const ModelRequest& request : decisions_) {
    EXPECT_TRUE(request.actor == 1 || request.actor == 2) << request.actor;
    EXPECT_TRUE(request.legal.is_object());
  }
  for (const ModelRequest& request : speeches_) {
    EXPECT_FALSE(request.observation.contains("legal"));
    ++talk_requests[{request.hand, request.actor}];
  }
  EXPECT_FALSE(speeches_.empty());
  for (const auto& [who, count] : talk_requests) EXPECT_EQ(count, 1) << "hand " << who.first << " seat " << who.second;
  for (const RecordedRequest& raw : server_->requests) EXPECT_EQ(raw.header("authorization"), std::string("Bearer ") + KEY);

  // Every hand file says which seats a model played and carries the talk of its hand.
  const std::vector<json> records = hand_records();
  ASSERT_EQ(records.size(), static_cast<std::size_t>(HANDS));
  std::size_t lines = 0;
  for (const json& record : records) {
    EXPECT_EQ(record["online_seats"], json::array({true, true, false}));
    ASSERT_TRUE(record["ai_dialogue"].is_array());
    EXPECT_LE(record["ai_dialogue"].size(), AiSeats::DIALOGUE_LIMIT);
    for (const json& line : record["ai_dialogue"]) {
      EXPECT_TRUE(line["seat"] == 1 || line["seat"] == 2);
      EXPECT_EQ(line["text"].get<std::string>().rfind("这点筹码吓不到我", 0), 0u);
      ++lines;
    }
  }
  EXPECT_GT(lines, 0u);

  // The trace holds what the table did with each reply.
  int executed = 0;
  for (const nlohmann::ordered_json& entry : root->ai().trace().entries()) {
    if (entry["context"]["purpose"] == "decision" && entry.value("state", std::string()) == "complete") {
      EXPECT_EQ(entry.value("outcome", std::string()).rfind("执行：", 0), 0u) << entry.dump();
      ++executed;
    }
  }
  EXPECT_GT(executed, 0);

  // Each completed hand counted once: the companion over every table, the temporary seat over
  // the current table.
  const json& memories = root->ai().memories();
  EXPECT_EQ(memories["1"]["hands"], HANDS);
  EXPECT_EQ(memories["2"]["hands"], hands_per_table[root->session_id()]);
  EXPECT_EQ(companions_on_disk()[companion]["memory"]["hands"], HANDS);
  EXPECT_EQ(memories["1"]["seen"].size(), static_cast<std::size_t>(HANDS));
  EXPECT_EQ(memories["1"]["recent"].size(), ai::AIMemory::RECENT_LIMIT);

  // Idle between hands: no timer, no request, no frames.
  EXPECT_FALSE(root->bot_timer_active());
  EXPECT_FALSE(root->ai().busy());
  EXPECT_FALSE(root->ai().speaking());
  EXPECT_TRUE(spin_until([&] { return !FrameDriver::shared()->running(); }, 5000));

  // A new table starts with an empty trace and talk; the companion keeps its memory, the
  // temporary seat starts afresh.
  root->_start_table(4);
  EXPECT_TRUE(root->ai().trace().entries().empty());
  EXPECT_TRUE(root->ai().dialogue().empty());
  EXPECT_EQ(root->ai().memories()["1"]["hands"], HANDS);
  EXPECT_EQ(root->ai().memories()["2"]["hands"], 0);

  // The key reached the service and nothing else.
  root.reset();
  EXPECT_EQ(files_containing(KEY), std::vector<std::string>());
}

// The whole path a user takes: the service typed on the settings page (its list fetched once,
// after the last keystroke), seat 1 turned into a model seat in the opponent editor, saved with
// the screen's own button, then played.
TEST_F(AiSeatsTest, AServiceSetUpOnTheSettingsPageDrivesTheSeatTurnedIntoAModelSeat) {
  auto root = make_root();
  root->_apply_new_table(3, 100);
  root->_open_settings();
  SettingsScreen* settings = root->settings();
  ASSERT_FALSE(settings->isHidden());
  settings->_select_page(SettingsRules::AI_PAGE);
  AIPage* page = settings->ai_page();
  QTest::keyClicks(page->address_field(), QString::fromStdString(server_->base()));
  QTest::keyClicks(page->key_field(), QString::fromUtf8(KEY));
  EXPECT_EQ(list_requests_, 0);  // nothing while typing: the fetch waits for the last keystroke
  ASSERT_TRUE(spin_until([&] { return list_requests_ == 1 && page->values().model == MODEL; }))
      << list_requests_ << " " << page->values().model;
  QTest::qWait(1500);
  EXPECT_EQ(list_requests_, 1);

  settings->_select_page(SettingsRules::OPPONENTS_PAGE);
  settings->select_seat(1);
  OpponentEditor* editor = settings->editor();
  ASSERT_EQ(editor->source_picker()->count(), 2);
  editor->source_picker()->setCurrentIndex(1);
  emit editor->source_picker()->activated(1);
  // Hidden again, the page asks for nothing more.
  QTest::keyClick(page->key_field(), Qt::Key_Backspace);
  QTest::keyClicks(page->key_field(), QString::fromUtf8(KEY).right(1));
  QTest::qWait(1500);
  EXPECT_EQ(list_requests_, 1);
  settings->save_button()->click();
  ASSERT_TRUE(settings->isHidden()) << settings->summary_label()->text().toStdString();

  ASSERT_TRUE(root->ai().seats()[0].enabled);
  EXPECT_FALSE(root->ai().seats()[1].enabled);
  for (int hand = 0; hand < 3; ++hand) {
    if (hand > 0) next_hand(*root);
    ASSERT_TRUE(finish_hand(*root)) << "hand " << hand << ": " << root->ai().error();
  }
  ASSERT_FALSE(decisions_.empty());
  for (const ModelRequest& request : decisions_) EXPECT_EQ(request.actor, 1);
  EXPECT_EQ(files_containing(KEY), std::vector<std::string>());
}

TEST_F(AiSeatsTest, AnIllegalReplyStopsTheTableAtTheSeatAndTakingOverFinishesTheHandWithTheBot) {
  auto root = make_root();
  ASSERT_EQ(save_settings(*root, model_values(*root, {{1, ""}})), QString());
  decide = [](const ModelRequest&) { return chat(decision_text("bet", 0)); };
  root->_apply_new_table(3, 100);
  ASSERT_TRUE(until_actor(*root, 1));
  const std::size_t events = root->table()->events.size();
  root->_bot_step();
  AiSeats& ai = root->ai();
  ASSERT_TRUE(spin_until([&] { return !ai.error().empty(); }));

  // The table waits at the seat; the bar says why and offers the three ways on.
  EXPECT_EQ(root->table()->events.size(), events);
  EXPECT_EQ(root->table()->actor, 1);
  AiBar& bar = *root->ai_bar();
  EXPECT_FALSE(bar.isHidden());
  EXPECT_EQ(bar.text(), QStringLiteral("连接暂停 · 模型返回了当前不允许的操作"));
  EXPECT_EQ(bar.bar_button()->text(), bar.text());  // it fits the 540-wide column
  EXPECT_FALSE(bar.recovery_row()->isHidden());
  for (QPushButton* b : {bar.retry_button(), bar.take_over_button(), bar.configure_button()}) EXPECT_TRUE(b->isEnabled());
  const std::vector<nlohmann::ordered_json> entries = ai.trace().for_seat(1);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().value("outcome", std::string()), "未执行：模型返回了当前不允许的操作");
  root->_schedule_bot();
  EXPECT_FALSE(root->bot_timer_active());
  // Nothing is retried on its own.
  const std::size_t asked = decisions_.size();
  spin_for(100);
  EXPECT_EQ(decisions_.size(), asked);

  // While paused the recovery buttons are disabled and do nothing.
  root->_toggle_pause();
  EXPECT_FALSE(bar.retry_button()->isEnabled());
  EXPECT_FALSE(ai._retry_ai());
  root->_toggle_pause();

  // "重试" asks again (and fails again the same way).
  bar.retry_button()->click();
  ASSERT_TRUE(spin_until([&] { return decisions_.size() == asked + 1 && !ai.busy(); }));
  EXPECT_EQ(ai.error(), "模型返回了当前不允许的操作");

  // "配置服务" opens the AI services page of the settings.
  bar.configure_button()->click();
  ASSERT_FALSE(root->settings()->isHidden());
  EXPECT_EQ(root->settings()->page(), SettingsRules::AI_PAGE);
  root->settings()->cancel();
  ASSERT_TRUE(root->settings()->isHidden());
  EXPECT_EQ(decisions_.size(), asked + 1);

  // "本手本地接管": the bot plays the seat to the end of the hand; no request goes out.
  bar.take_over_button()->click();
  EXPECT_TRUE(ai.error().empty());
  EXPECT_EQ(ai.taken_over(), std::set<int>({1}));
  EXPECT_EQ(bar.text(), QStringLiteral("本手部分 AI 已由本地电脑接管 · 点击查看"));
  EXPECT_TRUE(bar.recovery_row()->isHidden());
  ASSERT_TRUE(finish_hand(*root));
  EXPECT_EQ(decisions_.size(), asked + 1);
  EXPECT_GT(root->table()->events.size(), events);
  EXPECT_EQ(hand_records().back()["online_seats"], json::array({true, false}));

  // The bar opens the hand's AI status.
  bar.bar_button()->click();
  EXPECT_EQ(root->info()->heading(), AiBarRules::DIALOGUE_TITLE);
  EXPECT_TRUE(root->info()->text().contains(QStringLiteral("阿杰：本手由本地电脑接管，下手恢复在线。")));
  root->info()->close_sheet();

  // The next hand the seat is online again.
  decide = nullptr;
  next_hand(*root);
  EXPECT_TRUE(ai.taken_over().empty());
  EXPECT_TRUE(bar.isHidden());
  ASSERT_TRUE(finish_hand(*root));
  EXPECT_GT(decisions_.size(), asked + 1);
}

// What interrupts a model seat that is thinking, and how play resumes afterwards.
struct Interruption {
  const char* name;
  std::function<void(RootWindow&)> interrupt;
  std::function<void(RootWindow&)> resume;
};

class AiSeatsInterruptionTest : public AiSeatsTest, public testing::WithParamInterface<Interruption> {};

TEST_P(AiSeatsInterruptionTest, AReplyArrivingAfterTheInterruptionIsNeverAppliedAndTheSeatIsAskedAgain) {
  auto root = make_root();
  ASSERT_EQ(save_settings(*root, model_values(*root, {{1, ""}})), QString());
  // The first answer is a fold that comes late; every later one a legal check or call.
  decide = [this](const ModelRequest& request) {
    if (decisions_.size() == 1) {
      Scripted late = chat(decision_text("fold"));
      late.delay_ms = 300;
      return late;
    }
    return chat(decision_text(request.legal.value("check", false) ? "check" : "call"));
  };
  root->_apply_new_table(3, 100);
  ASSERT_TRUE(until_actor(*root, 1));
  const std::size_t events = root->table()->events.size();
  root->_bot_step();
  AiSeats& ai = root->ai();
  ASSERT_TRUE(spin_until([&] { return decisions_.size() == 1; }));
  EXPECT_TRUE(ai.busy());
  EXPECT_EQ(root->turn_line(), QStringLiteral("阿杰 · 在线思考中…"));

  GetParam().interrupt(*root);
  EXPECT_FALSE(ai.busy());
  EXPECT_TRUE(ai.request_stamp().empty());
  const std::vector<nlohmann::ordered_json> entries = ai.trace().for_seat(1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["state"], "cancelled");
  // Past the late answer: nothing applied, nothing asked while interrupted.
  spin_for(450);
  EXPECT_EQ(root->table()->events.size(), events);
  EXPECT_FALSE(root->table()->seats[1].folded);
  EXPECT_EQ(decisions_.size(), 1u);

  GetParam().resume(*root);
  ASSERT_TRUE(spin_until([&] { return root->table()->events.size() > events; }));
  EXPECT_EQ(decisions_.size(), 2u);
  EXPECT_FALSE(root->table()->seats[1].folded);
  EXPECT_TRUE(ai.error().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Interruptions, AiSeatsInterruptionTest,
    testing::Values(
        Interruption{"Pause", [](RootWindow& root) { root._toggle_pause(); },
                     [](RootWindow& root) { root._toggle_pause(); }},
        Interruption{"SeatDetailsSheet", [](RootWindow& root) { root._seat_details(2); },
                     [](RootWindow& root) { root.info()->close_sheet(); }},
        Interruption{"FocusLoss", [](RootWindow& root) { root._application_inactive(); },
                     [](RootWindow& root) { root._toggle_pause(); }}),
    [](const testing::TestParamInfo<Interruption>& info) { return std::string(info.param.name); });

TEST_F(AiSeatsTest, QuittingAndStartingAgainRestoresTheModelSeatsWithoutCountingAHandTwice) {
  std::string companion;
  std::string recorded;
  json before;
  {
    auto root = make_root();
    ASSERT_EQ(save_settings(*root, model_values(*root, {{1, "new:1"}, {2, ""}})), QString());
    companion = root->ai().seats()[0].companion_id;
    root->_apply_new_table(3, 200);
    ASSERT_TRUE(finish_hand(*root));
    next_hand(*root);
    ASSERT_TRUE(finish_hand(*root));
    recorded = root->ai().recorded();
    EXPECT_EQ(recorded, root->session_id() + ":2");
    // Gone without a word after the second hand was stored (the process would be killed here).
  }
  {
    auto root = make_root();
    ASSERT_EQ(root->_resume_session(), QString());
    EXPECT_EQ(root->table()->hand_number, 2);
    EXPECT_EQ(root->table()->phase, Phase::Complete);
    // The stored hand is seen again: no memory counts it a second time.
    root->_refresh();
    EXPECT_EQ(root->ai().recorded(), recorded);
    EXPECT_EQ(root->ai().memories()["1"]["hands"], 2);
    EXPECT_EQ(root->ai().memories()["2"]["hands"], 2);
    EXPECT_EQ(companions_on_disk()[companion]["memory"]["hands"], 2);
    // Keys were never stored: the seats now ask without one.
    EXPECT_EQ(root->ai()._seat_key(1), "");

    // Mid-hand: seat 2 fails and is taken over, both seats have talked.
    root->_toggle_pause();
    next_hand(*root);
    decide = [](const ModelRequest& request) {
      if (request.actor == 2) return chat(decision_text("bet"));
      return chat(decision_text(request.legal.value("check", false) ? "check" : "call"));
    };
    ASSERT_TRUE(until_actor(*root, 2) || !root->ai().error().empty());
    if (root->ai().error().empty()) {
      root->_bot_step();
      ASSERT_TRUE(spin_until([&] { return !root->ai().error().empty(); }));
    }
    ASSERT_TRUE(root->ai()._take_over_ai());
    decide = nullptr;
    ASSERT_TRUE(spin_until([&] { return !root->ai().speaking(); }));
    root->_refresh();
    before = root->ai()._ai_session_state();
    EXPECT_EQ(before["local_hand"], json::array({2}));
    EXPECT_NE(root->table()->phase, Phase::Complete);
  }
  auto root = make_root();
  ASSERT_EQ(root->_resume_session(), QString());
  const AiSeats& ai = root->ai();
  EXPECT_EQ(ai._ai_session_state(), before);
  EXPECT_EQ(ai.taken_over(), std::set<int>({2}));
  EXPECT_EQ(root->table()->seats[1].name, "阿杰");
  EXPECT_EQ(root->table()->seats[1].style.rfind("在线 AI · ", 0), 0u);
  EXPECT_TRUE(ai.error().empty());
  root->_toggle_pause();
  ASSERT_TRUE(finish_hand(*root));
  EXPECT_EQ(root->ai().memories()["1"]["hands"], 3);
  EXPECT_EQ(companions_on_disk()[companion]["memory"]["hands"], 3);
  // Requests after the restart carry no key, since none was kept anywhere.
  EXPECT_FALSE(server_->requests.back().has("authorization"));
  root.reset();
  EXPECT_EQ(files_containing(KEY), std::vector<std::string>());
}

// The real application, its model seats configured in the preferences file, plays on its own
// (the test-only autoplay switch) against the loopback service and is killed with SIGKILL in the
// middle of a hand in which its model seats have talked. The root started on the same data
// directory afterwards resumes exactly the model seats' state of the last session file.
TEST_F(AiSeatsTest, TheAppKilledMidHandComesBackWithTheModelSeatsStateOfItsLastSession) {
  json values = Preferences::defaults(true);
  const json service = {{"endpoint", server_->base()}, {"model", MODEL}, {"speech", true}, {"api", "chat"}};
  values["ai_service"] = service;
  values["ai_profiles"] = json::array({{{"id", "default"}, {"label", "本机模型"}, {"service", service}}});
  values["ai_seats"][0] = {{"enabled", true}, {"name", "阿杰"}};
  values["ai_seats"][1] = {{"enabled", true}, {"name", "小敏"}};
  ASSERT_EQ(Preferences::save_values(values, data() / "preferences.cfg"), std::error_code());

  QProcess app;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QUILLMERE_DATA_DIR"), data_.path());
  environment.insert(QStringLiteral("QUILLMERE_TEST_AUTOPLAY"), QStringLiteral("1"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  app.setProcessEnvironment(environment);
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(QStringLiteral(QM_APP_BINARY), {});
  ASSERT_TRUE(app.waitForStarted(10000));
  // Mid-hand, after a completed hand was remembered, with table talk in the hand.
  const fs::path session_file = data() / "session.json";
  const auto mid_hand_with_talk = [&] {
    std::ifstream in(session_file);
    const json file = json::parse(in, nullptr, false);
    if (!file.is_object() || !file.contains("ai_state")) return false;
    const json& state = file["ai_state"];
    return file.value("hand", 0) >= 2 && file.value("result", json()).empty() && !state["dialogue"].empty() &&
           !state["recorded"].get<std::string>().empty();
  };
  ASSERT_TRUE(spin_until(mid_hand_with_talk, 25000)) << "requests: " << server_->requests.size();
  app.kill();  // SIGKILL
  ASSERT_TRUE(app.waitForFinished(5000));
  EXPECT_EQ(app.exitStatus(), QProcess::CrashExit);

  std::ifstream in(session_file);
  const json stored = json::parse(in)["ai_state"];
  auto root = make_root();
  ASSERT_EQ(root->_resume_session(), QString());
  const json restored = root->ai()._ai_session_state();
  EXPECT_EQ(restored["seats"], stored["seats"]);
  EXPECT_EQ(restored["dialogue"], stored["dialogue"]);
  EXPECT_EQ(restored["spoken"], stored["spoken"]);
  EXPECT_EQ(restored["local_hand"], stored["local_hand"]);
  // Unless the hand's file was already written (then the table resumes at its stored end and
  // remembers that hand), the memories are the stored ones.
  if (root->table()->phase != Phase::Complete) {
    EXPECT_EQ(restored["memories"], stored["memories"]);
    EXPECT_EQ(restored["recorded"], stored["recorded"]);
  }
  EXPECT_EQ(root->table()->seats[1].name, "阿杰");
  // The game goes on from there with the model seats online.
  const std::size_t asked = decisions_.size();
  root->_toggle_pause();
  if (root->table()->phase == Phase::Complete) next_hand(*root);
  ASSERT_TRUE(finish_hand(*root));
  EXPECT_GT(decisions_.size(), asked);
}

TEST_F(AiSeatsTest, ARestoredSessionKeepsItsFirstEightTalkLinesCutToLengthAndUnbindsAMissingCompanion) {
  {
    auto root = make_root();
    ASSERT_EQ(save_settings(*root, model_values(*root, {{1, ""}, {2, ""}})), QString());
    root->_apply_new_table(3, 100);
    root->_refresh();
  }
  // The saved state as another run could have left it: ten lines, a long one, a seat past the
  // table, a companion that no longer exists.
  const fs::path file = data() / "session.json";
  json session;
  {
    std::ifstream in(file);
    session = json::parse(in);
  }
  json lines = json::array();
  for (int i = 0; i < 10; ++i) lines.push_back({{"seat", 1 + i % 2}, {"event", 0}, {"name", "阿杰"}, {"text", "第" + std::to_string(i) + "句"}});
  lines[0]["text"] = std::string(60, 'x');
  lines[3]["seat"] = 7;
  session["ai_state"]["dialogue"] = lines;
  session["ai_state"]["seats"][1]["companion_id"] = "1700000000-42";
  session["ai_state"]["memories"]["2"] = {{"hands", 5}};
  session["ai_state"]["local_hand"] = json::array({1, 9, "2"});
  {
    std::ofstream out(file);
    out << session.dump();
  }
  auto root = make_root();
  ASSERT_EQ(root->_resume_session(), QString());
  const AiSeats& ai = root->ai();
  ASSERT_EQ(ai.dialogue().size(), 7u);  // the first eight, less the one of a seat past the table
  EXPECT_EQ(ai.dialogue()[0]["text"], std::string(48, 'x'));
  EXPECT_EQ(ai.dialogue()[1]["text"], "第1句");
  EXPECT_EQ(ai.spoken(), std::set<int>({1, 2}));
  EXPECT_EQ(ai.taken_over(), std::set<int>({1}));
  EXPECT_EQ(ai.seats()[1].companion_id, "");
  EXPECT_EQ(ai.memories()["2"]["hands"], 0);
}

// Settings that could not work: each is refused with its message and changes nothing.
struct Refusal {
  const char* name;
  std::function<void(json&)> edit;
  const char* message;
};

class AiSeatsRefusalTest : public AiSeatsTest, public testing::WithParamInterface<Refusal> {};

TEST_P(AiSeatsRefusalTest, IsRefusedWithItsMessageAndChangesNothing) {
  // 31 companions already saved.
  json stored = json::object();
  for (int i = 0; i < 31; ++i) {
    stored["1700000000-" + std::to_string(i)] = {{"enabled", true}, {"name", "陪练" + std::to_string(i)}};
  }
  fs::create_directories(data() / "ai");
  {
    std::ofstream out(data() / "ai" / "companions.json");
    out << stored.dump();
  }
  auto root = make_root();
  ASSERT_EQ(root->ai().store().companions().size(), 31u);
  const json state_before = root->ai().stored_values();
  json values = model_values(*root, {{1, ""}, {2, ""}});
  GetParam().edit(values);
  EXPECT_EQ(save_settings(*root, values), QString::fromUtf8(GetParam().message));
  EXPECT_EQ(root->ai().stored_values(), state_before);
  EXPECT_EQ(root->ai().store().companions().size(), 31u);
  EXPECT_EQ(companions_on_disk().size(), 31u);
  EXPECT_TRUE(root->ai().keys().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, AiSeatsRefusalTest,
    testing::Values(
        Refusal{"SeatProfileWithoutModel",
                [](json& v) { v["ai_profiles"][0]["service"]["model"] = ""; },
                "阿杰：请在 AI 服务中配置所选模型档案。"},
        Refusal{"SeatOnMissingProfile", [](json& v) { v["ai_seats"][1]["service_id"] = "model-404"; },
                "小敏：请在 AI 服务中配置所选模型档案。"},
        Refusal{"CoachWithoutProfile",
                [](json& v) {
                  v["ai_live_coach"] = true;
                  v["coach_service_id"] = "model-404";
                },
                "请先选择可用的教练模型档案。"},
        Refusal{"OneCompanionAtTwoSeats",
                [](json& v) {
                  v["ai_seats"][0]["companion_id"] = "1700000000-3";
                  v["ai_seats"][1]["companion_id"] = "1700000000-3";
                },
                "同一陪练只能占一个座位，请选择不同身份。"},
        Refusal{"ThirtyThreeCompanions",
                [](json& v) {
                  v["ai_seats"][0]["companion_id"] = "new:1";
                  v["ai_seats"][1]["companion_id"] = "new:2";
                },
                "最多保存 32 位陪练，请先删除不用的档案。"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(AiSeatsTest, LibraryActionsAskWhereTheyCannotBeUndoneAndReachTheTableAtOnce) {
  auto root = make_root();
  ASSERT_EQ(save_settings(*root, model_values(*root, {{1, "new:1"}, {2, ""}})), QString());
  const std::string id = root->ai().seats()[0].companion_id;
  root->_apply_new_table(3, 100);
  ASSERT_TRUE(finish_hand(*root));
  ASSERT_EQ(companions_on_disk()[id]["memory"]["hands"], 1);
  root->_open_settings();
  SettingsScreen& settings = *root->settings();
  const QString qid = QString::fromStdString(id);

  // Rename: at once, at the table and in the stored preferences.
  emit settings.library_action(QStringLiteral("rename"), qid, QStringLiteral("  老朋友\t"));
  EXPECT_TRUE(root->confirmation()->isHidden());
  EXPECT_EQ(root->table()->seats[1].name, "老朋友");
  EXPECT_EQ(companions_on_disk()[id]["name"], "老朋友");
  EXPECT_EQ(root->_settings_values()["ai_seats"][0]["name"], "老朋友");

  // Clear: asks first; cancelling keeps the memory.
  emit settings.library_action(QStringLiteral("clear"), qid, QString());
  ASSERT_FALSE(root->confirmation()->isHidden());
  EXPECT_EQ(root->confirmation()->heading(), QStringLiteral("清空陪练记忆？"));
  EXPECT_EQ(root->confirmation()->message(),
            QStringLiteral("会立即更新档案和当前牌桌；此操作不可撤销。已保存的历史牌局仍然保留。"));
  root->confirmation()->cancel_button()->click();
  EXPECT_EQ(companions_on_disk()[id]["memory"]["hands"], 1);
  emit settings.library_action(QStringLiteral("clear"), qid, QString());
  root->confirmation()->accept_button()->click();
  EXPECT_EQ(companions_on_disk()[id]["memory"]["hands"], 0);
  EXPECT_EQ(root->ai().memories()["1"]["hands"], 0);

  // A store that cannot be written: the message on the AI page, the companion as it was.
  const fs::path ai_dir = data() / "ai";
  fs::rename(ai_dir, data() / "ai-away");
  { std::ofstream(ai_dir) << "not a folder"; }
  emit settings.library_action(QStringLiteral("delete"), qid, QString());
  EXPECT_EQ(root->confirmation()->heading(), QStringLiteral("删除这位陪练？"));
  root->confirmation()->accept_button()->click();
  EXPECT_EQ(settings.ai_page()->status_label()->text(), QStringLiteral("档案操作保存失败，请检查存储空间。"));
  EXPECT_TRUE(root->ai().store().has(id));
  EXPECT_EQ(root->ai().seats()[0].companion_id, id);
  fs::remove(ai_dir);
  fs::rename(data() / "ai-away", ai_dir);

  // Delete: the seat becomes a temporary opponent with an empty memory.
  emit settings.library_action(QStringLiteral("delete"), qid, QString());
  root->confirmation()->accept_button()->click();
  EXPECT_FALSE(companions_on_disk().contains(id));
  EXPECT_EQ(root->ai().seats()[0].companion_id, "");
  EXPECT_TRUE(root->ai().seats()[0].enabled);
  EXPECT_EQ(root->_settings_values()["ai_seats"][0]["companion_id"], "");
  // An id the store does not know is ignored.
  emit settings.library_action(QStringLiteral("delete"), qid, QString());
  EXPECT_TRUE(root->confirmation()->isHidden());
}

TEST_F(AiSeatsTest, AMemoryTheCompanionFileCannotTakeStaysInMemoryAndIsWrittenWithTheNextSave) {
  auto root = make_root();
  ASSERT_EQ(save_settings(*root, model_values(*root, {{1, "new:1"}})), QString());
  const std::string id = root->ai().seats()[0].companion_id;
  root->_apply_new_table(2, 100);
  // The companion folder is taken by a file for the first hand.
  const fs::path ai_dir = data() / "ai";
  fs::rename(ai_dir, data() / "ai-away");
  { std::ofstream(ai_dir) << "not a folder"; }
  ASSERT_TRUE(finish_hand(*root));
  EXPECT_TRUE(root->turn_line().endsWith(QStringLiteral(" · 陪练记忆保存失败，请检查存储空间"))) << root->turn_line().toStdString();
  EXPECT_EQ(root->ai().memories()["1"]["hands"], 1);
  fs::remove(ai_dir);
  fs::rename(data() / "ai-away", ai_dir);
  EXPECT_EQ(companions_on_disk()[id]["memory"]["hands"], 0);
  next_hand(*root);
  ASSERT_TRUE(finish_hand(*root));
  EXPECT_FALSE(root->turn_line().contains(QStringLiteral("陪练记忆")));
  EXPECT_EQ(companions_on_disk()[id]["memory"]["hands"], 2);
}

TEST_F(AiSeatsTest, AModelSeatsDetailsNameItsModelAndTheTraceHidesTheKey) {
  auto root = make_root();
  ASSERT_EQ(save_settings(*root, model_values(*root, {{1, ""}})), QString());
  // A service that echoes the key back in its visible replies.
  decide = [](const ModelRequest& request) {
    return chat(json({{"action", request.legal.value("check", false) ? "check" : "call"},
                      {"amount", 0},
                      {"note", std::string("Authorization: Bearer ") + KEY}})
                    .dump());
  };
  talk = [](const ModelRequest&) { return chat(json({{"text", std::string("我看穿你了 ") + KEY}}).dump()); };
  root->_apply_new_table(3, 100);
  ASSERT_TRUE(finish_hand(*root));
  int masked = 0;
  for (const nlohmann::ordered_json& entry : root->ai().trace().entries()) {
    EXPECT_EQ(entry.dump().find(KEY), std::string::npos) << entry.dump();
    if (entry.value("response", std::string()).find(ai::Trace::MASK) != std::string::npos) ++masked;
  }
  EXPECT_GT(masked, 0);
  root->_seat_details(1);
  ASSERT_FALSE(root->info()->isHidden());
  EXPECT_TRUE(root->info()->text().contains(QStringLiteral("\nAI 模型：table-model"))) << root->info()->text().toStdString();
  EXPECT_EQ(root->info()->preferred_height, InfoRules::INSPECTOR_HEIGHT);
  // The inspector shows this seat's exchanges; clearing it empties the table's trace.
  AiInspector& inspector = *root->info()->inspector();
  EXPECT_FALSE(inspector.isHidden());
  EXPECT_EQ(inspector.seat(), 1);
  EXPECT_EQ(inspector.entry_count(), root->ai().trace().for_seat(1).size());
  EXPECT_GT(inspector.entry_count(), 0u);
  EXPECT_EQ(inspector.tab(), AiInspector::Tab::Requests);
  inspector.clear_button()->click();
  EXPECT_TRUE(root->ai().trace().entries().empty());
  root->info()->close_sheet();
  root->_seat_details(2);
  EXPECT_FALSE(root->info()->text().contains(QStringLiteral("AI 模型")));
  EXPECT_EQ(root->info()->preferred_height, InfoRules::HEIGHT);
}

TEST_F(AiSeatsTest, TheBarSitsUnderTheTurnLineAndAboveTheDocksActionsAtEverySize) {
  auto root = make_root();
  ASSERT_EQ(save_settings(*root, model_values(*root, {{1, ""}, {2, ""}})), QString());
  // Seat 1 plays and talks; seat 2 thinks without an answer.
  decide = [](const ModelRequest& request) {
    if (request.actor == 1) return chat(decision_text(request.legal.value("check", false) ? "check" : "call"));
    Scripted silent;
    silent.mode = Scripted::Silent;
    return silent;
  };
  talk = [](const ModelRequest&) { return chat(json({{"text", "这点筹码就想看下一张？"}}).dump()); };
  root->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
  // Pictures to look at, when asked for.
  const QString shots = qEnvironmentVariable("QM_SHOT_DIR");
  const auto shoot = [&](const char* name) {
    if (shots.isEmpty()) return;
    for (const QSize size : {QSize(540, 960), QSize(1280, 800)}) {
      root->resize(size);
      QTest::qWait(50);
      root->grab().save(shots + QStringLiteral("/%1-%2x%3.png").arg(QString::fromLatin1(name)).arg(size.width()).arg(size.height()));
    }
    root->resize(540, 960);
  };
  root->_apply_new_table(6, 100);
  ASSERT_TRUE(until_actor(*root, 2));
  ASSERT_TRUE(spin_until([&] { return !root->ai().dialogue().empty(); }));
  EXPECT_TRUE(root->table_view()->speech().visible);
  EXPECT_EQ(root->table_view()->speech().seat, 1);
  EXPECT_EQ(root->table_view()->speech().text, QStringLiteral("这点筹码就想看下一张？"));
  root->_bot_step();
  ASSERT_TRUE(spin_until([&] { return decisions_.size() == 2; }));
  EXPECT_EQ(root->turn_line(), QStringLiteral("小敏 · 在线思考中…"));
  shoot("thinking");
  // A reply cut off at its limit is asked once more with a larger one, and the turn line says so.
  root->_toggle_pause();
  decide = [this](const ModelRequest&) {
    if (decisions_.size() % 2 == 1) return cut_off();
    Scripted silent;
    silent.mode = Scripted::Silent;
    return silent;
  };
  root->_toggle_pause();
  ASSERT_TRUE(spin_until([&] { return root->turn_line() == QStringLiteral("小敏 · 回复未完成，扩大额度重试中…"); }));
  // Cut off twice: the long length message, shortened on the bar.
  root->_toggle_pause();
  decide = [](const ModelRequest&) { return cut_off(); };
  root->_toggle_pause();
  ASSERT_TRUE(spin_until([&] { return !root->ai().error().empty(); }));
  AiBar& bar = *root->ai_bar();
  EXPECT_EQ(bar.text(), QStringLiteral("连接暂停 · ") + QString::fromStdString(ai::Wire::length_message(ai::Wire::LENGTH_LIMIT)));
  EXPECT_TRUE(bar.bar_button()->text().endsWith(QStringLiteral("…")));
  for (const QSize size : {QSize(540, 960), QSize(1280, 800)}) {
    root->resize(size);
    QTest::qWait(50);
    ActionDock& dock = *root->dock();
    const QRect turn = root->shown_rect(dock.turn_line());
    const QRect strip = root->shown_rect(bar.bar_button());
    const QRect row = root->shown_rect(bar.recovery_row());
    const QRect actions = root->shown_rect(dock.check_call_button());
    EXPECT_GE(strip.top(), turn.bottom()) << size.width();
    EXPECT_GE(row.top(), strip.bottom()) << size.width();
    EXPECT_LE(row.bottom(), actions.top()) << size.width();
    EXPECT_TRUE(root->shown_rect(root->table_view()).bottom() <= strip.top()) << size.width();
    // What the button shows fits inside it; a message too long for it ends in "…".
    EXPECT_LE(bar.bar_button()->fontMetrics().horizontalAdvance(bar.bar_button()->text()), bar.bar_button()->width());
  }
  shoot("error");
  bar.take_over_button()->click();
  shoot("taken-over");
  // The seat's details with its exchanges below them.
  root->_seat_details(2);
  EXPECT_FALSE(root->info()->inspector()->isHidden());
  shoot("details");
}

}  // namespace
}  // namespace qm
