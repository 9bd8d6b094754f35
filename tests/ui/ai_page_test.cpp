/*
 * Drives the AI settings page as a user would and checks its texts, its requests and the values it
 * would save. The rule tests call pure functions. The page tests fill the page with a profile
 * bank, act on its fields and buttons, then wait for an HTTP server on the loopback interface
 * whose replies each test scripts. Requests are asynchronous, so a text set by a press is read at
 * once, while a result is awaited with a timeout. Keys travel apart from the profiles throughout,
 * and several tests depend on that separation.
 */
#include "ui/ai_page.h"

#include <set>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "../ai/transport/loopback_server.h"
#include "qt_app.h"
#include "ui/touch_scroll.h"

namespace qm {
namespace {

using ai::test::LoopbackServer;
using ai::test::RecordedRequest;
using ai::test::Scripted;
using nlohmann::json;
namespace R = AiPageRules;

TEST(AiPageRules, ButtonAndRowTexts) {
  // An empty model name gives one of two prompts, chosen by the flag; a name that is set wins over
  // both.
  EXPECT_EQ(R::model_button_text("", false), QStringLiteral("等待获取模型  ›"));
  EXPECT_EQ(R::model_button_text("", true), QStringLiteral("选择模型  ›"));
  EXPECT_EQ(R::model_button_text("deepseek-flash", false), QStringLiteral("deepseek-flash  ›"));
  EXPECT_EQ(R::fetch_button_text(false, false), QStringLiteral("获取模型"));
  EXPECT_EQ(R::fetch_button_text(true, false), QStringLiteral("刷新模型"));
  // The second flag, a fetch in progress, decides before the first one does.
  EXPECT_EQ(R::fetch_button_text(true, true), QStringLiteral("取消获取"));
  // The id gets its own line when the name differs from it. An equal or empty name leaves a single
  // line with the id.
  EXPECT_EQ(R::row_text({"gpt-x", "GPT X", "chat"}, true), QStringLiteral("✓  GPT X\ngpt-x"));
  EXPECT_EQ(R::row_text({"gpt-x", "gpt-x", "chat"}, false), QStringLiteral("gpt-x"));
  EXPECT_EQ(R::row_text({"gpt-x", "", "chat"}, false), QStringLiteral("gpt-x"));
  EXPECT_EQ(R::count_line(3), QStringLiteral("3 个结果 · 上下滑动浏览，点选后返回"));
  EXPECT_EQ(R::chosen_status("m-1"), QStringLiteral("已选择 m-1，保存后生效。"));
  ai::ServiceProfile unnamed;
  unnamed.label = "";
  EXPECT_EQ(R::profile_item(unnamed), QStringLiteral("未命名模型"));
  EXPECT_EQ(R::memory_line(json{{"name", "阿岚"}, {"memory", {{"hands", 37}}}}), QStringLiteral("记忆：37 手 · 最近保留 8 手摘要"));
  // A hand count that is not a number is shown as 0 instead of raising an error.
  EXPECT_EQ(R::memory_line(json{{"memory", {{"hands", "many"}}}}), QStringLiteral("记忆：0 手 · 最近保留 8 手摘要"));
}

TEST(AiPageRules, SearchMatchesIdAndNameIgnoringCaseAndOuterBlanks) {
  const std::vector<ai::ModelEntry> models = {
      {"deepseek-flash", "DeepSeek Flash", "chat"}, {"qwen-plus", "通义千问 Plus", "chat"}, {"claude-x", "Claude X", "messages"}};
  // The expected numbers are positions in the list above, not model ids.
  const struct {
    QString search;
    std::vector<int> found;
  } cases[] = {{"", {0, 1, 2}},      {"  FLASH ", {0}}, {"千问", {1}},     {"plus", {1}},
               {"claude y", {}},     {"claude-x claude", {2}}, {"nothing", {}}};
  // The search text has its outer blanks cut and its case ignored. "claude-x claude" runs from the
  // id into the name, so the two are searched together; "claude y" finds nothing, so one matching
  // word is not enough.
  for (const auto& c : cases) EXPECT_EQ(R::filter(models, c.search), c.found) << c.search.toStdString();
}

TEST(AiPageRules, FetchingNeedsAValidAddressAKeyAndTheVisiblePage) {
  // All three conditions must hold. A key of blanks counts as missing, and plain http is accepted
  // for the loopback address but not for a remote host.
  const struct {
    std::string address, key;
    bool visible, allowed;
  } cases[] = {{"https://api.example.com/v1", "sk-1", true, true},  {"https://api.example.com/v1", "sk-1", false, false},
               {"https://api.example.com/v1", "   ", true, false}, {"http://remote.example/v1", "sk-1", true, false},
               {"", "sk-1", true, false},                           {"http://127.0.0.1:9/v1", "k", true, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(R::may_fetch(c.address, c.key, c.visible), c.allowed) << c.address << " [" << c.key << "] " << c.visible;
  }
  // Typing a model by hand is offered when the list itself is the trouble, as with 404 or 500. It
  // is not offered when the key or the quota was refused, nor when the address is not valid to
  // begin with.
  const struct {
    int status;
    std::string address;
    bool manual;
  } failures[] = {{401, "https://a.example/v1", false}, {403, "https://a.example/v1", false},
                  {429, "https://a.example/v1", false}, {404, "https://a.example/v1", true},
                  {500, "https://a.example/v1", true},  {0, "ftp://a.example", false}};
  for (const auto& f : failures) {
    EXPECT_EQ(R::offers_manual(json{{"error", "x"}, {"status", f.status}}, f.address), f.manual) << f.status;
  }
}

TEST(AiPageRules, UsageNamesEachModelWithItsAverageAndTheCaveat) {
  EXPECT_EQ(R::usage_text({}), QStringLiteral("本次运行尚无模型请求。"));
  // The average divides by the completed tasks, not by the requests: 5000 ms / 4 = 1.25 seconds.
  ai::UsageRecord busy{5, 4, 1, 5000, 1234, 3};
  // With no completed task the divisor is 1 and not 0, so 700 ms reads as 0.70 seconds.
  ai::UsageRecord idle{1, 0, 0, 700, 0, 0};
  // The statistics are keyed by address and model joined with a bar; the paragraph heading shows
  // the model part.
  EXPECT_EQ(R::usage_text({{"https://a.example/v1 | model-a", busy}, {"https://b.example/v1 | model-b", idle}}),
            QStringLiteral("model-a\nHTTP 请求 5 · 完成任务 4 · 失败任务 1\n平均 1.25 秒 · 已报告 1234 tokens（3 次返回用量，含重试）\n\n"
                           "model-b\nHTTP 请求 1 · 完成任务 0 · 失败任务 0\n平均 0.70 秒 · 已报告 0 tokens（0 次返回用量，含重试）\n\n"
                           "未返回用量的部分未知，具体费用以服务商账单为准。"));
}

TEST(AiPageRules, NewProfileIdsNeverRepeatOneTheBankHolds) {
  std::vector<ai::ServiceProfile> bank = ai::Services::normalize(json());
  EXPECT_EQ(R::new_profile_id(bank, 42), "model-42");
  // With 42 and 43 both taken, the search has to step over two ids in a row and end at 44.
  bank.push_back({"model-42", "x", {}, false});
  bank.push_back({"model-43", "y", {}, false});
  EXPECT_EQ(R::new_profile_id(bank, 42), "model-44");
}

// Types any text, one key event per character (QTest::keyClicks takes Latin-1 only).
void type(QWidget* widget, const QString& text) {
  // A line edit inserts the text carried by the event, so the key code may stay unknown.
  for (QChar ch : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Gives ids model-1 to model-count without names. Tests work out counts and positions from this
// numbering.
json model_list(int count) {
  json data = json::array();
  for (int i = 1; i <= count; ++i) data.push_back({{"id", "model-" + std::to_string(i)}});
  return {{"data", data}};
}

// A chat reply with token usage, so a successful connection test also leaves figures in the usage
// statistics.
json chat_reply(const std::string& content) {
  return {{"choices", json::array({{{"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", "stop"}}})},
          {"usage", {{"prompt_tokens", 12}, {"completion_tokens", 3}}}};
}

// The real page in a window, against a real HTTP server on the loopback interface.
class AiPageTest : public testing::Test, protected test::AppFirst {
 protected:
  // The server gets a small wrapper that looks up the handler at each request, so a test can
  // assign a new handler at any time after construction.
  AiPageTest()
      : server([this](const RecordedRequest& request) { return handler(request); }) {
    host.resize(540, 960);
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    scroll = new TouchScroll(&host);
    page = new AIPage(&host);
    // The page moves into the scroll area, as in the application; it is owned by its Qt parents
    // from here on.
    scroll->setWidget(page);
    column->addWidget(scroll);
    host.show();
    // Focus checks need an active window: hasFocus() is false for a widget in an inactive one.
    host.activateWindow();
    (void)QTest::qWaitForWindowActive(&host);
    EXPECT_TRUE(server.listening());
  }

  // Replaces the page's whole state with a single profile called "default". The key goes in by its
  // own argument, mapped by profile id, because the bank itself holds no keys.
  void fill(const std::string& address, const std::string& model = "", const std::string& key = "") {
    const json bank = json::array({{{"id", "default"}, {"label", "默认模型"}, {"service", {{"endpoint", address}, {"model", model}}}}});
    page->fill_bank(bank, json{{"default", key}}, json::object(), "");
  }

  // Counts from the start of the test unless the test has cleared the recorded requests.
  int requests_to(const std::string& path) const {
    return static_cast<int>(std::count_if(server.requests.begin(), server.requests.end(),
                                          [&](const RecordedRequest& r) { return r.path == path; }));
  }

  // click() does nothing on a disabled button and works on a hidden one, so both states are
  // checked first. A failed ASSERT here leaves this helper, not the calling test, which goes on.
  void press(QPushButton* button) {
    ASSERT_TRUE(button->isVisible()) << button->text().toStdString();
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    button->click();
  }

  // The default replies: three models for the list path, a passing connection check for everything
  // else. Declared before the server, so it is already built when the server starts and still
  // exists when the server is destroyed.
  std::function<Scripted(const RecordedRequest&)> handler = [](const RecordedRequest& request) {
    if (request.path == "/v1/models") return Scripted::json(200, model_list(3));
    return Scripted::json(200, chat_reply("{\"ok\":true}"));
  };
  QWidget host;
  // Plain pointers without ownership; the host deletes both widgets through the parent chain.
  TouchScroll* scroll = nullptr;
  AIPage* page = nullptr;
  LoopbackServer server;
};

TEST_F(AiPageTest, TypingAKeyFetchesOnceAfterTheLastKeystroke) {
  fill(server.base());
  // Watches the client that fetches lists. The spy's wait() also runs the event loop, which lets
  // the delay timer fire.
  QSignalSpy issued(&page->list_client(), &ai::Client::request_issued);
  QTest::keyClicks(page->key_field(), QStringLiteral("sk-ab"));
  QTest::qWait(700);  // a pause in the typing, shorter than the delay
  QElapsedTimer since_last;
  // The second burst must restart the delay. If the timer kept running from the first burst, the
  // request would leave about 700 ms too early and with half a key.
  QTest::keyClicks(page->key_field(), QStringLiteral("cd"));
  since_last.start();
  EXPECT_TRUE(page->fetch_timer().isActive());
  EXPECT_EQ(issued.count(), 0);
  ASSERT_TRUE(issued.wait(3000));
  // The clock starts just after the last key event, a moment later than the page's own timer, so
  // the comparison allows 50 ms.
  EXPECT_GE(since_last.elapsed(), R::FETCH_DELAY_MS - 50);
  QTRY_COMPARE_WITH_TIMEOUT(page->status_label()->text(),
                            QStringLiteral("已获取 3 个可选模型。可以直接保存，或先测试所选模型。"), 5000);
  EXPECT_FALSE(issued.wait(1500));  // and no second request
  ASSERT_EQ(requests_to("/v1/models"), 1);
  EXPECT_EQ(server.requests[0].method, "GET");
  // The header carries the key from both bursts, as it stood when the timer fired.
  EXPECT_EQ(server.requests[0].header("authorization"), "Bearer sk-abcd");
  // The first model of a list without any preference is chosen; the sheet may now open.
  EXPECT_EQ(page->values().model, "model-1");
  EXPECT_TRUE(page->model_button()->isEnabled());
  EXPECT_EQ(page->model_button()->text(), QStringLiteral("model-1  ›"));
  EXPECT_EQ(page->fetch_button()->text(), QStringLiteral("刷新模型"));
  EXPECT_TRUE(page->test_button()->isVisible());
}

TEST_F(AiPageTest, NothingIsFetchedWhileThePageIsHidden) {
  fill(server.base());
  QSignalSpy issued(&page->list_client(), &ai::Client::request_issued);
  // Typed while hidden: no timer at all.
  page->hide();
  // setText() does not emit textEdited, the signal for edits by a user, so the next line emits it
  // by hand. The page then sees an edit while it is hidden.
  page->key_field()->setText(QStringLiteral("sk-hidden"));
  emit page->key_field()->textEdited(page->key_field()->text());
  EXPECT_FALSE(page->fetch_timer().isActive());
  // Typed while shown, then hidden before the delay ends: the timer dies with the page.
  page->show();
  QTest::keyClicks(page->key_field(), QStringLiteral("x"));
  EXPECT_TRUE(page->fetch_timer().isActive());
  page->hide();
  EXPECT_FALSE(page->fetch_timer().isActive());
  // Waits 600 ms past the delay, long enough for a surviving timer to have fired and been noticed.
  EXPECT_FALSE(issued.wait(R::FETCH_DELAY_MS + 600));
  EXPECT_TRUE(server.requests.empty());
}

TEST_F(AiPageTest, AnotherHostClearsKeyAndModelWhileAnotherPathKeepsThem) {
  // The key and model belong to a host. A changed path on the same host keeps them; another host,
  // or another port on the same one, drops them so that a key is not sent to a different service.
  const struct {
    const char* name;
    bool replace;  // select everything and type the text, else append it
    QString typed;
    bool kept;
  } cases[] = {{"path", false, QStringLiteral("/beta"), true},
               {"trailing slash", false, QStringLiteral("/"), true},
               {"other host", true, QStringLiteral("https://other.example/v1"), false},
               {"port on the host", false, QString(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled again for each case, since the case before may have cleared the key and model. The
    // api is set to "messages", not the default, so that a reset can be seen.
    const json bank = json::array(
        {{{"id", "default"}, {"service", {{"endpoint", "https://first.example/v1"}, {"model", "claude-kept"}, {"api", "messages"}}}}});
    page->fill_bank(bank, json{{"default", "sk-first"}}, json::object(), "");
    QLineEdit* address = page->address_field();
    address->setFocus();
    if (std::string(c.name) == "port on the host") {
      address->setCursorPosition(static_cast<int>(QStringLiteral("https://first.example").size()));
      QTest::keyClicks(address, QStringLiteral(":8443"));
    } else {
      if (c.replace) address->selectAll();
      else address->end(false);
      QTest::keyClicks(address, c.typed);
    }
    EXPECT_EQ(page->key_field()->text().isEmpty(), !c.kept);
    EXPECT_EQ(page->values().model.empty(), !c.kept);
    // The api belongs to the model, so it falls back to "chat" when the model is dropped.
    EXPECT_EQ(page->values().api, c.kept ? "messages" : "chat");
    EXPECT_EQ(page->status_label()->text(), QStringLiteral("配置已修改，等待获取模型。"));
    // The stored key must follow the field: a cleared field may not leave the old key behind in
    // the values to be saved.
    EXPECT_EQ(page->key_values()["default"], c.kept ? "sk-first" : "");
  }
}

TEST_F(AiPageTest, ARefusedKeyShowsTheHttpMessageWithoutTheManualHint) {
  const struct {
    int status;
    QString shown;
    bool manual;
  } cases[] = {{401, QStringLiteral("HTTP 401 · 密钥无效或已过期"), false},
               {429, QStringLiteral("HTTP 429 · 请求限流或额度不足"), false},
               {404, QStringLiteral("HTTP 404 · 地址或模型不存在；服务不提供列表时可手动填写模型。"), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Answers every path with the status of the current case. The loop waits for the fetch to end
    // before it moves on, so the reference to the case stays valid.
    handler = [&](const RecordedRequest&) { return Scripted::json(c.status, json{{"error", {{"message", "no"}}}}); };
    fill(server.base(), "", "sk-wrong");
    press(page->fetch_button());
    // Read right after the press, before the event loop can deliver the reply, so the running
    // state is sure to be seen.
    EXPECT_EQ(page->fetch_button()->text(), QStringLiteral("取消获取"));
    EXPECT_EQ(page->status_label()->text(), QStringLiteral("正在获取模型…"));
    QTRY_VERIFY_WITH_TIMEOUT(!page->fetching(), 5000);
    EXPECT_EQ(page->status_label()->text(), c.shown);
    EXPECT_EQ(page->model_field()->isVisible(), c.manual);
    // A fetch that ended in failure still counts as one that was made, so the button offers a
    // refresh. A cancelled fetch goes back to the first wording, as the next test shows.
    EXPECT_EQ(page->fetch_button()->text(), QStringLiteral("刷新模型"));
  }
}

TEST_F(AiPageTest, PressingFetchWhileItRunsCancelsAndKeepsTheModel) {
  handler = [](const RecordedRequest&) {
    Scripted slow = Scripted::json(200, model_list(5));
    // Slow enough for the second press to come first; the wait of 2000 ms later in the test
    // outlasts it, so a late answer would be noticed.
    slow.delay_ms = 1500;
    return slow;
  };
  fill(server.base(), "kept-model", "sk-1");
  // Neither starting nor cancelling a fetch changes anything worth saving, so this spy must stay
  // at zero.
  QSignalSpy changed(page, &AIPage::changed);
  press(page->fetch_button());
  ASSERT_TRUE(page->fetching());
  EXPECT_EQ(page->fetch_button()->text(), QStringLiteral("取消获取"));
  press(page->fetch_button());
  EXPECT_FALSE(page->fetching());
  EXPECT_EQ(page->status_label()->text(), QStringLiteral("已取消获取，当前选择保留。"));
  EXPECT_EQ(page->fetch_button()->text(), QStringLiteral("获取模型"));
  EXPECT_EQ(page->values().model, "kept-model");
  // The late answer arrives at the server's pace and changes nothing.
  QTest::qWait(2000);
  EXPECT_EQ(page->values().model, "kept-model");
  EXPECT_TRUE(page->models().empty());
  EXPECT_EQ(page->status_label()->text(), QStringLiteral("已取消获取，当前选择保留。"));
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(AiPageTest, HidingThePageCancelsARunningRequest) {
  handler = [](const RecordedRequest&) {
    Scripted slow = Scripted::json(200, model_list(2));
    slow.delay_ms = 1500;
    return slow;
  };
  fill(server.base(), "", "sk-1");
  press(page->fetch_button());
  ASSERT_TRUE(page->fetching());
  page->hide();
  EXPECT_FALSE(page->fetching());
  // The wording differs from a cancel by the button, so the status tells the two ways apart.
  EXPECT_EQ(page->status_label()->text(), QStringLiteral("已取消连接，当前选择保留。"));
}

TEST_F(AiPageTest, TheTestButtonSendsNoGameDataAndReportsTheReplyCheck) {
  // The check accepts the JSON object bare or inside a code fence. A reply in prose proves that
  // the service answers, but fails the check and gets its own message.
  const struct {
    std::string content;
    QString shown;
  } cases[] = {{"{\"ok\":true}", QStringLiteral("连接成功，模型可用。保存后到“电脑对手”启用。")},
               {"```json\n{\"ok\": true}\n```", QStringLiteral("连接成功，模型可用。保存后到“电脑对手”启用。")},
               {"好的", QStringLiteral("服务已响应，但未通过回复检查；请重试或选择其他模型。")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // Cleared so that the count and index 0 below refer to this case's request.
    server.requests.clear();
    handler = [&](const RecordedRequest&) { return Scripted::json(200, chat_reply(c.content)); };
    fill(server.base(), "test-model", "sk-test");
    press(page->test_button());
    EXPECT_EQ(page->status_label()->text(), QStringLiteral("正在测试所选模型…"));
    // The button stays disabled while the test runs, so its becoming enabled again serves as the
    // sign that the reply has been handled.
    EXPECT_FALSE(page->test_button()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(page->test_button()->isEnabled(), 5000);
    EXPECT_EQ(page->status_label()->text(), c.shown);
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].path, "/v1/chat/completions");
    const json body = json::parse(server.requests[0].body);
    EXPECT_EQ(body["model"], "test-model");
    // Compares the whole list of messages, so a further message with game data would fail here.
    EXPECT_EQ(body["messages"], json::parse(R"([{"role":"system","content":"Return only a JSON object: {\"ok\":true}"},
                                               {"role":"user","content":"Connection test, no game data."}])"));
  }
  // A client failure is shown as the client words it.
  handler = [](const RecordedRequest&) { return Scripted::json(500, json::object()); };
  fill(server.base(), "test-model", "sk-test");
  press(page->test_button());
  QTRY_VERIFY_WITH_TIMEOUT(page->test_button()->isEnabled(), 8000);
  EXPECT_EQ(page->status_label()->text(), QStringLiteral("HTTP 500 · 服务暂不可用"));
}

TEST_F(AiPageTest, AddingCopiesTheShownProfileAndTheSeventeenthIsRefused) {
  fill("https://first.example/v1", "m-1", "sk-copied");
  // Created after fill(), so filling the page is not counted among the changes.
  QSignalSpy changed(page, &AIPage::changed);
  press(page->add_button());
  ASSERT_EQ(page->bank().size(), 2u);
  const ai::ServiceProfile added = page->bank()[1];
  EXPECT_EQ(page->shown_id(), added.id);
  EXPECT_TRUE(added.id.starts_with("model-"));
  EXPECT_EQ(added.label, "新模型档案");
  EXPECT_EQ(added.service.endpoint, "https://first.example/v1");
  EXPECT_EQ(added.service.model, "m-1");
  EXPECT_EQ(page->key_field()->text(), QStringLiteral("sk-copied"));
  EXPECT_EQ(page->profile_picker()->currentText(), QStringLiteral("新模型档案"));
  EXPECT_TRUE(page->delete_button()->isEnabled());
  // The bank already holds 2 profiles, so 14 more presses bring it to 16. With the first press
  // that makes 15 change signals.
  for (int i = 2; i < 16; ++i) press(page->add_button());
  ASSERT_EQ(page->bank().size(), 16u);
  EXPECT_EQ(changed.count(), 15);
  // The button remains pressable at the limit; the refusal shows in the status, with no new
  // profile and no change signal.
  press(page->add_button());
  EXPECT_EQ(page->bank().size(), 16u);
  EXPECT_EQ(page->status_label()->text(), QStringLiteral("最多保存 16 个模型档案。"));
  EXPECT_EQ(changed.count(), 15);
  // The ids are unique, and deleting goes back to "default", which cannot be deleted.
  std::set<std::string> ids;
  for (const ai::ServiceProfile& p : page->bank()) ids.insert(p.id);
  EXPECT_EQ(ids.size(), 16u);
  // The last added profile is the one shown, so that is the one removed.
  press(page->delete_button());
  EXPECT_EQ(page->bank().size(), 15u);
  EXPECT_EQ(page->shown_id(), "default");
  EXPECT_EQ(page->status_label()->text(), QStringLiteral("保存设置后删除；使用此档案的对手需要重新选择。"));
  EXPECT_FALSE(page->delete_button()->isEnabled());
}

TEST_F(AiPageTest, SwitchingProfilesStoresTheShownFieldsAndKeysStayOutOfTheBank) {
  fill("https://first.example/v1", "m-1", "sk-one");
  press(page->add_button());
  const std::string second = page->shown_id();
  page->name_field()->selectAll();
  type(page->name_field(), QStringLiteral("讲解教练"));
  page->address_field()->selectAll();
  // The new profile began as a copy with the key sk-one. Typing an address on another host clears
  // it, so the key typed next goes into an empty field.
  QTest::keyClicks(page->address_field(), QStringLiteral("https://second.example/v1"));
  // The blanks around the key are cut when it is stored; key_values() below holds "sk-two".
  QTest::keyClicks(page->key_field(), QStringLiteral("  sk-two "));
  page->profile_picker()->setCurrentIndex(0);
  // Setting the index in code does not emit activated, which Qt keeps for a choice by the user, so
  // the test emits it to trigger the switch.
  emit page->profile_picker()->activated(0);
  EXPECT_EQ(page->shown_id(), "default");
  EXPECT_EQ(page->address_field()->text(), QStringLiteral("https://first.example/v1"));
  EXPECT_EQ(page->key_field()->text(), QStringLiteral("sk-one"));
  EXPECT_EQ(page->status_label()->text(), QStringLiteral("已保留所选模型。可刷新列表或测试连接。"));
  EXPECT_EQ(page->profile_picker()->itemText(1), QStringLiteral("讲解教练"));
  const json bank = page->profile_values();
  ASSERT_EQ(bank.size(), 2u);
  EXPECT_EQ(bank[1]["label"], "讲解教练");
  EXPECT_EQ(bank[1]["service"]["endpoint"], "https://second.example/v1");
  // Searches the whole serialised bank, so a key would be found under any field name.
  EXPECT_EQ(bank.dump().find("sk-"), std::string::npos);
  EXPECT_EQ(page->key_values(), (json{{"default", "sk-one"}, {second, "sk-two"}}));
  // Forgets the keys of every profile, not just the shown one: the second id is gone, and the
  // shown profile reports an empty key.
  page->clear_secrets();
  EXPECT_TRUE(page->key_field()->text().isEmpty());
  EXPECT_EQ(page->key_values(), (json{{"default", ""}}));
}

TEST_F(AiPageTest, APresetSetsItsAddressAndDropsAKeyOfAnotherHost) {
  fill("https://first.example/v1", "m-1", "sk-first");
  page->provider_picker()->setCurrentIndex(1);
  // As with the profile picker, the user's choice has to be emitted by hand after the index is
  // set.
  emit page->provider_picker()->activated(1);
  EXPECT_EQ(page->address_field()->text(), QStringLiteral("https://api.deepseek.com"));
  // The preset points to another host, so the same rule applies as for a typed address: key and
  // model are dropped.
  EXPECT_TRUE(page->key_field()->text().isEmpty());
  EXPECT_TRUE(page->values().model.empty());  // the preset's model guides the choice after fetching
  EXPECT_EQ(page->hint_label()->text(), QStringLiteral("填入 DeepSeek 密钥后自动获取模型。"));
  EXPECT_EQ(page->status_label()->text(), QStringLiteral("填入此服务的密钥后会自动获取模型。"));
  // The custom preset changes nothing but the hint.
  page->provider_picker()->setCurrentIndex(0);
  emit page->provider_picker()->activated(0);
  // The address stays as the earlier preset left it, because the custom entry has no address of
  // its own to set.
  EXPECT_EQ(page->address_field()->text(), QStringLiteral("https://api.deepseek.com"));
  EXPECT_EQ(page->hint_label()->text(), QStringLiteral("填写地址与密钥，自动获取模型；也支持粘贴完整请求地址。"));
  // Typing an address identifies its provider.
  page->address_field()->selectAll();
  QTest::keyClicks(page->address_field(), QStringLiteral("https://api.openai.com/v1"));
  EXPECT_EQ(page->provider_picker()->currentIndex(), 2);
}

TEST_F(AiPageTest, TheModelSheetSearchesShowsSixtyAtATimeAndChoosesAModel) {
  handler = [](const RecordedRequest& request) {
    if (request.path != "/v1/models") return Scripted::json(404, json::object());
    json data = model_list(130);
    // The one entry that names its endpoints, and the last in the reply. Choosing it must switch
    // the api to "messages"; being listed first in the sheet shows that the list is sorted.
    data["data"].push_back({{"id", "claude-sonnet"}, {"name", "Claude Sonnet"}, {"supported_endpoints", {"/v1/messages"}}});
    return Scripted::json(200, data);
  };
  fill(server.base(), "model-5", "sk-1");
  press(page->fetch_button());
  QTRY_VERIFY_WITH_TIMEOUT(!page->models().empty(), 5000);
  EXPECT_EQ(page->values().model, "model-5");  // the current model is kept when listed
  QSignalSpy opened(page, &AIPage::picker_opened);
  press(page->model_button());
  ModelSheet* sheet = page->model_sheet();
  ASSERT_TRUE(sheet->isVisible());
  ASSERT_EQ(opened.count(), 1);
  EXPECT_TRUE(opened[0][0].toBool());
  EXPECT_EQ(sheet->heading(), QStringLiteral("选择模型"));
  EXPECT_EQ(sheet->count_label()->text(), QStringLiteral("131 个结果 · 上下滑动浏览，点选后返回"));
  // 131 models appear in steps of 60: 60, 120, then all 131, when the button for more goes away.
  EXPECT_EQ(sheet->row_buttons().size(), 60u);
  int marked = 0;
  for (QPushButton* row : sheet->row_buttons()) marked += row->text().startsWith(QStringLiteral("✓  ")) ? 1 : 0;
  EXPECT_EQ(marked, 1);
  // Numbers in ids are ordered by value. In plain text order model-10 and its like would come
  // before model-2, and model-5 would not be at position 5.
  EXPECT_EQ(sheet->row_buttons()[5]->text(), QStringLiteral("✓  model-5"));  // after claude-sonnet, model-1..4
  press(sheet->more_button());
  EXPECT_EQ(sheet->row_buttons().size(), 120u);
  press(sheet->more_button());
  EXPECT_EQ(sheet->row_buttons().size(), 131u);
  EXPECT_FALSE(sheet->more_button()->isVisible());
  // Typing resets the row count and filters by id and name.
  QTest::keyClicks(sheet->search_field(), QStringLiteral("model-1"));
  // Back to 60 after two presses had raised it, so a new search starts with a short list again.
  EXPECT_EQ(sheet->row_limit(), 60);
  EXPECT_EQ(sheet->count_label()->text(), QStringLiteral("42 个结果 · 上下滑动浏览，点选后返回"));  // 1, 10-19, 100-130
  // setText() emits textChanged but not textEdited, so the sheet filters after changes made in
  // code too, not just after typing.
  sheet->search_field()->setText(QStringLiteral("zzz"));
  EXPECT_TRUE(sheet->empty_label()->isVisible());
  EXPECT_EQ(sheet->empty_label()->text(), QStringLiteral("没有匹配的模型，换个关键词试试。"));
  EXPECT_TRUE(sheet->row_buttons().empty());
  sheet->search_field()->setText(QStringLiteral(" SONNET"));
  ASSERT_EQ(sheet->row_buttons().size(), 1u);
  EXPECT_EQ(sheet->row_buttons()[0]->text(), QStringLiteral("Claude Sonnet\nclaude-sonnet"));
  // Created after the searching, so the single signal expected below belongs to the choice of a
  // row.
  QSignalSpy changed(page, &AIPage::changed);
  press(sheet->row_buttons()[0]);
  EXPECT_FALSE(sheet->isVisible());
  ASSERT_EQ(opened.count(), 2);
  EXPECT_FALSE(opened[1][0].toBool());
  EXPECT_EQ(page->values().model, "claude-sonnet");
  EXPECT_EQ(page->values().api, "messages");
  EXPECT_EQ(page->status_label()->text(), QStringLiteral("已选择 claude-sonnet，保存后生效。"));
  EXPECT_EQ(changed.count(), 1);
  // Closing the sheet gives the focus back to the button that opened it, so keyboard use can
  // continue from there.
  EXPECT_TRUE(page->model_button()->hasFocus());
  // A typed id takes the wire of its list entry, an unknown one the chat wire.
  press(page->manual_button());
  ASSERT_TRUE(page->model_field()->isVisible());
  EXPECT_TRUE(page->model_field()->hasFocus());
  page->model_field()->selectAll();
  QTest::keyClicks(page->model_field(), QStringLiteral("model-7"));
  EXPECT_EQ(page->values().api, "chat");
  EXPECT_EQ(page->status_label()->text(), QStringLiteral("已修改模型，可测试后保存。"));
}

TEST_F(AiPageTest, TheLibraryReportsItsActionsWithTheTypedName) {
  // The ordered type keeps the companions as inserted, so the first name field belongs to
  // 1700000000-1.
  nlohmann::ordered_json companions = nlohmann::ordered_json::object();
  companions["1700000000-1"] = {{"name", "老周"}, {"memory", {{"hands", 12}}}};
  companions["1700000000-2"] = {{"name", "阿岚"}, {"memory", {{"hands", 0}}}};
  page->fill_library(companions);
  QSignalSpy actions(page, &AIPage::library_action);
  const QList<QLineEdit*> names = page->library()->findChildren<QLineEdit*>("companion_name");
  ASSERT_EQ(names.size(), 2);
  EXPECT_EQ(names[0]->text(), QStringLiteral("老周"));
  names[0]->selectAll();
  // The new name is typed but not confirmed; the actions must read it from the field when a button
  // is pressed.
  type(names[0], QStringLiteral("周先生"));
  for (const QString& text : {QStringLiteral("重命名"), QStringLiteral("清空记忆"), QStringLiteral("删除")}) {
    for (QPushButton* b : page->library()->findChildren<QPushButton*>()) {
      // Both rows have buttons with the same captions, so the right one is the one that shares its
      // parent with the name field.
      if (b->text() == text && b->parentWidget() == names[0]->parentWidget()) b->click();
    }
  }
  ASSERT_EQ(actions.count(), 3);
  const QStringList kinds = {"rename", "clear", "delete"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(actions[i][0].toString(), kinds[i]);
    EXPECT_EQ(actions[i][1].toString(), QStringLiteral("1700000000-1"));
    // Each action carries the typed name along with the id, even those that don't rename.
    EXPECT_EQ(actions[i][2].toString(), QStringLiteral("周先生"));
  }
  bool hands_shown = false;
  for (QLabel* l : page->library()->findChildren<QLabel*>()) hands_shown |= l->text() == QStringLiteral("记忆：12 手 · 最近保留 8 手摘要");
  EXPECT_TRUE(hands_shown);
  page->fill_library(nlohmann::ordered_json::object());
  // Polled, because a widget released with deleteLater() can still be found until the event loop
  // has run.
  QTRY_VERIFY(page->library()->findChildren<QLineEdit*>().isEmpty());
  bool empty_shown = false;
  for (QLabel* l : page->library()->findChildren<QLabel*>()) empty_shown |= l->isVisible() && l->text() == QStringLiteral("尚未保存陪练");
  EXPECT_TRUE(empty_shown);
}

TEST_F(AiPageTest, TheRememberSwitchIsOffAndDisabledWithoutTheVault) {
  fill(server.base(), "m", "sk");
  EXPECT_FALSE(page->remember_toggle()->isEnabled());
  bool noted = false;
  for (QLabel* l : page->findChildren<QLabel*>()) noted |= l->isVisible() && l->text() == R::VAULT_MISSING;
  EXPECT_TRUE(noted);
  // The page starts without a vault, and the host reports it as available through this call;
  // before it the switch can't be pressed.
  page->set_vault_available(true);
  press(page->remember_toggle());
  EXPECT_TRUE(page->remember());
  EXPECT_EQ(page->profile_values()[0]["remember"], true);
  // Any edit of address or key switches it off again.
  QTest::keyClicks(page->key_field(), QStringLiteral("x"));
  // A changed key needs a fresh decision to remember it, so consent given for the old key does not
  // carry over.
  EXPECT_FALSE(page->remember());
  // Table talk is part of the service.
  press(page->speech_toggle());
  // Talk was on before the press, as a service filled in without this field has it on by default.
  EXPECT_FALSE(page->values().speech);
  EXPECT_EQ(page->profile_values()[0]["service"]["speech"], false);
}

TEST_F(AiPageTest, UsageShowsTheRunsStatisticsOnRequest) {
  page->set_usage_source([] { return QStringLiteral("本次运行尚无模型请求。"); });
  press(page->usage_button());
  EXPECT_TRUE(page->usage_label()->isVisible());
  EXPECT_EQ(page->usage_label()->text(), QStringLiteral("本次运行尚无模型请求。"));
  // Without a source the client's own statistics are read: a test adds its model's paragraph.
  page->set_usage_source({});
  // No other test here uses this model name, so the count of 1 below can't include their requests.
  fill(server.base(), "usage-model", "sk");
  press(page->test_button());
  QTRY_VERIFY_WITH_TIMEOUT(page->test_button()->isEnabled(), 5000);
  // The second press reads the figures anew; the text from the first one must not stay.
  press(page->usage_button());
  EXPECT_TRUE(page->usage_label()->text().contains(QStringLiteral("usage-model\nHTTP 请求 1 · 完成任务 1 · 失败任务 0")));
  EXPECT_TRUE(page->usage_label()->text().endsWith(QStringLiteral("未返回用量的部分未知，具体费用以服务商账单为准。")));
}

// Renders the page and its sheet at the phone column and in a desktop window; writes PNGs to
// $QM_SCREENSHOT_DIR when set. No control may stick out of the page.
TEST_F(AiPageTest, ThePageAndItsSheetFitThePhoneColumnAndADesktopWindow) {
  const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  handler = [](const RecordedRequest&) {
    json data = json::array();
    // 70 models exceed the first 60 rows, so the button for more is present at the end of the
    // list. Every second name is empty, which mixes rows of one and two lines.
    for (int i = 1; i <= 70; ++i) {
      data.push_back({{"id", "vendor/model-" + std::to_string(i)}, {"name", i % 2 ? "对话模型 " + std::to_string(i) : ""}});
    }
    return Scripted::json(200, json{{"data", data}});
  };
  fill(server.base(), "", "sk-shot");
  press(page->fetch_button());
  QTRY_VERIFY_WITH_TIMEOUT(!page->models().empty(), 5000);
  for (QSize size : {QSize(540, 960), QSize(1280, 800)}) {
    host.resize(size);
    QTest::qWait(20);
    for (QWidget* w : page->findChildren<QWidget*>()) {
      // Geometry is relative to the parent, so comparing it with the page's width makes sense for
      // direct children alone.
      if (!w->isVisible() || w->parentWidget() != page) continue;
      EXPECT_LE(w->geometry().right(), page->width()) << w->metaObject()->className();
    }
    const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    if (!dir.isEmpty()) host.grab().save(dir + "/ai_page_" + name + ".png");
    page->open_model_sheet();
    QTest::qWait(20);
    EXPECT_TRUE(host.rect().contains(page->model_sheet()->panel()->geometry()));
    if (!dir.isEmpty()) host.grab().save(dir + "/model_sheet_" + name + ".png");
    auto* list = qobject_cast<TouchScroll*>(page->model_sheet()->scroll_area());
    ASSERT_NE(list, nullptr);
    // Jumps to the largest offset, so the last picture shows the end of the list with the button
    // for more.
    list->reset_scroll(list->max_offset());
    QTest::qWait(20);
    EXPECT_TRUE(page->model_sheet()->more_button()->isVisible());
    if (!dir.isEmpty()) host.grab().save(dir + "/model_sheet_end_" + name + ".png");
    // Closed before the next size, so the sheet is opened and laid out afresh there.
    page->model_sheet()->close_sheet();
  }
}

}  // namespace
}  // namespace qm
