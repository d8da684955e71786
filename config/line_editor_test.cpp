// The line editor as a table of typed keys -> text, cursor and result.
#include "config/line_editor.h"

#include <gtest/gtest.h>

#include "config/testing/test_console.h"

namespace talvcfg {
namespace {

using namespace testing;

// Types each table row's keys into a line editor on a fresh console and compares the result, the
// text and the cursor cell at the last key read. The cursor must be placed before the call,
// because the editor takes the field's first cell from it. A second test compares the field's
// cells and colours during the edit with those after it, since closing the field draws it anew.
constexpr int kStart = 10;
constexpr int kRow = 3;

struct LineCase {
  const char* name;
  const char* initial;
  // The text limit, not the cell count: the field takes one cell more.
  int max_length;
  std::string keys;
  const char* text;  // the text at the end
  int cursor;        // insert position when the last key was read, 0-based
  EditResult result;
};

TEST(LineEditor, KeysGiveTextCursorAndResult) {
  // In "backspace makes room again" the text goes from "abc" to "ab", d makes it "abd", and x is
  // refused because 3 characters are the limit; the cursor stays at 3. With Home and Del, "abc"
  // becomes "bc" and x goes in at 0, which gives "xbc" and cursor 1.
  const LineCase cases[] = {
      {"typing stops at capacity", "", 3, "abcd", "abc", 3, EditEscape},
      {"backspace makes room again", "abc", 3, std::string(kBackspace) + "dx", "abd", 3,
       EditEscape},
      {"del makes room again", "abc", 3, std::string(kHome) + std::string(kDel) + "x", "xbc", 1,
       EditEscape},
      {"left stops at the first column", "abc", 5, std::string(kHome) + Repeat(kLeft, 2) + "x",
       "xabc", 1, EditEscape},
      {"right stops behind the text", "abc", 5, Repeat(kRight, 2) + "x", "abcx", 4, EditEscape},
      {"end goes behind the text", "abc", 5, std::string(kHome) + std::string(kEnd) + "x", "abcx",
       4, EditEscape},
      {"insert in the middle", "abc", 5, std::string(kLeft) + "x", "abxc", 3, EditEscape},
      {"backspace at the start does nothing", "abc", 5,
       std::string(kHome) + std::string(kBackspace), "abc", 0, EditEscape},
      {"del behind the last does nothing", "abc", 5, std::string(kDel), "abc", 3, EditEscape},
      {"del in the middle", "abc", 5, std::string(kHome) + std::string(kRight) + std::string(kDel),
       "ac", 1, EditEscape},
      {"control characters are not accepted", "ab", 5, "\x01\x02", "ab", 2, EditEscape},
      {"tab ends moving down", "ab", 5, "c\t", "abc", 3, EditDown},
      {"down ends moving down", "ab", 5, std::string(kDown), "ab", 2, EditDown},
      {"up ends moving up", "ab", 5, std::string(kUp), "ab", 2, EditUp},
      {"enter ends in place", "ab", 5, "\r", "ab", 2, EditEnter},
      {"a key outside the exit set is ignored", "ab", 5, std::string(kF1) + "c", "abc", 3,
       EditEscape},
      {"an exit key ends", "ab", 5, std::string(kF2), "ab", 2, EditExitKey},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestConsole t;
    // F2 has scan code 60 and ends an edit; F1, with 59, stays outside the set and is ignored.
    t.shared.exit_keys.set(60);
    t.Type(c.keys);
    t.console.GotoXY(kStart, kRow);
    std::string text = c.initial;
    EXPECT_EQ(c.result, EditLine(t.context, text, c.max_length, t.keys()));
    EXPECT_EQ(c.text, text);
    // The insert position counts from 0, so nothing is subtracted: position 3 is column 10 + 3 =
    // 13.
    EXPECT_EQ(kStart + c.cursor, t.shown_cursor().x);
    EXPECT_EQ(kRow, t.shown_cursor().y);
    if (c.result == EditExitKey) {
      // LastExitKey starts at 0 and is written only when an exit key ends the edit, so 60 proves
      // that this edit set it.
      EXPECT_EQ(60, t.context.LastExitKey);
    }
  }
}

TEST(LineEditor, FreeCellsShowTheShadeWhileEditingAndBlanksAfter) {
  TestConsole t;
  // Set before the edit, so that the cells the editor fills can be told from those it must not
  // touch.
  t.console.SetTextAttr(32);
  t.console.GotoXY(kStart, kRow);
  std::string text = "ab";
  // No keys are queued, so the first key read ends the edit and the screen seen while editing is
  // the one drawn on opening.
  EditLine(t.context, text, 4, t.keys());
  // While editing: "ab" then shades up to start + max_length (five cells in all).
  EXPECT_EQ(std::string("ab") + std::string(3, '\xB0'),
            platform::RowText(t.shown(), kRow).substr(kStart - 1));
  // With a limit of 4 the field covers columns 10 to 14, and this is its last cell.
  EXPECT_EQ(32, platform::AttrAt(t.shown(), kStart + 4, kRow));
  // 176 is the shade character written as '\xB0' above.
  EXPECT_NE(176, platform::CharAt(t.shown(), kStart + 5, kRow));  // one cell past the field
  EXPECT_NE(32, platform::AttrAt(t.shown(), kStart + 5, kRow));
  // At the end the same cells hold the text and blanks.
  EXPECT_EQ("ab", platform::RowText(t.screen(), kRow).substr(kStart - 1));
  // Closing blanks all five cells before it writes the text, so no shade is left behind "ab".
  EXPECT_EQ(' ', platform::CharAt(t.screen(), kStart + 4, kRow));
  EXPECT_EQ(32, platform::AttrAt(t.screen(), kStart + 4, kRow));
}

}  // namespace
}  // namespace talvcfg
