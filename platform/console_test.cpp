// The console: window-relative positions, wrap and scroll inside the window, attributes, the
// control characters, flush points.
#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/screen_text.h"
#include "platform/testing/memory_display.h"

namespace platform {
namespace {

using testing::MemoryDisplay;

struct ConsoleTest : ::testing::Test {
  MemoryDisplay display;
  Console console{display};
  const ScreenImage& screen() const { return console.memory(); }
};

TEST_F(ConsoleTest, StartsAsAClearedScreenInLightGrey) {
  EXPECT_EQ(' ', CharAt(screen(), 1, 1));
  EXPECT_EQ(7, AttrAt(screen(), 80, 25));
  EXPECT_EQ("", ScreenAsText(screen()));
}

TEST_F(ConsoleTest, PositionsAreWindowRelativeAndOutsideTheWindowIgnored) {
  console.SetWindow(11, 6, 30, 10);
  EXPECT_EQ(1, console.WhereX());  // setting the window puts the cursor at its top-left
  EXPECT_EQ(1, console.WhereY());
  console.GotoXY(5, 3);
  EXPECT_EQ(5, console.WhereX());
  EXPECT_EQ(3, console.WhereY());
  EXPECT_EQ(15, console.cursor().x);
  EXPECT_EQ(8, console.cursor().y);
  console.GotoXY(21, 1);  // past the window's right edge
  EXPECT_EQ(5, console.WhereX());
  console.SetWindow(70, 1, 81, 25);  // does not fit: the window stays
  EXPECT_EQ((WindowRect{11, 6, 30, 10}), console.window());
}

TEST_F(ConsoleTest, WritingWrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
  console.GotoXY(1, 1);
  console.Write("outside");
  console.SetWindow(11, 6, 15, 8);
  console.Write("abcdefghij");  // two full rows of five: the cursor wraps to the third
  EXPECT_EQ("          abcde", RowText(screen(), 6));
  EXPECT_EQ("          fghij", RowText(screen(), 7));
  EXPECT_EQ(1, console.WhereX());
  EXPECT_EQ(3, console.WhereY());
  console.TextBackground(1);
  console.Write("klmnop");  // the bottom row fills: the window scrolls, blanks in the attr
  EXPECT_EQ("          fghij", RowText(screen(), 6));
  EXPECT_EQ("          klmno", RowText(screen(), 7));
  EXPECT_EQ("          p", RowText(screen(), 8));
  EXPECT_EQ(0x17, AttrAt(screen(), 15, 8));
  EXPECT_EQ(0x07, AttrAt(screen(), 16, 8));
  EXPECT_EQ("outside", RowText(screen(), 1));
  EXPECT_EQ("", RowText(screen(), 9));
}

TEST_F(ConsoleTest, EightyCharactersOnAFullRowLeaveTheCursorOnTheNextRow) {
  console.GotoXY(1, 3);
  console.Write(std::string(80, 'x'));
  EXPECT_EQ(1, console.WhereX());
  EXPECT_EQ(4, console.WhereY());
}

TEST_F(ConsoleTest, CarriageReturnLineFeedBackspaceAndBellActAsOnDos) {
  console.Write("abc\bX\a\rZ\nq");
  EXPECT_EQ("ZbX", RowText(screen(), 1));
  EXPECT_EQ(" q", RowText(screen(), 2));  // LF keeps the column
  console.WriteLine("end");
  EXPECT_EQ(" qend", RowText(screen(), 2));
  EXPECT_EQ(1, console.WhereX());
  EXPECT_EQ(3, console.WhereY());
  console.GotoXY(1, 25);
  console.WriteLine("last");  // a line break on the bottom row scrolls
  EXPECT_EQ("last", RowText(screen(), 24));
  EXPECT_EQ(" qend", RowText(screen(), 1));
}

TEST_F(ConsoleTest, ColoursSetTheirBitsAndHighColoursBlink) {
  struct AttrCase {
    int start;
    int fg;  // -1: not set
    int bg;  // -1: not set
    int attr;
  };
  constexpr AttrCase kCases[] = {
      {0x07, 14, 1, 0x1E},  {0x1E, 28, -1, 0x9C},  // 28 -> 12 + blink
      {0x9C, 3, -1, 0x13},                         // setting a colour below 16 clears the blink bit
      {0x9C, -1, 15, 0xFC},                        // the background keeps blink and takes colour 7
      {0x70, 0, -1, 0x70},
  };
  for (const AttrCase& c : kCases) {
    SCOPED_TRACE(c.attr);
    console.SetTextAttr(static_cast<std::uint8_t>(c.start));
    if (c.fg >= 0) console.TextColor(c.fg);
    if (c.bg >= 0) console.TextBackground(c.bg);
    EXPECT_EQ(c.attr, console.text_attr());
  }
}

TEST_F(ConsoleTest, ClearScreenClearsTheWindowInTheTextAttribute) {
  console.Write("keep");
  console.SetWindow(3, 2, 4, 3);
  console.SetTextAttr(0x40);
  console.Write("xyz");
  console.ClearScreen();
  EXPECT_EQ("keep", RowText(screen(), 1));
  EXPECT_EQ("", RowText(screen(), 2));
  EXPECT_EQ(0x40, AttrAt(screen(), 4, 3));
  EXPECT_EQ(0x07, AttrAt(screen(), 5, 3));
  EXPECT_EQ(1, console.WhereX());
}

TEST_F(ConsoleTest, ReadingAKeyShowsTheScreenFirstAndEscEndsTheInput) {
  display.PushTyped("a\x1b[A");
  console.Write("shown");
  console.SetCursorShape(0, 0);
  EXPECT_EQ(PlainKey('a'), console.ReadKey());
  EXPECT_EQ("shown", RowText(display.shown(), 1));
  EXPECT_EQ(0, display.shown_cursor().shape_start);
  EXPECT_EQ(ExtendedKey(key::kUp), console.ReadKey());
  EXPECT_EQ(PlainKey(key::kEsc), console.ReadKey());
  console.Finish();
  EXPECT_TRUE(display.finished());
}

TEST_F(ConsoleTest, ManyWritesInARowFlushOnlyAtTheBoundedRate) {
  struct CountingDisplay : MemoryDisplay {
    int shows = 0;
    void Show(const ScreenImage& s, const CursorState& c) override {
      ++shows;
      MemoryDisplay::Show(s, c);
    }
  } counting;
  Console busy(counting);
  for (int i = 0; i < 30000; ++i) {
    busy.GotoXY(1, 1);
    busy.Write(std::to_string(i));
  }
  // 30,000 writes take far less than a second here; at most one show per 30 ms of them.
  EXPECT_LT(counting.shows, 100);
  EXPECT_GE(counting.shows, 1);
}

TEST(ScreenText, HeadlessDumpTrimsBlanksAndDropsEmptyRowsInUtf8) {
  MemoryDisplay display;
  Console console(display);
  console.GotoXY(3, 2);
  console.Write("\xDA\xC4\xBF  ");
  console.GotoXY(1, 4);
  console.Write(std::string("\xDB\xB0") + '\0' + "x");
  console.GotoXY(1, 10);
  console.Write("   ");
  EXPECT_EQ("\n  ┌─┐\n\n█░ x\n", ScreenAsText(console.memory()));
}

}  // namespace
}  // namespace platform
