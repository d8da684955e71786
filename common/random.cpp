// The random generator: splitmix64, small and with no weak seeds; a draw scales a 32-bit number
// by n with one multiplication and rejects the sliver that would favour some results, so it is
// unbiased without a division in the usual case.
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
  std::uint64_t scaled = std::uint64_t{Next(state_)} * n;
  if (static_cast<std::uint32_t>(scaled) < n) {
    // 2^32 mod n low parts would make some results more likely.
    const std::uint32_t reject_below = (0u - std::uint32_t{n}) % n;
    while (static_cast<std::uint32_t>(scaled) < reject_below) {
      scaled = std::uint64_t{Next(state_)} * n;
    }
  }
  return static_cast<std::uint16_t>(scaled >> 32);
}

}  // namespace common
