/*
 * Checks the settings screen at two levels: first the SettingsRules functions alone, then the real
 * widget inside a plain host window. A screen test hands a JSON set of values to open(), works the
 * controls, and reads the outcome from values(), dirty(), the labels, or the applied and cancelled
 * signals. The test stands in for the root: it supplies keys and the companion library through
 * set_keys and set_companions, and hides the screen itself after a save. Edits stay inside the
 * screen until the save button emits applied, while library actions go out at once through their
 * own signal.
 */
#include "ui/settings_screen.h"

#include <set>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <QDir>
#include <QLineEdit>

#include "../ai/transport/loopback_server.h"
#include "qt_app.h"
#include "ui/ai_page.h"
#include "ui/opponent_editor.h"
#include "ui/preferences.h"
#include "ui/touch_scroll.h"

namespace qm {
namespace {

using nlohmann::json;
namespace R = SettingsRules;

// The texts are compared literally, so any change of wording has to be made here too. The loop
// indexes the expected list up to PAGE_COUNT, so a new page needs its own pair at the same
// position.
TEST(SettingsRules, CategoriesHeadingsAndTheSaveState) {
  const std::vector<std::pair<QString, QString>> expected = {
      {"对局节奏", "行动间隔、弃牌快进"},          {"外观与显示", "BB / 筹码、牌桌配色、花色与动画"},
      {"操作保护", "全押确认与返回规则"},          {"教练与教学", "悬浮教练、提示时机、复盘教学"},
      {"电脑对手", "默认难度、每位对手、激进程度"}, {"数据与备份", "导入和导出牌局与学习记录"},
      {"AI 服务与陪练", "连接模型、管理长期陪练"},  {"牌力评测", "独立测试本地电脑与在线模型"},
      {"声音与性能", "提示音、震动与省电模式"}};
  for (int page = 0; page < R::PAGE_COUNT; ++page) {
    EXPECT_EQ(R::categories()[page].name, expected[page].first);
    EXPECT_EQ(R::index_text(page), expected[page].first + "  ›\n" + expected[page].second);
    EXPECT_EQ(R::heading(page), expected[page].first);
    EXPECT_EQ(R::back_text(page), QStringLiteral("‹ 分类"));
  }
  // INDEX stands for the category list rather than a page. Its back text differs because going
  // back from there leaves the screen, while a page returns to the categories.
  EXPECT_EQ(R::heading(R::INDEX), QStringLiteral("设置"));
  EXPECT_EQ(R::back_text(R::INDEX), QStringLiteral("‹ 返回"));
  EXPECT_EQ(R::toggle_text(true), QStringLiteral("已开启  ✓"));
  EXPECT_EQ(R::toggle_text(false), QStringLiteral("已关闭  —"));
  EXPECT_EQ(R::summary(true), QStringLiteral("有未保存的修改 · 取消会放弃本次修改"));
  EXPECT_EQ(R::summary(false), QStringLiteral("没有待保存的修改"));
  EXPECT_EQ(R::cancel_text(true), QStringLiteral("取消修改"));
  EXPECT_EQ(R::cancel_text(false), QStringLiteral("返回"));
  EXPECT_EQ(R::context_line(true), QStringLiteral("当前牌桌暂停中 · 保存后返回原来的位置"));
  EXPECT_EQ(R::context_line(false), QStringLiteral("应用于本机的所有练习桌"));
}

// The rows and the file's rules describe the same keys: a stored value always has a control
// that can show it, and a control never offers a value the file would refuse.
TEST(SettingsRules, EveryStoredUiKeyHasOneRowOfItsKind) {
  // Collects the distinct keys that found a row, for the count comparison after the loop.
  std::set<std::string> keys;
  for (const Preferences::UiKey& key : Preferences::UI_KEYS) {
    const R::Row* row = R::row(std::string(key.key));
    // An assertion that stops the test, because the row is dereferenced right below.
    ASSERT_NE(row, nullptr) << key.key;
    keys.insert(std::string(key.key));
    // bb is stored as true or false but shown as a picker with two choices, so it has to be
    // singled out before the general boolean case, which expects no choices.
    if (key.key == "bb") {
      EXPECT_EQ(row->choices, QStringList({"筹码金额", "大盲 BB"}));
    } else if (key.boolean) {
      EXPECT_TRUE(row->choices.isEmpty()) << key.key;
    } else {
      // Stored numbers run from 0 to max and serve as indexes into the choices, hence one more
      // choice than max: a max of 2 needs three.
      EXPECT_EQ(row->choices.size(), key.max + 1) << key.key;
    }
  }
  // Each stored key has found its row by now, so equal counts mean that no row is left over
  // without a stored key behind it.
  EXPECT_EQ(keys.size(), R::rows().size());
  // Only the side panel's row is hidden.
  for (const R::Row& row : R::rows()) EXPECT_EQ(row.hidden, row.key == "sidebar") << row.key;
}

// bb translates between a bool and an index, with true as 1 and false as 0. speed stores the index
// itself.
TEST(SettingsRules, OptionIndexesAndTheirStoredValues) {
  const R::Row& bb = *R::row("bb");
  EXPECT_EQ(R::option_index(bb, {{"bb", true}}), 1);
  EXPECT_EQ(R::option_index(bb, {{"bb", false}}), 0);
  EXPECT_EQ(R::option_value(bb, 1), json(true));
  EXPECT_EQ(R::option_value(bb, 0), json(false));
  const R::Row& speed = *R::row("speed");
  EXPECT_EQ(R::option_index(speed, {{"speed", 2}}), 2);
  // A stored number beyond the choices is shown as the last one: 9 becomes index 2.
  EXPECT_EQ(R::option_index(speed, {{"speed", 9}}), 2);
  EXPECT_EQ(R::option_value(speed, 1), json(1));
}

// The function returns the labels together with the index to select. With the stored id present
// there is one label per profile and no prompt.
TEST(SettingsRules, TheCoachServicePickerOffersAChoiceWhenTheStoredOneIsGone) {
  const json profiles = Preferences::defaults()["ai_profiles"];
  const auto [found, selected] = R::coach_service_items(profiles, "default");
  EXPECT_EQ(found, QStringList({"默认模型 · "}));
  EXPECT_EQ(selected, 0);
  // When no profile has the stored id, a prompt is appended and selected. With one profile the
  // prompt lands at index 1, so the picker does not pass off another profile as the stored choice.
  const auto [missing, fallback] = R::coach_service_items(profiles, "deleted");
  EXPECT_EQ(missing, QStringList({"默认模型 · ", "请选择教练模型"}));
  EXPECT_EQ(fallback, 1);
}

// AppFirst is a base class because bases are constructed before members: host is a QWidget, and Qt
// needs its application object before the first widget exists.
class SettingsScreenTest : public testing::Test, protected test::AppFirst {
 protected:
  // The host is shown because a child widget only counts as visible when its ancestors are, and
  // tap() insists on visible buttons. The six players set here are what the seat editor later
  // counts.
  SettingsScreenTest() {
    host.resize(540, 960);
    screen = new SettingsScreen(&host);
    screen->setGeometry(host.rect());
    host.show();
    screen->set_player_count(6);
  }

  // Values that differ from the defaults in known places. speed is 2 where the default is 1, which
  // gives the reset test something to change.
  static json current() {
    json values = Preferences::defaults(true);
    values["sidebar"] = false;
    values["speed"] = 2;
    values["four_color"] = true;
    return values;
  }

  // Buttons of a page that is not selected are not visible, so a test has to open the page first.
  // The assertion returns from this helper only; the calling test records the failure and carries
  // on.
  void tap(QAbstractButton* button) {
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
  }

  QWidget host;
  // Owned by host through Qt's parent link, so it is not deleted here.
  SettingsScreen* screen = nullptr;
};

TEST_F(SettingsScreenTest, OpeningShowsEveryValueAndNothingToSave) {
  screen->open(current());
  EXPECT_TRUE(screen->isVisible());
  EXPECT_EQ(screen->page(), R::INDEX);
  EXPECT_EQ(screen->heading_label()->text(), QStringLiteral("设置"));
  EXPECT_EQ(screen->option("speed")->currentText(), QStringLiteral("快速"));
  EXPECT_EQ(screen->option("bb")->currentText(), QStringLiteral("大盲 BB"));
  EXPECT_EQ(screen->toggle("four_color")->text(), QStringLiteral("已开启  ✓"));
  EXPECT_EQ(screen->toggle("motion")->text(), QStringLiteral("已开启  ✓"));
  EXPECT_EQ(screen->toggle("coach_after")->text(), QStringLiteral("已关闭  —"));
  EXPECT_EQ(screen->summary_label()->text(), QStringLiteral("没有待保存的修改"));
  EXPECT_FALSE(screen->save_button()->isEnabled());
  EXPECT_EQ(screen->cancel_button()->text(), QStringLiteral("返回"));
  EXPECT_EQ(screen->values(), screen->values());
  EXPECT_EQ(screen->editor()->count(), 6);
}

// Whether something is pending depends on how the values compare with those given to open(), not
// on whether a control was touched. Two taps on the same toggle therefore leave nothing to save.
TEST_F(SettingsScreenTest, AnEditIsPendingUntilItIsUndone) {
  screen->open(current());
  tap(screen->index_button(1));
  ASSERT_EQ(screen->page(), 1);
  EXPECT_EQ(screen->heading_label()->text(), QStringLiteral("外观与显示"));
  EXPECT_EQ(screen->back_button()->text(), QStringLiteral("‹ 分类"));

  tap(screen->toggle("motion"));
  EXPECT_EQ(screen->toggle("motion")->text(), QStringLiteral("已关闭  —"));
  EXPECT_EQ(screen->summary_label()->text(), QStringLiteral("有未保存的修改 · 取消会放弃本次修改"));
  EXPECT_TRUE(screen->save_button()->isEnabled());
  EXPECT_EQ(screen->cancel_button()->text(), QStringLiteral("取消修改"));
  tap(screen->toggle("motion"));
  EXPECT_EQ(screen->summary_label()->text(), QStringLiteral("没有待保存的修改"));
  EXPECT_FALSE(screen->save_button()->isEnabled());

  // An option moved away and back again.
  QComboBox* felt = screen->option("felt");
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the tests
  // set the index and then emit the signal by hand.
  felt->setCurrentIndex(1);
  emit felt->activated(1);
  EXPECT_TRUE(screen->dirty());
  felt->setCurrentIndex(0);
  emit felt->activated(0);
  EXPECT_FALSE(screen->dirty());
  EXPECT_FALSE(screen->save_button()->isEnabled());
}

TEST_F(SettingsScreenTest, SavingHandsBackTheEditedValuesWithTheHiddenSidebar) {
  std::vector<json> applied;
  QObject::connect(screen, &SettingsScreen::applied, screen, [&](const json& values) { applied.push_back(values); });
  screen->open(current());
  QComboBox* bb = screen->option("bb");
  // Index 0 of bb is the chip amount, which comes back as the stored value false.
  bb->setCurrentIndex(0);
  emit bb->activated(0);
  tap(screen->save_button());
  ASSERT_EQ(applied.size(), 1u);
  const json values = applied[0];
  EXPECT_EQ(values["bb"], false);
  EXPECT_EQ(values["sidebar"], false);  // hidden, still carried
  EXPECT_EQ(values["speed"], 2);
  // All eight seats are handed back although the screen was set to six players, so settings of
  // seats not in play survive a save.
  EXPECT_EQ(values["opponents"].size(), 8u);
  EXPECT_EQ(values["ai_seats"].size(), 8u);
  // The same screen opened on the other sidebar value carries that one.
  json on = current();
  on["sidebar"] = true;
  // Opening again needs no close in between: the new values replace the old ones, including the
  // sidebar value that has no visible control.
  screen->open(on);
  EXPECT_EQ(screen->values()["sidebar"], true);
}

TEST_F(SettingsScreenTest, BackLeavesAPageThenCancelsWithoutSaving) {
  int applied = 0;
  QObject::connect(screen, &SettingsScreen::applied, screen, [&](const json&) { ++applied; });
  QSignalSpy cancelled(screen, &SettingsScreen::cancelled);
  screen->open(current());
  tap(screen->index_button(2));
  tap(screen->toggle("confirm_all_in"));
  // From a page, back only returns to the index. The edit stays pending and no signal is sent; it
  // is the next back, from the index, that cancels and drops it.
  screen->back_action();
  EXPECT_EQ(screen->page(), R::INDEX);
  EXPECT_TRUE(screen->isVisible());
  EXPECT_EQ(cancelled.count(), 0);
  tap(screen->back_button());
  EXPECT_FALSE(screen->isVisible());
  EXPECT_EQ(cancelled.count(), 1);
  EXPECT_EQ(applied, 0);
  // Opening again starts from what it is given, not from the cancelled edit.
  screen->open(current());
  // confirm_all_in starts on and was tapped off before the cancel, so seeing it on again shows
  // that the dropped edit did not leak into the new opening.
  EXPECT_EQ(screen->toggle("confirm_all_in")->text(), QStringLiteral("已开启  ✓"));
  EXPECT_FALSE(screen->dirty());
}

TEST_F(SettingsScreenTest, ResetFillsTheDefaultsAsAnEdit) {
  json values = current();
  // One opponent and one seat name are moved off their defaults, so the checks below cover the
  // nested lists as well as the simple rows.
  values["opponents"][0] = {{"difficulty", 2}, {"aggression", 2}};
  values["ai_seats"][0]["name"] = "老周";
  screen->open(values);
  tap(screen->reset_button());
  // Reset only fills in the controls. The defaults still have to be saved, and cancelling would
  // drop them like any other edit.
  EXPECT_TRUE(screen->dirty());
  const json reset = screen->values();
  const json defaults = Preferences::defaults(true);
  // The loop runs over the hidden sidebar row too, so reset has to restore that value even though
  // no control shows it.
  for (const R::Row& row : R::rows()) EXPECT_EQ(reset[row.key], defaults[row.key]) << row.key;
  EXPECT_EQ(reset["opponents"], defaults["opponents"]);
  EXPECT_EQ(reset["ai_seats"][0]["name"], "小夏");
  EXPECT_EQ(screen->option("speed")->currentIndex(), 1);
}

TEST_F(SettingsScreenTest, TheDefaultLevelRedrawsTheSeatsThatFollowIt) {
  json values = current();
  // The list starts at seat 1, so element 1 belongs to seat_button(2). Difficulty 0 and aggression
  // 1 are what that button's text shows below.
  values["opponents"][1] = {{"difficulty", 0}, {"aggression", 1}};  // seat 2 keeps its own level
  screen->open(values);
  tap(screen->index_button(R::OPPONENTS_PAGE));
  EXPECT_TRUE(screen->editor()->isVisible());
  EXPECT_EQ(screen->editor()->seat_button(1)->text(), QStringLiteral("小夏\n标准 · 均衡"));
  QComboBox* level = screen->option("difficulty");
  level->setCurrentIndex(2);
  emit level->activated(2);
  // Seat 1 has no level of its own, so moving the default from 1 to 2 changes its text. Seat 2
  // keeps its level 0, as the next check confirms.
  EXPECT_EQ(screen->editor()->seat_button(1)->text(), QStringLiteral("小夏\n进阶（实验） · 均衡"));
  EXPECT_EQ(screen->editor()->seat_button(2)->text(), QStringLiteral("阿岚\n入门 · 偏被动"));
  EXPECT_EQ(screen->values()["difficulty"], 2);
  EXPECT_TRUE(screen->dirty());
}

TEST_F(SettingsScreenTest, PagesOfFeaturesNotBuiltOfferNoWorkingControl) {
  screen->open(current());
  for (int page : {5, 7}) {
    // Selects the page directly, without going through the index button.
    screen->_select_page(page);
    int controls = 0;
    for (QAbstractButton* b : screen->page_widget(page)->findChildren<QAbstractButton*>()) {
      EXPECT_FALSE(b->isEnabled()) << page << " " << b->text().toStdString();
      // Counted because the loop would pass without checking anything on a page with no buttons.
      ++controls;
    }
    EXPECT_TRUE(screen->page_widget(page)->findChildren<QComboBox*>().empty());
    EXPECT_GT(controls, 0) << page;
    // Any one label carrying the note is enough; the loop below gathers the matches over all
    // labels of the page.
    bool noted = false;
    for (QLabel* label : screen->page_widget(page)->findChildren<QLabel*>()) noted |= label->text() == R::coming_note(page);
    EXPECT_TRUE(noted) << page;
  }
  // Disabled controls also sit beside working ones: sound and haptics are off while performance is
  // usable, and live_teaching works although the AI coach toggles do not.
  EXPECT_FALSE(screen->option("sound")->isEnabled());
  EXPECT_FALSE(screen->toggle("haptics")->isEnabled());
  EXPECT_TRUE(screen->option("performance")->isEnabled());
  EXPECT_FALSE(screen->toggle("ai_live_coach")->isEnabled());
  EXPECT_FALSE(screen->toggle("ai_review_coach")->isEnabled());
  EXPECT_FALSE(screen->coach_service_picker()->isEnabled());
  EXPECT_TRUE(screen->toggle("live_teaching")->isEnabled());
  // isHidden() is true only for a widget that was hidden itself. A check on isVisible() would
  // prove nothing here, since rows on a page that is not selected are invisible anyway.
  EXPECT_TRUE(screen->row_widget("sidebar")->isHidden());
}

// Writes the same endpoint and model into the single profile "default" and into ai_service, so
// both descriptions of the service agree. The values are taken by copy, so the caller's stay as
// they are.
json with_service(json values, const std::string& endpoint, const std::string& model) {
  values["ai_profiles"] = json::array(
      {{{"id", "default"}, {"label", "默认模型"}, {"service", {{"endpoint", endpoint}, {"model", model}}}, {"remember", false}}});
  values["ai_service"] = {{"endpoint", endpoint}, {"model", model}};
  return values;
}

TEST_F(SettingsScreenTest, TheAiPageIsACategoryWithWorkingControls) {
  screen->open(current());
  tap(screen->index_button(R::AI_PAGE));
  EXPECT_EQ(screen->heading_label()->text(), QStringLiteral("AI 服务与陪练"));
  ASSERT_TRUE(screen->ai_page()->isVisible());
  EXPECT_TRUE(screen->ai_page()->add_button()->isEnabled());
  EXPECT_TRUE(screen->ai_page()->fetch_button()->isEnabled());
  // The counterpart of the test above: this page must have no note, no placeholder rows and no
  // button with the placeholder text.
  EXPECT_TRUE(R::coming_note(R::AI_PAGE).isEmpty());
  EXPECT_TRUE(R::coming_rows(R::AI_PAGE).empty());
  for (QAbstractButton* b : screen->page_widget(R::AI_PAGE)->findChildren<QAbstractButton*>()) {
    EXPECT_NE(b->text(), QStringLiteral("即将推出"));
  }
}

TEST_F(SettingsScreenTest, KeysTravelWithTheValuesAndAreForgottenWhenTheScreenHides) {
  std::vector<json> applied;
  QObject::connect(screen, &SettingsScreen::applied, screen, [&](const json& values) { applied.push_back(values); });
  // Keys are handed over apart from the values and before open(), indexed by profile id. They
  // reappear in values() as ai_keys, and the default profile's key also as ai_key.
  screen->set_keys({{"default", "sk-root"}});
  screen->open(with_service(current(), "https://first.example/v1", "m-1"));
  EXPECT_EQ(screen->values()["ai_key"], "sk-root");
  // The extra parentheses are needed because the preprocessor does not treat braces as grouping
  // and would split the macro argument at the comma.
  EXPECT_EQ(screen->values()["ai_keys"], (json{{"default", "sk-root"}}));
  EXPECT_EQ(screen->values()["ai_service"]["endpoint"], "https://first.example/v1");
  EXPECT_FALSE(screen->dirty());
  tap(screen->index_button(R::AI_PAGE));
  AIPage* page = screen->ai_page();
  EXPECT_EQ(page->key_field()->text(), QStringLiteral("sk-root"));
  EXPECT_EQ(page->key_field()->echoMode(), QLineEdit::Password);
  // Selecting the text first makes the typed key replace the old one instead of being added to it.
  page->key_field()->selectAll();
  QTest::keyClicks(page->key_field(), QStringLiteral("sk-typed"));
  EXPECT_TRUE(screen->dirty());
  EXPECT_TRUE(screen->save_button()->isEnabled());
  // A page edit reaches the other pickers: a new profile is offered to the seats and the coach.
  tap(page->add_button());
  // The count is the original profile plus the new one. The coach's stored profile still exists,
  // so no prompt is added.
  EXPECT_EQ(screen->coach_service_picker()->count(), 2);
  tap(screen->save_button());
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0]["ai_key"], "sk-typed");
  EXPECT_EQ(applied[0]["ai_profiles"].size(), 2u);
  EXPECT_EQ(applied[0]["ai_keys"].size(), 2u);
  // Both keys used here begin with "sk-", so a search of the serialized profiles for that prefix
  // shows that keys travel only in their own fields.
  EXPECT_EQ(applied[0]["ai_profiles"].dump().find("sk-"), std::string::npos);
  // The root closes the screen after applying: nothing of the keys stays behind.
  screen->hide();
  EXPECT_TRUE(page->key_field()->text().isEmpty());
  EXPECT_TRUE(page->secrets().empty());
  // Opened again without keys from the root, none show.
  screen->open(with_service(current(), "https://first.example/v1", "m-1"));
  // The profile is the same as before, but hiding dropped its key, so the root has to call
  // set_keys again before an opening that should show one.
  EXPECT_EQ(screen->values()["ai_key"], "");
}

TEST_F(SettingsScreenTest, ARefusedAiPartKeepsTheScreenOpenWithTheReason) {
  int applied = 0;
  QObject::connect(screen, &SettingsScreen::applied, screen, [&](const json&) { ++applied; });
  std::vector<json> checked;
  // The hook receives the edited values when save is pressed. A text it returns blocks applied and
  // takes the place of the summary; an empty string lets the save through.
  screen->validate_ai = [&](const json& values) {
    checked.push_back(values);
    return QStringLiteral("小夏：请在 AI 服务中配置所选模型档案。");
  };
  screen->open(current());
  tap(screen->index_button(R::OPPONENTS_PAGE));
  QComboBox* source = screen->editor()->source_picker();
  // Switching the source to index 1 turns the model on for the selected opponent, which arrives in
  // the hook as enabled on the first entry of ai_seats.
  source->setCurrentIndex(1);
  emit source->activated(1);
  tap(screen->save_button());
  EXPECT_EQ(applied, 0);
  ASSERT_EQ(checked.size(), 1u);
  EXPECT_EQ(checked[0]["ai_seats"][0]["enabled"], true);
  EXPECT_TRUE(screen->isVisible());
  EXPECT_EQ(screen->summary_label()->text(), QStringLiteral("小夏：请在 AI 服务中配置所选模型档案。"));
  screen->validate_ai = [](const json&) { return QString(); };
  tap(screen->save_button());
  EXPECT_EQ(applied, 1);
}

// Cancelling has to clear the keys from two places, the visible field and the page's stored
// secrets, including text that was typed but not saved.
TEST_F(SettingsScreenTest, CancellingStopsThePageAndDropsTheKeys) {
  QSignalSpy cancelled(screen, &SettingsScreen::cancelled);
  screen->set_keys({{"default", "sk-root"}});
  screen->open(with_service(current(), "https://first.example/v1", "m-1"));
  tap(screen->index_button(R::AI_PAGE));
  QTest::keyClicks(screen->ai_page()->key_field(), QStringLiteral("-more"));
  tap(screen->cancel_button());
  EXPECT_EQ(cancelled.count(), 1);
  EXPECT_FALSE(screen->isVisible());
  EXPECT_TRUE(screen->ai_page()->key_field()->text().isEmpty());
  EXPECT_TRUE(screen->ai_page()->secrets().empty());
}

TEST_F(SettingsScreenTest, LibraryActionsGoOutAtOnceAndTheSeatsFollowWithoutAnEdit) {
  nlohmann::ordered_json companions = nlohmann::ordered_json::object();
  companions["c-1"] = {{"name", "老周"}, {"memory", {{"hands", 3}}}};
  screen->set_companions(companions);
  json values = current();
  // Ties the first seat to the companion by its id; removing that companion from the library is
  // what breaks the tie below.
  values["ai_seats"][0] = {{"enabled", true}, {"name", "老周"}, {"companion_id", "c-1"}};
  screen->open(values);
  EXPECT_FALSE(screen->dirty());
  QSignalSpy actions(screen, &SettingsScreen::library_action);
  tap(screen->index_button(R::AI_PAGE));
  for (QPushButton* b : screen->ai_page()->library()->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("删除")) tap(b);
  }
  // One companion means one delete button, and the tap sends the action straight out with the
  // companion's id, without waiting for a save.
  ASSERT_EQ(actions.count(), 1);
  EXPECT_EQ(actions[0][0].toString(), QStringLiteral("delete"));
  EXPECT_EQ(actions[0][1].toString(), QStringLiteral("c-1"));
  // The root carried it out and hands back the library: the seat is a temporary opponent now.
  screen->set_companions(nlohmann::ordered_json::object());
  screen->show_ai_status(QStringLiteral("档案操作保存失败，请检查存储空间。"));
  EXPECT_EQ(screen->ai_page()->status_label()->text(), QStringLiteral("档案操作保存失败，请检查存储空间。"));
  EXPECT_EQ(screen->values()["ai_seats"][0]["companion_id"], "");
  EXPECT_EQ(screen->editor()->identity_picker()->count(), 1);
  // The cleared link counts as part of the starting state, not as an edit. Otherwise a library
  // action would leave the user with something to save or cancel.
  EXPECT_FALSE(screen->dirty());
}

TEST_F(SettingsScreenTest, BackClosesTheModelSheetBeforeLeavingThePage) {
  // A local server that answers every request with two models, so fetching works without a
  // network.
  ai::test::LoopbackServer server([](const ai::test::RecordedRequest&) {
    return ai::test::Scripted::json(200, json{{"data", json::array({{{"id", "m-1"}}, {{"id", "m-2"}}})}});
  });
  screen->set_keys({{"default", "sk-1"}});
  screen->open(with_service(current(), server.base(), ""));
  tap(screen->index_button(R::AI_PAGE));
  AIPage* page = screen->ai_page();
  tap(page->fetch_button());
  // The reply arrives through the event loop, so the check is retried for up to five seconds while
  // events are processed.
  QTRY_VERIFY_WITH_TIMEOUT(!page->models().empty(), 5000);
  EXPECT_TRUE(screen->dirty());  // the chosen model is an edit
  tap(page->model_button());
  ASSERT_TRUE(page->model_sheet()->isVisible());
  // Back undoes one layer at a time: the open sheet first, then the page, and only from the index
  // would it cancel the screen.
  screen->back_action();
  EXPECT_FALSE(page->model_sheet()->isVisible());
  EXPECT_EQ(screen->page(), R::AI_PAGE);
  screen->back_action();
  EXPECT_EQ(screen->page(), R::INDEX);
}

// The AI page and the editor's model seat inside the real screen, at the phone column and in a
// desktop window; PNGs go to $QM_SCREENSHOT_DIR when set.
TEST_F(SettingsScreenTest, TheAiPageAndAModelSeatFitThePhoneAndTheDesktop) {
  // Without the variable the layout checks still run; only the pictures are skipped.
  const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  nlohmann::ordered_json companions = nlohmann::ordered_json::object();
  companions["c-1"] = {{"name", "老周"}, {"memory", {{"hands", 42}}}};
  screen->set_companions(companions);
  json values = with_service(current(), "https://api.deepseek.com", "deepseek-flash");
  values["ai_seats"][0] = {{"enabled", true}, {"name", "小夏"}};
  for (QSize size : {QSize(540, 960), QSize(1280, 800)}) {
    const bool portrait = size.width() < size.height();
    host.resize(size);
    screen->setGeometry(host.rect());
    screen->set_portrait(portrait);
    // Given again on every pass, because the cancel at the end of the previous one drops the keys.
    screen->set_keys({{"default", "sk-shot"}});
    screen->open(values);
    const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    for (int page : {R::AI_PAGE, R::OPPONENTS_PAGE}) {
      screen->_select_page(page);
      // Lets the event loop run briefly so that pending layout and painting are done before
      // positions are measured.
      QTest::qWait(30);
      QWidget* content = screen->page_widget(page);
      for (QWidget* w : content->findChildren<QWidget*>()) {
        // Layouts do not place hidden widgets, so their geometry says nothing about the fit.
        if (!w->isVisible()) continue;
        // Positions are mapped into the page's own coordinates, since a nested widget only knows
        // its place within its parent. QRect's right edge is x + width - 1, so a widget filling a
        // 540-wide page ends at 539.
        const QRect inside(w->mapTo(content, QPoint(0, 0)), w->size());
        EXPECT_LE(inside.right(), content->width()) << page << " " << w->metaObject()->className();
      }
      if (!dir.isEmpty()) {
        // The size goes into the name so that the two passes do not overwrite each other, as in
        // settings_ai_540x960.png.
        host.grab().save(dir + (page == R::AI_PAGE ? "/settings_ai_" : "/settings_seat_") + name + ".png");
        // Further down the page.
        screen->body()->reset_scroll(page == R::AI_PAGE ? 900 : 500);
        QTest::qWait(30);
        host.grab().save(dir + (page == R::AI_PAGE ? "/settings_ai_lower_" : "/settings_seat_lower_") + name + ".png");
      }
    }
    // Closes the screen so that the next size starts from a fresh open() and not from the state
    // left by this one.
    screen->cancel();
  }
}

}  // namespace
}  // namespace qm
