#include "ui/navigation.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using Navigation::BackStep;
using Navigation::Overlay;
using Navigation::Shown;

Shown with(std::initializer_list<Overlay> overlays, bool coach = false) {
  Shown shown;
  for (Overlay o : overlays) shown.set(o, true);
  shown.coach_expanded = coach;
  return shown;
}

TEST(NavigationTop, IsTheFrontmostVisibleOverlayInTheFixedOrder) {
  EXPECT_FALSE(Navigation::top(Shown{}).has_value());
  const struct {
    std::initializer_list<Overlay> visible;
    Overlay front;
  } cases[] = {
      {{Overlay::Home}, Overlay::Home},
      {{Overlay::Home, Overlay::Lobby}, Overlay::Lobby},
      {{Overlay::Home, Overlay::Confirmation}, Overlay::Confirmation},
      {{Overlay::BetSheet, Overlay::Menu}, Overlay::Menu},
      {{Overlay::Menu, Overlay::Info}, Overlay::Info},
      {{Overlay::Review, Overlay::Info, Overlay::Home}, Overlay::Review},
      {{Overlay::Training, Overlay::Review}, Overlay::Training},
      {{Overlay::Settings, Overlay::Training}, Overlay::Settings},
      {{Overlay::Support, Overlay::Settings}, Overlay::Support},
      {{Overlay::Learning, Overlay::Support}, Overlay::Learning},
      {{Overlay::Confirmation, Overlay::Learning}, Overlay::Confirmation},
  };
  for (const auto& c : cases) {
    const auto front = Navigation::top(with(c.visible));
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(*front, c.front) << static_cast<int>(c.front);
  }
}

TEST(NavigationBack, TakesTheFirstStepThatApplies) {
  const struct {
    const char* name;
    Shown shown;
    BackStep step;
    std::optional<Overlay> overlay;
  } cases[] = {
      {"table screen", Shown{}, BackStep::OpenHome, std::nullopt},
      {"home", with({Overlay::Home}), BackStep::AskQuit, Overlay::Home},
      {"quit question on home", with({Overlay::Home, Overlay::Confirmation}), BackStep::CancelConfirmation,
       Overlay::Confirmation},
      {"lobby over home", with({Overlay::Home, Overlay::Lobby}), BackStep::CloseLobby, Overlay::Lobby},
      {"coach expanded", with({}, true), BackStep::CollapseCoach, std::nullopt},
      {"bet sheet before the coach", with({Overlay::BetSheet}, true), BackStep::CloseSheet, Overlay::BetSheet},
      {"coach before the lobby", with({Overlay::Lobby}, true), BackStep::CollapseCoach, std::nullopt},
      {"info before menu", with({Overlay::Menu, Overlay::Info}), BackStep::CloseSheet, Overlay::Info},
      {"menu before bet sheet", with({Overlay::BetSheet, Overlay::Menu}), BackStep::CloseSheet, Overlay::Menu},
      {"review before sheets", with({Overlay::Info, Overlay::Review}), BackStep::ScreenBack, Overlay::Review},
      {"learning before settings", with({Overlay::Settings, Overlay::Learning}), BackStep::ScreenBack,
       Overlay::Learning},
      {"support before training", with({Overlay::Training, Overlay::Support}), BackStep::ScreenBack,
       Overlay::Support},
      {"confirmation over a screen", with({Overlay::Settings, Overlay::Confirmation}), BackStep::CancelConfirmation,
       Overlay::Confirmation},
  };
  for (const auto& c : cases) {
    const Navigation::Back back = Navigation::back_step(c.shown);
    EXPECT_EQ(back.step, c.step) << c.name;
    EXPECT_EQ(back.overlay, c.overlay) << c.name;
  }
}

TEST(NavigationBack, ThreePressesFromTheTableGoHomeAskAndCancel) {
  // The root carries each step out; here the overlays change as those steps would change them.
  Shown shown;
  EXPECT_EQ(Navigation::back_step(shown).step, BackStep::OpenHome);
  shown.set(Overlay::Home, true);
  EXPECT_EQ(Navigation::back_step(shown).step, BackStep::AskQuit);
  shown.set(Overlay::Confirmation, true);
  EXPECT_EQ(Navigation::back_step(shown).step, BackStep::CancelConfirmation);
}

TEST(NavigationReturnText, NamesWhatIsBehind) {
  EXPECT_EQ(Navigation::return_text(Shown{}), "返回牌桌");
  EXPECT_EQ(Navigation::return_text(with({Overlay::Home})), "返回主界面");
  EXPECT_EQ(Navigation::return_text(with({Overlay::Home, Overlay::Lobby})), "返回选桌");
  EXPECT_EQ(Navigation::return_text(with({Overlay::Menu})), "返回牌桌");
}

}  // namespace
}  // namespace qm
