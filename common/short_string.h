// Texts are std::string of CP437 bytes; where a capacity's cut is observable it is made here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

inline constexpr std::size_t kShortStringMax = 255;  // scrambled texts and joins

// The first `capacity` characters of text.
std::string CutTo(std::string_view text, std::size_t capacity);

// Reads a whole decimal number as DOS programs did: leading blanks skipped, an optional sign,
// digits to the end; anything else, no digits, or a value outside 32 bits reads as 0.
// "  25" -> 25; "25 " -> 0; "abc" -> 0
std::int32_t ReadDecimal(std::string_view text);

}  // namespace common
