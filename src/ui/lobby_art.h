// LobbyArt: the lobby's ornament, decoration only: Q♣, K♥ and A♠ fanned left to right over
// three faint rings and 24 short ticks. It ignores input.
#pragma once

#include <array>

#include <QWidget>

namespace qm {

class LobbyArt : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::array<int, 3> CARDS{49, 24, 12};
  static constexpr double TURN = 0.19;  // radians per step from the middle card
  explicit LobbyArt(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {300, 200}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qm
