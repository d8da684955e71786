// The DOS console over the screen memory. Output only touches memory; the back end sees it at
// flush points (a key read, the end, and at most every 30 ms while output goes on), so a run
// that writes thousands of progress updates costs no terminal traffic per update.
#include "platform/console.h"

#include <algorithm>
#include <cstddef>

namespace platform {
namespace {

constexpr auto kFlushInterval = std::chrono::milliseconds(30);

std::size_t Offset(int x, int y) {
  return static_cast<std::size_t>((y - 1) * kScreenColumns * 2 + (x - 1) * 2);
}

}  // namespace

// The screen starts as a cleared DOS screen: blanks in light grey on black.
Console::Console(Display& display) : display_(display) {
  for (std::size_t i = 0; i < screen_.size(); i += 2) {
    screen_[i] = ' ';
    screen_[i + 1] = 0x07;
  }
}

void Console::ClearScreen() {
  for (int y = window_.top; y <= window_.bottom; ++y) {
    for (int x = window_.left; x <= window_.right; ++x) {
      screen_[Offset(x, y)] = ' ';
      screen_[Offset(x, y) + 1] = attr_;
    }
  }
  x_ = window_.left;
  y_ = window_.top;
}

void Console::GotoXY(int x, int y) {
  const int sx = window_.left + x - 1;
  const int sy = window_.top + y - 1;
  if (x < 1 || y < 1 || sx > window_.right || sy > window_.bottom) return;
  x_ = sx;
  y_ = sy;
}

int Console::WhereX() const { return x_ - window_.left + 1; }
int Console::WhereY() const { return y_ - window_.top + 1; }

void Console::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom) {
    return;
  }
  window_ = WindowRect{left, top, right, bottom};
  x_ = left;
  y_ = top;
}

void Console::TextColor(int c) {
  if (c >= 16) c = (c % 16) + 128;
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (c & 0xFF));
}

void Console::TextBackground(int c) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((c & 7) * 16));
}

void Console::Write(std::string_view text) {
  for (char c : text) PutCell(static_cast<std::uint8_t>(c));
  MaybeFlush();
}

void Console::WriteChar(std::uint8_t c) {
  PutCell(c);
  MaybeFlush();
}

void Console::WriteLine(std::string_view text) {
  for (char c : text) PutCell(static_cast<std::uint8_t>(c));
  PutCell('\r');
  PutCell('\n');
  MaybeFlush();
}

void Console::PutCell(std::uint8_t c) {
  switch (c) {
    case '\r':
      x_ = window_.left;
      return;
    case '\n':
      LineFeed();
      return;
    case 8:  // backspace moves left within the row, erasing nothing
      if (x_ > window_.left) --x_;
      return;
    case 7:  // the bell: a terminal program stays silent
      return;
    default:
      break;
  }
  screen_[Offset(x_, y_)] = c;
  screen_[Offset(x_, y_) + 1] = attr_;
  if (++x_ > window_.right) {
    x_ = window_.left;
    LineFeed();
  }
}

// Down one row, or the window's rows move up one and its bottom row is blanked.
void Console::LineFeed() {
  if (y_ < window_.bottom) {
    ++y_;
    return;
  }
  const std::size_t width = static_cast<std::size_t>(window_.right - window_.left + 1) * 2;
  for (int y = window_.top; y < window_.bottom; ++y) {
    std::copy_n(screen_.begin() + Offset(window_.left, y + 1), width,
                screen_.begin() + Offset(window_.left, y));
  }
  for (int x = window_.left; x <= window_.right; ++x) {
    screen_[Offset(x, window_.bottom)] = ' ';
    screen_[Offset(x, window_.bottom) + 1] = attr_;
  }
}

void Console::SetCursorShape(int start, int end) {
  shape_start_ = start;
  shape_end_ = end;
}

CursorState Console::cursor() const { return CursorState{x_, y_, shape_start_, shape_end_}; }

Key Console::ReadKey() {
  Flush();
  return display_.ReadKey();
}

void Console::Flush() {
  display_.Show(screen_, cursor());
  last_flush_ = std::chrono::steady_clock::now();
}

void Console::Finish() { display_.Finish(screen_, cursor()); }

// steady_clock is read through the vDSO, not a system call, so this check is cheap per write.
void Console::MaybeFlush() {
  if (std::chrono::steady_clock::now() - last_flush_ >= kFlushInterval) Flush();
}

}  // namespace platform
