// The root screen's navigation rules as plain functions: the order of the overlays (which one
// is in front), what the back action does for a given set of open overlays, and the texts that
// depend on what is behind a screen. No Qt widgets here: the root tells these functions which
// overlays are visible and carries out the step they name, so tests check every rule directly.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace qm::Navigation {

// Every overlay of the root, from front to back. Screens that are not built yet keep their
// place in the order so that adding them changes nothing else.
enum class Overlay {
  Confirmation,
  Learning,
  Support,
  Settings,
  Training,
  Review,
  Info,
  Menu,
  BetSheet,
  Lobby,
  Home,
};
inline constexpr std::size_t OVERLAY_COUNT = 11;

// Which overlays are visible, indexed by Overlay, and whether the coach panel is expanded.
struct Shown {
  std::array<bool, OVERLAY_COUNT> visible{};
  bool coach_expanded = false;

  bool operator[](Overlay overlay) const { return visible[static_cast<std::size_t>(overlay)]; }
  void set(Overlay overlay, bool value) { visible[static_cast<std::size_t>(overlay)] = value; }
};

// _top_modal: the first visible overlay in front-to-back order; nothing when none is visible.
std::optional<Overlay> top(const Shown& shown);

// What one back press does, the first that applies.
enum class BackStep {
  CancelConfirmation,  // the confirmation is open: cancel it
  ScreenBack,          // a full screen (learning, support, settings, training, review): its own back
  CloseSheet,          // the information, menu or bet sheet: close it
  CollapseCoach,       // the coach panel is expanded: collapse it
  CloseLobby,
  AskQuit,             // home is shown: ask before quitting
  OpenHome,            // the table screen: go home
};
struct Back {
  BackStep step = BackStep::OpenHome;
  std::optional<Overlay> overlay;  // the screen or sheet the step acts on
};
Back back_step(const Shown& shown);

// The close buttons of history and training: "返回选桌" while the lobby is shown, "返回主界面"
// while home is shown, else "返回牌桌".
std::string return_text(const Shown& shown);

// The quit question asked by back on home.
inline constexpr const char* QUIT_HEADING = "退出 Quillmere？";
inline constexpr const char* QUIT_MESSAGE = "当前牌桌与已完成的记录会保留在本机。";
inline constexpr const char* QUIT_ACTION = "退出";

}  // namespace qm::Navigation
