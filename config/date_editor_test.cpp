// The date editor as a table of typed keys -> text, cursor and result.
#include "config/date_editor.h"

#include <gtest/gtest.h>

#include "config/testing/test_console.h"

namespace talvcfg {
namespace {

using namespace testing;

// Runs the date editor once per table row on a fresh console: the row's keys are queued, the
// cursor is put at the field's first cell, and the returned result, the text and the last cursor
// column are compared. The cursor has to be placed before EditDate is called, since the editor
// takes its start cell from it. A second test looks at the cells on screen instead of the text, as
// the editor changes the two separately.
constexpr int kStart = 20;
constexpr int kRow = 5;
// Eight Lefts from behind the last digit reach position 1, stepping over both dashes.
const std::string kToFirst = Repeat(kLeft, 8);

struct DateCase {
  const char* name;
  const char* initial;
  bool day_first;
  // Eight digits in a row fill all three parts, because typing skips the dashes; no row types a
  // dash.
  std::string keys;
  const char* text;
  int position;  // 1..11 when the last key was read
  EditResult result;
};

TEST(DateEditor, KeysGiveTextCursorAndResult) {
  // Rows without an ending key expect EditEscape, so Esc has to follow the typed keys. In the row
  // with two Rights the position goes 1, 2, then past the dash at 3 to 4; the typed 1 replaces the
  // 0 there and gives "01-12-1999" with position 5. After a fall-back the cursor stays at 11: only
  // the text is put back.
  const DateCase cases[] = {
      {"eight digits fill the date, a ninth is ignored", "01-02-1999", true, kToFirst + "311219987",
       "31-12-1998", 11, EditEscape},
      {"day 32 falls back", "01-02-1999", true, kToFirst + "32011999", "01-02-1999", 11,
       EditEscape},
      {"month 13 falls back", "01-02-1999", true, kToFirst + "01131999", "01-02-1999", 11,
       EditEscape},
      {"zeros are kept", "01-02-1999", true, kToFirst + "00000000", "00-00-0000", 11, EditEscape},
      {"month first when the switch is off", "01-02-1999", false, kToFirst + "12311999",
       "12-31-1999", 11, EditEscape},
      {"day 31 as a month falls back when the switch is off", "01-02-1999", false,
       kToFirst + "31121999", "01-02-1999", 11, EditEscape},
      {"backspace moves back and erases nothing", "01-02-1999", true,
       kToFirst + "2" + std::string(kBackspace) + "1", "11-02-1999", 2, EditEscape},
      {"right steps over a dash", "01-02-1999", true, kToFirst + Repeat(kRight, 2) + "1",
       "01-12-1999", 5, EditEscape},
      {"left stops at the first digit", "01-02-1999", true, kToFirst + std::string(kLeft) + "2",
       "21-02-1999", 2, EditEscape},
      {"right stops behind the last digit", "01-02-1999", true, Repeat(kRight, 2), "01-02-1999", 11,
       EditEscape},
      {"letters are ignored", "01-02-1999", true, kToFirst + "x", "01-02-1999", 1, EditEscape},
      {"tab ends moving down", "01-02-1999", true, "\t", "01-02-1999", 11, EditDown},
      {"up ends moving up", "01-02-1999", true, std::string(kUp), "01-02-1999", 11, EditUp},
      {"enter ends in place", "01-02-1999", true, "\r", "01-02-1999", 11, EditEnter},
      {"an exit key ends", "01-02-1999", true, std::string(kF2), "01-02-1999", 11, EditExitKey},
      {"an empty text gets the date's shape", "", true, kToFirst + "01021999", "01-02-1999", 11,
       EditEscape},
      {"a short text is padded", "12", true, "", "12-  -    ", 11, EditEscape},
      {"a long text is cut", "01-02-1999xyz", true, "", "01-02-1999", 11, EditEscape},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestConsole t;
    t.shared.day_first = c.day_first;
    // 60 is the scan code of F2; the row that ends with EditExitKey depends on it.
    t.shared.exit_keys.set(60);
    t.Type(c.keys);
    t.console.GotoXY(kStart, kRow);
    std::string text = c.initial;
    EXPECT_EQ(c.result, EditDate(t.context, text, t.keys()));
    EXPECT_EQ(c.text, text);
    // Positions are 1-based, so position 11 is column 20 + 11 - 1 = 30.
    EXPECT_EQ(kStart + c.position - 1, t.shown_cursor().x);
  }
}

TEST(DateEditor, TypedDigitsAndSkippedDashesAreShown) {
  TestConsole t;
  t.Type(kToFirst + "3112");
  t.console.GotoXY(kStart, kRow);
  std::string text = "01-02-1999";
  EditDate(t.context, text, t.keys());
  // Columns count from 1 and string indexes from 0, so column 20 is index 19.
  EXPECT_EQ("31-12-1999", platform::RowText(t.shown(), kRow).substr(kStart - 1));
}

}  // namespace
}  // namespace talvcfg
