// Drawing QUENTRIX's screen in the order the run shows it.
#include "export/export_screen.h"

#include "common/colours_and_glyphs.h"
#include "common/screen.h"

namespace quentrix {

// Paints the fixed parts of the screen: title box, labels, empty bar tracks and the first message.
// The colours are set after the box, which is drawn in its own, so that labels and later messages
// come out light grey on black.
void DrawExportScreen(platform::Console& console, const common::TitleLines& title) {
  common::DrawTitleBox(console, title, common::LongTitleAtColumnOne);
  console.TextColor(common::kLightGrey);
  console.TextBackground(common::kBlack);
  common::SetCursorShape(console, 0, 0);
  console.GotoXY(common::kBarColumn, 7);
  console.Write("Memory usage:");
  console.GotoXY(common::kBarColumn, 10);
  console.Write("Reading existing KOVA database:");
  console.GotoXY(common::kBarColumn, 13);
  console.Write("Convering BBS database:");
  common::Bar(console, kPcbBarRow).DrawTrack();
  common::Bar(console, kKovaBarRow).DrawTrack();
  common::Bar(console, kMemoryBarRow).DrawTrack();
  // Comes last because WriteLine leaves the cursor on row 17, where the next message goes.
  console.GotoXY(1, kProcessingRow);
  console.WriteLine("Processing...");
}

}  // namespace quentrix
