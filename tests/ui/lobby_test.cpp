#include "ui/lobby.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "qt_app.h"
#include "ui/touch_scroll.h"

namespace qm {
namespace {

TEST(LobbyRules, TextsForSeatsDepthAndWhatStartingReplaces) {
  EXPECT_EQ(LobbyRules::back_text(true), QStringLiteral("‹ 主界面"));
  EXPECT_EQ(LobbyRules::back_text(false), QStringLiteral("‹ 返回牌桌"));
  EXPECT_EQ(LobbyRules::preset_text(9), QStringLiteral("9 人桌"));
  EXPECT_EQ(LobbyRules::count_item(2), QStringLiteral("2 人 · 你 + 1 个电脑"));
  EXPECT_EQ(LobbyRules::count_item(9), QStringLiteral("9 人 · 你 + 8 个电脑"));
  EXPECT_EQ(LobbyRules::depth_item(200), QStringLiteral("200 BB / 人"));
  EXPECT_EQ(LobbyRules::start_text(6, false), QStringLiteral("开始 6 人桌"));
  EXPECT_EQ(LobbyRules::start_text(6, true), QStringLiteral("重开 6 人桌"));
  EXPECT_EQ(LobbyRules::summary(6, 50, false, QString()),
            QStringLiteral("6 人桌 · 每人 50 BB · 盲注 5 / 10\r\n虚拟筹码 · 无前注 · 无抽水"));
  EXPECT_EQ(LobbyRules::summary(3, 200, true, QString()),
            QStringLiteral("3 人桌 · 每人 200 BB · 盲注 5 / 10\r\n现有牌桌将被替换，开始前需要确认。"));
  EXPECT_EQ(LobbyRules::summary(2, 100, false, QStringLiteral("设置保存失败，请检查存储空间")),
            QStringLiteral("2 人桌 · 每人 100 BB · 盲注 5 / 10\r\n虚拟筹码 · 无前注 · 无抽水\n设置保存失败，请检查存储空间"));
  EXPECT_EQ(LobbyRules::restart_heading(9), QStringLiteral("重开 9 人练习桌？"));
  EXPECT_EQ(LobbyRules::restart_message(50),
            QStringLiteral("所有座位将重置为 50 BB。当前牌桌的进度会被替换，已完成的历史牌局会保留。"));
}

TEST(LobbyRules, CountsAndDepthsStayInTheirRanges) {
  const std::pair<int, int> counts[] = {{-3, 2}, {1, 2}, {2, 2}, {5, 5}, {9, 9}, {10, 9}};
  for (const auto& [in, out] : counts) EXPECT_EQ(LobbyRules::clamp_count(in), out) << in;
  const std::pair<int, int> depths[] = {{50, 50}, {100, 100}, {200, 200}, {0, 100}, {75, 100}, {500, 100}};
  for (const auto& [in, out] : depths) EXPECT_EQ(LobbyRules::clamp_depth(in), out) << in;
  const std::pair<int, int> framed[] = {{2, 0}, {6, 1}, {9, 2}, {3, -1}, {8, -1}};
  for (const auto& [seats, index] : framed) EXPECT_EQ(LobbyRules::framed_preset(seats), index) << seats;
}

class LobbyTest : public testing::Test, protected test::AppFirst {
 protected:
  Lobby lobby;
};

TEST_F(LobbyTest, PresetsAndThePickerReportTheCountAndSelectingShowsIt) {
  QSignalSpy chosen(&lobby, &Lobby::count_chosen);
  lobby.preset_button(2)->click();
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen[0][0].toInt(), 9);
  EXPECT_EQ(lobby.count(), 2);  // the root decides; nothing changes until it selects

  emit lobby.count_picker()->activated(3);
  ASSERT_EQ(chosen.count(), 2);
  EXPECT_EQ(chosen[1][0].toInt(), 5);

  lobby.select_count(6);
  EXPECT_EQ(lobby.count(), 6);
  EXPECT_EQ(lobby.framed(), 1);
  EXPECT_EQ(lobby.count_picker()->currentText(), QStringLiteral("6 人 · 你 + 5 个电脑"));
  EXPECT_EQ(lobby.start_button()->text(), QStringLiteral("开始 6 人桌"));
  EXPECT_EQ(chosen.count(), 2);  // selecting emits nothing
  lobby.select_count(40);
  EXPECT_EQ(lobby.count(), 9);
  EXPECT_EQ(lobby.framed(), 2);
  lobby.select_count(4);
  EXPECT_EQ(lobby.framed(), -1);
}

TEST_F(LobbyTest, TheDepthPickerSelectsAndReports) {
  QSignalSpy chosen(&lobby, &Lobby::depth_chosen);
  ASSERT_EQ(lobby.depth_picker()->count(), 3);
  EXPECT_EQ(lobby.depth_picker()->itemText(0), QStringLiteral("50 BB / 人"));
  emit lobby.depth_picker()->activated(2);
  EXPECT_EQ(lobby.depth(), 200);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen[0][0].toInt(), 200);
  EXPECT_TRUE(lobby.summary_label()->text().startsWith(QStringLiteral("2 人桌 · 每人 200 BB")));
  lobby.select_depth(33);
  EXPECT_EQ(lobby.depth(), 100);
  EXPECT_EQ(lobby.depth_picker()->currentIndex(), 1);
}

TEST_F(LobbyTest, ContextRenewsBackStartAndSummary) {
  lobby.select_count(6);
  lobby.set_context(false, true, true);
  EXPECT_EQ(lobby.back_button()->text(), QStringLiteral("‹ 返回牌桌"));
  EXPECT_EQ(lobby.start_button()->text(), QStringLiteral("重开 6 人桌"));
  EXPECT_TRUE(lobby.summary_label()->text().endsWith(QStringLiteral("现有牌桌将被替换，开始前需要确认。")));
  lobby.set_preferences_status(QStringLiteral("设置保存失败，请检查存储空间"));
  EXPECT_TRUE(lobby.summary_label()->text().endsWith(QStringLiteral("\n设置保存失败，请检查存储空间")));

  QSignalSpy start(&lobby, &Lobby::start_requested);
  QSignalSpy back(&lobby, &Lobby::back_requested);
  lobby.start_button()->click();
  lobby.back_button()->click();
  EXPECT_EQ(start.count(), 1);
  EXPECT_EQ(back.count(), 1);
}

// Counts the Escape presses that reach the lobby itself (the way back to its owner).
class EscapeLog : public QObject {
 public:
  int escapes = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) ++escapes;
    return false;
  }
};

struct PickAndClick {
  const char* name;
  QComboBox* (Lobby::*picker)() const;
  int row;
  QPushButton* (*target)(const Lobby&);
};
void PrintTo(const PickAndClick& c, std::ostream* out) { *out << c.name; }

// The lobby in a window of its own, driven through the window so that popups, grabs and focus
// take the real paths a mouse takes.
class LobbyWindow : public testing::TestWithParam<PickAndClick>, protected test::AppFirst {
 protected:
  void SetUp() override {
    lobby.resize(540, 960);
    lobby.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lobby));
    lobby.installEventFilter(&escapes);
  }
  QPoint centre(QWidget* w) const { return w->mapTo(&lobby, w->rect().center()); }
  void click(QWidget* w) { QTest::mouseClick(lobby.windowHandle(), Qt::LeftButton, {}, centre(w)); }
  // Opens the picker with a click and chooses a row in its popup with another.
  void choose(QComboBox* picker, int row) {
    click(picker);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000));
    QWidget* popup = QApplication::activePopupWidget();
    QAbstractItemView* view = picker->view();
    const QPoint at = view->viewport()->mapTo(popup, view->visualRect(view->model()->index(row, 0)).center());
    QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000));
  }

  Lobby lobby;
  EscapeLog escapes;
};

TEST_P(LobbyWindow, TheFirstClickAfterChoosingFromAPickerActsAtOnce) {
  const PickAndClick& c = GetParam();
  QSignalSpy counts(&lobby, &Lobby::count_chosen);
  QSignalSpy depths(&lobby, &Lobby::depth_chosen);
  QSignalSpy starts(&lobby, &Lobby::start_requested);
  QSignalSpy opponents(&lobby, &Lobby::opponents_requested);
  QComboBox* picker = (lobby.*c.picker)();
  choose(picker, c.row);
  ASSERT_EQ(counts.count() + depths.count(), 1);  // the choice itself was reported
  counts.clear();
  depths.clear();
  EXPECT_EQ(lobby.scroll()->pointer(), TouchScroll::NO_POINTER);

  QPushButton* target = c.target(lobby);
  click(target);
  EXPECT_FALSE(target->isDown());
  EXPECT_EQ(counts.count() + starts.count() + opponents.count(), 1);
  // Nothing holds the keyboard: Escape goes on to the lobby, which hands it to its owner.
  QTest::keyClick(lobby.windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(escapes.escapes, 1);
}

QPushButton* six_preset(const Lobby& l) { return l.preset_button(1); }
QPushButton* opponents_button(const Lobby& l) { return l.opponents_button(); }
QPushButton* start_button(const Lobby& l) { return l.start_button(); }

INSTANTIATE_TEST_SUITE_P(
    Controls, LobbyWindow,
    testing::Values(PickAndClick{"DepthThenPreset", &Lobby::depth_picker, 2, six_preset},
                    PickAndClick{"DepthThenOpponents", &Lobby::depth_picker, 0, opponents_button},
                    PickAndClick{"DepthThenStart", &Lobby::depth_picker, 2, start_button},
                    PickAndClick{"CountThenPreset", &Lobby::count_picker, 3, six_preset},
                    PickAndClick{"CountThenStart", &Lobby::count_picker, 5, start_button}),
    [](const testing::TestParamInfo<PickAndClick>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
