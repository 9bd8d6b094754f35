// Seeded pseudo-random generator whose whole state is one 64-bit integer (SplitMix64),
// so bots, tables and the advisor can store it and resume the same sequence.
#pragma once

#include <cstdint>

namespace qm {

class Rng {
 public:
  // A negative seed draws the state from the secure random source.
  explicit Rng(std::int64_t seed = -1);

  std::uint64_t state() const { return state_; }
  void set_state(std::uint64_t state) { state_ = state; }

  std::uint64_t next_u64();
  // Uniform integer in [0, bound); bound must be positive. Unbiased (rejection on the low word).
  int below(int bound);
  // Uniform integer in [low, high] inclusive.
  int range(int low, int high) { return low + below(high - low + 1); }
  // Uniform real in [0, 1) with 53 random bits.
  double uniform();

 private:
  std::uint64_t state_ = 0;
};

}  // namespace qm
