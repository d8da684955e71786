// Reading a screen image back in tests: the text of a row and the attribute of a cell.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display.h"

namespace platform {

// Row y (1..25) as CP437 bytes, trailing blanks and code-0 cells trimmed.
std::string RowText(const ScreenImage& screen, int y);
std::uint8_t AttrAt(const ScreenImage& screen, int x, int y);
std::uint8_t CharAt(const ScreenImage& screen, int x, int y);
// The whole screen as the headless back end prints it: UTF-8, 25 rows, trailing blanks trimmed,
// trailing empty rows dropped.
std::string ScreenAsText(const ScreenImage& screen);

}  // namespace platform
