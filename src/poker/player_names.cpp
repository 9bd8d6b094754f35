#include "poker/player_names.h"

#include <algorithm>

namespace qm::PlayerNames {

std::string default_name(int seat) {
  if (seat <= 0) return std::string(USER);
  const int index = std::clamp(seat - 1, 0, static_cast<int>(NAMES.size()) - 1);
  return std::string(NAMES[index]);
}

}  // namespace qm::PlayerNames
