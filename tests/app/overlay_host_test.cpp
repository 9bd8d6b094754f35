#include "app/overlay_host.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/root_window.h"
#include "app_test_support.h"
#include "poker/job.h"
#include "poker/table.h"
#include "ui/action_dock.h"
#include "ui/frame_driver.h"
#include "ui/screen.h"

namespace qm {
namespace {

using Navigation::Overlay;

// A screen with one button of its own; counts its back presses and the frames it was given.
class TestScreen final : public Screen {
 public:
  TestScreen(Overlay slot, QWidget* parent) : Screen(slot, parent) {
    button = new QPushButton(QStringLiteral("按钮"), this);
    hide();
  }
  QWidget* default_control() const override { return button; }
  void back_action() override {
    ++backs;
    hide();
  }
  std::int64_t frame_budget_us() const override { return budget; }
  void process(std::int64_t now_us, std::int64_t budget_us) override {
    if (work) work(now_us, budget_us);
  }

  QPushButton* button = nullptr;
  int backs = 0;
  std::int64_t budget = 0;
  std::function<void(std::int64_t, std::int64_t)> work;
};

struct Fixture {
  QWidget column;
  QPushButton* behind = nullptr;
  FrameDriver driver;
  OverlayHost host{&column, &column, &driver};
  TestScreen* confirm = nullptr;
  TestScreen* info = nullptr;
  TestScreen* home = nullptr;

  Fixture() {
    column.resize(540, 960);
    column.setFocusPolicy(Qt::StrongFocus);
    behind = new QPushButton(QStringLiteral("牌桌上的按钮"), &column);
    confirm = new TestScreen(Overlay::Confirmation, &column);
    info = new TestScreen(Overlay::Info, &column);
    home = new TestScreen(Overlay::Home, &column);
    // Registered out of order on purpose: the host orders them itself.
    for (Screen* s : std::initializer_list<Screen*>{info, confirm, home}) host.add(s);
    host.arrange(column.rect());
    column.show();
    QApplication::setActiveWindow(&column);
  }

  // The visible screens from front to back by their actual stacking among the column's children.
  std::vector<Screen*> stacked_front_to_back() const {
    std::vector<Screen*> order;
    const QObjectList& children = column.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (auto* s = qobject_cast<Screen*>(*it); s && !s->isHidden()) order.push_back(s);
    }
    return order;
  }
};

TEST(OverlayHost, StacksVisibleScreensInNavigationOrderWhateverOrderTheyOpenIn) {
  test::app();
  Fixture f;
  QSignalSpy changed(&f.host, &OverlayHost::changed);
  f.confirm->show();
  f.home->show();
  f.info->show();
  EXPECT_EQ(changed.count(), 3);
  const std::vector<Screen*> expected = {f.confirm, f.info, f.home};
  EXPECT_EQ(f.stacked_front_to_back(), expected);
  EXPECT_EQ(f.host.top(), f.confirm);
  EXPECT_TRUE(f.host.shown()[Overlay::Info]);
  EXPECT_EQ(f.home->geometry(), f.column.rect());
}

TEST(OverlayHost, BlocksTheFocusBehindTheFrontScreenAndGivesItBackWhenItCloses) {
  test::app();
  Fixture f;
  f.behind->setFocusPolicy(Qt::StrongFocus);
  f.info->show();
  EXPECT_EQ(f.column.focusWidget(), f.info->button);
  EXPECT_EQ(f.behind->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(f.home->button->focusPolicy(), Qt::NoFocus);  // a hidden screen behind is blocked too
  f.confirm->show();
  EXPECT_EQ(f.column.focusWidget(), f.confirm->button);
  EXPECT_EQ(f.info->button->focusPolicy(), Qt::NoFocus);
  f.confirm->hide();
  EXPECT_EQ(f.column.focusWidget(), f.info->button);
  EXPECT_NE(f.info->button->focusPolicy(), Qt::NoFocus);
  f.info->hide();
  EXPECT_EQ(f.behind->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(f.column.focusWidget(), &f.column);  // the key target
}

TEST(OverlayHost, BackRunsTheFrontScreensOwnActionAndLeavesTheRootsStepsToTheOwner) {
  test::app();
  Fixture f;
  f.home->show();
  f.info->show();
  Navigation::Back back = f.host.back();
  EXPECT_EQ(back.step, Navigation::BackStep::CloseSheet);
  EXPECT_EQ(f.info->backs, 1);
  EXPECT_TRUE(f.info->isHidden());
  // Home's back is the quit question, which the owner asks: home stays.
  back = f.host.back();
  EXPECT_EQ(back.step, Navigation::BackStep::AskQuit);
  EXPECT_EQ(f.home->backs, 0);
  EXPECT_FALSE(f.home->isHidden());
  f.home->hide();
  EXPECT_EQ(f.host.back().step, Navigation::BackStep::OpenHome);
}

TEST(OverlayHost, ChangesInsideABatchAreReportedOnceWhenItEnds) {
  test::app();
  Fixture f;
  QSignalSpy changed(&f.host, &OverlayHost::changed);
  {
    OverlayHost::Batch outer(f.host);
    f.home->show();
    {
      OverlayHost::Batch inner(f.host);
      f.info->show();
      f.info->hide();
    }
    EXPECT_EQ(changed.count(), 0);
  }
  EXPECT_EQ(changed.count(), 1);
  // A batch with no change says nothing.
  { OverlayHost::Batch quiet(f.host); }
  EXPECT_EQ(changed.count(), 1);
}

TEST(OverlayHost, GivesFramesOnlyToVisibleScreensWithABudget) {
  test::app();
  Fixture f;
  std::vector<std::int64_t> budgets;
  f.info->budget = 4500;
  f.info->work = [&](std::int64_t, std::int64_t budget) { budgets.push_back(budget); };
  EXPECT_FALSE(f.driver.running());
  f.home->show();  // no budget: no frames wanted
  EXPECT_FALSE(f.driver.running());
  f.info->show();
  EXPECT_TRUE(f.driver.running());
  f.driver.tick();
  f.driver.tick();
  EXPECT_EQ(budgets, (std::vector<std::int64_t>{4500, 4500}));
  f.info->hide();
  EXPECT_FALSE(f.driver.running());
  f.driver.tick();
  EXPECT_EQ(budgets.size(), 2u);
}

// A job that always wants more: every step costs `cost` on a fake clock (and a little real time,
// so the event loop is really loaded while it runs).
class EndlessJob final : public Job {
 public:
  EndlessJob(std::int64_t& fake_now, std::int64_t cost) : now_(fake_now), cost_(cost) {}
  void step() override {
    now_ += cost_;
    ++steps;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(cost_);
    while (std::chrono::steady_clock::now() < until) {
    }
  }
  bool done() const override { return false; }
  int steps = 0;

 private:
  std::int64_t& now_;
  std::int64_t cost_;
};

TEST(OverlayHost, AnEndlessJobStaysWithinItsBudgetEachFrameWhileTheDockStillReacts) {
  test::app();
  RootOptions options;
  options.smoke = true;
  options.seed = 7;
  QTemporaryDir data;
  options.data_dir = data.path();
  RootWindow root(options);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  root._start_table(2);
  for (int i = 0; i < 50 && root.table()->actor > 0; ++i) root._bot_step();
  ASSERT_EQ(root.table()->actor, 0);

  // The job runs on the root's frame driver the way the coach's analysis will: every frame,
  // within its budget, while the table stays usable.
  constexpr std::int64_t BUDGET = 3500;
  constexpr std::int64_t STEP = 300;
  std::int64_t fake_now = 0;
  EndlessJob job(fake_now, STEP);
  std::vector<std::int64_t> spent;
  FrameDriver* driver = root.frame_driver();
  const int token = driver->subscribe([&](std::int64_t, std::int64_t) {
    const std::int64_t start = fake_now;
    run_for(job, BUDGET, [&] { return fake_now; });
    spent.push_back(fake_now - start);
  });
  // A user's press arrives while frames are running.
  const std::string stamp = root.action_stamp();
  QTimer::singleShot(60, &root, [&root] { QTest::mouseClick(root.dock()->fold_button(), Qt::LeftButton); });
  QTest::qWait(250);
  driver->unsubscribe(token);

  EXPECT_NE(root.action_stamp(), stamp);
  EXPECT_TRUE(root.table()->seats[0].folded);
  ASSERT_GE(spent.size(), 3u);
  for (std::int64_t frame : spent) {
    EXPECT_LE(frame, BUDGET + STEP);
    EXPECT_GE(frame, BUDGET);
  }
}

}  // namespace
}  // namespace qm
