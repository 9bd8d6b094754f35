// Card encoding shared by every module: a card is an integer 0..51,
// rank index = card % 13 (0 = two, 12 = ace), suit index = card / 13 (♠ ♥ ♦ ♣).
// Kickers and scores always use rank values 2..14, never rank indices.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

using Card = int;

inline constexpr int DECK_SIZE = 52;

constexpr int rank_index(Card card) { return card % 13; }
constexpr int suit_index(Card card) { return card / 13; }
constexpr int rank_value(Card card) { return card % 13 + 2; }
constexpr Card make_card(int rank_idx, int suit_idx) { return suit_idx * 13 + rank_idx; }

inline constexpr std::array<std::string_view, 13> RANKS = {
    "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"};
inline constexpr std::array<std::string_view, 4> SUITS = {"♠", "♥", "♦", "♣"};

// Category names indexed by category number 0..8.
inline constexpr std::array<std::string_view, 9> NAMES = {
    "高牌", "一对", "两对", "三条", "顺子", "同花", "葫芦", "四条", "同花顺"};

// Score packing: category * 15^5 + k1 * 15^4 + ... + k5. Part of the interface of every module.
inline constexpr int SCORE_CATEGORY = 759375;  // 15^5
inline constexpr int SCORE_KICKER1 = 50625;    // 15^4
constexpr int score_category(int score) { return score / SCORE_CATEGORY; }
constexpr int score_first_kicker(int score) { return (score / SCORE_KICKER1) % 15; }

// "A♠", "10♥"; an out-of-range value gives "?".
std::string card_text(Card card);
// Card texts joined by single spaces.
std::string cards_text(std::span<const Card> cards);
// Parses "A♠", "10h", "Th", "as" (rank then suit, suit as symbol or one of s h d c); -1 when not a card.
Card parse_card(std::string_view text);

}  // namespace qm
