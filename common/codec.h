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

// Number fields are 1, 2 or 4 bytes wide, most significant byte first, each rotated right by 3.
// Any other width does not compile.
template <std::size_t Width>
std::uint32_t UnscrambleNumber(std::span<const std::uint8_t, Width> field);
template <std::size_t Width>
std::array<std::uint8_t, Width> ScrambleNumber(std::uint32_t value);

}  // namespace common
