// The title box and the bar, drawn through the console's ordinary output.
#include "common/title_and_bar.h"

#include <algorithm>
#include <string_view>

#include "common/colours_and_glyphs.h"
#include "common/screen.h"

namespace common {
namespace {

constexpr int kBoxLeft = 5;
constexpr int kBoxRight = 75;
// The distance between the edge columns, 70, although the box itself covers 71 columns.
constexpr int kBoxWidth = kBoxRight - kBoxLeft;

void WriteCentredLine(platform::Console& console, int row, std::string_view text,
                      LongTitle long_title) {
  console.GotoXY(CentredColumn(text.size(), long_title), row);
  console.WriteLine(text);
}

}  // namespace

int CentredColumn(std::size_t length, LongTitle long_title) {
  if (long_title == LongTitleAtColumnOne && length > kBoxWidth) return 1;
  // Division truncates towards zero, so one character too many still starts at column 5.
  return CentredOffset(length, kBoxWidth) + kBoxLeft;
}

void DrawTitleBox(platform::Console& console, const TitleLines& lines, LongTitle long_title) {
  // The box must come before the titles, so that a long title covers the frame and not the other
  // way round.
  FramedBox(console, kBoxLeft, 1, kBoxRight, 5, kLightBlue, kBlue, /*margin=*/false,
            /*shadow=*/false);
  console.TextColor(kWhite);
  console.TextBackground(kBlue);
  WriteCentredLine(console, 2, lines.first, long_title);
  WriteCentredLine(console, 3, lines.second, long_title);
  WriteCentredLine(console, 4, lines.third, long_title);
}

int BarCells(std::int64_t done, std::int64_t count) {
  // A count of 1 would make the divisor below zero.
  if (count <= 1) return 0;
  // Multiplying before dividing keeps the fraction: 40 of 2000 is 2000 / 1999 = 1, while 40 / 1999
  // would already be 0.
  return static_cast<int>(std::clamp<std::int64_t>(done * kBarCells / (count - 1), 0, kBarCells));
}

// Belongs before the first Show: it leaves shown_ alone, so blocks it covers later would not be
// drawn again.
void Bar::DrawTrack() {
  console_.GotoXY(kBarColumn, row_);
  console_.Write(GlyphRun(kLightShade, kBarCells));
}

void Bar::Show(int cells) {
  cells = std::min(cells, kBarCells);
  if (cells <= shown_) return;
  // Only the new cells are written: growing from 3 to 5 puts two blocks at column 18.
  console_.GotoXY(kBarColumn + shown_, row_);
  console_.Write(GlyphRun(kFullBlock, static_cast<std::size_t>(cells - shown_)));
  shown_ = cells;
}

}  // namespace common
