// The names the user sees for the phases of a hand and the betting actions, shared by the hand
// loop's turn line and log, the table view and the command line. (The stored names, which records
// and events carry, are phase_name and ACTION_NAMES in table.h.)
#pragma once

#include <string>
#include <string_view>

#include "poker/table.h"

namespace qm {

// "翻牌前", "翻牌", "转牌", "河牌", "本手结束"; "" for a phase outside a hand.
std::string_view phase_text(Phase phase);
// "弃牌", "过牌", "跟注", "加注" for the stored action names; the key itself for anything else.
std::string action_text(std::string_view action);

}  // namespace qm
