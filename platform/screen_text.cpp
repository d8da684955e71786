// The screen image as text, for the headless back end's final screen and for tests.
#include "platform/screen_text.h"

#include <cassert>
#include <cstddef>

#include "platform/cp437.h"

namespace platform {
namespace {

std::size_t CellOffset(int x, int y) {
  assert(x >= 1 && x <= kScreenColumns && y >= 1 && y <= kScreenRows);
  return static_cast<std::size_t>((y - 1) * kScreenColumns * 2 + (x - 1) * 2);
}

// How many cells of row y count: up to the last one that is neither a blank nor code 0.
int UsedColumns(const ScreenImage& screen, int y) {
  int used = kScreenColumns;
  while (used > 0) {
    const std::uint8_t c = CharAt(screen, used, y);
    if (c != ' ' && c != 0) break;
    --used;
  }
  return used;
}

}  // namespace

std::string RowText(const ScreenImage& screen, int y) {
  std::string row;
  for (int x = 1, used = UsedColumns(screen, y); x <= used; ++x) {
    const std::uint8_t c = CharAt(screen, x, y);
    row += c == 0 ? ' ' : static_cast<char>(c);
  }
  return row;
}

std::uint8_t AttrAt(const ScreenImage& screen, int x, int y) {
  return screen[CellOffset(x, y) + 1];
}

std::uint8_t CharAt(const ScreenImage& screen, int x, int y) { return screen[CellOffset(x, y)]; }

std::string ScreenAsText(const ScreenImage& screen) {
  int rows = kScreenRows;
  while (rows > 0 && UsedColumns(screen, rows) == 0) --rows;
  std::string text;
  for (int y = 1; y <= rows; ++y) {
    for (int x = 1, used = UsedColumns(screen, y); x <= used; ++x) {
      text += Cp437ToUtf8(CharAt(screen, x, y));
    }
    text += '\n';
  }
  return text;
}

}  // namespace platform
