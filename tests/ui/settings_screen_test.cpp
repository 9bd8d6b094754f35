#include "ui/settings_screen.h"

#include <set>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "qt_app.h"
#include "ui/opponent_editor.h"
#include "ui/preferences.h"

namespace qm {
namespace {

using nlohmann::json;
namespace R = SettingsRules;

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
  std::set<std::string> keys;
  for (const Preferences::UiKey& key : Preferences::UI_KEYS) {
    const R::Row* row = R::row(std::string(key.key));
    ASSERT_NE(row, nullptr) << key.key;
    keys.insert(std::string(key.key));
    if (key.key == "bb") {
      EXPECT_EQ(row->choices, QStringList({"筹码金额", "大盲 BB"}));
    } else if (key.boolean) {
      EXPECT_TRUE(row->choices.isEmpty()) << key.key;
    } else {
      EXPECT_EQ(row->choices.size(), key.max + 1) << key.key;
    }
  }
  EXPECT_EQ(keys.size(), R::rows().size());
  // Only the side panel's row is hidden.
  for (const R::Row& row : R::rows()) EXPECT_EQ(row.hidden, row.key == "sidebar") << row.key;
}

TEST(SettingsRules, OptionIndexesAndTheirStoredValues) {
  const R::Row& bb = *R::row("bb");
  EXPECT_EQ(R::option_index(bb, {{"bb", true}}), 1);
  EXPECT_EQ(R::option_index(bb, {{"bb", false}}), 0);
  EXPECT_EQ(R::option_value(bb, 1), json(true));
  EXPECT_EQ(R::option_value(bb, 0), json(false));
  const R::Row& speed = *R::row("speed");
  EXPECT_EQ(R::option_index(speed, {{"speed", 2}}), 2);
  EXPECT_EQ(R::option_index(speed, {{"speed", 9}}), 2);
  EXPECT_EQ(R::option_value(speed, 1), json(1));
}

TEST(SettingsRules, TheCoachServicePickerOffersAChoiceWhenTheStoredOneIsGone) {
  const json profiles = Preferences::defaults()["ai_profiles"];
  const auto [found, selected] = R::coach_service_items(profiles, "default");
  EXPECT_EQ(found, QStringList({"默认模型 · "}));
  EXPECT_EQ(selected, 0);
  const auto [missing, fallback] = R::coach_service_items(profiles, "deleted");
  EXPECT_EQ(missing, QStringList({"默认模型 · ", "请选择教练模型"}));
  EXPECT_EQ(fallback, 1);
}

class SettingsScreenTest : public testing::Test, protected test::AppFirst {
 protected:
  SettingsScreenTest() {
    host.resize(540, 960);
    screen = new SettingsScreen(&host);
    screen->setGeometry(host.rect());
    host.show();
    screen->set_player_count(6);
  }

  static json current() {
    json values = Preferences::defaults(true);
    values["sidebar"] = false;
    values["speed"] = 2;
    values["four_color"] = true;
    return values;
  }

  void tap(QAbstractButton* button) {
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
  }

  QWidget host;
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
  bb->setCurrentIndex(0);
  emit bb->activated(0);
  tap(screen->save_button());
  ASSERT_EQ(applied.size(), 1u);
  const json values = applied[0];
  EXPECT_EQ(values["bb"], false);
  EXPECT_EQ(values["sidebar"], false);  // hidden, still carried
  EXPECT_EQ(values["speed"], 2);
  EXPECT_EQ(values["opponents"].size(), 8u);
  EXPECT_EQ(values["ai_seats"].size(), 8u);
  // The same screen opened on the other sidebar value carries that one.
  json on = current();
  on["sidebar"] = true;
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
  EXPECT_EQ(screen->toggle("confirm_all_in")->text(), QStringLiteral("已开启  ✓"));
  EXPECT_FALSE(screen->dirty());
}

TEST_F(SettingsScreenTest, ResetFillsTheDefaultsAsAnEdit) {
  json values = current();
  values["opponents"][0] = {{"difficulty", 2}, {"aggression", 2}};
  values["ai_seats"][0]["name"] = "老周";
  screen->open(values);
  tap(screen->reset_button());
  EXPECT_TRUE(screen->dirty());
  const json reset = screen->values();
  const json defaults = Preferences::defaults(true);
  for (const R::Row& row : R::rows()) EXPECT_EQ(reset[row.key], defaults[row.key]) << row.key;
  EXPECT_EQ(reset["opponents"], defaults["opponents"]);
  EXPECT_EQ(reset["ai_seats"][0]["name"], "小夏");
  EXPECT_EQ(screen->option("speed")->currentIndex(), 1);
}

TEST_F(SettingsScreenTest, TheDefaultLevelRedrawsTheSeatsThatFollowIt) {
  json values = current();
  values["opponents"][1] = {{"difficulty", 0}, {"aggression", 1}};  // seat 2 keeps its own level
  screen->open(values);
  tap(screen->index_button(R::OPPONENTS_PAGE));
  EXPECT_TRUE(screen->editor()->isVisible());
  EXPECT_EQ(screen->editor()->seat_button(1)->text(), QStringLiteral("小夏\n标准 · 均衡"));
  QComboBox* level = screen->option("difficulty");
  level->setCurrentIndex(2);
  emit level->activated(2);
  EXPECT_EQ(screen->editor()->seat_button(1)->text(), QStringLiteral("小夏\n进阶（实验） · 均衡"));
  EXPECT_EQ(screen->editor()->seat_button(2)->text(), QStringLiteral("阿岚\n入门 · 偏被动"));
  EXPECT_EQ(screen->values()["difficulty"], 2);
  EXPECT_TRUE(screen->dirty());
}

TEST_F(SettingsScreenTest, PagesOfFeaturesNotBuiltOfferNoWorkingControl) {
  screen->open(current());
  for (int page : {5, 6, 7}) {
    screen->_select_page(page);
    int controls = 0;
    for (QAbstractButton* b : screen->page_widget(page)->findChildren<QAbstractButton*>()) {
      EXPECT_FALSE(b->isEnabled()) << page << " " << b->text().toStdString();
      ++controls;
    }
    EXPECT_TRUE(screen->page_widget(page)->findChildren<QComboBox*>().empty());
    EXPECT_GT(controls, 0) << page;
    bool noted = false;
    for (QLabel* label : screen->page_widget(page)->findChildren<QLabel*>()) noted |= label->text() == R::coming_note(page);
    EXPECT_TRUE(noted) << page;
  }
  EXPECT_FALSE(screen->option("sound")->isEnabled());
  EXPECT_FALSE(screen->toggle("haptics")->isEnabled());
  EXPECT_TRUE(screen->option("performance")->isEnabled());
  EXPECT_FALSE(screen->toggle("ai_live_coach")->isEnabled());
  EXPECT_FALSE(screen->toggle("ai_review_coach")->isEnabled());
  EXPECT_FALSE(screen->coach_service_picker()->isEnabled());
  EXPECT_TRUE(screen->toggle("live_teaching")->isEnabled());
  EXPECT_TRUE(screen->row_widget("sidebar")->isHidden());
}

}  // namespace
}  // namespace qm
