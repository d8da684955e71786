// The PC text screen's vocabulary: the sixteen colours by name, a text attribute made of two of
// them, and the code page 437 glyphs the three programs draw with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace common {

// The sixteen colours, numbered as the console's TextColor and TextBackground take them; a
// background is one of the first eight.
enum PcColour {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// Foreground + 16 x background: TextAttr(kWhite, kBlue) -> 0x1F.
constexpr std::uint8_t TextAttr(int foreground, int background) {
  return static_cast<std::uint8_t>(background * 16 + foreground);
}

// The code page 437 glyphs the screens are drawn with.
enum Cp437Glyph : std::uint8_t {
  kLightShade = 176,   // a bar's empty track, an edit field's free part
  kBoxVertical = 179,  // the single-line frame of a box
  kBoxTopRight = 191,
  kBoxBottomLeft = 192,
  kBoxHorizontal = 196,
  kBoxBottomRight = 217,
  kBoxTopLeft = 218,
  kFullBlock = 219,  // a bar's filled cell; hidden under a shadow
};

// count copies of a glyph as text: GlyphRun(kFullBlock, 3) -> "\xDB\xDB\xDB".
inline std::string GlyphRun(std::uint8_t glyph, std::size_t count) {
  return std::string(count, static_cast<char>(glyph));
}

}  // namespace common
