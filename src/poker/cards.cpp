#include "poker/cards.h"

#include <cctype>

namespace qm {

std::string card_text(Card card) {
  if (card < 0 || card >= DECK_SIZE) return "?";
  std::string text(RANKS[rank_index(card)]);
  text += SUITS[suit_index(card)];
  return text;
}

std::string cards_text(std::span<const Card> cards) {
  std::string text;
  for (Card card : cards) {
    if (!text.empty()) text += ' ';
    text += card_text(card);
  }
  return text;
}

Card parse_card(std::string_view text) {
  int rank = -1;
  std::size_t used = 0;
  if (text.size() >= 2 && text.substr(0, 2) == "10") {
    rank = 8;
    used = 2;
  } else if (!text.empty()) {
    static constexpr std::string_view letters = "23456789TJQKA";
    auto at = letters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))));
    if (at == std::string_view::npos) return -1;
    rank = static_cast<int>(at);
    used = 1;
  }
  if (rank < 0) return -1;
  std::string_view suit = text.substr(used);
  for (int s = 0; s < 4; ++s) {
    if (suit == SUITS[s]) return make_card(rank, s);
  }
  if (suit.size() != 1) return -1;
  switch (std::tolower(static_cast<unsigned char>(suit[0]))) {
    case 's': return make_card(rank, 0);
    case 'h': return make_card(rank, 1);
    case 'd': return make_card(rank, 2);
    case 'c': return make_card(rank, 3);
    default: return -1;
  }
}

}  // namespace qm
