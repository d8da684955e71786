// The ANSI writer. The terminal's own cursor is tracked while cells are sent so that a cursor
// move is written only where the next changed cell does not follow the last one.
#include "platform/ansi_writer.h"

#include <algorithm>

#include "platform/cp437.h"

namespace platform {
namespace {

// PC colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void MoveTo(int row, int column, std::string& out) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

bool Hidden(const CursorState& cursor) {
  return (cursor.shape_start == 0 && cursor.shape_end == 0) || (cursor.shape_start & 0x20) != 0;
}

// Shapes that start in the upper half of the cell (TALVCFG's 1..5 while editing) show as a
// block; the rest (the DOS default 6..7, the 8..9 the programs set at the end) as the terminal's
// own cursor.
bool Block(const CursorState& cursor) { return cursor.shape_start >= 1 && cursor.shape_start <= 5; }

// The screen row shown on the terminal's top row: on a short terminal, the one that keeps the
// cursor's row near the middle of what is shown.
int FirstRowFor(int cursor_row, int rows) {
  return rows == kScreenRows ? 1 : std::clamp(cursor_row - rows / 2, 1, kScreenRows - rows + 1);
}

}  // namespace

std::string SgrForAttribute(std::uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string(fg < 8 ? 30 + kAnsiColour[fg] : 90 + kAnsiColour[fg - 8]);
  sgr += ";" + std::to_string(40 + kAnsiColour[bg]);
  if (attr & 0x80) sgr += ";5";
  return sgr + "m";
}

void AnsiWriter::Frame(const ScreenImage& screen, const CursorState& cursor, TerminalSize size,
                       std::string& out) {
  const int rows = std::clamp(size.rows, 1, kScreenRows);
  const int columns = std::clamp(size.columns, 1, kScreenColumns);
  const int first_row = FirstRowFor(cursor.y, rows);
  const bool repaint = !valid_ || first_row != first_row_ || rows != rows_ || columns != columns_;
  if (repaint) ClearTerminal(out);
  first_row_ = first_row;
  rows_ = rows;
  columns_ = columns;
  const bool hidden_for_drawing = DrawChangedCells(screen, repaint, size.columns, out);
  shown_ = screen;
  valid_ = true;
  PlaceCursor(cursor, hidden_for_drawing, out);
}

void AnsiWriter::ClearTerminal(std::string& out) {
  out += "\x1b[0m\x1b[H\x1b[2J";
  attr_ = -1;
  at_row_ = -1;
  at_column_ = -1;
}

bool AnsiWriter::DrawChangedCells(const ScreenImage& screen, bool repaint, int terminal_columns,
                                  std::string& out) {
  bool hidden_for_drawing = false;
  for (int r = 0; r < rows_; ++r) {
    const int y = first_row_ + r;
    for (int x = 1; x <= columns_; ++x) {
      const std::size_t at = static_cast<std::size_t>((y - 1) * kScreenColumns + (x - 1)) * 2;
      if (!repaint && screen[at] == shown_[at] && screen[at + 1] == shown_[at + 1]) continue;
      if (!hidden_for_drawing) {
        out += "\x1b[?25l";  // no cursor flicker while cells are drawn
        hidden_for_drawing = true;
      }
      DrawCell(r + 1, x, screen[at], screen[at + 1], terminal_columns, out);
    }
  }
  return hidden_for_drawing;
}

void AnsiWriter::DrawCell(int row, int column, std::uint8_t glyph, std::uint8_t attr,
                          int terminal_columns, std::string& out) {
  if (at_row_ != row || at_column_ != column) MoveTo(row, column, out);
  if (attr != attr_) {
    out += SgrForAttribute(attr);
    attr_ = attr;
  }
  out += Cp437ToUtf8(glyph);
  at_row_ = row;
  // After the last column the terminal waits to wrap; a move is needed either way.
  at_column_ = column + 1 <= terminal_columns ? column + 1 : -1;
}

void AnsiWriter::PlaceCursor(const CursorState& cursor, bool hidden_for_drawing, std::string& out) {
  if (Hidden(cursor) || cursor.y < first_row_ || cursor.y >= first_row_ + rows_) {
    if (cursor_visible_ != 0 && !hidden_for_drawing) out += "\x1b[?25l";
    cursor_visible_ = 0;
    return;
  }
  const int block = Block(cursor) ? 1 : 0;
  if (block != cursor_block_) out += block ? "\x1b[1 q" : "\x1b[0 q";
  cursor_block_ = block;
  const int column = std::min(cursor.x, columns_);
  const int row = cursor.y - first_row_ + 1;
  if (at_row_ != row || at_column_ != column) MoveTo(row, column, out);
  if (cursor_visible_ != 1 || hidden_for_drawing) out += "\x1b[?25h";
  cursor_visible_ = 1;
  at_row_ = row;
  at_column_ = column;
}

}  // namespace platform
