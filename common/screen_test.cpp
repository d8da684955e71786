// The screen toolkit on a console with a memory display: box geometry, edge and shadow
// attributes, the colour-code writer, window state, the off-screen image, the direct rows.
#include "common/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/screen_text.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/memory_display.h"

namespace common {
namespace {

using platform::AttrAt;
using platform::CharAt;
using platform::RowText;

// display stands before console because console is built on it: members are made in declaration
// order and destroyed in reverse, so the display outlives the console.
struct ScreenTest : ::testing::Test {
  platform::testing::MemoryDisplay display;
  Console console{display};
  const ScreenImage& screen() const { return console.memory(); }
  // Fills the screen with c in attribute 0x2A, so every cell a routine touches shows.
  void Fill(std::uint8_t c) {
    for (std::size_t i = 0; i < console.memory().size(); i += 2) {
      console.memory()[i] = c;
      console.memory()[i + 1] = 0x2A;
    }
  }
};

TEST_F(ScreenTest, BoxWithoutMarginOrShadowClearsOnlyItsRectangleInOneAttribute) {
  Fill('x');
  // Columns 5..75 leave 75 - 5 - 1 = 69 line cells between the corners: 4 + 1 + 69 + 1 + 5 = 80.
  // Colour 9 on 1 is 1 * 16 + 9 = 0x19.
  FramedBox(console, 5, 1, 75, 5, 9, 1, false, false);
  EXPECT_EQ("xxxx\xDA" + std::string(69, '\xC4') + "\xBFxxxxx", RowText(screen(), 1));
  EXPECT_EQ("xxxx\xB3" + std::string(69, ' ') + "\xB3xxxxx", RowText(screen(), 3));
  EXPECT_EQ("xxxx\xC0" + std::string(69, '\xC4') + "\xD9xxxxx", RowText(screen(), 5));
  EXPECT_EQ(std::string(80, 'x'), RowText(screen(), 6));
  for (int x : {5, 40, 75}) {
    for (int y : {1, 3, 5}) EXPECT_EQ(0x19, AttrAt(screen(), x, y)) << x << "," << y;
  }
  EXPECT_EQ(0x2A, AttrAt(screen(), 4, 3));
}

TEST_F(ScreenTest, MarginClearsOneCellMoreOnEverySideAndTheFrameStaysPut) {
  Fill('x');
  // The margin widens 20..60 by 5..10 to 19..61 by 4..11, so a cleared row has 18 + 43 + 19 cells,
  // while the corners stay in columns 20 and 60.
  FramedBox(console, 20, 5, 60, 10, 15, 4, true, false);
  EXPECT_EQ(std::string(18, 'x') + std::string(43, ' ') + std::string(19, 'x'),
            RowText(screen(), 4));
  EXPECT_EQ(
      std::string(18, 'x') + " \xDA" + std::string(39, '\xC4') + "\xBF " + std::string(19, 'x'),
      RowText(screen(), 5));
  EXPECT_EQ(
      std::string(18, 'x') + " \xC0" + std::string(39, '\xC4') + "\xD9 " + std::string(19, 'x'),
      RowText(screen(), 10));
  EXPECT_EQ(RowText(screen(), 4), RowText(screen(), 11));
  EXPECT_EQ(std::string(80, 'x'), RowText(screen(), 12));
  EXPECT_EQ(0x4F, AttrAt(screen(), 19, 4));
  EXPECT_EQ(0x4F, AttrAt(screen(), 60, 10));  // margin on: the edge is the main attribute
}

TEST_F(ScreenTest, ShadowDarkensTwoColumnsAndARowAndHidesFullBlocks) {
  Fill('x');
  // A row is 80 cells of 2 bytes, so (31, 7) is byte 6 * 160 + 30 * 2 = 1020. It is planted before
  // the box because the shadow's attribute depends on the character already there.
  console.memory()[(7 - 1) * 160 + (31 - 1) * 2] = 219;  // a full block under the shadow
  FramedBox(console, 10, 2, 30, 6, 14, 1, false, true);
  EXPECT_EQ(0x1E, AttrAt(screen(), 10, 2));  // top-left corner: main
  EXPECT_EQ(0x1E, AttrAt(screen(), 10, 6));  // bottom-left corner: main
  EXPECT_EQ(0x10, AttrAt(screen(), 30, 2));  // right side and bottom line: black on blue
  EXPECT_EQ(0x10, AttrAt(screen(), 30, 4));
  EXPECT_EQ(0x10, AttrAt(screen(), 20, 6));
  EXPECT_EQ(0x1E, AttrAt(screen(), 20, 2));
  // Columns 31 and 32 of rows 3..7, and row 7 from column 12: characters kept, grey on black.
  EXPECT_EQ(0x2A, AttrAt(screen(), 31, 2));
  for (int y = 3; y <= 7; ++y) {
    // A full block shows only its foreground, so 0x07 would leave a grey cell in the shadow; 0x00
    // turns it black.
    EXPECT_EQ(y == 7 ? 0x00 : 0x07, AttrAt(screen(), 31, y)) << y;
    EXPECT_EQ(0x07, AttrAt(screen(), 32, y)) << y;
  }
  EXPECT_EQ(0x00, AttrAt(screen(), 31, 7));
  EXPECT_EQ(219, CharAt(screen(), 31, 7));
  // The bottom shadow starts two columns in from the left edge, 10 + 2 = 12, so column 11 is
  // untouched.
  EXPECT_EQ(0x2A, AttrAt(screen(), 11, 7));
  EXPECT_EQ(0x07, AttrAt(screen(), 12, 7));
  EXPECT_EQ('x', CharAt(screen(), 12, 7));
  EXPECT_EQ(0x2A, AttrAt(screen(), 33, 4));
}

TEST_F(ScreenTest, ShadowWithMarginFallsOutsideTheMargin) {
  Fill('x');
  // The margin makes the cleared area 9..21 by 4..9, and the shadow is counted from that: columns
  // 22 and 23 in rows 5..10, and row 10 from column 9 + 2 = 11.
  FramedBox(console, 10, 5, 20, 8, 15, 1, true, true);
  EXPECT_EQ(0x1F, AttrAt(screen(), 20, 8));  // with a margin the edges keep the main colour
  EXPECT_EQ(0x1F, AttrAt(screen(), 21, 9));  // the margin's corner
  for (int y = 5; y <= 10; ++y) {
    EXPECT_EQ(0x07, AttrAt(screen(), 22, y)) << y;
    EXPECT_EQ(0x07, AttrAt(screen(), 23, y)) << y;
  }
  EXPECT_EQ(0x2A, AttrAt(screen(), 22, 4));
  EXPECT_EQ(0x2A, AttrAt(screen(), 10, 10));
  EXPECT_EQ(0x07, AttrAt(screen(), 11, 10));
  EXPECT_EQ(0x2A, AttrAt(screen(), 24, 6));
}

TEST_F(ScreenTest, ColourCodesChangeTheAttributeAndTheEntryComesBack) {
  // Fewer than four attributes leave the rest at 0; they go unread, as the loop below stops at the
  // length of row.
  struct CodeCase {
    const char* name;
    std::string text;
    const char* row;
    std::uint8_t attrs[4];  // of the first four cells written
  };
  // Literals break after \x03 where a digit follows, since \x takes every hex digit after it and
  // would swallow 14. Code 28 is 16 + 12: the blink bit 0x80 over background 1 and foreground 12
  // gives 0x9C. After it, -1 behind byte 4 brings back the whole entry attribute 0x17, foreground
  // included. -2 keeps 0x1C and shows 0x17 until -3 brings 0x1C back. A code cut short by the end
  // of the text writes nothing.
  const CodeCase kCases[] = {
      {"plain", "abcd", "abcd", {0x17, 0x17, 0x17, 0x17}},
      {"yellow then entry",
       "\x03"
       "14F2 \x03-1x",
       "F2 x",
       {0x1E, 0x1E, 0x1E, 0x17}},
      {"leading blank", "\x03 9a\x04 4b", "ab", {0x19, 0x49}},
      {"unreadable is black",
       "\x03xyab\x03"
       "1",
       "ab",
       {0x10, 0x10}},
      {"blinking",
       "\x03"
       "28a\x04-1b",
       "ab",
       {0x9C, 0x17}},
      {"keep and restore",
       "\x03"
       "12a\x03-2b\x03-3c",
       "abc",
       {0x1C, 0x17, 0x1C}},
      {"restore without keep",
       "\x03"
       "12a\x03-3b",
       "ab",
       {0x1C, 0x17}},
  };
  for (const CodeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case enters with 0x17 at (1, 1) of a cleared screen, so nothing of a longer case before
    // it stays in row 1.
    console.SetTextAttr(0x17);
    console.GotoXY(1, 1);
    console.ClearScreen();
    WriteColourCoded(console, c.text);
    EXPECT_EQ(c.row, RowText(screen(), 1));
    for (std::size_t i = 0; i < std::string_view(c.row).size(); ++i) {
      EXPECT_EQ(c.attrs[i], AttrAt(screen(), static_cast<int>(i) + 1, 1)) << i;
    }
    EXPECT_EQ(0x17, console.text_attr());
  }
}

TEST_F(ScreenTest, ColourCodedTextWrapsInTheWindow) {
  // The window is 4 columns wide, so e opens row 2. The colour carries over the wrap: f is 14 on
  // black, 0x0E.
  console.SetWindow(1, 1, 4, 3);
  WriteColourCoded(console,
                   "\x03"
                   "14abcdef");
  EXPECT_EQ("abcd", RowText(screen(), 1));
  EXPECT_EQ("ef", RowText(screen(), 2));
  EXPECT_EQ(0x0E, AttrAt(screen(), 2, 2));
}

TEST_F(ScreenTest, WindowStateRestoresWindowAndColourNotTheCursor) {
  console.SetWindow(5, 5, 40, 20);
  console.SetTextAttr(0x4E);
  const WindowState saved = SaveWindowState(console);
  console.SetWindow(1, 1, 80, 25);
  console.SetTextAttr(0x07);
  // Moved away from (1, 1), so that the final position shows what the restore did to the cursor.
  console.GotoXY(30, 12);
  RestoreWindowState(console, saved);
  EXPECT_EQ((platform::WindowRect{5, 5, 40, 20}), console.window());
  EXPECT_EQ(0x4E, console.text_attr());
  EXPECT_EQ(1, console.WhereX());
  EXPECT_EQ(1, console.WhereY());
}

TEST_F(ScreenTest, RestoringASavedScreenPutsItBackWithoutMovingTheCursor) {
  console.Write("before");
  ScreenImage saved;
  SaveScreen(console, saved);
  FramedBox(console, 1, 1, 10, 3, 15, 1, false, true);
  console.GotoXY(7, 9);
  RestoreScreen(console, saved);
  EXPECT_EQ(saved, screen());
  EXPECT_EQ(7, console.WhereX());
  SetCursorShape(console, 0, 0);
  EXPECT_EQ(0, console.cursor().shape_end);
}

TEST(Screen, WindowsCheckGivesTheSystemsWindowsVersion) {
  platform::testing::FakeSystem system;
  EXPECT_EQ(0, WindowsCheck(system));
  system.windows_version = 0x000A;  // Windows 10.0
  EXPECT_EQ(0x000A, WindowsCheck(system));
}

TEST(OffScreenImage, TextContinuesOnTheNextRowAndStopsAtTheLastCell) {
  OffScreenImage off;
  off.Clear(0x1F);
  EXPECT_EQ(0, CharAt(off.image(), 40, 12));
  EXPECT_EQ(0x1F, AttrAt(off.image(), 80, 25));
  off.WriteText(79, 1, "abc", 0x30);
  off.WriteText(81, 2, "d", 0x31);  // column 81 of row 2 is column 1 of row 3
  // x and y take the last two cells of the screen; z has none left and is dropped.
  off.WriteText(79, 25, "xyz", 0x32);
  EXPECT_EQ('a', CharAt(off.image(), 79, 1));
  EXPECT_EQ('c', CharAt(off.image(), 1, 2));
  EXPECT_EQ(0x30, AttrAt(off.image(), 1, 2));
  EXPECT_EQ('d', CharAt(off.image(), 1, 3));
  EXPECT_EQ('y', CharAt(off.image(), 80, 25));
  EXPECT_EQ(0, CharAt(off.image(), 1, 1));  // nothing wrapped round to the top
}

TEST_F(ScreenTest, DirectRowsAreWindowRelativeAndRecolouringSparesFullBlocks) {
  console.SetWindow(11, 6, 40, 10);
  console.SetTextAttr(0x1F);
  // The window begins at column 11, row 6, so columns 3..6 of its row 2 are screen columns 13..16
  // of row 7: 12 blanks, then 4 cells of 176 (0xB0).
  FillRowDirect(console, 3, 6, 2, 176);
  EXPECT_EQ(std::string(12, ' ') + std::string(4, '\xB0'), RowText(screen(), 7));
  EXPECT_EQ(0x1F, AttrAt(screen(), 16, 7));
  EXPECT_EQ(3, console.WhereX());
  EXPECT_EQ(2, console.WhereY());
  FillRowDirect(console, 6, 5, 2, 'z');  // first > last: nothing
  EXPECT_EQ(std::string(12, ' ') + std::string(4, '\xB0'), RowText(screen(), 7));

  console.memory()[(7 - 1) * 160 + (14 - 1) * 2] = 219;
  console.SetTextAttr(0x4E);
  // Columns 1..5 are screen columns 11..15: 14 is spared as a full block, while 16 lies past the
  // range.
  RecolourRowDirect(console, 1, 5, 2);
  EXPECT_EQ(0x4E, AttrAt(screen(), 11, 7));
  EXPECT_EQ(0x1F, AttrAt(screen(), 14, 7));  // the full block keeps its colour
  EXPECT_EQ(0x4E, AttrAt(screen(), 15, 7));
  EXPECT_EQ(0x1F, AttrAt(screen(), 16, 7));
  EXPECT_EQ('\xB0', static_cast<char>(CharAt(screen(), 15, 7)));
}

}  // namespace
}  // namespace common
