// The title box's centring rules and drawing, and the bar's formula, track and growth.
#include "common/title_and_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/screen_text.h"
#include "platform/testing/memory_display.h"

namespace common {
namespace {

using platform::AttrAt;
using platform::RowText;

TEST(TitleAndBar, CentringRulesAgreeUpTo70AndPartBeyond) {
  struct Case {
    std::size_t length;
    int shifts_left;    // LongTitleShiftsLeft
    int at_column_one;  // LongTitleAtColumnOne
  };
  constexpr Case kCases[] = {
      {0, 40, 40}, {10, 35, 35}, {11, 34, 34}, {69, 5, 5},
      {70, 5, 5},  {71, 5, 1},  // one too many: -1 div 2 is 0
      {72, 4, 1},  {79, 1, 1},   {80, 0, 1},   {90, -5, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(c.shifts_left, CentredColumn(c.length, LongTitleShiftsLeft));
    EXPECT_EQ(c.at_column_one, CentredColumn(c.length, LongTitleAtColumnOne));
  }
}

struct TitleAndBarTest : ::testing::Test {
  platform::testing::MemoryDisplay display;
  platform::Console console{display};
  const platform::ScreenImage& screen() const { return console.memory(); }
};

TEST_F(TitleAndBarTest, TitleBoxCentresItsLinesInWhiteOnBlue) {
  DrawTitleBox(console, {"ABCDEFGHIJ", std::string(71, 'x'), ""}, LongTitleShiftsLeft);
  EXPECT_EQ("    \xB3" + std::string(29, ' ') + "ABCDEFGHIJ" + std::string(30, ' ') + "\xB3",
            RowText(screen(), 2));
  EXPECT_EQ(0x19, AttrAt(screen(), 5, 2));                         // the frame: light blue on blue
  EXPECT_EQ(0x1F, AttrAt(screen(), 35, 2));                        // the text: white on blue
  EXPECT_EQ("    " + std::string(71, 'x'), RowText(screen(), 3));  // the frame's edge is covered
  EXPECT_EQ(0x1F, console.text_attr());
  EXPECT_EQ(1, console.WhereX());
  EXPECT_EQ(5, console.WhereY());
}

TEST_F(TitleAndBarTest, LongLineAtColumnOneCoversTheFrame) {
  DrawTitleBox(console, {"", std::string(72, 'x'), ""}, LongTitleAtColumnOne);
  EXPECT_EQ(std::string(72, 'x') + "  \xB3", RowText(screen(), 3));
}

TEST(TitleAndBar, BarCellsRunFromEmptyAtTheFirstItemToFullAtTheLast) {
  struct Case {
    std::int64_t done;
    std::int64_t count;
    int cells;
  };
  constexpr Case kCases[] = {
      {0, 2000, 0},    {1, 2000, 0},     {40, 2000, 1},
      {999, 2000, 24}, {1999, 2000, 50},  // the last item
      {0, 1, 0},                          // one item: the bar stays empty
      {1, 1, 0},       {0, 0, 0},         // a partial record in a file of one or none
      {5, -3, 0},                         // an announced count below one
      {2, 2, 50},                         // past the last does not overrun
      {1, 2, 50},      {1, 3, 25},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.count));
    EXPECT_EQ(c.cells, BarCells(c.done, c.count));
  }
}

TEST_F(TitleAndBarTest, BarGrowsOverItsTrackAndNeverShrinks) {
  Bar bar(console, 8);
  bar.DrawTrack();
  EXPECT_EQ(std::string(14, ' ') + std::string(50, '\xB0'), RowText(screen(), 8));
  bar.Show(3);
  bar.Show(2);
  EXPECT_EQ(3, bar.shown());
  EXPECT_EQ(18, console.WhereX());
  console.GotoXY(1, 1);
  bar.Show(3);  // no growth: the cursor stays
  EXPECT_EQ(1, console.WhereX());
  bar.Show(60);
  EXPECT_EQ(std::string(14, ' ') + std::string(50, '\xDB'), RowText(screen(), 8));
  EXPECT_EQ(50, bar.shown());
}

}  // namespace
}  // namespace common
