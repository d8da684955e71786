// Reading a screen image back as text: the text of a row, the attribute of a cell, and the whole
// screen as the headless back end prints it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display.h"

namespace platform {

// Row y (1..25) as CP437 bytes, code-0 cells as blanks, trailing blanks trimmed.
std::string RowText(const ScreenImage& screen, int y);
std::uint8_t AttrAt(const ScreenImage& screen, int x, int y);
std::uint8_t CharAt(const ScreenImage& screen, int x, int y);
// The whole screen as UTF-8: 25 rows, trailing blanks trimmed, trailing empty rows dropped, each
// row ending in a line feed.
std::string ScreenAsText(const ScreenImage& screen);

}  // namespace platform
