// Rank: the hand score of the best five of the given cards, without subset search.
// For any five to seven distinct valid cards it equals Evaluator::evaluate(cards).score.
// It trusts its input; with fewer than five cards it scores what is there, missing kickers 0.
//
// Every card adds one 64-bit constant to a per-hand sum. The sum's low sixteen bits are four
// suit counters, one nibble each, biased by 3 so that bit 3 of a nibble is set exactly when its
// suit holds five or more cards: one test finds a flush, which is then scored by the suit's rank
// mask. The upper 48 bits are the hand's rank key times an odd multiplier, modulo 2^48: the rank
// key is the sum of a per-rank constant over the cards, chosen so that rank multisets of the same
// size have keys of their own, and since the product distributes over the sum each card's
// constant carries its rank's share already multiplied. That product hashes into a perfect hash
// table per hand size (5, 6 and 7 cards): its top bits pick a bucket, the bits from bit 32 up a
// slot, and the bucket's displacement, XOR-ed into the slot, moves the bucket's keys onto slots
// of their own, where three bytes hold the score. So a seven-card score is four loads of card
// pairs, seven card constants, one flush test, one displacement and one score; that path is
// inline below, so sampling loops pay no call.
//
// The tables (about 360 KB) are built by score_reference from every rank multiset and every flush
// mask at program start-up, before main; prepare() reports whether that worked. Fewer than five
// cards and more than seven (which the suit counters cannot hold) take the reference path.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "poker/cards.h"

namespace qm::Rank {

int score(std::span<const Card> cards);
inline int score(const Card* cards, int count);
// The same as score(cards, 7); the form the sampling loops call.
inline int score7(const Card* cards);

// The straightforward counting algorithm (rank counters, suit lists, rank mask), kept as the
// reference the fast path is checked and benchmarked against.
int score_reference(const Card* cards, int count);

// True when the lookup tables are built (they are, before main); false only if building them
// failed, in which case every score is still right but comes from the reference.
bool prepare();
// Bytes held by the lookup tables, card constants included.
std::size_t table_bytes();

namespace detail {

inline constexpr int MIN_CARDS = 5;
inline constexpr int MAX_CARDS = 7;

// The smallest increasing values, chosen greedily, for which every two different rank multisets
// of the same number of cards (at most seven, at most four of a rank) have different sums.
inline constexpr std::array<std::uint64_t, 13> RANK_KEY = {1,     2,     6,      23,     99,     454,    2032,
                                                            8699,  22855, 83662,  262350, 636346, 1479182};
// An odd multiplier for which, with the bucket counts below, no bucket of any size's table holds
// two keys of the same slot and every bucket finds room; found by trying odd constants, and
// checked when the tables are built. Fewer, larger buckets keep the displacements (8 KB for seven
// cards) in the first-level cache but need more tries to place.
inline constexpr std::uint64_t HASH_MULTIPLIER = 0x541a10f0f08dcf77;
inline constexpr std::uint64_t SUIT_BIAS = 0x3333;
inline constexpr std::uint64_t FLUSH_FLAGS = 0x8888;

constexpr std::array<std::uint64_t, DECK_SIZE> make_card_keys() {
  std::array<std::uint64_t, DECK_SIZE> keys{};
  for (Card card = 0; card < DECK_SIZE; ++card) {
    keys[card] = ((RANK_KEY[rank_index(card)] * HASH_MULTIPLIER) << 16) + (std::uint64_t{1} << (4 * suit_index(card)));
  }
  return keys;
}

// Bit 16 * suit + rank index: OR-ing a hand's cards gives the rank mask of every suit at once.
constexpr std::array<std::uint64_t, DECK_SIZE> make_suit_bits() {
  std::array<std::uint64_t, DECK_SIZE> bits{};
  for (Card card = 0; card < DECK_SIZE; ++card) bits[card] = std::uint64_t{1} << (16 * suit_index(card) + rank_index(card));
  return bits;
}

inline constexpr std::array<std::uint64_t, DECK_SIZE> CARD_KEY = make_card_keys();
inline constexpr std::array<std::uint64_t, DECK_SIZE> CARD_SUIT_BIT = make_suit_bits();

// Scores need 23 bits: three little-endian bytes each, read with one four-byte load.
inline constexpr int SCORE_BYTES = 3;

template <int SlotBits, int BucketBits>
struct PerfectHash {
  static_assert(SlotBits <= 16 && SlotBits + BucketBits <= 32, "slot and bucket bits must not overlap");
  static constexpr std::uint32_t SLOTS = 1u << SlotBits;
  static constexpr std::uint32_t BUCKETS = 1u << BucketBits;

  std::array<std::uint16_t, BUCKETS> displacement{};
  std::array<std::uint8_t, SCORE_BYTES * SLOTS + 1> scores{};  // +1: the last four-byte load stays inside

  static std::uint32_t slot(std::uint64_t sum) { return static_cast<std::uint32_t>(sum >> 32) & (SLOTS - 1); }
  static std::uint32_t bucket(std::uint64_t sum) { return static_cast<std::uint32_t>(sum >> (64 - BucketBits)); }

  // The score filed under `sum`, or 0 while the tables are not built (no hand scores 0).
  [[gnu::always_inline]] int lookup(std::uint64_t sum) const {
    const std::uint32_t at = slot(sum) ^ displacement[bucket(sum)];
    const std::uint8_t* bytes = scores.data() + SCORE_BYTES * at;
    std::uint32_t word;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, bytes, sizeof word);
    } else {
      word = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16;
    }
    return static_cast<int>(word & 0xFFFFFF);
  }
};

struct Tables {
  PerfectHash<16, 12> seven;  // 49,205 rank multisets
  PerfectHash<15, 11> six;    // 18,395
  PerfectHash<13, 10> five;   // 6,175
  std::array<std::uint32_t, 1 << 13> flush{};  // by the flush suit's rank-index mask
};

// Zero until built, which start-up code does before main.
extern Tables g_tables;

// Fills `tables` from the reference; false when some bucket cannot be placed (then `tables` is
// incomplete and must not be used). Exposed so that the benchmark can time a build.
bool build(Tables& tables);

// Out of line: a hand with five or more cards of a suit, and any score asked for before the
// tables are built.
int score_flush(const Card* cards, int count, std::uint64_t sum);
int score_unbuilt(const Card* cards, int count);

template <int N>
[[gnu::always_inline]] inline const auto& table_for() {
  if constexpr (N == 7) return g_tables.seven;
  else if constexpr (N == 6) return g_tables.six;
  else return g_tables.five;
}

// The card sum of N cards. Pairs of cards are read as one 64-bit word (either half is a card,
// and the order of a sum does not matter), so seven cards take four loads instead of seven.
// Forced inline, as is everything the entry points below reach on the common path, so that
// sampling loops pay no call.
template <int N>
[[gnu::always_inline]] inline std::uint64_t card_sum(const Card* cards) {
  static_assert(sizeof(Card) == 4 && N >= MIN_CARDS && N <= MAX_CARDS);
  return [&]<int... P>(std::integer_sequence<int, P...>) {
    std::uint64_t sum = SUIT_BIAS;
    const auto add_pair = [&](const Card* at) {
      std::uint64_t pair;
      std::memcpy(&pair, at, sizeof pair);
      sum += CARD_KEY[static_cast<std::uint32_t>(pair)] + CARD_KEY[pair >> 32];
    };
    (add_pair(cards + 2 * P), ...);
    if constexpr (N % 2 == 1) {
      std::uint32_t last;
      std::memcpy(&last, cards + N - 1, sizeof last);
      sum += CARD_KEY[last];
    }
    return sum;
  }(std::make_integer_sequence<int, N / 2>{});
}

template <int N>
[[gnu::always_inline]] inline int score_fixed(const Card* cards) {
  const std::uint64_t sum = card_sum<N>(cards);
  if (sum & FLUSH_FLAGS) [[unlikely]]
    return score_flush(cards, N, sum);
  const int score = table_for<N>().lookup(sum);
  if (score == 0) [[unlikely]]
    return score_unbuilt(cards, N);
  return score;
}

}  // namespace detail

inline int score7(const Card* cards) { return detail::score_fixed<7>(cards); }

inline int score(const Card* cards, int count) {
  if (count == 7) [[likely]]
    return detail::score_fixed<7>(cards);
  if (count == 6) return detail::score_fixed<6>(cards);
  if (count == 5) return detail::score_fixed<5>(cards);
  // Fewer than five cards (rarely asked for, never a flush) and more than seven follow the reference.
  return score_reference(cards, count);
}

}  // namespace qm::Rank
