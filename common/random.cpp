// The random generator: splitmix64, small and with no weak seeds; draws are made unbiased by
// rejecting the top sliver of the 32-bit range that does not divide evenly by n.
#include "common/random.h"

#include <cassert>

namespace common {
namespace {

std::uint32_t Next(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

}  // namespace

void Random::Seed(std::uint32_t seed) { state_ = seed; }

std::uint16_t Random::Draw(std::uint16_t n) {
  assert(n >= 1);
  if (n <= 1) return 0;
  // 2^32 mod n values at the bottom of the range would make small results more likely.
  const std::uint32_t reject_below = static_cast<std::uint32_t>(-static_cast<std::uint32_t>(n)) % n;
  std::uint32_t r = 0;
  do {
    r = Next(state_);
  } while (r < reject_below);
  return static_cast<std::uint16_t>(r % n);
}

}  // namespace common
