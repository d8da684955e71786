// The PC text screen's vocabulary: the sixteen colours by name, a text attribute made of two of
// them, and the code page 437 glyphs the three programs draw with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace common {

// Colour numbers as the console's TextColor and TextBackground take them; a background is one
// of the first eight.
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;

// Foreground + 16 x background: TextAttr(kWhite, kBlue) -> 0x1F.
constexpr std::uint8_t TextAttr(int foreground, int background) {
  return static_cast<std::uint8_t>(background * 16 + foreground);
}

// Code page 437 glyphs.
inline constexpr std::uint8_t kLightShade = 176;   // a bar's empty track
inline constexpr std::uint8_t kBoxVertical = 179;  // single-line frame
inline constexpr std::uint8_t kBoxTopRight = 191;
inline constexpr std::uint8_t kBoxBottomLeft = 192;
inline constexpr std::uint8_t kBoxHorizontal = 196;
inline constexpr std::uint8_t kBoxBottomRight = 217;
inline constexpr std::uint8_t kBoxTopLeft = 218;
inline constexpr std::uint8_t kFullBlock = 219;  // a bar's filled cell; hidden under a shadow

// count copies of a glyph as text: GlyphRun(kFullBlock, 3) -> "\xDB\xDB\xDB".
inline std::string GlyphRun(std::uint8_t glyph, std::size_t count) {
  return std::string(count, static_cast<char>(glyph));
}

}  // namespace common
