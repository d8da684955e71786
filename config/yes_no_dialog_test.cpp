// The Yes/No dialog: its answers to key sequences, its window, and the screen it puts back.
#include "config/yes_no_dialog.h"

#include <gtest/gtest.h>

#include "config/choice_list.h"
#include "config/testing/test_console.h"

namespace talvcfg {
namespace {

using namespace testing;

struct AnswerCase {
  const char* name;
  std::string keys;
  bool answer;
};

// Some cases type Enter after the key under test. In "esc is no" the bar still stands on "Yes", so
// an ignored Esc would let that Enter answer true and the case would fail.
TEST(YesNoDialog, KeysGiveTheAnswer) {
  const AnswerCase cases[] = {
      {"enter at once is yes", "\r", true},
      {"down then enter is no", std::string(kDown) + "\r", false},
      {"up from yes wraps to no", std::string(kUp) + "\r", false},
      {"down twice wraps to yes", Repeat(kDown, 2) + "\r", true},
      {"esc is no", std::string(kEsc) + "\r", false},
      {"esc on yes is no as well", Repeat(kDown, 2) + std::string(kEsc) + "\r", false},
      {"y answers yes at once", "y", true},
      {"Y on the bar at no answers yes", std::string(kDown) + "Y", true},
      {"n answers no at once", "n\r", false},
      {"N answers no at once", "N\r", false},
      {"other letters do nothing", "xq\r", true},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new console for each case keeps keys left unread, such as the Enter after "n", from
    // reaching the next one.
    TestConsole t;
    t.Type(c.keys);
    common::OffScreenImage image;
    EXPECT_EQ(c.answer, AskYesNo(t.console, image, "Save Changes [Y/N]"));
  }
}

TEST(YesNoDialog, WindowShowsTheQuestionAndStartsOnYes) {
  TestConsole t;
  common::OffScreenImage image;
  // Nothing was typed, so the console supplies Esc and the dialog ends by itself. The checks use
  // shown(), the screen when that key was read, because the dialog has put the old screen back by
  // now.
  AskYesNo(t.console, image, "Save Changes [Y/N]");
  const platform::ScreenImage& s = t.shown();
  // Positions in the row text count from 0 and screen columns from 1, so position 29 is column 30.
  EXPECT_EQ("Save Changes [Y/N]", platform::RowText(s, 6).substr(29, 18));
  // Yellow on red is 14 + 64 = 78.
  EXPECT_EQ(14 + 16 * 4, platform::AttrAt(s, 30, 6));
  EXPECT_EQ(' ', platform::CharAt(s, 29, 6));
  EXPECT_EQ(15 + 16 * 4, platform::AttrAt(s, 37, 9));
  EXPECT_EQ("Yes", platform::RowText(s, 8).substr(36, 3));
  EXPECT_EQ("No", platform::RowText(s, 9).substr(36, 2));
  for (int x = 21; x <= 59; ++x) {
    // White on blue is 15 + 16 = 31, the colour of the bar, which covers the "Yes" line only.
    EXPECT_EQ(31, platform::AttrAt(s, x, 8)) << x;
    EXPECT_NE(31, platform::AttrAt(s, x, 9)) << x;
    EXPECT_EQ(196, platform::CharAt(s, x, 7)) << x;
  }
  // The margin: red blanks from column 19 to 61, rows 4 to 11; the frame on 20..60, 5..10.
  EXPECT_EQ(0x40, platform::AttrAt(s, 19, 4) & 0xF0);
  EXPECT_EQ(0x40, platform::AttrAt(s, 61, 11) & 0xF0);
  EXPECT_EQ(218, platform::CharAt(s, 20, 5));
  EXPECT_EQ(217, platform::CharAt(s, 60, 10));
}

TEST(YesNoDialog, MovingTheBarRecoloursBothLines) {
  TestConsole t;
  // The Esc that follows the typed key is read after the bar has moved, so shown() holds the moved
  // bar: 79, white on red, on the line it left and 31 on the line it reached.
  t.Type(kDown);
  common::OffScreenImage image;
  AskYesNo(t.console, image, "Save Changes [Y/N]");
  EXPECT_EQ(79, platform::AttrAt(t.shown(), 40, 8));
  EXPECT_EQ(31, platform::AttrAt(t.shown(), 40, 9));
}

TEST(YesNoDialog, ScreenWindowAndColoursAreAsBefore) {
  TestConsole t;
  t.console.SetTextAttr(0x2A);
  // On 80 columns, 300 characters fill three rows and 60 columns of row 4, where they lie under
  // the dialog's margin. The comparison therefore covers text that the dialog really overwrote.
  t.console.Write(std::string(300, 'x'));
  // The window is smaller than the dialog's, so both putting it back and drawing outside it are
  // put to the test.
  t.console.SetWindow(5, 5, 50, 15);
  const platform::ScreenImage before = t.screen();
  t.Type(std::string(kDown) + "\r");
  common::OffScreenImage image;
  AskYesNo(t.console, image, "Save Changes [Y/N]");
  EXPECT_EQ(before, t.screen());
  EXPECT_EQ((platform::WindowRect{5, 5, 50, 15}), t.console.window());
  EXPECT_EQ(0x2A, t.console.text_attr());
}

// Automatic numbering goes on from the latest index, so the line after the given 7 becomes 8 and
// not 4. Four steps down from the first of the four lines wrap back to index 1.
TEST(ChoiceList, AutoIndexNumbersLinesAndGivenIndexesAreKept) {
  // The ring read by moving the bar from the first line: k steps down, then Enter.
  const auto chosen = [](const std::string& keys) {
    TestConsole t;
    ChoiceList list;
    list.AddChoice({1, 1, 5, 1, 2}, AutoIndex);
    list.AddChoice({1, 2, 5, 1, 2}, AutoIndex);
    list.AddChoice({1, 3, 5, 1, 2}, 7);
    list.AddChoice({1, 4, 5, 1, 2}, AutoIndex);
    t.Type(keys + "\r");
    list.RunChoice(t.console);
    return static_cast<int>(list.Selected());
  };
  std::vector<int> ring;
  for (int k = 0; k < 8; ++k) ring.push_back(chosen(Repeat(kDown, k)));
  EXPECT_EQ((std::vector<int>{1, 2, 7, 8, 1, 2, 7, 8}), ring);
  EXPECT_EQ(8, chosen(std::string(kUp)));  // the line before the first
}

TEST(ChoiceList, RunStartsOnThePresetLineAndEscKeepsSelected) {
  TestConsole t;
  ChoiceList list;
  for (int row = 1; row <= 3; ++row) {
    list.AddChoice({1, static_cast<std::uint8_t>(row), 5, 0x1F, 0x4F}, AutoIndex);
  }
  list.SetSelected(3);
  t.Type(std::string(kDown) + "\r");
  list.RunChoice(t.console);
  EXPECT_EQ(1, list.Selected());  // down from 3 wraps to 1
  // The typed keys are used up by now, so the second run reads Esc at once and the preset 9 comes
  // back unchanged.
  list.SetSelected(9);            // above every line: starts where it stands
  list.RunChoice(t.console);
  EXPECT_TRUE(list.Cancelled());
  EXPECT_EQ(9, list.Selected());
}

}  // namespace
}  // namespace talvcfg
