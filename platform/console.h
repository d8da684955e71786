// The DOS console on a 4000-byte screen memory: output window, text attribute, cursor and its
// shape, character output with wrap and scrolling inside the window, keys. The screen toolkit
// writes cells straight into memory(), as DOS programs wrote to segment B800.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/display.h"
#include "platform/keys.h"

namespace platform {

struct WindowRect {
  int left = 1;  // screen coordinates, 1-based, inclusive
  int top = 1;
  int right = kScreenColumns;
  int bottom = kScreenRows;
  bool operator==(const WindowRect&) const = default;
};

class Console {
 public:
  explicit Console(Display& display);

  ScreenImage& memory() { return screen_; }
  const ScreenImage& memory() const { return screen_; }

  // Clears the window to blanks in the text attribute; cursor to the window's (1, 1).
  void ClearScreen();
  // Window-relative, 1-based; a position outside the window is ignored.
  void GotoXY(int x, int y);
  int WhereX() const;  // window-relative
  int WhereY() const;
  // Sets the output window (ignored when it does not fit the screen); cursor to its (1, 1).
  void SetWindow(int left, int top, int right, int bottom);
  WindowRect window() const { return window_; }

  std::uint8_t text_attr() const { return attr_; }
  void SetTextAttr(std::uint8_t attr) { attr_ = attr; }
  // c >= 16: (c mod 16) + 128, blinking; attr := (attr AND 70h) OR c.
  void TextColor(int c);
  // attr := (attr AND 8Fh) OR ((c AND 7) * 16).
  void TextBackground(int c);

  // Writes at the cursor in the text attribute; wraps after the window's right column and scrolls
  // the window up at its bottom. CR, LF, BS and BEL act as on DOS.
  void Write(std::string_view text);
  void WriteChar(std::uint8_t c);
  void WriteLine(std::string_view text = {});  // the text, then CR LF

  // Start 0 and end 0 hide the cursor.
  void SetCursorShape(int start, int end);
  CursorState cursor() const;

  // Flushes, then waits for a key.
  Key ReadKey();
  // Ctrl-Break has no meaning in a terminal; the switch is kept for the programs that set it.
  void SetCheckBreak(bool on) { check_break_ = on; }
  bool check_break() const { return check_break_; }

  // A flush point. Output also flushes on its own at most every 30 ms.
  void Flush();
  // The end of the program: a last flush and the back end's goodbye.
  void Finish();
  // A line the screen shows that must stay in view once the program has ended.
  void KeepAfterEnd(std::string_view line) { display_.KeepAfterEnd(line); }
  // The screen as it is now stays in view where the program's screen goes away at the end.
  void KeepScreenAfterEnd() { display_.KeepScreenAfterEnd(screen_); }

 private:
  void PutCell(std::uint8_t c);
  void LineFeed();
  void MaybeFlush();

  Display& display_;
  ScreenImage screen_{};
  WindowRect window_;
  int x_ = 1;  // screen coordinates of the cursor
  int y_ = 1;
  std::uint8_t attr_ = 0x07;
  int shape_start_ = 6;
  int shape_end_ = 7;
  bool check_break_ = true;
  std::chrono::steady_clock::time_point last_flush_{};
};

}  // namespace platform
