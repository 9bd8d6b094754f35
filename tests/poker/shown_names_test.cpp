#include "poker/shown_names.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ShownNames, PhasesAndActionsHaveTheirShownNames) {
  EXPECT_EQ(phase_text(Phase::Preflop), "翻牌前");
  EXPECT_EQ(phase_text(Phase::Flop), "翻牌");
  EXPECT_EQ(phase_text(Phase::Turn), "转牌");
  EXPECT_EQ(phase_text(Phase::River), "河牌");
  EXPECT_EQ(phase_text(Phase::Complete), "本手结束");
  EXPECT_EQ(phase_text(Phase::Idle), "");
  EXPECT_EQ(action_text("fold"), "弃牌");
  EXPECT_EQ(action_text("check"), "过牌");
  EXPECT_EQ(action_text("call"), "跟注");
  EXPECT_EQ(action_text("raise"), "加注");
  EXPECT_EQ(action_text("all_in"), "all_in");
}

}  // namespace
}  // namespace qm
