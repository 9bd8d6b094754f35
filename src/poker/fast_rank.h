// Rank: the hand score of the best five of the given cards, without subset search.
// For any five to seven distinct valid cards it equals Evaluator::evaluate(cards).score.
// It trusts its input; with fewer than five cards it scores what is there, missing kickers 0.
//
// The fast path, for five to seven cards, is a table lookup: each card adds a constant to one
// 64-bit sum that holds per-suit counters and three rank-count keys; the keys index a table with
// one entry per rank multiset of that many cards, and a flush is looked up by its suit's rank mask.
// The tables (about 290 KB) are built once, on first use or by prepare(): each rank multiset is
// scored by score_reference, each flush mask by the same flush rule, so the two paths agree.
// Fewer than five cards and more than seven take the reference path.
#pragma once

#include <cstddef>

#include "poker/cards.h"

namespace qm::Rank {

int score(std::span<const Card> cards);
int score(const Card* cards, int count);
// The same as score(cards, 7); the form the sampling loops call.
int score7(const Card* cards);

// The straightforward counting algorithm (rank counters, suit lists, rank mask), kept as the
// reference the fast path is checked and benchmarked against.
int score_reference(const Card* cards, int count);

// Builds the lookup tables now rather than on the first score (thread-safe, idempotent).
void prepare();
// Bytes held by the lookup tables, card constants included.
std::size_t table_bytes();

}  // namespace qm::Rank
