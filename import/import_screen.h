// What TALVORN draws: the title box, the site line, the Windows notice, the progress bar, the
// summary and the one-line messages, in the rows of its screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/title_and_bar.h"
#include "import/merge_rules.h"
#include "platform/console.h"

namespace talvorn {

// Box 5,1-75,5 in light blue on blue, and the three centred title lines in white.
void DrawTitle(platform::Console& console, std::string_view version, std::string_view build_date,
               std::string_view third_line);
// Light grey on black from row 7 on, where the messages of the opening steps go.
void StartMessages(platform::Console& console);
// A green bar across the current row with "Site #N" centred in white; the cursor ends on the
// next row.
void DrawSiteLine(platform::Console& console, int site_number);
// "Running under MS-Windows 3.10" when the Windows check reports a version.
void DrawWindowsNotice(platform::Console& console, int windows_version);
// The text in yellow and a line break, then light grey again.
void WarningLine(platform::Console& console, std::string_view text);

// Where the cursor is, to go back to once a refusal that would be shown on the summary row has
// not come.
struct CursorPlace {
  int x = 1;
  int y = 1;
};
CursorPlace SaveCursor(platform::Console& console);
void RestoreCursor(platform::Console& console, CursorPlace place);
// Column 1 of row 17, where the summary goes and a refusal found after the bar is shown.
void GoToSummaryRow(platform::Console& console);

// "Convering KOVA into BBS users database:" on row 12 from column 15, above the bar.
void DrawProgressHeading(platform::Console& console);

// The 50-cell bar on row 13 from column 15: done * 50 / (announced - 1) full blocks, never more
// than 50; nothing for an announced count of 1 or less.
class ProgressBar {
 public:
  ProgressBar(platform::Console& console, std::int32_t announced);
  void DrawEmpty();
  void Draw(std::int64_t done);

 private:
  platform::Console& console_;
  common::Bar bar_;
  std::int32_t announced_;
};

// Row 17 on: the four counters with their texts.
void DrawSummary(platform::Console& console, const RunCounters& counters);
// After the summary of a dry run: "Dry run: nothing was changed." in yellow.
void DrawDryRunNotice(platform::Console& console);
// "The last TALVORN run was undone."
void DrawUndone(platform::Console& console);
// --recover: what it found and did.
enum RecoveredState {
  RecoveredNothing,     // no journal: "There was no interrupted TALVORN run to settle."
  RecoveredRolledBack,  // "The interrupted TALVORN run was rolled back."
  RecoveredDiscarded,   // a journal cut short before any change: removed
};
void DrawRecovered(platform::Console& console, RecoveredState state);

// --check: the line that starts it, and the verdict with the number of faults found.
void DrawCheckStart(platform::Console& console);
void DrawCheckVerdict(platform::Console& console, std::size_t faults);

}  // namespace talvorn
