/*
 * Builds recorded model attempts by hand and checks how the request inspector shows them as list
 * rows, a detail page and clipboard text. The text rules are called directly. The widget tests
 * feed a packed array of attempts to open(), press a row, read the detail widgets and go back, so
 * the buttons and labels must be fetched again after each step that rebuilds them. Locking depends
 * on the hand number in the entry compared with the current hand given to open(). The last test
 * puts the inspector inside its host sheet and checks what the sheet hides and restores around a
 * detail page.
 */
#include "ui/ai_inspector.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include "ai/trace_log.h"
#include "qt_app.h"
#include "ui/info_sheet.h"

namespace qm {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
namespace R = InspectorRules;

// Planted in the entry and also handed to the trace as a secret to mask, so a later search for
// this exact text shows whether masking happened.
constexpr const char* KEY = "sk-live-0123456789abcdef";

// One attempt as the model client records it, finished unless the state says otherwise.
ordered_json attempt(int serial, int seat, long long hand, const std::string& state = "complete",
                     const std::string& purpose = "decision") {
  ordered_json entry;
  // The serial is what tells entries apart: serial 1 gives "7:1", which the clipboard tests look
  // for.
  entry["id"] = "7:" + std::to_string(serial);
  entry["context"] = {{"seat", seat}, {"hand", hand}, {"phase", "flop"}, {"event", 9}, {"purpose", purpose}};
  entry["model"] = "deepseek-flash";
  entry["url"] = "https://api.example.com/v1/chat/completions";
  // json::array keeps messages a list, here with one object in it; bare braces alone could be read
  // as an object or an array depending on their content.
  entry["request"] = {{"model", "deepseek-flash"}, {"messages", json::array({{{"role", "user"}, {"content", "底牌 Ah Kd"}}})}};
  entry["attempt"] = 1;
  entry["limit"] = 4096;
  entry["state"] = state;
  entry["started"] = 1700000000.5;
  // A pending attempt lacks these keys altogether instead of holding empty values, so the text
  // rules must cope with absent fields. There is no count of reasoning tokens even in a finished
  // one, which is why reply_line shows 未知 for it.
  if (state != "pending") {
    entry["error"] = "";
    entry["response"] = "{\"action\":\"call\"}";
    entry["usage"] = {{"input_tokens", 812}, {"output_tokens", 9}};
    entry["finish_reason"] = "stop";
    entry["http_status"] = 200;
    entry["elapsed_ms"] = 1534;
  }
  return entry;
}

// Starts from an explicit array, so no entries would give an empty list and not null. The ordered
// type keeps the keys as they were inserted, which the clipboard test relies on.
ordered_json as_list(const std::vector<ordered_json>& entries) {
  ordered_json list = ordered_json::array();
  for (const ordered_json& e : entries) list.push_back(e);
  return list;
}

TEST(InspectorRules, ListAndDetailLines) {
  ordered_json entry = attempt(1, 2, 4);
  EXPECT_EQ(R::entry_text(entry, 9), QStringLiteral("第 4 手 · 翻牌 · 决策 · 已回复\ndeepseek-flash · 尝试 1  ›"));
  // Without a hand in its context the entry takes the second argument, here 9. A phase that has no
  // text, such as "showdown", leaves its place empty, hence the two separators in a row.
  entry["context"].erase("hand");
  entry["context"]["purpose"] = "speech";
  entry["context"]["phase"] = "showdown";
  entry["state"] = "retrying";
  EXPECT_EQ(R::entry_text(entry, 9), QStringLiteral("第 9 手 ·  · 发言 · 自动重试\ndeepseek-flash · 尝试 1  ›"));
  // The last pair stands for a state the rules don't know; it must still get a text.
  const std::pair<std::string, QString> states[] = {{"pending", "请求中"}, {"complete", "已回复"}, {"error", "失败"},
                                                    {"retrying", "自动重试"}, {"cancelled", "已取消"}, {"odd", "未知"}};
  for (const auto& [state, text] : states) EXPECT_EQ(R::state_text(state), text) << state;
  const std::pair<std::string, QString> phases[] = {{"preflop", "翻牌前"}, {"flop", "翻牌"}, {"turn", "转牌"},
                                                    {"river", "河牌"}, {"complete", "结束"}, {"idle", ""}};
  for (const auto& [phase, text] : phases) EXPECT_EQ(R::phase_text(phase), text) << phase;

  // 1534 ms is divided by 1000 and shown with two decimals: 1.53.
  EXPECT_EQ(R::attempt_line(attempt(1, 2, 4)), QStringLiteral("第 1 次尝试 · 生成上限 4096 tokens · 耗时 1.53 秒"));
  EXPECT_EQ(R::attempt_line(attempt(1, 2, 4, "pending")), QStringLiteral("第 1 次尝试 · 生成上限 4096 tokens · 耗时 尚未结束"));
  EXPECT_EQ(R::reply_line(attempt(1, 2, 4)), QStringLiteral("HTTP：200 · 结束原因：stop\n输入 812 / 输出 9 / 推理 未知 tokens"));
  EXPECT_EQ(R::reply_line(attempt(1, 2, 4, "pending")), QStringLiteral("HTTP：未知 · 结束原因：未报告\n输入 未知 / 输出 未知 / 推理 未知 tokens"));
  EXPECT_EQ(R::talk_text(json{{"seat", 2}, {"text", "这把我跟了"}, {"event", 14}}), QStringLiteral("“这把我跟了”\n行动步骤 14"));
  // The third line has its seat as the string "2". It must not match the number 2, so the result
  // holds the elements at 1 and 3, in their old order.
  const json dialogue = json::array({{{"seat", 1}, {"text", "a"}, {"event", 3}}, {{"seat", 2}, {"text", "b"}, {"event", 5}},
                                     {{"seat", "2"}, {"text", "c"}, {"event", 6}}, {{"seat", 2}, {"text", "d"}, {"event", 8}}});
  EXPECT_EQ(R::seat_dialogue(dialogue, 2), json::array({dialogue[1], dialogue[3]}));
}

// The order of construction matters: bases come before members, so AppFirst is set up before the
// inspector. Qt allows no widget to be built before the application object exists.
class AiInspectorTest : public testing::Test, protected test::AppFirst {
 protected:
  AiInspectorTest() {
    inspector.resize(500, 800);
    // A child widget reports isVisible() as false until its window is shown, so the visibility
    // checks in these tests depend on this call.
    inspector.show();
  }
  AiInspector inspector;
};

TEST_F(AiInspectorTest, AnEchoedKeyIsShownMaskedAndCopiedMasked) {
  ai::Trace trace;
  ordered_json echoed = attempt(1, 3, 2);
  // Two different secrets: KEY is named to the trace below, while the bearer token is not and has
  // to be recognised by its form.
  echoed["response"] = std::string("你的密钥是 ") + KEY + "，头部 Authorization: Bearer abc.DEF-123_x";
  // A field of this name must vanish with its value, not just be masked; the check on "api_key"
  // further down covers that.
  echoed["request"]["api_key"] = KEY;
  echoed["request"]["messages"][0]["content"] = std::string("key=") + KEY;
  trace.append(echoed, {KEY});
  trace.append(attempt(2, 1, 2), {KEY});  // another seat's
  // The entry belongs to hand 2, which is also the current hand, but the fourth argument says that
  // hand is complete. Its texts are therefore unlocked and can be read and copied. for_seat(3)
  // leaves out the entry of seat 1.
  inspector.open(as_list(trace.for_seat(3)), json::array(), 2, true, 3);
  ASSERT_EQ(inspector.request_buttons().size(), 1u);
  inspector.request_buttons()[0]->click();
  ASSERT_TRUE(inspector.detail_shown());
  const QString response = inspector.response_text()->toPlainText();
  const QString request = inspector.request_text()->toPlainText();
  EXPECT_TRUE(response.contains(QStringLiteral("[已隐藏密钥]"))) << response.toStdString();
  for (const QString& shown : {response, request}) {
    EXPECT_FALSE(shown.contains(QString::fromLatin1(KEY))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("abc.DEF"))) << shown.toStdString();
  }
  EXPECT_FALSE(request.contains(QStringLiteral("api_key")));
  // Emptied first, so text left by an earlier copy can't pass for the result of this one.
  QGuiApplication::clipboard()->clear();
  inspector.copy_button()->click();
  const QString copied = QGuiApplication::clipboard()->text();
  ASSERT_FALSE(copied.isEmpty());
  EXPECT_FALSE(copied.contains(QString::fromLatin1(KEY)));
  EXPECT_TRUE(copied.contains(QStringLiteral("[已隐藏密钥]")));
  // The whole entry, indented by two spaces, in the order it was recorded.
  const json parsed = json::parse(copied.toStdString());
  EXPECT_EQ(parsed["id"], "7:1");
  // The order is checked on the raw text because the parsed json type sorts its keys and would put
  // "context" before "id".
  EXPECT_TRUE(copied.startsWith(QStringLiteral("{\n  \"id\": \"7:1\",\n  \"context\"")));
}

TEST_F(AiInspectorTest, RequestAndReplyOfTheHandInPlayStayHidden) {
  // The texts are locked in one combination: the entry's hand equals the current hand and that
  // hand is not complete. The three rows change one condition at a time.
  const struct {
    const char* name;
    long long entry_hand, current_hand;
    bool complete, unlocked;
  } cases[] = {{"current hand running", 5, 5, false, false},
               {"current hand complete", 5, 5, true, true},
               {"earlier hand", 4, 5, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ordered_json failed = attempt(1, 2, c.entry_hand, "error");
    failed["error"] = "HTTP 429 · 请求限流或额度不足";
    // When both are present, the outcome is what the page shows. It differs from the error by its
    // prefix, so the label search below can tell which one was used.
    failed["outcome"] = "未执行：HTTP 429 · 请求限流或额度不足";
    // A new spy for each case, so its counts start at zero although the inspector is shared: one
    // signal for entering the detail, a second for leaving it.
    QSignalSpy navigated(&inspector, &AiInspector::navigated);
    inspector.open(as_list({failed}), json::array(), c.current_hand, c.complete, 2);
    inspector.request_buttons()[0]->click();
    ASSERT_EQ(navigated.count(), 1);
    EXPECT_TRUE(navigated[0][0].toBool());
    // Figures always show.
    const QString summary = inspector.summary_label()->text();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("deepseek-flash\nhttps://api.example.com/v1/chat/completions\n第 1 次尝试")));
    EXPECT_TRUE(summary.contains(QStringLiteral("HTTP：200 · 结束原因：stop")));
    bool error_shown = false;
    // The label is found by its text among the visible ones, so it may sit anywhere on the page.
    for (QLabel* l : inspector.findChildren<QLabel*>()) {
      error_shown |= l->isVisible() && l->text() == QStringLiteral("未执行：HTTP 429 · 请求限流或额度不足");
    }
    EXPECT_TRUE(error_shown);
    EXPECT_EQ(inspector.locked_label()->isVisible(), !c.unlocked);
    EXPECT_EQ(inspector.request_text()->isVisible(), c.unlocked);
    EXPECT_EQ(inspector.copy_button()->isVisible(), c.unlocked);
    // Looks at the content as well as the visibility: a locked page must not keep the texts in its
    // hidden widgets either.
    EXPECT_EQ(inspector.request_text()->toPlainText().contains(QStringLiteral("底牌 Ah Kd")), c.unlocked);
    EXPECT_EQ(inspector.response_text()->toPlainText().contains(QStringLiteral("call")), c.unlocked);
    EXPECT_FALSE(inspector.requests_tab()->isVisible());
    inspector.back_button()->click();
    EXPECT_FALSE(inspector.detail_shown());
    ASSERT_EQ(navigated.count(), 2);
    EXPECT_FALSE(navigated[1][0].toBool());
    EXPECT_TRUE(inspector.requests_tab()->isVisible());
  }
  // A reply without visible text says so.
  ordered_json silent = attempt(1, 2, 1);
  // The response key exists but is blank. Hand 1 is not the current hand 2, so the notice comes
  // from the empty reply and not from the lock.
  silent["response"] = "";
  inspector.open(as_list({silent}), json::array(), 2, false, 2);
  inspector.show_detail(0);
  EXPECT_EQ(inspector.response_text()->toPlainText(), QStringLiteral("没有返回可见回复。"));
}

TEST_F(AiInspectorTest, RequestsListNewestFirstTwentyAtATime) {
  std::vector<ordered_json> entries;
  for (int i = 1; i <= 45; ++i) {
    ordered_json e = attempt(i, 4, i);  // hand i, so the label tells the order
    entries.push_back(e);
  }
  // The current hand is 46, beyond the 45 entries, so no row is locked when its detail is opened.
  inspector.open(as_list(entries), json::array(), 46, false, 4);
  EXPECT_EQ(inspector.tab(), AiInspector::Tab::Requests);
  EXPECT_EQ(inspector.note_label()->text(), R::REQUESTS_NOTE);
  ASSERT_EQ(inspector.request_buttons().size(), 20u);
  EXPECT_TRUE(inspector.request_buttons()[0]->text().startsWith(QStringLiteral("第 45 手")));
  // Newest first means row n shows hand 45 - n, so row 19 is hand 26. Each press adds up to 20
  // rows: 20, 40, then the remaining 45.
  EXPECT_TRUE(inspector.request_buttons()[19]->text().startsWith(QStringLiteral("第 26 手")));
  ASSERT_TRUE(inspector.more_button()->isVisible());
  EXPECT_EQ(inspector.more_button()->text(), QStringLiteral("查看更多请求"));
  inspector.more_button()->click();
  EXPECT_EQ(inspector.request_buttons().size(), 40u);
  inspector.more_button()->click();
  ASSERT_EQ(inspector.request_buttons().size(), 45u);
  EXPECT_TRUE(inspector.request_buttons()[44]->text().startsWith(QStringLiteral("第 1 手")));
  EXPECT_FALSE(inspector.more_button()->isVisible());
  // The detail of a listed row is that row's entry.
  inspector.request_buttons()[44]->click();
  EXPECT_TRUE(inspector.request_text()->toPlainText().contains(QStringLiteral("deepseek-flash")));
  QGuiApplication::clipboard()->clear();
  inspector.copy_button()->click();
  EXPECT_EQ(json::parse(QGuiApplication::clipboard()->text().toStdString())["id"], "7:1");
}

TEST_F(AiInspectorTest, ClearingEmptiesTheListAndAsksTheHostToClearTheTrace) {
  inspector.open(as_list({attempt(1, 2, 1), attempt(2, 2, 1)}), json::array(), 1, false, 2);
  // The inspector empties its own list at once and reports the wish by signal. Here no host
  // answers, so the empty list is its own doing.
  QSignalSpy cleared(&inspector, &AiInspector::clear_requested);
  ASSERT_TRUE(inspector.clear_button()->isVisible());
  EXPECT_EQ(inspector.clear_button()->text(), QStringLiteral("清空本桌请求记录"));
  inspector.clear_button()->click();
  EXPECT_EQ(cleared.count(), 1);
  EXPECT_TRUE(inspector.request_buttons().empty());
  EXPECT_EQ(inspector.empty_label()->text(), QStringLiteral("这位对手还没有请求记录。"));
  EXPECT_TRUE(inspector.empty_label()->isVisible());
  EXPECT_FALSE(inspector.clear_button()->isVisible());
}

TEST_F(AiInspectorTest, ASeatWithoutRequestsOpensOnItsTableTalk) {
  const json dialogue = json::array({{{"seat", 1}, {"text", "别人的"}, {"event", 3}}, {{"seat", 2}, {"text", "我先看看"}, {"event", 5}}});
  // With no requests the talk tab is chosen on opening. The line of seat 1 must be filtered out,
  // which leaves one label.
  inspector.open(ordered_json::array(), dialogue, 3, false, 2);
  EXPECT_EQ(inspector.tab(), AiInspector::Tab::Talk);
  EXPECT_EQ(inspector.note_label()->text(), QStringLiteral("本手该对手的公开发言；点气泡也能回到这里。"));
  ASSERT_EQ(inspector.talk_labels().size(), 1u);
  EXPECT_EQ(inspector.talk_labels()[0]->text(), QStringLiteral("“我先看看”\n行动步骤 5"));
  inspector.requests_tab()->click();
  EXPECT_EQ(inspector.tab(), AiInspector::Tab::Requests);
  EXPECT_TRUE(inspector.talk_labels().empty());
  EXPECT_EQ(inspector.empty_label()->text(), QStringLiteral("这位对手还没有请求记录。"));
  // With neither requests nor talk, the empty text is the one for talk, not the one for requests.
  inspector.open(ordered_json::array(), json::array(), 3, false, 5);
  EXPECT_EQ(inspector.empty_label()->text(), QStringLiteral("这手暂时还没有发言。"));
}

TEST(InfoSheetInspector, TheTallerSheetStepsAsideForADetailPage) {
  // There is no fixture here, so the application has to be created before the first widget.
  test::app();
  QWidget host;
  host.resize(540, 960);
  // Declared after its parent on purpose. Locals are destroyed in reverse order, so the sheet
  // leaves the host first; the other way round the host would delete a widget that lives on the
  // stack.
  InfoSheet sheet(&host);
  host.show();
  const QString details = QStringLiteral("小夏 · 标准 · 均衡\n剩余筹码 99 BB\n\n底牌：未公开");
  sheet.show_info(QStringLiteral("小夏 · 座位详情"), details, 1, true);
  sheet.show_inspector(json::array({json(attempt(1, 1, 1))}), json::array(), 2, false, 1, QStringLiteral("deepseek-flash"));
  EXPECT_EQ(sheet.preferred_height, InfoRules::INSPECTOR_HEIGHT);
  // The model line goes in after the first line of the details, and the rest keeps its order.
  EXPECT_EQ(sheet.text(), QStringLiteral("小夏 · 标准 · 均衡\nAI 模型：deepseek-flash\n剩余筹码 99 BB\n\n底牌：未公开"));
  ASSERT_TRUE(sheet.inspector()->isVisible());
  EXPECT_EQ(sheet.inspector()->seat(), 1);
  // Shown again with the model already named: the line is not repeated.
  sheet.show_inspector(ordered_json::array({attempt(1, 1, 1)}), json::array(), 2, false, 1, QStringLiteral("deepseek-flash"));
  EXPECT_EQ(sheet.text().count(QStringLiteral("AI 模型：")), 1);
  sheet.inspector()->request_buttons()[0]->click();
  // The detail page takes over the room of the sheet's own text and button; going back must
  // restore both.
  EXPECT_FALSE(sheet.text_label()->isVisible());
  EXPECT_FALSE(sheet.configure_button()->isVisible());
  sheet.inspector()->back_button()->click();
  EXPECT_TRUE(sheet.text_label()->isVisible());
  EXPECT_TRUE(sheet.configure_button()->isVisible());
  // A plain details sheet has no inspector.
  sheet.show_info(QStringLiteral("本手行动记录"), QStringLiteral("牌局 ID"), -1, false);
  EXPECT_FALSE(sheet.inspector()->isVisible());
  EXPECT_EQ(sheet.preferred_height, InfoRules::HEIGHT);

  // Screenshots at the phone column and in a desktop window ($QM_SCREENSHOT_DIR).
  const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  std::vector<ordered_json> many;
  // 24 entries are more than one page of 20. Hands run from 1 to 5 (1 + 24 / 5 = 5), every third
  // entry is a speech, and the last one is still pending, so the picture shows varied rows.
  for (int i = 1; i <= 24; ++i) many.push_back(attempt(i, 1, 1 + i / 5, i == 24 ? "pending" : "complete", i % 3 ? "decision" : "speech"));
  for (QSize size : {QSize(540, 960), QSize(1280, 800)}) {
    host.resize(size);
    sheet.show_info(QStringLiteral("小夏 · 座位详情"), details, 1, true);
    sheet.show_inspector(as_list(many), json::array(), 6, false, 1, QStringLiteral("deepseek-flash"));
    // Lets the event loop apply the new size and layout before the geometry is read.
    QTest::qWait(20);
    EXPECT_TRUE(host.rect().contains(sheet.panel()->geometry()));
    const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    if (!dir.isEmpty()) host.grab().save(dir + "/inspector_list_" + name + ".png");
    sheet.inspector()->show_detail(3);
    QTest::qWait(20);
    if (!dir.isEmpty()) host.grab().save(dir + "/inspector_detail_" + name + ".png");
  }
}

}  // namespace
}  // namespace qm
