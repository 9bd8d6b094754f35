// Rank: the hand score of the best five of the given cards, without subset search.
// For any five to seven distinct valid cards it equals Evaluator::evaluate(cards).score.
// It trusts its input; with fewer than five cards it scores what is there, missing kickers 0.
#pragma once

#include "poker/cards.h"

namespace qm::Rank {

int score(std::span<const Card> cards);
int score(const Card* cards, int count);

// The straightforward counting algorithm (rank counters, suit lists, rank mask), kept as the
// reference the fast path is checked and benchmarked against.
int score_reference(const Card* cards, int count);

}  // namespace qm::Rank
