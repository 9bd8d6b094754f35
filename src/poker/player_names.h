// Default seat names: "你" for seat 0, then eight names for computer and model seats.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qm::PlayerNames {

inline constexpr std::string_view USER = "你";
inline constexpr std::array<std::string_view, 8> NAMES = {
    "小夏", "阿岚", "米洛", "青禾", "诺亚", "橙子", "阿澈", "星野"};

// Seat 0 is the user; seat id - 1 indexes the list, held within its bounds.
std::string default_name(int seat);

}  // namespace qm::PlayerNames
