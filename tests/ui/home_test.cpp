#include "ui/home.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "qt_app.h"
#include "ui/touch_scroll.h"

namespace qm {
namespace {

TEST(HomeRules, SessionTextsFollowTheOpenTableAndTheSavedSession) {
  const QString detail = HomeRules::table_detail(6, 12, QStringLiteral("转牌"));
  EXPECT_EQ(detail, QStringLiteral("6 人桌 · 第 12 手 · 转牌"));
  EXPECT_EQ(HomeRules::table_detail(2, 1, QString()), QStringLiteral("2 人桌 · 第 1 手 · 准备中"));
  const struct {
    bool active, saved;
    QString primary;
    bool new_table;
    QString note;
    QString status;
  } cases[] = {
      {false, false, QStringLiteral("开始新局  →"), false, QStringLiteral("2–9 人电脑对战 · 对手强度可调"),
       QStringLiteral("虚拟筹码 · 记录保存在本机")},
      {false, true, QStringLiteral("恢复上次牌桌  →"), true, QStringLiteral("上次牌桌已保存在本机，恢复后保持暂停。"),
       QStringLiteral("虚拟筹码 · 记录保存在本机")},
      {true, false, QStringLiteral("继续对局  →"), true, detail, QStringLiteral("当前牌桌已保留，回到牌桌后继续。")},
      {true, true, QStringLiteral("继续对局  →"), true, detail, QStringLiteral("当前牌桌已保留，回到牌桌后继续。")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.active << c.saved);
    EXPECT_EQ(HomeRules::primary_text(c.active, c.saved), c.primary);
    EXPECT_EQ(HomeRules::shows_new_table(c.active, c.saved), c.new_table);
    EXPECT_EQ(HomeRules::session_note(c.active, c.saved, detail), c.note);
    EXPECT_EQ(HomeRules::status_line(c.active, QString(), false), c.status);
  }
}

TEST(HomeRules, SaveFailuresOutrankThePlainStatus) {
  const QString preferences = QStringLiteral("设置保存失败，请检查存储空间");
  EXPECT_EQ(HomeRules::status_line(true, preferences, false), preferences);
  EXPECT_EQ(HomeRules::status_line(false, preferences, true), QStringLiteral("当前牌桌保存失败，请检查存储空间。"));
  EXPECT_EQ(HomeRules::status_line(true, QString(), true), QStringLiteral("当前牌桌保存失败，请检查存储空间。"));
}

TEST(HomeRules, LearningRouteCountsLessonsAndTodaysPractice) {
  const struct {
    HomeRules::Learning learning;
    QString title, detail, today;
  } cases[] = {
      {{0, 0, QString()}, QStringLiteral("学习路线 · 0/8 课  ›"), QString(),
       QStringLiteral("今日主题练习 0/3 · 先作答，再看教练。按自己的节奏来。")},
      {{3, 2, QStringLiteral("下注与加注")}, QStringLiteral("学习路线 · 3/8 课  ›"), QStringLiteral("接着学：下注与加注"),
       QStringLiteral("今日主题练习 2/3 · 先作答，再看教练。按自己的节奏来。")},
      {{7, 3, QStringLiteral("工具的边界")}, QStringLiteral("学习路线 · 7/8 课  ›"), QStringLiteral("接着学：工具的边界"),
       QStringLiteral("今日主题练习 3/3 · 今日目标已完成，休息一下也很好。")},
      {{8, 9, QStringLiteral("工具的边界")}, QStringLiteral("学习路线 · 8/8 课  ›"), QStringLiteral("基础路线已完成，随时温习"),
       QStringLiteral("今日主题练习 3/3 · 今日目标已完成，休息一下也很好。")},
      {{12, -1, QString()}, QStringLiteral("学习路线 · 8/8 课  ›"), QStringLiteral("基础路线已完成，随时温习"),
       QStringLiteral("今日主题练习 0/3 · 先作答，再看教练。按自己的节奏来。")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    EXPECT_EQ(HomeRules::learning_title(c.learning), c.title);
    EXPECT_EQ(HomeRules::learning_detail(c.learning), c.detail);
    EXPECT_EQ(HomeRules::today_line(c.learning), c.today);
  }
}

TEST(HomeRules, EntriesShowNumberTitleAndATooltipOnOneLine) {
  const auto& entries = HomeRules::entries();
  EXPECT_EQ(HomeRules::entry_number(entries[0]), QStringLiteral("01  /"));
  EXPECT_EQ(HomeRules::entry_title(entries[0]), QStringLiteral("训练室  ›"));
  EXPECT_EQ(entries[0].destination, QStringLiteral("training"));
  EXPECT_EQ(HomeRules::entry_tooltip(entries[0]), QStringLiteral("训练室：专注一个决定，先作答，再看讲解"));
  EXPECT_EQ(HomeRules::entry_number(entries[1]), QStringLiteral("02  /"));
  EXPECT_EQ(HomeRules::entry_title(entries[1]), QStringLiteral("牌局复盘  ›"));
  EXPECT_EQ(entries[1].destination, QStringLiteral("history"));
  EXPECT_EQ(HomeRules::entry_tooltip(entries[1]), QStringLiteral("牌局复盘：回到真实牌局，回放、收藏与重打"));
  EXPECT_EQ(HomeRules::footer(QStringLiteral("1.4.1")), QStringLiteral("QUILLMERE  1.4.1"));
}

class HomeTest : public testing::Test, protected test::AppFirst {
 protected:
  void SetUp() override {
    home.resize(540, 960);
    home.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&home));
  }
  Home home;
};

TEST_F(HomeTest, EveryButtonSendsItsDestination) {
  QSignalSpy sent(&home, &Home::destination);
  home.update_session(true, false, QStringLiteral("6 人桌 · 第 3 手 · 翻牌"));
  const char* names[] = {"play", "new", "training", "history", "settings", "help", "academy"};
  for (const char* name : names) {
    QAbstractButton* b = home.button_for(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
  }
  ASSERT_EQ(sent.count(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(sent[i][0].toString(), QString::fromLatin1(names[i]));
  EXPECT_EQ(home.button_for(QStringLiteral("elsewhere")), nullptr);
  EXPECT_EQ(home.entry_button(0)->title(), QStringLiteral("训练室  ›"));
  EXPECT_EQ(home.entry_button(1)->toolTip(), QStringLiteral("牌局复盘：回到真实牌局，回放、收藏与重打"));
}

TEST_F(HomeTest, SessionAndLearningUpdatesRenewTheirTexts) {
  home.update_session(false, false, QString());
  EXPECT_EQ(home.primary_button()->text(), QStringLiteral("开始新局  →"));
  EXPECT_TRUE(home.new_table_button()->isHidden());
  home.update_session(true, false, QStringLiteral("2 人桌 · 第 1 手 · 翻牌前"));
  EXPECT_EQ(home.primary_button()->text(), QStringLiteral("继续对局  →"));
  EXPECT_FALSE(home.new_table_button()->isHidden());
  EXPECT_EQ(home.note_label()->text(), QStringLiteral("2 人桌 · 第 1 手 · 翻牌前"));
  home.update_learning({8, 3, QString()});
  EXPECT_EQ(home.learning_button()->title(), QStringLiteral("学习路线 · 8/8 课  ›"));
  EXPECT_EQ(home.learning_button()->body(), QStringLiteral("基础路线已完成，随时温习"));
  EXPECT_EQ(home.today_label()->text(), QStringLiteral("今日主题练习 3/3 · 今日目标已完成，休息一下也很好。"));
  home.set_version(QStringLiteral("2.0"));
  EXPECT_EQ(home.footer_label()->text(), QStringLiteral("QUILLMERE  2.0"));
  home.set_available(QStringLiteral("history"), false);
  EXPECT_FALSE(home.entry_button(1)->isEnabled());
  EXPECT_TRUE(home.entry_button(0)->isEnabled());
}

TEST_F(HomeTest, AnEntryFiresOnATapButNotOnADragOrRightAfterOne) {
  qint64 now = 5000;
  home.scroll()->clock = [&now] { return now; };
  QSignalSpy sent(&home, &Home::destination);
  HomeCard* entry = home.entry_button(0);
  const QPoint middle = entry->rect().center();
  QTest::mousePress(entry, Qt::LeftButton, {}, middle);
  now += 16;
  QTest::mouseMove(entry, middle + QPoint(0, -30));
  now += 16;
  QTest::mouseRelease(entry, Qt::LeftButton, {}, middle + QPoint(0, -30));
  EXPECT_EQ(sent.count(), 0);
  now += 40;  // a tap this soon after the drag is refused
  QTest::mouseClick(entry, Qt::LeftButton, {}, middle);
  EXPECT_EQ(sent.count(), 0);
  now += 100;
  QTest::mouseClick(entry, Qt::LeftButton, {}, middle);
  ASSERT_EQ(sent.count(), 1);
  EXPECT_EQ(sent[0][0].toString(), QStringLiteral("training"));
}

TEST_F(HomeTest, ThePhoneColumnShowsEverythingWithoutScrolling) {
  home.update_session(true, false, QStringLiteral("9 人桌 · 第 40 手 · 河牌"));
  QApplication::processEvents();
  for (QWidget* w : std::initializer_list<QWidget*>{home.primary_button(), home.new_table_button(),
                                                    home.learning_button(), home.entry_button(1),
                                                    home.settings_button(), home.footer_label()}) {
    const QRect at(w->mapTo(&home, QPoint(0, 0)), w->size());
    EXPECT_TRUE(home.rect().contains(at)) << w->metaObject()->className() << " at " << at.y();
  }
  EXPECT_EQ(home.scroll()->max_offset(), 0);
}

}  // namespace
}  // namespace qm
