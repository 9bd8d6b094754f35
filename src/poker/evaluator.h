// Evaluator: the best five of five to seven cards, with category, kickers, chosen cards and score.
// Serves the showdown, the hand log and every place that shows which five cards play;
// sampling loops use Rank::score instead, which returns the same score.
#pragma once

#include <nlohmann/json.hpp>

#include "poker/cards.h"

namespace qm {

struct Evaluation {
  int score = 0;
  int category = 0;
  std::string name;
  std::vector<int> kickers;  // rank values
  std::vector<Card> cards;   // the chosen five, in input order; empty = no hand

  bool empty() const { return cards.empty(); }
  bool operator==(const Evaluation&) const = default;
};

// Keys "score", "category", "name", "kickers", "cards"; an empty evaluation writes {}.
void to_json(nlohmann::json& out, const Evaluation& evaluation);

namespace Evaluator {

std::string card_text(Card card);

// Empty evaluation for fewer than five or more than seven cards, a value outside 0..51, or a repeated card.
Evaluation evaluate(std::span<const Card> cards);

}  // namespace Evaluator
}  // namespace qm
