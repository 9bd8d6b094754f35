#include "poker/fast_rank.h"

#include <array>

namespace qm::Rank {

namespace {

// Straight test on a rank-value mask (bit r = value r present); the ace also plays low.
int straight_high(unsigned mask) {
  if (mask & (1u << 14)) mask |= 1u << 1;
  for (int high = 14; high >= 5; --high) {
    const unsigned run = 0x1Fu << (high - 4);
    if ((mask & run) == run) return high;
  }
  return 0;
}

int pack(int category, int k1, int k2 = 0, int k3 = 0, int k4 = 0, int k5 = 0) {
  return ((((category * 15 + k1) * 15 + k2) * 15 + k3) * 15 + k4) * 15 + k5;
}

}  // namespace

int score_reference(const Card* cards, int count) {
  std::array<int, 15> counts{};
  std::array<int, 4> suit_sizes{};
  unsigned mask = 0;
  for (int i = 0; i < count; ++i) {
    const int r = rank_value(cards[i]);
    const int s = suit_index(cards[i]);
    ++counts[r];
    ++suit_sizes[s];
    mask |= 1u << r;
  }
  int flush_suit = -1;
  for (int s = 0; s < 4; ++s) {
    if (suit_sizes[s] >= 5) flush_suit = s;
  }
  unsigned flush_mask = 0;
  if (flush_suit >= 0) {
    for (int i = 0; i < count; ++i) {
      if (suit_index(cards[i]) == flush_suit) flush_mask |= 1u << rank_value(cards[i]);
    }
    if (int high = straight_high(flush_mask)) return pack(8, high);
  }
  std::array<int, 13> present{}, quads{}, trips{}, pairs{};
  int np = 0, nq = 0, nt = 0, n2 = 0;
  for (int r = 14; r >= 2; --r) {
    if (!counts[r]) continue;
    present[np++] = r;
    if (counts[r] >= 4) quads[nq++] = r;
    if (counts[r] >= 3) trips[nt++] = r;
    if (counts[r] >= 2) pairs[n2++] = r;
  }
  auto highest_other = [&](int skip1, int skip2, int nth) {
    int found = 0;
    for (int i = 0; i < np; ++i) {
      if (present[i] == skip1 || present[i] == skip2) continue;
      if (found++ == nth) return present[i];
    }
    return 0;
  };
  if (nq) return pack(7, quads[0], highest_other(quads[0], -1, 0));
  if (nt) {
    for (int i = 0; i < n2; ++i) {
      if (pairs[i] != trips[0]) return pack(6, trips[0], pairs[i]);
    }
  }
  if (flush_suit >= 0) {
    int k[5] = {0, 0, 0, 0, 0};
    int found = 0;
    for (int r = 14; r >= 2 && found < 5; --r) {
      if (flush_mask & (1u << r)) k[found++] = r;
    }
    return pack(5, k[0], k[1], k[2], k[3], k[4]);
  }
  if (int high = straight_high(mask)) return pack(4, high);
  if (nt) return pack(3, trips[0], highest_other(trips[0], -1, 0), highest_other(trips[0], -1, 1));
  if (n2 >= 2) return pack(2, pairs[0], pairs[1], highest_other(pairs[0], pairs[1], 0));
  if (n2 == 1) {
    return pack(1, pairs[0], highest_other(pairs[0], -1, 0), highest_other(pairs[0], -1, 1),
                highest_other(pairs[0], -1, 2));
  }
  return pack(0, present[0], np > 1 ? present[1] : 0, np > 2 ? present[2] : 0, np > 3 ? present[3] : 0,
              np > 4 ? present[4] : 0);
}

int score(const Card* cards, int count) { return score_reference(cards, count); }
int score(std::span<const Card> cards) { return score(cards.data(), static_cast<int>(cards.size())); }

}  // namespace qm::Rank
