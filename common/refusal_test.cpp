// A refusal's line as every program shows it, and the outcome it ends the run with.
#include "common/refusal.h"

#include <gtest/gtest.h>

#include "common/colours_and_glyphs.h"
#include "platform/screen_text.h"
#include "platform/testing/memory_display.h"

namespace common {
namespace {

using platform::AttrAt;
using platform::RowText;

TEST(Refusal, LineIsLightRedAtTheCursorOrPlainAndLightGreyFollows) {
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain);
    platform::testing::MemoryDisplay display;
    platform::Console console(display);
    console.TextColor(kYellow);
    console.TextBackground(kBlue);
    console.GotoXY(3, 7);
    const Refusal refusal{4, "ERROR: no", "USERS: gone", plain};
    refusal.Show(console);
    EXPECT_EQ("  ERROR: no", RowText(console.memory(), 7).substr(0, 11));
    EXPECT_EQ(TextAttr(plain ? kYellow : kLightRed, kBlue), AttrAt(console.memory(), 3, 7));
    EXPECT_EQ(1, console.WhereX());
    EXPECT_EQ(8, console.WhereY());
    EXPECT_EQ(TextAttr(plain ? kYellow : kLightGrey, kBlue), console.text_attr());
    const platform::RunOutcome outcome = refusal.Outcome();
    EXPECT_EQ(4, outcome.exit_code);
    EXPECT_EQ("USERS: gone", outcome.diagnostic);
    EXPECT_EQ("", outcome.standard_output);
  }
}

}  // namespace
}  // namespace common
