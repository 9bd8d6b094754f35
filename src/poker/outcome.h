// Texts that sum up a finished hand from a complete player view (Qt-free: the table view, the
// hand loop's turn line and the command line share them).
#pragma once

#include <string>

#include "poker/table.h"

namespace qm::Outcome {

// The seat's net_result in the view's result (payout minus contribution); 0 before the hand is complete.
int net(const PlayerView& view, int seat);
// "净赢 +…", "净输 …" or "不输不赢 …" with the money text.
std::string net_text(const PlayerView& view, int seat, bool use_bb);
// Split pots, "主池 / 边池已分配", or the winners' names followed by "赢得底池".
std::string summary(const PlayerView& view);

}  // namespace qm::Outcome
