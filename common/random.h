// The program's one random generator: uniform draws, seeded once per run from the time of day.
#pragma once

#include <cstdint>

namespace common {

class Random {
 public:
  explicit Random(std::uint32_t seed = 1) { Seed(seed); }
  void Seed(std::uint32_t seed);
  // A whole number 0..n-1, uniformly; n >= 1.
  std::uint16_t Draw(std::uint16_t n);

 private:
  std::uint64_t state_ = 0;
};

}  // namespace common
