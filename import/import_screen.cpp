// Drawing TALVORN's screen through the console, in the rows and colours of its layout.
#include "import/import_screen.h"

#include <string>

#include "common/colours_and_glyphs.h"
#include "common/screen.h"
#include "common/title_and_bar.h"

namespace talvorn {
namespace {

// Builds the import's screen from console calls at fixed rows: messages from row 7, the heading
// and bar on rows 12 and 13, the summary from row 17. The one-line messages are written wherever
// the cursor stands, so the order of calls decides their rows. Functions that colour a line
// themselves set light grey afterwards, which the plain lines then inherit.
constexpr int kMessageRow = 7;
constexpr int kHeadingRow = 12;
constexpr int kBarRow = 13;
constexpr int kSummaryRow = 17;

}  // namespace

void DrawTitle(platform::Console& console, std::string_view version, std::string_view build_date,
               std::string_view third_line) {
  common::DrawTitleBox(console,
                       {"TALVORN - Converts KOVA's users to PCBOARD - " + std::string(version),
                        "Last Compiled: " + std::string(build_date), std::string(third_line)},
                       common::LongTitleShiftsLeft);
}

void StartMessages(platform::Console& console) {
  console.TextColor(common::kLightGrey);
  console.TextBackground(common::kBlack);
  console.GotoXY(1, kMessageRow);
}

void DrawSiteLine(platform::Console& console, int site_number) {
  console.TextColor(common::kGreen);
  console.Write(common::GlyphRun(common::kFullBlock, platform::kScreenColumns));
  // The run of blocks fills the row to its last column and the cursor wraps to the next one, so
  // the bar is now one row up.
  console.GotoXY(1, console.WhereY() - 1);
  console.TextBackground(common::kGreen);
  console.TextColor(common::kWhite);
  const std::string text = "Site #" + std::to_string(site_number);
  const int offset = common::CentredOffset(text.size(), platform::kScreenColumns);
  // The leading spaces replace blocks, but on the green background they look the same; the blocks
  // to the right of the text stay as they are.
  console.Write(std::string(static_cast<std::size_t>(offset), ' ') + text);
  console.WriteLine();
  console.TextBackground(common::kBlack);
  console.TextColor(common::kLightGrey);
}

void DrawWindowsNotice(platform::Console& console, int windows_version) {
  // The major number is in the low byte and the minor in the one above it: 0x0A03 gives 3 and 10,
  // shown as "3.10".
  const int major = windows_version & 0xFF;
  const int minor = (windows_version >> 8) & 0xFF;
  // A major number of 0 draws nothing, whatever the minor is.
  if (major == 0) return;
  console.WriteLine("Running under MS-Windows " + std::to_string(major) + "." +
                    std::to_string(minor));
}

void WarningLine(platform::Console& console, std::string_view text) {
  console.TextColor(common::kYellow);
  console.WriteLine(text);
  console.TextColor(common::kLightGrey);
}

CursorPlace SaveCursor(platform::Console& console) { return {console.WhereX(), console.WhereY()}; }

void RestoreCursor(platform::Console& console, CursorPlace place) {
  console.GotoXY(place.x, place.y);
}

void GoToSummaryRow(platform::Console& console) { console.GotoXY(1, kSummaryRow); }

void DrawProgressHeading(platform::Console& console) {
  console.GotoXY(common::kBarColumn, kHeadingRow);
  console.Write("Convering KOVA into BBS users database:");
}

ProgressBar::ProgressBar(platform::Console& console, std::int32_t announced)
    : console_(console), bar_(console, kBarRow), announced_(announced) {}

void ProgressBar::DrawEmpty() { bar_.DrawTrack(); }

void ProgressBar::Draw(std::int64_t done) {
  // The cursor goes to the end of the blocks at every step, also when none are added, as if the
  // whole bar were drawn again.
  console_.GotoXY(common::kBarColumn + bar_.shown(), kBarRow);
  // Show is given the total number of cells, not the number to add: with 101 announced and 50
  // done, 50 * 50 / 100 makes 25.
  bar_.Show(common::BarCells(done, announced_));
}

// Moves to its own row first, so it does not matter where the bar left the cursor. Counters of 0
// are printed too.
void DrawSummary(platform::Console& console, const RunCounters& counters) {
  GoToSummaryRow(console);
  console.WriteLine(std::to_string(counters.added) + " New users were added to database.");
  console.WriteLine(std::to_string(counters.updated) + " Users were updated.");
  console.WriteLine(std::to_string(counters.moved) + " Users were moved to Basic Security.");
  console.WriteLine(std::to_string(counters.deleted) + " Users were deleted.");
}

// Sets no row of its own; called right after DrawSummary it lands on row 21, below the four
// counter lines.
void DrawDryRunNotice(platform::Console& console) {
  WarningLine(console, "Dry run: nothing was changed.");
}

void DrawUndone(platform::Console& console) {
  console.WriteLine("The last TALVORN run was undone.");
}

void DrawRecovered(platform::Console& console, RecoveredState state) {
  switch (state) {
    case RecoveredNothing:
      console.WriteLine("There was no interrupted TALVORN run to settle; nothing was changed.");
      break;
    case RecoveredRolledBack:
      console.WriteLine("The interrupted TALVORN run was rolled back: the board is as before it.");
      break;
    case RecoveredDiscarded:
      console.WriteLine(
          "The interrupted TALVORN run had changed nothing; its cut-short journal was removed.");
      break;
  }
}

void DrawCheckStart(platform::Console& console) {
  console.WriteLine("Checking the board: read only, no lock taken; it may be in use.");
}

void DrawCheckVerdict(platform::Console& console, std::size_t faults) {
  if (faults == 0) {
    console.TextColor(common::kLightGreen);
    console.WriteLine("The board is sound.");
    console.TextColor(common::kLightGrey);
    return;
  }
  common::ErrorLine(console, std::to_string(faults) + (faults == 1 ? " fault" : " faults") +
                                 " found: the board is not sound (the report follows the screen)");
}

}  // namespace talvorn
