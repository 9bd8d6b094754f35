#include "poker/shown_names.h"

#include <array>

namespace qm {

std::string_view phase_text(Phase phase) {
  switch (phase) {
    case Phase::Preflop: return "翻牌前";
    case Phase::Flop: return "翻牌";
    case Phase::Turn: return "转牌";
    case Phase::River: return "河牌";
    case Phase::Complete: return "本手结束";
    case Phase::Idle: break;
  }
  return "";
}

std::string action_text(std::string_view action) {
  // In the order of ACTION_NAMES.
  static constexpr std::array<std::string_view, 4> SHOWN = {"弃牌", "过牌", "跟注", "加注"};
  static_assert(SHOWN.size() == ACTION_NAMES.size());
  for (std::size_t i = 0; i < ACTION_NAMES.size(); ++i) {
    if (ACTION_NAMES[i] == action) return std::string(SHOWN[i]);
  }
  return std::string(action);
}

}  // namespace qm
