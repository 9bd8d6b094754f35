// The one way the application writes an amount: chips as plain digits, or big blinds with
// one decimal (".0" dropped) and " BB"; grouped numbers for the large figures on the table.
// Qt-free, so the screens, the hand loop's texts and the command line write amounts alike.
#pragma once

#include <string>

namespace qm::UI {

std::string money(int chips, int big_blind, bool use_bb);
// money() without " BB", with "," between groups of three digits of the whole part.
std::string grouped_number(int chips, int big_blind, bool use_bb);

}  // namespace qm::UI
