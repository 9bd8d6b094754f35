#include "ui/navigation.h"

namespace qm::Navigation {

std::optional<Overlay> top(const Shown& shown) {
  for (std::size_t i = 0; i < OVERLAY_COUNT; ++i) {
    if (shown.visible[i]) return static_cast<Overlay>(i);
  }
  return std::nullopt;
}

Back back_step(const Shown& shown) {
  // A question in front is answered "no" first, whatever lies behind it.
  if (shown[Overlay::Confirmation]) return {BackStep::CancelConfirmation, Overlay::Confirmation};
  // Full screens handle back themselves (a screen may step back inside itself first).
  for (Overlay screen : {Overlay::Learning, Overlay::Support, Overlay::Settings, Overlay::Training, Overlay::Review}) {
    if (shown[screen]) return {BackStep::ScreenBack, screen};
  }
  // Sheets close.
  for (Overlay sheet : {Overlay::Info, Overlay::Menu, Overlay::BetSheet}) {
    if (shown[sheet]) return {BackStep::CloseSheet, sheet};
  }
  // Then the coach panel, the lobby, home (the quit question) and at last the table itself.
  if (shown.coach_expanded) return {BackStep::CollapseCoach, std::nullopt};
  if (shown[Overlay::Lobby]) return {BackStep::CloseLobby, Overlay::Lobby};
  if (shown[Overlay::Home]) return {BackStep::AskQuit, Overlay::Home};
  return {BackStep::OpenHome, std::nullopt};
}

std::string return_text(const Shown& shown) {
  if (shown[Overlay::Lobby]) return "返回选桌";
  if (shown[Overlay::Home]) return "返回主界面";
  return "返回牌桌";
}

}  // namespace qm::Navigation
