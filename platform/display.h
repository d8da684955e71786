// A console back end: shows the screen memory and supplies keys. The terminal back end draws on
// a real terminal; the headless one prints the final screen as text and reads keys from standard
// input; tests use MemoryDisplay (platform/testing/).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/keys.h"

namespace platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;
// Cell (x, y), 1-based, is at (y - 1) * 160 + (x - 1) * 2: character, then attribute.
using ScreenImage = std::array<std::uint8_t, kScreenBytes>;

struct CursorState {
  int x = 1;            // screen column 1..80
  int y = 1;            // screen row 1..25
  int shape_start = 6;  // scan lines; start 0 and end 0 hide the cursor
  int shape_end = 7;
};

class Display {
 public:
  virtual ~Display() = default;
  // A flush point: make the screen show this image and cursor.
  virtual void Show(const ScreenImage& screen, const CursorState& cursor) = 0;
  // Blocks for the next key; when no input is left, Esc.
  virtual Key ReadKey() = 0;
  // The program ends: the last image stays visible (batch) or the terminal is given back.
  virtual void Finish(const ScreenImage& screen, const CursorState& cursor) = 0;
  // A line (code page 437) that must stay in view after the end, such as the run-time error
  // report: written below the shell's line once a screen that goes away is given back. A back
  // end whose last screen stays visible already shows it there.
  virtual void KeepAfterEnd(std::string_view line) { (void)line; }
  // The screen as it is now, for a program that then gives the screen back: a back end that shows
  // only the last screen (headless) shows this one instead; a terminal gets its own screen back.
  virtual void KeepScreenAfterEnd(const ScreenImage& screen) { (void)screen; }
};

}  // namespace platform
