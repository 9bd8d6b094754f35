#include "poker/outcome.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

PlayerView finished(std::vector<PotEntry> pots, std::vector<int> payouts, std::vector<int> contributions) {
  PlayerView view;
  for (int i = 0; i < static_cast<int>(payouts.size()); ++i) {
    Seat s;
    s.id = i;
    s.name = i == 0 ? "你" : "座位" + std::to_string(i);
    view.seats.push_back(s);
  }
  view.phase = Phase::Complete;
  view.result.valid = true;
  view.result.pots = std::move(pots);
  view.result.payouts = std::move(payouts);
  view.result.contributions = std::move(contributions);
  return view;
}

TEST(OutcomeTexts, SummariesNameSplitsSidePotsOrTheWinners) {
  const PotEntry single{100, {0, 1}, {1}, {{1, 100}}};
  const PotEntry split{100, {0, 1}, {0, 1}, {{0, 50}, {1, 50}}};
  EXPECT_EQ(Outcome::summary(finished({single}, {0, 100, 0}, {50, 50, 0})), "座位1赢得底池");
  EXPECT_EQ(Outcome::summary(finished({split}, {50, 50}, {50, 50})), "平分底池");
  EXPECT_EQ(Outcome::summary(finished({single, single, split}, {50, 250, 0}, {100, 100, 100})), "平分边池 2");
  EXPECT_EQ(Outcome::summary(finished({single, single}, {0, 200, 0}, {100, 100, 0})), "主池 / 边池已分配");
  const PlayerView view = finished({single}, {0, 100, 20}, {50, 50, 20});
  EXPECT_EQ(Outcome::net_text(view, 0, true), "净输 5 BB");
  EXPECT_EQ(Outcome::net_text(view, 1, false), "净赢 +50");
  EXPECT_EQ(Outcome::net_text(view, 2, true), "不输不赢 0 BB");
  EXPECT_EQ(Outcome::net_text(view, 2, false), "不输不赢 0");
}

}  // namespace
}  // namespace qm
