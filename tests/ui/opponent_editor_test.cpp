#include "ui/opponent_editor.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "qt_app.h"

namespace qm {
namespace {

using nlohmann::json;
namespace R = OpponentEditorRules;

TEST(OpponentEditorRules, LabelsShowTheLevelInForce) {
  EXPECT_EQ(R::roster_text(QStringLiteral("小夏"), {-1, 0}, 1), QStringLiteral("小夏\n标准 · 均衡"));
  EXPECT_EQ(R::roster_text(QStringLiteral("小夏"), {-1, 2}, 2), QStringLiteral("小夏\n进阶（实验） · 偏激进"));
  EXPECT_EQ(R::roster_text(QStringLiteral("阿岚"), {0, 1}, 2), QStringLiteral("阿岚\n入门 · 偏被动"));
  EXPECT_EQ(R::heading(3, QStringLiteral("米洛")), QStringLiteral("座位 3 · 米洛"));
  EXPECT_EQ(R::description({-1, 0}, 0), QStringLiteral("休闲型：起手范围偏宽，爱跟注；位置与大额下注判断较粗糙。"));
  EXPECT_EQ(R::description({2, 0}, 0), QStringLiteral("策略比较型：进一步比较下注尺寸与被跟注后的价值，控制边缘跟注。"));
  EXPECT_EQ(R::level_items(), QStringList({"跟随默认难度", "入门", "标准", "进阶（实验）"}));
  EXPECT_EQ(R::style_items(), QStringList({"均衡", "偏被动", "偏激进"}));
}

TEST(OpponentEditorRules, NamesAreCleanedAndCutToTwelveCharacters) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("  阿岚  "), QStringLiteral("阿岚")},
      {QStringLiteral("一二三四五六七八九十甲乙丙丁"), QStringLiteral("一二三四五六七八九十甲乙")},
      {QStringLiteral("abcdefghijklmnop"), QStringLiteral("abcdefghijkl")},
      {QStringLiteral("A\tB\nC"), QStringLiteral("ABC")},
  };
  for (const auto& [typed, stored] : cases) EXPECT_EQ(R::clean_name(typed), stored) << typed.toStdString();
  const std::pair<int, int> seats[] = {{0, 1}, {1, 1}, {5, 5}, {8, 5}, {9, 5}};
  for (const auto& [asked, kept] : seats) EXPECT_EQ(R::clamp_seat(asked, 6), kept) << asked;
  EXPECT_EQ(R::clamp_seat(4, 2), 1);
}

class OpponentEditorTest : public testing::Test, protected test::AppFirst {
 protected:
  OpponentEditorTest() {
    editor.resize(516, 1400);
    editor.show();
  }
  OpponentEditor editor;
};

TEST_F(OpponentEditorTest, ASmallerTableHidesSeatsButKeepsTheirSettings) {
  json profiles = json::array();
  for (int i = 0; i < 8; ++i) profiles.push_back({{"difficulty", i % 3}, {"aggression", (i + 1) % 3}});
  editor.fill(profiles, 6, 1);
  editor.select(5);
  ASSERT_EQ(editor.selected(), 5);
  editor.fill(editor.profiles_json(), 2, 1);
  EXPECT_EQ(editor.selected(), 1);
  EXPECT_TRUE(editor.seat_button(1)->isVisible());
  for (int seat = 2; seat <= 8; ++seat) EXPECT_FALSE(editor.seat_button(seat)->isVisible()) << seat;
  editor.select(3);
  EXPECT_EQ(editor.selected(), 1);
  // An edit of the one shown seat leaves the hidden seats as they were.
  editor.level_picker()->setCurrentIndex(3);
  emit editor.level_picker()->activated(3);
  const std::vector<OpponentProfile> expected = Profiles::normalize(profiles);
  EXPECT_EQ(editor.profiles()[0], (OpponentProfile{2, 1}));
  for (int i = 1; i < 8; ++i) EXPECT_EQ(editor.profiles()[i], expected[i]) << i;
}

TEST_F(OpponentEditorTest, LevelAndStyleEditsRedrawTheSeatAndReportAChange) {
  editor.fill(json(), 4, 1);
  QSignalSpy changed(&editor, &OpponentEditor::changed);
  QTest::mouseClick(editor.seat_button(2), Qt::LeftButton);
  EXPECT_EQ(editor.selected(), 2);
  EXPECT_EQ(editor.heading_label()->text(), QStringLiteral("座位 2 · 阿岚"));
  EXPECT_EQ(changed.count(), 0);
  editor.level_picker()->setCurrentIndex(1);
  emit editor.level_picker()->activated(1);
  editor.style_picker()->setCurrentIndex(2);
  emit editor.style_picker()->activated(2);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(editor.profiles()[1], (OpponentProfile{0, 2}));
  EXPECT_EQ(editor.seat_button(2)->text(), QStringLiteral("阿岚\n入门 · 偏激进"));
  EXPECT_EQ(editor.description_label()->text(), R::description({0, 2}, 1));
  QTest::mouseClick(editor.all_default_button(), Qt::LeftButton);
  EXPECT_EQ(editor.profiles()[1], (OpponentProfile{-1, 2}));
  EXPECT_EQ(editor.level_picker()->currentIndex(), 0);
  EXPECT_EQ(changed.count(), 3);
}

TEST_F(OpponentEditorTest, TypedNamesAreStoredCutAndShownOnTheRoster) {
  editor.fill(json(), 3, 1);
  editor.fill_ai(json());
  editor.select(2);
  editor.name_field()->clear();
  QTest::keyClicks(editor.name_field(), QStringLiteral("  Mike Oldfield Tubular"));
  EXPECT_EQ(editor.ai_seats()[1]["name"], "Mike Oldfi");  // twelve typed, the leading blanks dropped
  EXPECT_EQ(editor.seat_button(2)->text(), QStringLiteral("Mike Oldfi\n标准 · 均衡"));
  EXPECT_EQ(editor.ai_seats()[0]["name"], "小夏");
  // Another seat's name field shows that seat's name, even while the field has the focus.
  editor.select(1);
  EXPECT_EQ(editor.name_field()->text(), QStringLiteral("小夏"));
}

TEST_F(OpponentEditorTest, TheEvaluationShowsOnlyWhenAsked) {
  editor.fill(json(), 2, 1);
  EXPECT_FALSE(editor.evaluation_label()->isVisible());
  QTest::mouseClick(editor.evaluation_button(), Qt::LeftButton);
  EXPECT_TRUE(editor.evaluation_label()->isVisible());
  QTest::mouseClick(editor.evaluation_button(), Qt::LeftButton);
  EXPECT_FALSE(editor.evaluation_label()->isVisible());
}

TEST(OpponentEditorRules, ModelSeatTextsAndPickers) {
  EXPECT_EQ(R::model_roster_text(QStringLiteral("小夏"), {-1, 2}, 0), QStringLiteral("小夏\n在线 AI · 入门"));
  EXPECT_EQ(R::model_roster_text(QStringLiteral("小夏"), {2, 0}, 0), QStringLiteral("小夏\n在线 AI · 进阶（实验）"));
  EXPECT_EQ(R::source_items(), QStringList({"本地电脑 · 无需联网", "在线 AI · 使用配置的模型"}));
  const json profiles = json::array({{{"id", "default"}, {"label", "默认模型"}, {"service", {{"model", "deepseek-flash"}}}},
                                     {{"id", "model-1"}, {"label", ""}, {"service", {{"model", "qwen-plus"}}}}});
  const auto [items, selected] = R::service_items(profiles, "model-1");
  EXPECT_EQ(items, QStringList({"默认模型 · deepseek-flash", "未命名模型 · qwen-plus"}));
  EXPECT_EQ(selected, 1);
  const auto [missing, fallback] = R::service_items(profiles, "model-gone");
  EXPECT_EQ(missing.last(), QStringLiteral("档案未配置，请到 AI 服务添加"));
  EXPECT_EQ(fallback, 2);
  nlohmann::ordered_json companions = nlohmann::ordered_json::object();
  companions["c-2"] = {{"name", "老周"}};
  companions["c-1"] = {{"name", "阿岚"}};
  const auto [identities, identity] = R::identity_items(companions, "c-1");
  EXPECT_EQ(identities, QStringList({"临时对手 · 本次开桌记忆", "老周 · 长期陪练", "阿岚 · 长期陪练"}));
  EXPECT_EQ(identity, 2);
  EXPECT_EQ(R::identity_items(companions, "new:3").second, 0);
  const std::pair<std::string, QString> lines[] = {
      {"new:3", QStringLiteral("保存设置后创建陪练档案。")},
      {"", QStringLiteral("重开桌清空记忆，连续下一手保留。")},
      {"c-1", QStringLiteral("长期陪练：完成的牌局会自动更新记忆；档案在 AI 服务与陪练中管理。")}};
  for (const auto& [id, line] : lines) EXPECT_EQ(R::memory_line(id), line) << id;
}

TEST(OpponentEditorRules, SeatsFollowTheLibraryWhenCompanionsGoOrAreRenamed) {
  nlohmann::ordered_json before = nlohmann::ordered_json::object();
  before["c-1"] = {{"name", "老周"}};
  before["c-2"] = {{"name", "阿岚"}};
  before["c-3"] = {{"name", "米洛"}};
  nlohmann::ordered_json after = before;
  after.erase("c-2");
  after["c-1"]["name"] = "周先生";
  json seats = json::array();
  seats.push_back({{"name", "老周"}, {"companion_id", "c-1"}});
  seats.push_back({{"name", "阿岚"}, {"companion_id", "c-2"}});
  seats.push_back({{"name", "自己改的"}, {"companion_id", "c-3"}});  // a pending edit of an untouched companion stays
  seats.push_back({{"name", "青禾"}, {"companion_id", "new:4"}});
  seats.push_back({{"name", "诺亚"}, {"companion_id", ""}});
  const json out = R::reconcile(seats, before, after);
  EXPECT_EQ(out[0], (json{{"name", "周先生"}, {"companion_id", "c-1"}}));
  EXPECT_EQ(out[1], (json{{"name", "阿岚"}, {"companion_id", ""}}));
  EXPECT_EQ(out[2], seats[2]);
  EXPECT_EQ(out[3], seats[3]);
  EXPECT_EQ(out[4], seats[4]);
}

class OpponentEditorModelSeatTest : public OpponentEditorTest {
 protected:
  OpponentEditorModelSeatTest() {
    companions["1700000000-5"] = {{"enabled", true},   {"name", "老周"},          {"persona", "话少，爱诈唬"},
                                  {"service_id", "model-1"}, {"companion_id", "1700000000-5"}, {"difficulty", 2},
                                  {"aggression", 2},   {"memory", {{"hands", 30}}}};
    editor.fill(json(), 4, 1);
    editor.set_services(json::array({{{"id", "default"}, {"label", "默认模型"}, {"service", {{"model", "deepseek-flash"}}}},
                                     {{"id", "model-1"}, {"label", "深海陪练"}, {"service", {{"model", "qwen-plus"}}}}}));
    editor.fill_ai(json(), companions);
  }

  void choose(QComboBox* picker, int index) {
    ASSERT_TRUE(picker->isVisible());
    ASSERT_LT(index, picker->count());
    picker->setCurrentIndex(index);
    emit picker->activated(index);
  }

  nlohmann::ordered_json companions = nlohmann::ordered_json::object();
};

TEST_F(OpponentEditorModelSeatTest, AnOnlineSeatShowsItsRowsAndLabelsTheRoster) {
  EXPECT_FALSE(editor.model_rows()->isVisible());
  EXPECT_TRUE(editor.bot_note_label()->isVisible());
  QTest::mouseClick(editor.evaluation_button(), Qt::LeftButton);
  EXPECT_TRUE(editor.evaluation_label()->isVisible());
  QSignalSpy changed(&editor, &OpponentEditor::changed);
  choose(editor.source_picker(), 1);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(editor.ai_seats()[0]["enabled"], true);
  EXPECT_TRUE(editor.model_rows()->isVisible());
  EXPECT_EQ(editor.seat_button(1)->text(), QStringLiteral("小夏\n在线 AI · 标准"));
  EXPECT_EQ(editor.description_label()->text(), R::MODEL_DESCRIPTION);
  EXPECT_FALSE(editor.bot_note_label()->isVisible());
  EXPECT_FALSE(editor.evaluation_button()->isVisible());
  EXPECT_FALSE(editor.evaluation_label()->isVisible());
  EXPECT_EQ(editor.service_picker()->currentText(), QStringLiteral("默认模型 · deepseek-flash"));
  EXPECT_EQ(editor.identity_picker()->currentText(), QStringLiteral("临时对手 · 本次开桌记忆"));
  EXPECT_EQ(editor.memory_label()->text(), QStringLiteral("重开桌清空记忆，连续下一手保留。"));
  EXPECT_EQ(editor.persona_field()->text(), QStringLiteral("友善、简洁，专注扑克"));
  // Generated names are not offered yet: the button is there, disabled.
  EXPECT_EQ(editor.name_button()->text(), QStringLiteral("AI 生成昵称 · 一次请求"));
  EXPECT_FALSE(editor.name_button()->isEnabled());
  // Another seat is still a bot seat.
  EXPECT_EQ(editor.seat_button(2)->text(), QStringLiteral("阿岚\n标准 · 均衡"));
  choose(editor.source_picker(), 0);
  EXPECT_EQ(editor.ai_seats()[0]["enabled"], false);
  EXPECT_FALSE(editor.model_rows()->isVisible());
}

TEST_F(OpponentEditorModelSeatTest, ADeletedProfileAsksForAnotherAndChoosingOneSetsIt) {
  json seats = json::array();
  seats.push_back({{"enabled", true}, {"service_id", "model-deleted"}});
  editor.fill_ai(seats, companions);
  ASSERT_TRUE(editor.model_rows()->isVisible());
  EXPECT_EQ(editor.service_picker()->currentText(), QStringLiteral("档案未配置，请到 AI 服务添加"));
  QSignalSpy selection(&editor, &OpponentEditor::selection_changed);
  choose(editor.service_picker(), 1);
  EXPECT_EQ(editor.ai_seats()[0]["service_id"], "model-1");
  EXPECT_EQ(editor.service_picker()->currentText(), QStringLiteral("深海陪练 · qwen-plus"));
  EXPECT_EQ(editor.service_picker()->count(), 2);
  EXPECT_EQ(selection.count(), 1);
}

TEST_F(OpponentEditorModelSeatTest, ChoosingACompanionCopiesItsSeatLevelAndStyle) {
  editor.select(2);
  choose(editor.source_picker(), 1);
  choose(editor.identity_picker(), 1);
  const json& seat = editor.ai_seats()[1];
  EXPECT_EQ(seat["name"], "老周");
  EXPECT_EQ(seat["persona"], "话少，爱诈唬");
  EXPECT_EQ(seat["service_id"], "model-1");
  EXPECT_EQ(seat["companion_id"], "1700000000-5");
  EXPECT_EQ(editor.profiles()[1], (OpponentProfile{2, 2}));
  EXPECT_EQ(editor.heading_label()->text(), QStringLiteral("座位 2 · 老周"));
  EXPECT_EQ(editor.memory_label()->text(), QStringLiteral("长期陪练：完成的牌局会自动更新记忆；档案在 AI 服务与陪练中管理。"));
  EXPECT_FALSE(editor.keep_button()->isVisible());
  EXPECT_EQ(editor.seat_button(2)->text(), QStringLiteral("老周\n在线 AI · 进阶（实验）"));
  // Back to a temporary opponent: the companion is let go, the rest stays.
  choose(editor.identity_picker(), 0);
  EXPECT_EQ(editor.ai_seats()[1]["companion_id"], "");
  EXPECT_EQ(editor.ai_seats()[1]["name"], "老周");
  // The library deleting that companion while a seat holds it unbinds the seat.
  choose(editor.identity_picker(), 1);
  editor.set_companions(nlohmann::ordered_json::object());
  EXPECT_EQ(editor.ai_seats()[1]["companion_id"], "");
  EXPECT_EQ(editor.identity_picker()->count(), 1);
}

TEST_F(OpponentEditorModelSeatTest, KeepingATemporaryOpponentAsksForACompanionOnSave) {
  editor.select(3);
  choose(editor.source_picker(), 1);
  ASSERT_TRUE(editor.keep_button()->isVisible());
  EXPECT_EQ(editor.keep_button()->text(), QStringLiteral("保存为长期陪练（随设置保存）"));
  QTest::mouseClick(editor.keep_button(), Qt::LeftButton);
  EXPECT_EQ(editor.ai_seats()[2]["companion_id"], "new:3");
  EXPECT_EQ(editor.memory_label()->text(), QStringLiteral("保存设置后创建陪练档案。"));
  EXPECT_FALSE(editor.keep_button()->isVisible());
  // The persona is cleaned and cut to 120 characters.
  editor.persona_field()->clear();
  for (int i = 0; i < 130; ++i) {
    QTest::sendKeyEvent(QTest::Click, editor.persona_field(), Qt::Key_unknown, QStringLiteral("话"), Qt::NoModifier);
  }
  EXPECT_EQ(QString::fromStdString(editor.ai_seats()[2]["persona"].get<std::string>()).size(), 120);
}

}  // namespace
}  // namespace qm
