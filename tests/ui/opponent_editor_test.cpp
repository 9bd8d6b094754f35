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

}  // namespace
}  // namespace qm
