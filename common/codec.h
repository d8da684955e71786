// The field codec: the reversible text and number scrambles of the transfer file, the KOVA
// database, the identification string and the banner block. No secret: a text carries its key in
// its first character, numbers have none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/random.h"

namespace common {

// Draws the key 1..9 and scrambles; the result is one character longer, at most 255.
std::string ScrambleText(std::string_view plain, Random& random);
// The same with a chosen key 1..9. "abc" with key 1 -> AF D8 AC 76
std::string ScrambleTextWithKey(std::string_view plain, int key);
// Any bytes unscramble to some text; "" -> "".
std::string UnscrambleText(std::string_view scrambled);

// The widths a scrambled number field can have.
template <std::size_t Width>
concept NumberFieldWidth = Width == 1 || Width == 2 || Width == 4;

// Number fields are 1, 2 or 4 bytes wide, most significant byte first, each rotated right by 3.
// Any other width does not compile. 00 42 DA F0 -> 1234567; 20 85 -> 300; A0 -> 5
template <std::size_t Width>
requires NumberFieldWidth<Width> std::uint32_t UnscrambleNumber(
    std::span<const std::uint8_t, Width> field);
// 1234567 -> 00 42 DA F0; a value wider than the field keeps its low bytes.
template <std::size_t Width>
requires NumberFieldWidth<Width> std::array<std::uint8_t, Width> ScrambleNumber(
    std::uint32_t value);

// Byte rotations by (n mod 8) places.
constexpr std::uint8_t RotateLeft8(std::uint8_t b, unsigned n) {
  n %= 8;
  return n == 0 ? b : static_cast<std::uint8_t>((b << n) | (b >> (8 - n)));
}
constexpr std::uint8_t RotateRight8(std::uint8_t b, unsigned n) {
  return RotateLeft8(b, (8 - n % 8) % 8);
}

template <std::size_t Width>
requires NumberFieldWidth<Width> std::uint32_t UnscrambleNumber(
    std::span<const std::uint8_t, Width> field) {
  std::uint32_t value = 0;
  for (std::size_t j = 0; j < Width; ++j) value = (value << 8) | RotateLeft8(field[j], 3);
  return value;
}

template <std::size_t Width>
requires NumberFieldWidth<Width> std::array<std::uint8_t, Width> ScrambleNumber(
    std::uint32_t value) {
  std::array<std::uint8_t, Width> field{};
  for (std::size_t j = 0; j < Width; ++j) {
    const unsigned shift = static_cast<unsigned>(8 * (Width - 1 - j));
    field[j] = RotateRight8(static_cast<std::uint8_t>(value >> shift), 3);
  }
  return field;
}

}  // namespace common
