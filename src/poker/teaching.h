// Teaching: the plain-words explanation of one decision of seat 0, written from the decision's
// public state and a finished advisor analysis. It gives a short summary with the advice and its
// key numbers, the situation (hand, position, opponents, board), warnings about the board and the
// opponents, what each alternative costs, the practice focus and what to watch next, all joined
// into titled details. The live coach shows the status and summary (context and focus in detailed
// mode); review, training and the chat coach show or send the details.
// Guarantees: nothing is read from the view but its public facts (public_state) and the seats'
// display names, so hidden cards and the hand's result never change a word; amounts follow the
// chosen unit (money texts), signed values use Feedback::value_text; nothing throws.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "poker/advisor.h"
#include "poker/cards.h"
#include "poker/table.h"

namespace qm {

struct Explanation {
  std::string summary;  // the advice and its key numbers, one or two sentences
  std::string context;  // the hand, position and opponents; after the flop the board and best hand
  std::string focus;    // the practice focus
  std::string status;   // Feedback::status of the analysis
  std::string details;  // the five titled sections and the closing line
};

namespace Teaching {

// Card texts ("A♠", "10♥") joined by one space.
std::string cards_text(std::span<const Card> cards);

// The explanation of seat 0's decision in `view` for a complete analysis (not empty, no error);
// `bb` chooses big blinds over chips for every amount.
Explanation explain(const PlayerView& view, const Analysis& analysis, bool bb);

// The notes and the alternatives of explain on their own, for callers that show one of them.
std::vector<std::string> notes(const PlayerView& view, const Analysis& analysis, bool bb);
std::vector<std::string> alternatives(const PlayerView& view, const Analysis& analysis, bool bb);

// "庄家", "前位", … for a position name ("BTN", "UTG", …); any other name unchanged.
std::string position_text(std::string_view position);

}  // namespace Teaching
}  // namespace qm
