// The bytes that bring a terminal from the frame it shows to a new screen image: only changed
// cells, one SGR per attribute change (PC colours mapped to ANSI ones), code-page-437 glyphs as
// UTF-8, the cursor and its shape. A terminal smaller than 80 x 25 shows the top-left columns
// and the rows around the cursor.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display.h"

namespace platform {

struct TerminalSize {
  int rows = kScreenRows;
  int columns = kScreenColumns;
};

// "ESC[0;fg;bg[;5]m" for a PC text attribute: 0x1E -> "\x1b[0;93;44m", 0x8C -> "\x1b[0;91;40;5m".
std::string SgrForAttribute(std::uint8_t attr);

class AnsiWriter {
 public:
  // Appends to out the bytes that make the terminal show screen and cursor.
  void Frame(const ScreenImage& screen, const CursorState& cursor, TerminalSize size,
             std::string& out);
  // The next frame repaints everything (at the start, or when the terminal was disturbed).
  void Invalidate() {
    valid_ = false;
    cursor_visible_ = -1;
    cursor_block_ = -1;
  }
  // The terminal's rows that show screen rows FirstRowShown().. on.
  int RowsShown() const { return rows_; }
  int FirstRowShown() const { return first_row_; }

 private:
  // A repaint starts from a blank terminal whose attribute and cursor are unknown.
  void ClearTerminal(std::string& out);
  // The cells shown that differ from the last frame (all of them on a repaint); true when the
  // cursor was hidden for them.
  bool DrawChangedCells(const ScreenImage& screen, bool repaint, int terminal_columns,
                        std::string& out);
  // One cell at (row, column) of a terminal terminal_columns wide, moving and colouring first
  // only where needed.
  void DrawCell(int row, int column, std::uint8_t glyph, std::uint8_t attr, int terminal_columns,
                std::string& out);
  // The cursor where the screen has it, in its shape, or hidden when off the rows shown.
  void PlaceCursor(const CursorState& cursor, bool hidden_for_drawing, std::string& out);

  ScreenImage shown_{};
  bool valid_ = false;
  int first_row_ = 1;  // screen row shown on the terminal's top row
  int rows_ = 0;
  int columns_ = 0;
  int attr_ = -1;    // attribute the terminal draws with; -1 unknown
  int at_row_ = -1;  // where the terminal's cursor is, on the terminal's rows; -1 unknown
  int at_column_ = -1;
  int cursor_visible_ = -1;
  int cursor_block_ = -1;
};

}  // namespace platform
