#include "ui/frame_driver.h"

#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "qt_app.h"

namespace qm {
namespace {

TEST(FrameDriver, CallsEveryClientOncePerFrameInSubscriptionOrderWithTheFrameTime) {
  test::app();
  FrameDriver driver;
  std::int64_t now = 1000;
  driver.clock = [&now] { return now; };
  std::vector<std::pair<int, std::int64_t>> calls;
  const int a = driver.subscribe([&](std::int64_t t, std::int64_t frame) {
    calls.push_back({1, t});
    EXPECT_EQ(frame, 16666);
  });
  driver.subscribe([&](std::int64_t t, std::int64_t) { calls.push_back({2, t}); });
  driver.tick();
  now = 2000;
  driver.unsubscribe(a);
  driver.tick();
  const std::vector<std::pair<int, std::int64_t>> expected = {{1, 1000}, {2, 1000}, {2, 2000}};
  EXPECT_EQ(calls, expected);
}

TEST(FrameDriver, AClientMayUnsubscribeItselfOrAnotherWhileCalled) {
  test::app();
  FrameDriver driver;
  int first = 0, second = 0;
  int token_b = 0;
  int token_a = 0;
  token_a = driver.subscribe([&](std::int64_t, std::int64_t) {
    ++first;
    driver.unsubscribe(token_a);
    driver.unsubscribe(token_b);
  });
  token_b = driver.subscribe([&](std::int64_t, std::int64_t) { ++second; });
  driver.tick();
  driver.tick();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);  // unsubscribed before its turn in the same frame
  EXPECT_FALSE(driver.running());
}

TEST(FrameDriver, RunsItsTimerOnlyWhileSomethingIsSubscribedAtTheChosenRate) {
  test::app();
  FrameDriver driver;
  EXPECT_FALSE(driver.running());
  int frames = 0;
  const int token = driver.subscribe([&](std::int64_t, std::int64_t) { ++frames; });
  EXPECT_TRUE(driver.running());
  QTest::qWait(200);
  // 60 Hz over 200 ms is 12 frames; a loaded machine delivers fewer, never many more.
  EXPECT_GE(frames, 3);
  EXPECT_LE(frames, 14);
  driver.unsubscribe(token);
  EXPECT_FALSE(driver.running());
  driver.unsubscribe(token);  // spent tokens are ignored
  driver.unsubscribe(0);

  const struct {
    int asked;
    int rate;
    std::int64_t frame_us;
  } rates[] = {{30, 30, 33333}, {60, 60, 16666}, {0, 1, 1000000}, {500, 120, 8333}};
  for (const auto& r : rates) {
    driver.set_rate(r.asked);
    EXPECT_EQ(driver.rate(), r.rate) << r.asked;
    EXPECT_EQ(driver.frame_us(), r.frame_us) << r.asked;
  }
}

TEST(FrameDriver, SharedIsOneDriverForTheApplication) {
  test::app();
  EXPECT_EQ(FrameDriver::shared(), FrameDriver::shared());
  EXPECT_NE(FrameDriver::shared(), nullptr);
}

}  // namespace
}  // namespace qm
