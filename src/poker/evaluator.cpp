#include "poker/evaluator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace qm {

void to_json(nlohmann::json& out, const Evaluation& evaluation) {
  if (evaluation.empty()) {
    out = nlohmann::json::object();
    return;
  }
  out = {{"score", evaluation.score},
         {"category", evaluation.category},
         {"name", evaluation.name},
         {"kickers", evaluation.kickers},
         {"cards", evaluation.cards}};
}

namespace {

// One five-card hand in fixed storage: the subset search scores up to 21 of these per call and
// only the best becomes an Evaluation.
struct Five {
  int category = 0;
  std::array<int, 5> kickers{};
  int kicker_count = 0;
  int score = 0;
};

// Five values in descending order by a fixed network of nine compare-exchanges: no
// data-dependent branches, which matters because the subset search runs this 21 times a call.
[[gnu::always_inline]] inline void sort_descending(std::array<int, 5>& v) {
  auto order = [&](int i, int j) {
    const int high = std::max(v[i], v[j]);
    const int low = std::min(v[i], v[j]);
    v[i] = high;
    v[j] = low;
  };
  order(0, 1);
  order(3, 4);
  order(2, 4);
  order(2, 3);
  order(0, 3);
  order(0, 2);
  order(1, 4);
  order(1, 3);
  order(1, 2);
}

// Counts, flush, straight, groups, then the first category that matches; kickers in rank values.
// Takes the five rank values and whether the five share a suit, which the caller works out once
// per card rather than once per subset.
Five evaluate_five(std::array<int, 5> high_first, bool flush) {
  // Step 1. Values highest first, and how often each occurs: four bits per value in one
  // integer, so the counts stay in a register.
  sort_descending(high_first);
  std::uint64_t counts = 0;
  for (int v : high_first) counts += 1ULL << (4 * v);
  std::array<int, 5> count{};
  for (int i = 0; i < 5; ++i) count[i] = static_cast<int>((counts >> (4 * high_first[i])) & 15);

  // Step 2. Groups of equal values: more cards first, then the higher value.
  // Sorting count * 16 + value puts the cards of a group together in exactly that order.
  std::array<int, 5> keyed{};
  for (int i = 0; i < 5; ++i) keyed[i] = count[i] * 16 + high_first[i];
  sort_descending(keyed);
  std::array<int, 5> group_value{}, group_size{};
  int groups = 0;
  for (int i = 0; i < 5; ++i) {
    if (i == 0 || keyed[i] != keyed[i - 1]) {
      group_value[groups] = keyed[i] & 15;
      group_size[groups] = keyed[i] >> 4;
      ++groups;
    }
  }

  // Step 3. Straight, only with five different values; the wheel plays to the five.
  int straight_high = 0;
  if (groups == 5) {
    if (high_first[0] - high_first[4] == 4) {
      straight_high = high_first[0];
    } else if (high_first == std::array<int, 5>{14, 5, 4, 3, 2}) {
      straight_high = 5;
    }
  }

  // Step 4. The first category that matches, with its kickers.
  Five result;
  auto use = [&](int category, const std::array<int, 5>& values, int used) {
    result.category = category;
    result.kicker_count = used;
    for (int i = 0; i < used; ++i) result.kickers[i] = values[i];
  };
  if (flush && straight_high) {
    use(8, {straight_high}, 1);
  } else if (group_size[0] == 4) {
    use(7, group_value, groups);
  } else if (group_size[0] == 3 && group_size[1] == 2) {
    use(6, group_value, groups);
  } else if (flush) {
    use(5, high_first, 5);
  } else if (straight_high) {
    use(4, {straight_high}, 1);
  } else if (group_size[0] == 3) {
    use(3, group_value, groups);
  } else if (group_size[0] == 2 && group_size[1] == 2) {
    use(2, group_value, groups);
  } else if (group_size[0] == 2) {
    use(1, group_value, groups);
  } else {
    use(0, high_first, 5);
  }

  // Step 5. Pack: category then five kicker places in base 15, unused places 0.
  int score = result.category;
  for (int i = 0; i < 5; ++i) score = score * 15 + result.kickers[i];
  result.score = score;
  return result;
}

}  // namespace

namespace Evaluator {

std::string card_text(Card card) { return qm::card_text(card); }

Evaluation evaluate(std::span<const Card> cards) {
  const int n = static_cast<int>(cards.size());
  if (n < 5 || n > 7) return {};
  std::uint64_t seen = 0;
  for (Card card : cards) {
    if (card < 0 || card >= DECK_SIZE) return {};
    if (seen & (1ULL << card)) return {};
    seen |= 1ULL << card;
  }
  std::array<int, 7> values{}, suits{};
  for (int i = 0; i < n; ++i) {
    values[i] = rank_value(cards[i]);
    suits[i] = suit_index(cards[i]);
  }
  // Lexicographic subsets; only a strictly better score replaces the best, so among equal
  // scores the earliest subset is the one shown.
  Five best;
  std::array<int, 5> best_at{};
  bool have = false;
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b)
      for (int c = b + 1; c < n; ++c)
        for (int d = c + 1; d < n; ++d)
          for (int e = d + 1; e < n; ++e) {
            const bool flush = suits[a] == suits[b] && suits[a] == suits[c] && suits[a] == suits[d] &&
                               suits[a] == suits[e];
            const Five candidate = evaluate_five({values[a], values[b], values[c], values[d], values[e]}, flush);
            if (!have || candidate.score > best.score) {
              best = candidate;
              best_at = {a, b, c, d, e};
              have = true;
            }
          }
  Evaluation result;
  result.score = best.score;
  result.category = best.category;
  result.name = std::string(NAMES[best.category]);
  result.kickers.assign(best.kickers.begin(), best.kickers.begin() + best.kicker_count);
  for (int at : best_at) result.cards.push_back(cards[at]);
  return result;
}

}  // namespace Evaluator
}  // namespace qm
