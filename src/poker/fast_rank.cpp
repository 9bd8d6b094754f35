#include "poker/fast_rank.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <utility>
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

namespace {

// ---------------------------------------------------------------------------------------------
// Lookup tables.
//
// The thirteen rank indices fall into three parts: A = 0..3 (twos to fives), B = 4..7 (sixes to
// nines), C = 8..12 (tens to aces). The i-th rank of a part adds MULT[i] to that part's key. These
// are the smallest increasing multipliers, found greedily, for which every multiset of at most
// seven cards with at most four of a rank has a sum of its own, so a part's key names its counts.
//
// A hand without a flush is scored by its rank counts alone. For each hand size n of 5, 6 and 7,
// the rank multisets of exactly n cards are numbered without gaps, by C multiset, then B, then A:
// the number is base_c[C key, n] + off_b[B key, room] + rank_a[A key], where room = n - (C cards) is
// what C leaves to B and A, off_b counts the (B, A) pairs before B that fill that room, and rank_a
// is the position of A among the A multisets of its size. A numbering per size keeps the seven-card
// entries, the ones sampling loops hit, in one block rather than spread among smaller hands'.
//
// Only five or more cards can make a flush, and then (with at most seven cards) neither quads nor a
// full house is possible, so the score depends only on the flush suit's rank mask.

constexpr std::array<int, 5> MULT = {1, 5, 24, 112, 521};
constexpr int MIN_CARDS = 5;  // fewer cannot make a hand and are scored by the reference
constexpr int MAX_CARDS = 7;
constexpr int HAND_SIZES = MAX_CARDS - MIN_CARDS + 1;
constexpr int MAX_PER_RANK = 4;

// Calls visit(key, size, counts) for every multiset over the first `ranks` ranks of a part, sizes
// increasing, and within a size by counts read as a base-5 number.
template <class Visit>
constexpr void for_each_multiset(int ranks, Visit&& visit) {
  int combinations = 1;
  for (int i = 0; i < ranks; ++i) combinations *= MAX_PER_RANK + 1;
  for (int size = 0; size <= MAX_CARDS; ++size) {
    for (int code = 0; code < combinations; ++code) {
      std::array<int, 5> counts{};
      int total = 0, key = 0;
      for (int i = 0, rest = code; i < ranks; ++i, rest /= MAX_PER_RANK + 1) {
        counts[i] = rest % (MAX_PER_RANK + 1);
        total += counts[i];
        key += counts[i] * MULT[i];
      }
      if (total == size) visit(key, size, counts);
    }
  }
}

constexpr int key_span(int ranks) {
  int top = 0;
  for_each_multiset(ranks, [&](int key, int, const std::array<int, 5>&) { top = std::max(top, key); });
  return top + 1;
}

constexpr bool keys_unique(int ranks) {
  std::array<bool, 4096> seen{};
  bool unique = true;
  for_each_multiset(ranks, [&](int key, int, const std::array<int, 5>&) {
    if (seen[key]) unique = false;
    seen[key] = true;
  });
  return unique;
}

constexpr std::array<int, MAX_CARDS + 1> size_histogram(int ranks) {
  std::array<int, MAX_CARDS + 1> histogram{};
  for_each_multiset(ranks, [&](int, int size, const std::array<int, 5>&) { ++histogram[size]; });
  return histogram;
}

// Rank multisets of five, six and seven cards (at most four of a rank): 6175 + 18395 + 49205.
constexpr int count_table_multisets() {
  const auto a = size_histogram(4), b = size_histogram(4), c = size_histogram(5);
  int total = 0;
  for (int n = MIN_CARDS; n <= MAX_CARDS; ++n)
    for (int sc = 0; sc <= n; ++sc)
      for (int sb = 0; sb + sc <= n; ++sb) total += a[n - sb - sc] * b[sb] * c[sc];
  return total;
}

static_assert(keys_unique(4) && keys_unique(5));

constexpr int SPAN_A = key_span(4);  // also the span of a B key
constexpr int SPAN_C = key_span(5);
constexpr int TABLE_MULTISETS = count_table_multisets();
static_assert(TABLE_MULTISETS == 6175 + 18395 + 49205);

// Layout of the per-hand sum, in sixteen-bit fields so that each takes a shift and at most a zero
// extension: bits 0-15 four suit counters, 16-31 the A key, 32-47 the B field, 48-63 the C field.
// The suit counters start at 3, so bit 3 of a counter is set exactly when its suit holds five or
// more cards, and one 32-bit test finds a flush. The B field starts at SPAN_A * n for n cards and
// every C card takes one SPAN_A off, leaving B key + SPAN_A * room. The C field starts at
// SPAN_C * (n - 5), which picks the numbering for the hand size.
constexpr int SHIFT_A = 16, SHIFT_B = 32, SHIFT_C = 48;
constexpr int B_FIELD_SPAN = SPAN_A * (MAX_CARDS + 1);
constexpr int C_FIELD_SPAN = SPAN_C * HAND_SIZES;
static_assert(SPAN_A <= 0x10000 && B_FIELD_SPAN <= 0x10000 && C_FIELD_SPAN <= 0x10000);
constexpr std::uint64_t SUIT_BIAS = 0x3333;
constexpr std::uint64_t FLUSH_FLAGS = 0x8888;

constexpr std::uint64_t hand_bias(int n) {
  return SUIT_BIAS + (std::uint64_t(SPAN_A * n) << SHIFT_B) + (std::uint64_t(SPAN_C * (n - MIN_CARDS)) << SHIFT_C);
}

// Fields may borrow from each other while the cards are added (a C card's key is negative in the
// B field); the total is exact because every field ends inside its sixteen bits.
constexpr std::array<std::uint64_t, DECK_SIZE> make_card_keys() {
  std::array<std::uint64_t, DECK_SIZE> keys{};
  for (Card card = 0; card < DECK_SIZE; ++card) {
    const int r = rank_index(card);
    std::uint64_t key = 1ull << (4 * suit_index(card));
    if (r < 4) {
      key += std::uint64_t(MULT[r]) << SHIFT_A;
    } else if (r < 8) {
      key += std::uint64_t(MULT[r - 4]) << SHIFT_B;
    } else {
      key += (std::uint64_t(MULT[r - 8]) << SHIFT_C) - (std::uint64_t(SPAN_A) << SHIFT_B);
    }
    keys[card] = key;
  }
  return keys;
}

// Bit 16 * suit + rank index: OR-ing a hand's cards gives the rank mask of every suit at once.
constexpr std::array<std::uint64_t, DECK_SIZE> make_suit_bits() {
  std::array<std::uint64_t, DECK_SIZE> bits{};
  for (Card card = 0; card < DECK_SIZE; ++card) bits[card] = 1ull << (16 * suit_index(card) + rank_index(card));
  return bits;
}

constexpr std::array<std::uint64_t, DECK_SIZE> CARD_KEY = make_card_keys();
constexpr std::array<std::uint64_t, DECK_SIZE> CARD_SUIT_BIT = make_suit_bits();

// Scores need 23 bits, so the per-multiset table stores three little-endian bytes each and is
// read with one four-byte load: a quarter smaller than whole integers, and no second lookup.
constexpr int SCORE_BYTES = 3;
static_assert(8 * SCORE_CATEGORY + 14 * SCORE_KICKER1 < (1 << (8 * SCORE_BYTES)));

// The three part tables hold byte offsets into `scores` (multiset number times SCORE_BYTES), which
// saves the hot path a multiplication.
struct Tables {
  std::array<std::uint32_t, C_FIELD_SPAN> base_c{};  // by C key and hand size
  std::array<std::uint16_t, B_FIELD_SPAN> off_b{};   // by B key and room; within a C block, so small
  std::array<std::uint16_t, SPAN_A> rank_a{};
  std::array<std::uint8_t, SCORE_BYTES * TABLE_MULTISETS + 1> scores{};  // +1: the last load stays inside
  std::array<int, 1 << 13> flush{};  // by the flush suit's rank-index mask
};

// Constant-initialised, so it exists before any other translation unit's start-up code runs.
Tables g_tables;

struct PartMultiset {
  int key = 0;
  int size = 0;
  std::array<int, 5> counts{};
};

std::vector<PartMultiset> part_multisets(int ranks) {
  std::vector<PartMultiset> list;
  for_each_multiset(ranks, [&](int key, int size, const std::array<int, 5>& counts) {
    list.push_back({key, size, counts});
  });
  return list;
}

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

void store_score(Tables& t, std::uint32_t offset, int score) {
  for (int i = 0; i < SCORE_BYTES; ++i) t.scores[offset + i] = std::uint8_t(score >> (8 * i));
}

inline int load_score(std::uint32_t offset) {
  const std::uint8_t* at = g_tables.scores.data() + offset;
  std::uint32_t word;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, at, sizeof word);
  } else {
    word = std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16;
  }
  return static_cast<int>(word & 0xFFFFFF);
}

void build(Tables& t) {
  const auto list_a = part_multisets(4), list_b = part_multisets(4), list_c = part_multisets(5);

  // Step 1. A: position among the A multisets of its size, and how many there are of each size.
  std::array<std::uint32_t, MAX_CARDS + 1> exact_a{};
  for (const PartMultiset& a : list_a) t.rank_a[a.key] = static_cast<std::uint16_t>(SCORE_BYTES * exact_a[a.size]++);

  // Step 2. B, for each room: the (B, A) pairs before it that fill the room exactly;
  // exact_ba[room] counts them all.
  std::array<std::uint32_t, MAX_CARDS + 1> exact_ba{};
  for (int room = 0; room <= MAX_CARDS; ++room) {
    std::uint32_t offset = 0;
    for (const PartMultiset& b : list_b) {
      if (b.size > room) continue;
      t.off_b[b.key + SPAN_A * room] = static_cast<std::uint16_t>(SCORE_BYTES * offset);
      offset += exact_a[room - b.size];
    }
    exact_ba[room] = offset;
  }
  assert(SCORE_BYTES * exact_ba[MAX_CARDS] <= 0x10000);

  // Step 3. C, for each hand size: the blocks of the C multisets before it, after the numberings
  // of the smaller sizes.
  std::uint32_t base = 0;
  for (int n = MIN_CARDS; n <= MAX_CARDS; ++n) {
    for (const PartMultiset& c : list_c) {
      if (c.size > n) continue;
      t.base_c[c.key + SPAN_C * (n - MIN_CARDS)] = SCORE_BYTES * base;
      base += exact_ba[n - c.size];
    }
  }
  assert(base == TABLE_MULTISETS);

  // Step 4. Score one hand of each rank multiset; suits go round so no suit holds five cards.
  std::array<std::vector<const PartMultiset*>, MAX_CARDS + 1> a_of_size;
  for (const PartMultiset& a : list_a) a_of_size[a.size].push_back(&a);
  std::array<Card, MAX_CARDS> cards{};
  for (int n = MIN_CARDS; n <= MAX_CARDS; ++n) {
    for (const PartMultiset& c : list_c) {
      for (const PartMultiset& b : list_b) {
        if (b.size + c.size > n) continue;
        for (const PartMultiset* a_at : a_of_size[n - b.size - c.size]) {
          const PartMultiset& a = *a_at;
          int dealt = 0;
          auto add = [&](const PartMultiset& part, int first_rank) {
            for (int i = 0; i < 5; ++i)
              for (int k = 0; k < part.counts[i]; ++k, ++dealt) cards[dealt] = make_card(first_rank + i, dealt % 4);
          };
          add(a, 0);
          add(b, 4);
          add(c, 8);
          const std::uint32_t offset = t.base_c[c.key + SPAN_C * (n - MIN_CARDS)] +
                                       t.off_b[b.key + SPAN_A * (n - c.size)] + t.rank_a[a.key];
          assert(offset < SCORE_BYTES * TABLE_MULTISETS && offset % SCORE_BYTES == 0);
          store_score(t, offset, score_reference(cards.data(), n));
        }
      }
    }
  }

  // Step 5. Flushes and straight flushes by the suit's rank mask.
  for (unsigned mask = 0; mask < t.flush.size(); ++mask) t.flush[mask] = flush_mask_score(mask);
}

// Set once the tables are complete; the hot path reads this rather than a function-local guard,
// so that it needs no call and no stack frame.
std::atomic<bool> g_ready{false};

void ensure_built() {
  static const bool built = [] {
    build(g_tables);
    g_ready.store(true, std::memory_order_release);
    return true;
  }();
  (void)built;
}

inline int lookup(std::uint64_t sum) {
  const std::uint32_t offset = g_tables.base_c[std::uint16_t(sum >> SHIFT_C)] +
                               g_tables.off_b[std::uint16_t(sum >> SHIFT_B)] +
                               g_tables.rank_a[std::uint16_t(sum >> SHIFT_A)];
  return load_score(offset);
}

// Out of line, as is the first-use path below, so that the hot path stays a leaf function.
[[gnu::noinline]] int flush_score(const Card* cards, int count, std::uint64_t sum) {
  // With seven cards or fewer only one suit can hold five; the highest flagged is the last in
  // suit order either way.
  const unsigned flags = static_cast<unsigned>(sum & FLUSH_FLAGS);
  const int suit = (std::bit_width(flags) - 1) >> 2;
  std::uint64_t bits = 0;
  for (int i = 0; i < count; ++i) bits |= CARD_SUIT_BIT[cards[i]];
  return g_tables.flush[(bits >> (16 * suit)) & 0x1FFF];
}

[[gnu::noinline]] int build_and_score(const Card* cards, int count) {
  ensure_built();
  return score(cards, count);
}

// A fixed count unrolls the sum. Kept out of line so that each stays a leaf without a stack
// frame; the entry points reach it with a jump.
template <int N>
[[gnu::noinline]] int score_fixed(const Card* cards) {
  static_assert(N >= MIN_CARDS && N <= MAX_CARDS);
  if (!g_ready.load(std::memory_order_acquire)) [[unlikely]]
    return build_and_score(cards, N);
  std::uint64_t sum = hand_bias(N);
  [&]<int... I>(std::integer_sequence<int, I...>) {
    assert(((cards[I] >= 0 && cards[I] < DECK_SIZE) && ...));
    sum += (CARD_KEY[cards[I]] + ...);
  }(std::make_integer_sequence<int, N>{});
  if (sum & FLUSH_FLAGS) [[unlikely]]
    return flush_score(cards, N, sum);
  return lookup(sum);
}

}  // namespace

int score7(const Card* cards) { return score_fixed<7>(cards); }

int score(const Card* cards, int count) {
  if (count == 7) [[likely]]
    return score_fixed<7>(cards);
  if (count == 6) return score_fixed<6>(cards);
  if (count == 5) return score_fixed<5>(cards);
  // Fewer than five cards (rarely asked for, never a flush) and more than seven, which the suit
  // counters cannot hold, follow the reference.
  return score_reference(cards, count);
}

int score(std::span<const Card> cards) { return score(cards.data(), static_cast<int>(cards.size())); }

void prepare() { ensure_built(); }

std::size_t table_bytes() { return sizeof(g_tables) + sizeof(CARD_KEY) + sizeof(CARD_SUIT_BIT); }

}  // namespace qm::Rank
