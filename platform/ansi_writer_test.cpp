// The ANSI writer: the bytes of a frame for a known change and of a repaint, the colour mapping,
// and the rows shown on a short terminal.
#include "platform/ansi_writer.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

void Put(ScreenImage& s, int x, int y, std::uint8_t c, std::uint8_t attr) {
  s[static_cast<std::size_t>((y - 1) * 160 + (x - 1) * 2)] = c;
  s[static_cast<std::size_t>((y - 1) * 160 + (x - 1) * 2 + 1)] = attr;
}

ScreenImage Blank() {
  ScreenImage s{};
  for (std::size_t i = 0; i < s.size(); i += 2) {
    s[i] = ' ';
    s[i + 1] = 7;
  }
  return s;
}

TEST(AnsiWriter, AttributesMapToPcColourOrderWithBrightAndBlink) {
  struct SgrCase {
    std::uint8_t attr;
    const char* sgr;
  };
  constexpr SgrCase kCases[] = {
      {0x07, "\x1b[0;37;40m"}, {0x1E, "\x1b[0;93;44m"},    // yellow on blue
      {0x4F, "\x1b[0;97;41m"}, {0x8C, "\x1b[0;91;40;5m"},  // blinking light red
      {0x31, "\x1b[0;34;46m"}, {0x00, "\x1b[0;30;40m"},
  };
  for (const SgrCase& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.attr));
    EXPECT_EQ(c.sgr, SgrForAttribute(c.attr));
  }
}

TEST(AnsiWriter, SecondFrameSendsOnlyTheChangedCellsAndTheCursor) {
  AnsiWriter writer;
  ScreenImage screen = Blank();
  std::string first;
  writer.Frame(screen, CursorState{1, 1, 0, 0}, TerminalSize{25, 80}, first);
  EXPECT_EQ(0u, first.find("\x1b[0m\x1b[H\x1b[2J"));

  Put(screen, 10, 3, 0xDA, 0x1E);
  Put(screen, 11, 3, 0xC4, 0x1E);
  Put(screen, 40, 5, 'x', 0x1E);
  std::string second;
  writer.Frame(screen, CursorState{41, 5, 1, 5}, TerminalSize{25, 80}, second);
  EXPECT_EQ(
      "\x1b[?25l"
      "\x1b[3;10H\x1b[0;93;44m┌─"
      "\x1b[5;40Hx"
      "\x1b[1 q\x1b[?25h",
      second);

  std::string unchanged;
  writer.Frame(screen, CursorState{41, 5, 1, 5}, TerminalSize{25, 80}, unchanged);
  EXPECT_EQ("", unchanged);
  writer.Frame(screen, CursorState{2, 2, 8, 9}, TerminalSize{25, 80}, unchanged);
  EXPECT_EQ("\x1b[0 q\x1b[2;2H", unchanged);
}

TEST(AnsiWriter, FrameAfterInvalidateRepeatsTheFirstFrameByteForByte) {
  // The cursor ends where the repaint starts: the terminal's attribute and cursor are unknown
  // after a clear, so the move and the colour are sent again.
  AnsiWriter writer;
  const ScreenImage screen = Blank();
  const CursorState cursor{1, 1, 6, 7};
  std::string first;
  writer.Frame(screen, cursor, TerminalSize{1, 2}, first);
  EXPECT_EQ(
      "\x1b[0m\x1b[H\x1b[2J\x1b[?25l"
      "\x1b[1;1H\x1b[0;37;40m  "
      "\x1b[0 q\x1b[1;1H\x1b[?25h",
      first);
  writer.Invalidate();
  std::string again;
  writer.Frame(screen, cursor, TerminalSize{1, 2}, again);
  EXPECT_EQ(first, again);
}

TEST(AnsiWriter, ShortNarrowTerminalShowsTheRowsAroundTheCursorClipped) {
  AnsiWriter writer;
  ScreenImage screen = Blank();
  Put(screen, 1, 19, 'a', 7);
  Put(screen, 50, 20, 'z', 7);  // beyond the 40 columns shown
  std::string frame;
  writer.Frame(screen, CursorState{1, 20, 6, 7}, TerminalSize{10, 40}, frame);
  // Rows 15..24 are shown, so screen row 19 is the terminal's row 5 and the cursor is on row 6.
  EXPECT_NE(std::string::npos, frame.find("\x1b[5;1H"));
  EXPECT_EQ(std::string::npos, frame.find('z'));
  EXPECT_EQ(std::string::npos, frame.find("\x1b[11;"));
  EXPECT_NE(std::string::npos, frame.rfind("\x1b[6;1H\x1b[?25h"));
  EXPECT_EQ(10, writer.RowsShown());
}

}  // namespace
}  // namespace platform
