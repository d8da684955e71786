// Code page 437 <-> Unicode: every code drawn as its glyph (box drawing, blocks, shades), whatever
// the locale; code 0 as a blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

char32_t Cp437ToUnicode(std::uint8_t code);
std::string_view Cp437ToUtf8(std::uint8_t code);  // code 0 -> " "
std::optional<std::uint8_t> UnicodeToCp437(char32_t c);
// A whole CP437 text as UTF-8 (for standard output, standard error and the demo).
std::string Cp437TextToUtf8(std::string_view text);

}  // namespace platform
