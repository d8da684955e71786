// The text-mode screen toolkit on the console: screen save and restore, framed boxes with margin
// and shadow, the colour-code writer, window state, cursor shape, the Windows check, the
// off-screen image and the two direct row routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console.h"
#include "platform/system.h"

namespace common {

using platform::Console;
using platform::ScreenImage;

// Every screen centres a text the same way: the offset (width - length) div 2, truncated towards
// zero, so that an odd cell falls to the right and a text wider than the width goes negative
// (a caller's rule for that case is its own). 80 columns and 12 characters: 34.
constexpr int CentredOffset(std::size_t length, int width) {
  return (width - static_cast<int>(length)) / 2;
}

void SaveScreen(const Console& console, ScreenImage& image);
void RestoreScreen(Console& console, const ScreenImage& image);

// Composed in a copy of the screen and shown at once.
void FramedBox(Console& console, int left, int top, int right, int bottom, int foreground,
               int background, bool margin, bool shadow);

// Byte 3 + two characters: foreground (-1 entry, -2 keep and entry, -3 kept); byte 4 + two
// characters: background (-1 entry). The attribute is back to its entry value at the end.
void WriteColourCoded(Console& console, std::string_view text);
// The text in light red and a line break, then light grey again: an error line of any program.
void ErrorLine(Console& console, std::string_view text);

struct WindowState {
  platform::WindowRect window;
  std::uint8_t attr = 7;
};
WindowState SaveWindowState(const Console& console);
void RestoreWindowState(Console& console, const WindowState& state);

void SetCursorShape(Console& console, int start, int end);  // 0, 0 hides
// The Windows version the program runs under (major in the low byte, minor in the high byte), 0
// when it runs on another system.
int WindowsCheck(platform::System& system);

// TALVCFG's off-screen image.
class OffScreenImage {
 public:
  void Clear(std::uint8_t attr);  // characters 0, attributes attr
  // From (x, y), continuing on the next rows after column 80; cells past the last are dropped.
  void WriteText(int x, int y, std::string_view text, std::uint8_t attr);
  ScreenImage& image() { return image_; }
  const ScreenImage& image() const { return image_; }

 private:
  ScreenImage image_{};
};

// Window-relative; the cursor goes to (first, row); nothing when first > last.
void FillRowDirect(Console& console, int first, int last, int row, std::uint8_t c);
// Sets the text attribute on each cell except full blocks (219).
void RecolourRowDirect(Console& console, int first, int last, int row);

}  // namespace common
