#include "poker/evaluator.h"

#include <algorithm>
#include <array>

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

int pack(int category, const std::vector<int>& kickers) {
  int score = category;
  for (int i = 0; i < 5; ++i) score = score * 15 + (i < static_cast<int>(kickers.size()) ? kickers[i] : 0);
  return score;
}

// One five-card hand: counts, flush, straight, groups, then the first category that matches.
Evaluation evaluate_five(const std::array<Card, 5>& five) {
  std::array<int, 15> counts{};
  bool flush = true;
  std::array<int, 5> values{};
  for (int i = 0; i < 5; ++i) {
    values[i] = rank_value(five[i]);
    ++counts[values[i]];
    if (suit_index(five[i]) != suit_index(five[0])) flush = false;
  }
  std::array<int, 5> sorted = values;
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  const bool distinct = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  int straight_high = 0;
  if (distinct) {
    if (sorted[0] - sorted[4] == 4) {
      straight_high = sorted[0];
    } else if (sorted == std::array<int, 5>{14, 5, 4, 3, 2}) {
      straight_high = 5;
    }
  }
  // Groups: larger count first, then higher rank value.
  std::vector<std::pair<int, int>> groups;  // (count, value)
  for (int v = 14; v >= 2; --v) {
    if (counts[v]) groups.emplace_back(counts[v], v);
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<int> group_order;
  for (const auto& g : groups) group_order.push_back(g.second);
  const std::vector<int> high_first(sorted.begin(), sorted.end());

  int category = 0;
  std::vector<int> kickers;
  if (flush && straight_high) {
    category = 8;
    kickers = {straight_high};
  } else if (groups[0].first == 4) {
    category = 7;
    kickers = group_order;
  } else if (groups[0].first == 3 && groups.size() > 1 && groups[1].first == 2) {
    category = 6;
    kickers = group_order;
  } else if (flush) {
    category = 5;
    kickers = high_first;
  } else if (straight_high) {
    category = 4;
    kickers = {straight_high};
  } else if (groups[0].first == 3) {
    category = 3;
    kickers = group_order;
  } else if (groups[0].first == 2 && groups.size() > 1 && groups[1].first == 2) {
    category = 2;
    kickers = group_order;
  } else if (groups[0].first == 2) {
    category = 1;
    kickers = group_order;
  } else {
    kickers = high_first;
  }
  Evaluation result;
  result.category = category;
  result.name = std::string(NAMES[category]);
  result.kickers = kickers;
  result.cards.assign(five.begin(), five.end());
  result.score = pack(category, kickers);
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
    if (card < 0 || card > 51) return {};
    if (seen & (1ULL << card)) return {};
    seen |= 1ULL << card;
  }
  Evaluation best;
  bool have = false;
  std::array<Card, 5> five{};
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b)
      for (int c = b + 1; c < n; ++c)
        for (int d = c + 1; d < n; ++d)
          for (int e = d + 1; e < n; ++e) {
            five = {cards[a], cards[b], cards[c], cards[d], cards[e]};
            Evaluation candidate = evaluate_five(five);
            if (!have || candidate.score > best.score) {
              best = std::move(candidate);
              have = true;
            }
          }
  return best;
}

}  // namespace Evaluator
}  // namespace qm
