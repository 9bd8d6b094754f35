#include "poker/rng.h"

#include "poker/crypto.h"

namespace qm {

Rng::Rng(std::int64_t seed)
    : state_(seed >= 0 ? static_cast<std::uint64_t>(seed) : secure_random_u64()) {}

// SplitMix64 (Steele, Lea and Flood): a Weyl sequence passed through a strong mixer,
// so any 64-bit state, including small seeds, starts a well-distributed stream.
std::uint64_t Rng::next_u64() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Lemire's multiply-shift with rejection: unbiased and almost always a single draw.
int Rng::below(int bound) {
  const auto range = static_cast<std::uint64_t>(bound);
  std::uint64_t x = next_u64() >> 32;
  std::uint64_t product = x * range;
  auto low = static_cast<std::uint32_t>(product);
  if (low < range) {
    const auto threshold = static_cast<std::uint32_t>(-static_cast<std::uint32_t>(range)) % range;
    while (low < threshold) {
      x = next_u64() >> 32;
      product = x * range;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<int>(product >> 32);
}

double Rng::uniform() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

}  // namespace qm
