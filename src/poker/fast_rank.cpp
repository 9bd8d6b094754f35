#include "poker/fast_rank.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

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

namespace detail {

Tables g_tables;

namespace {

// The score of a flush by its suit's rank-index mask, by the same rule as score_reference.
int flush_mask_score(unsigned rank_index_mask) {
  const unsigned values = rank_index_mask << 2;
  if (int high = straight_high(values)) return pack(8, high);
  int k[5] = {0, 0, 0, 0, 0};
  int found = 0;
  for (int r = 14; r >= 2 && found < 5; --r) {
    if (values & (1u << r)) k[found++] = r;
  }
  return pack(5, k[0], k[1], k[2], k[3], k[4]);
}

// Bit l of the result is bit l ^ c of `word` (c < 64): one conditional swap per bit of c.
std::uint64_t xor_permuted(std::uint64_t word, unsigned c) {
  constexpr std::array<std::uint64_t, 6> LOW = {0x5555555555555555, 0x3333333333333333, 0x0F0F0F0F0F0F0F0F,
                                                0x00FF00FF00FF00FF, 0x0000FFFF0000FFFF, 0x00000000FFFFFFFF};
  for (unsigned step = 0; step < 6; ++step) {
    if (c & (1u << step)) {
      const unsigned width = 1u << step;
      word = ((word & LOW[step]) << width) | ((word >> width) & LOW[step]);
    }
  }
  return word;
}

// Calls visit(counts) for every multiset of `cards` ranks with at most four of a rank.
template <class Visit>
void for_each_rank_multiset(int cards, Visit&& visit) {
  std::array<int, 13> counts{};
  auto descend = [&](auto& self, int rank, int left) -> void {
    if (rank == 13) {
      if (left == 0) visit(counts);
      return;
    }
    for (int c = 0; c <= std::min(left, 4); ++c) {
      counts[rank] = c;
      self(self, rank + 1, left - c);
    }
    counts[rank] = 0;
  };
  descend(descend, 0, cards);
}

// Fills one size's table: every rank multiset of `count` cards is dealt as a hand with the suits
// going round (so no suit holds five), filed under the sum that hand makes and scored by
// score_reference. Buckets go in decreasing size, each at the first displacement that lands all
// its keys on free slots. False when two keys of a bucket share a slot or a bucket finds no room;
// then the multiplier or the table shape has to change.
template <class Hash>
bool place(Hash& hash, int count) {
  struct Key {
    std::uint32_t slot;
    int score;
  };
  std::vector<std::vector<Key>> buckets(Hash::BUCKETS);
  for_each_rank_multiset(count, [&](const std::array<int, 13>& counts) {
    std::array<Card, MAX_CARDS> cards{};
    int dealt = 0;
    for (int r = 0; r < 13; ++r) {
      for (int k = 0; k < counts[r]; ++k, ++dealt) cards[dealt] = make_card(r, dealt % 4);
    }
    std::uint64_t sum = SUIT_BIAS;
    for (int i = 0; i < count; ++i) sum += CARD_KEY[cards[i]];
    buckets[Hash::bucket(sum)].push_back({Hash::slot(sum), score_reference(cards.data(), count)});
  });
  std::vector<std::uint32_t> order(buckets.size());
  for (std::uint32_t b = 0; b < order.size(); ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return buckets[a].size() > buckets[b].size(); });
  // Taken slots as bits, 64 to a word. For a key in slot s, displacement d = 64 * h + l sends it
  // to word (s / 64) ^ h, bit (s % 64) ^ l, so one word with its bits XOR-permuted by s % 64 tells
  // for all 64 values of l at once whether the key lands on a taken slot: the first-fit search
  // tests 64 displacements per step, which matters because the build runs at every start-up.
  std::vector<std::uint64_t> taken(Hash::SLOTS / 64);
  for (const std::uint32_t b : order) {
    const std::vector<Key>& keys = buckets[b];
    if (keys.empty()) break;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (keys[i].slot == keys[j].slot) return false;
      }
    }
    std::uint32_t d = Hash::SLOTS;
    for (std::uint32_t high = 0; high < Hash::SLOTS / 64 && d == Hash::SLOTS; ++high) {
      std::uint64_t blocked = 0;
      for (std::size_t k = 0; k < keys.size() && blocked != ~std::uint64_t{0}; ++k) {
        blocked |= xor_permuted(taken[(keys[k].slot / 64) ^ high], keys[k].slot % 64);
      }
      if (blocked != ~std::uint64_t{0}) d = 64 * high + static_cast<std::uint32_t>(std::countr_one(blocked));
    }
    if (d == Hash::SLOTS) return false;
    hash.displacement[b] = static_cast<std::uint16_t>(d);
    for (const Key& key : keys) {
      const std::uint32_t at = key.slot ^ d;
      taken[at / 64] |= std::uint64_t{1} << (at % 64);
      for (int i = 0; i < SCORE_BYTES; ++i) hash.scores[SCORE_BYTES * at + i] = static_cast<std::uint8_t>(key.score >> (8 * i));
    }
  }
  return true;
}

}  // namespace

bool build(Tables& t) {
  for (unsigned mask = 0; mask < t.flush.size(); ++mask) t.flush[mask] = flush_mask_score(mask);
  return place(t.seven, 7) && place(t.six, 6) && place(t.five, 5);
}

namespace {

// Built once; a failed build leaves the tables zero, so every score falls back to the reference.
bool ensure_built() {
  static const bool built = [] {
    auto tables = std::make_unique<Tables>();
    if (!build(*tables)) return false;
    g_tables = *tables;
    return true;
  }();
  return built;
}

// Start-up code builds the tables before main, so no thread ever reads them while they are
// written; a score asked for earlier (another translation unit's start-up code) lands in
// score_unbuilt, which builds them there.
[[maybe_unused]] const bool g_built_at_start = ensure_built();

}  // namespace

int score_flush(const Card* cards, int count, std::uint64_t sum) {
  // With seven cards or fewer only one suit can hold five; the highest flagged is the last in
  // suit order either way.
  const unsigned flags = static_cast<unsigned>(sum & FLUSH_FLAGS);
  const int suit = (std::bit_width(flags) - 1) >> 2;
  std::uint64_t bits = 0;
  for (int i = 0; i < count; ++i) bits |= CARD_SUIT_BIT[cards[i]];
  const int score = static_cast<int>(g_tables.flush[(bits >> (16 * suit)) & 0x1FFF]);
  return score != 0 ? score : score_unbuilt(cards, count);
}

int score_unbuilt(const Card* cards, int count) {
  ensure_built();
  return score_reference(cards, count);
}

}  // namespace detail

int score(std::span<const Card> cards) { return score(cards.data(), static_cast<int>(cards.size())); }

bool prepare() { return detail::ensure_built(); }

std::size_t table_bytes() {
  return sizeof(detail::g_tables) + sizeof(detail::CARD_KEY) + sizeof(detail::CARD_SUIT_BIT);
}

}  // namespace qm::Rank
