// User numbers and account passwords.
#include "common/accounts.h"

#include "common/codec.h"

namespace common {
namespace {

// Rotates each byte of a 16-bit half left by i bits, each byte on its own.
std::uint32_t RotateHalfBytes(std::uint32_t half, unsigned i) {
  const std::uint8_t low = RotateLeft8(static_cast<std::uint8_t>(half), i);
  const std::uint8_t high = RotateLeft8(static_cast<std::uint8_t>(half >> 8), i);
  return low + 256u * high;
}

}  // namespace

std::int32_t FoldUserNumber(std::int32_t n) {
  // The quotient truncates toward zero, so negative numbers are never moved.
  return n / 1000000 == 2 ? n - 1000000 : n;
}

// Seven rounds, each: rotate every byte left by the round number, swap the 16-bit halves,
// complement, and take the low byte mod 36 as one of A-Z, 0-9.
std::string DeriveAccountPassword(std::uint32_t x) {
  std::string password;
  for (unsigned i = 1; i <= 7; ++i) {
    const std::uint32_t low_half = RotateHalfBytes(x & 0xFFFF, i);
    const std::uint32_t high_half = RotateHalfBytes(x >> 16, i);
    x = ~(high_half + 65536u * low_half);
    const unsigned c = (x & 0xFF) % 36;
    password.push_back(static_cast<char>(c <= 25 ? 'A' + c : '0' + (c - 26)));
  }
  return password;
}

std::int32_t NewUserNumber(Random& random) {
  std::int32_t number = 1;
  for (int digit = 0; digit < 6; ++digit) number = number * 10 + random.Draw(10);
  return number;
}

}  // namespace common
