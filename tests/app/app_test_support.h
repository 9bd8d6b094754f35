// Helpers for the root screen tests: one offscreen QApplication (with the application's theme)
// for the whole test program and decks stacked so chosen seats get chosen cards.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include <QApplication>

#include "poker/cards.h"
#include "ui/style.h"

namespace qm::test {

// Created on first use and never destroyed, so no widget outlives it at exit.
inline QApplication& app() {
  static QApplication* instance = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "qm_app_tests";
    static char* argv[] = {name, nullptr};
    auto* created = new QApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setApplicationVersion(QStringLiteral("1.4.1"));
    // The theme the application applies at start-up, so screens measure and look the same.
    UI::make_theme(*created, true);
    return created;
  }();
  return *instance;
}

inline Card card(std::string_view text) { return parse_card(text); }

// The i-th seat in deal order (from the seat left of the button) gets holes[i]; the board reads
// `board`, with burn cards in between; the rest of the deck follows in order.
inline std::vector<int> stacked_deck(const std::vector<std::array<Card, 2>>& holes, const std::vector<Card>& board) {
  const int n = static_cast<int>(holes.size());
  std::vector<int> deck(DECK_SIZE, -1);
  for (int i = 0; i < n; ++i) {
    deck[i] = holes[i][0];
    deck[n + i] = holes[i][1];
  }
  const std::array<int, 5> positions = {2 * n + 1, 2 * n + 2, 2 * n + 3, 2 * n + 5, 2 * n + 7};
  for (std::size_t i = 0; i < board.size() && i < positions.size(); ++i) deck[positions[i]] = board[i];
  std::array<bool, DECK_SIZE> used{};
  for (int c : deck) {
    if (c >= 0) used[c] = true;
  }
  int next = 0;
  for (int& c : deck) {
    if (c >= 0) continue;
    while (used[next]) ++next;
    c = next;
    used[next] = true;
  }
  return deck;
}

}  // namespace qm::test
