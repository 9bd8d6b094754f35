// Decision feedback: how an action actually taken at seat 0 compares with the advisor's
// analysis of that decision, how reliable the analysis is, and the one format of a signed chip
// value. A converged river solve scores the action against the solver's table (a loss against
// the best entry); anywhere else the action is only classed (close, the same as the advice, or
// another choice), never given an exact loss, because no full action tree was compared.
// Guarantees: built from the view's public facts and the analysis alone (never hidden cards or
// the hand's result); a loss is never negative; nothing throws.
#pragma once

#include <string>
#include <string_view>

#include "poker/advisor.h"
#include "poker/table.h"

namespace qm {

struct Comparison {
  std::string label;  // the short verdict
  std::string text;   // its explanation
  bool scored = false;
  double loss = 0.0;  // chips, >= 0, when scored
  double ev = 0.0;    // the action's model value in chips, when scored
};

namespace Feedback {

// The action taken ("fold", "check", "call" or "raise", with its raise-to total) against the
// analysis of the decision it was taken at.
Comparison compare(const PlayerView& view, const Analysis& analysis, std::string_view action, int amount,
                   bool bb = true);

// What the analysis rests on: the solver's table, or the rule of thumb.
std::string status(const Analysis& analysis);

// "+1.25 BB" (value / big blind) or "-12.50 筹码": explicit sign, two decimals.
std::string value_text(double value, int big_blind, bool bb);

// Whether a strategy is a usable solver table (supported and converged).
bool mixed(const RiverStrategy& strategy);

}  // namespace Feedback
}  // namespace qm
