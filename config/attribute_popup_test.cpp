// The attribute pop-up: flag bits <-> lines, the window's lines and keys, and what it puts back.
#include "config/attribute_popup.h"

#include <gtest/gtest.h>

#include "config/testing/test_console.h"

namespace talvcfg {
namespace {

using namespace testing;

// The pop-up writes values at column 32 of a window that starts at screen column 12: 12 + 32 - 1 =
// 43.
constexpr int kValueColumn = 43;  // screen column of the values
int RowOfLine(int line) { return 5 + line; }

struct PopupCase {
  const char* name;
  std::uint8_t flags, flags2;
  std::string keys;
  std::uint8_t flags_after, flags2_after;
};

TEST(AttributePopup, KeysSwitchTheRightBitsAndKeepTheHiddenOnes) {
  const PopupCase cases[] = {
      {"esc at once changes nothing", 0xA5, 0xFE, "", 0xA5, 0xFE},
      {"esc at once keeps hidden bits", 0x01, 0xFE, "", 0x01, 0xFE},
      {"line 1 on over 129", 129, 0, "\r", 131, 0},
      {"switching twice gives it back", 129, 0, "\r\r", 129, 0},
      {"line 7", 0, 0, Repeat(kDown, 6) + "\r", 128, 0},
      {"line 8 changes only bit 0 of the second byte", 0x55, 0xFE, Repeat(kDown, 7) + "\r", 0x55,
       0xFF},
      {"line 8 off", 0, 0x03, Repeat(kDown, 7) + "\r", 0, 0x02},
      {"up on line 1 does nothing", 0, 0, std::string(kUp) + "\r", 2, 0},
      {"down on line 8 does nothing", 0, 0, Repeat(kDown, 10) + "\r", 0, 1},
      {"other keys do nothing", 0, 0, "x \t" + std::string(kF2), 0, 0},
  };
  for (const PopupCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestConsole t;
    // No case types Esc, yet the pop-up returns on nothing else, so the test console has to supply
    // it once these keys are used up.
    t.Type(c.keys);
    ConfigRecord record;
    record.SetUserFlags(c.flags);
    record.SetUserFlags2(c.flags2);
    EditAttributes(t.console, record);
    EXPECT_EQ(c.flags_after, record.UserFlags());
    EXPECT_EQ(c.flags2_after, record.UserFlags2());
  }
}

TEST(AttributePopup, FlagsOf129ShowOnlyLine7True) {
  TestConsole t;
  ConfigRecord record;
  record.SetUserFlags(129);
  EditAttributes(t.console, record);
  // EditAttributes has put the old screen back by now, so the checks need the picture from while
  // the pop-up was open.
  const platform::ScreenImage& s = t.shown();
  EXPECT_EQ("Clear screen", platform::RowText(s, RowOfLine(1)).substr(11, 12));
  EXPECT_EQ("Use wide (79-column) editor", platform::RowText(s, RowOfLine(7)).substr(11, 27));
  for (int line = 1; line <= 8; ++line) {
    SCOPED_TRACE(line);
    const std::string row = platform::RowText(s, RowOfLine(line));
    // Row text counts from 0, so index 40 is screen column 41, where the "= " starts.
    EXPECT_EQ(line == 7 ? "= TRUE " : "= FALSE", row.substr(kValueColumn - 3, 7));
  }
  // The current line's value is on red, the others on cyan, white throughout.
  EXPECT_EQ(0x4F, platform::AttrAt(s, kValueColumn, RowOfLine(1)));
  EXPECT_EQ(0x3F, platform::AttrAt(s, kValueColumn, RowOfLine(2)));
  EXPECT_EQ(0x3F, platform::AttrAt(s, 12, RowOfLine(1)));
}

TEST(AttributePopup, SwitchingToTrueLeavesNoStrayLetter) {
  TestConsole t;
  t.Type("\r");
  ConfigRecord record;
  EditAttributes(t.console, record);
  const platform::ScreenImage& s = t.shown();
  // "FALSE" fills columns 43 to 47. Without the padding blank, "TRUE" would leave its last E in
  // column 47.
  EXPECT_EQ("TRUE ", platform::RowText(s, RowOfLine(1)).substr(kValueColumn - 1, 5));
  EXPECT_EQ(' ', platform::CharAt(s, kValueColumn + 4, RowOfLine(1)));
}

TEST(AttributePopup, ScreenWindowAndColoursAreAsBefore) {
  TestConsole t;
  // A window and colours unlike those the pop-up sets itself, so that a missing restore shows.
  t.console.SetWindow(2, 3, 70, 20);
  t.console.SetTextAttr(0x1E);
  t.console.Write("underneath");
  const platform::ScreenImage before = t.screen();
  t.Type("\r" + std::string(kDown) + "\r");
  ConfigRecord record;
  EditAttributes(t.console, record);
  EXPECT_EQ(before, t.screen());
  EXPECT_EQ((platform::WindowRect{2, 3, 70, 20}), t.console.window());
  EXPECT_EQ(0x1E, t.console.text_attr());
  // The cursor shape is set to 8-9 at the end and not put back to what it was.
  EXPECT_EQ(8, t.console.cursor().shape_start);
  EXPECT_EQ(9, t.console.cursor().shape_end);
}

TEST(AttributePopup, SplitAndMergeAgree) {
  for (int flags = 0; flags < 256; ++flags) {
    const auto f = static_cast<std::uint8_t>(flags);
    // The second byte is the complement of the first, so both run through all 256 values and are
    // never equal; mixing them up would fail.
    const auto f2 = static_cast<std::uint8_t>(255 - flags);
    const MergedFlags merged = MergeFlags(SplitFlags(f, f2), f, f2);
    EXPECT_EQ(f, merged.user_flags);
    EXPECT_EQ(f2, merged.user_flags2);
  }
}

}  // namespace
}  // namespace talvcfg
