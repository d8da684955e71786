// What TALVORN's and QUENTRIX's screens share: the title box with its three centred lines, and
// the 50-cell bar that fills with full blocks from column 15 and is never erased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console.h"

namespace common {

inline constexpr int kBarCells = 50;
inline constexpr int kBarColumn = 15;

// Where a title line longer than the box's 70 columns starts.
enum LongTitle {
  LongTitleShiftsLeft,   // the formula goes on: 72 -> 4; from 80 on it is off the screen and the
                         // line starts wherever the cursor is
  LongTitleAtColumnOne,  // column 1
};
// Column of a title line centred between columns 5 and 75: (70 - length) div 2 + 5.
// 70 -> 5; 10 -> 35; 71 -> 5 by both rules; 72 -> 4 or 1.
int CentredColumn(std::size_t length, LongTitle long_title);

// The three lines of the title box, already unscrambled.
struct TitleLines {
  std::string first;
  std::string second;
  std::string third;
};

// Box 5,1-75,5 in light blue on blue, then rows 2, 3 and 4 centred in white on blue, each
// followed by a line break. Leaves white on blue.
void DrawTitleBox(platform::Console& console, const TitleLines& lines, LongTitle long_title);

// Trunc(done x 50 / (count - 1)), at most 50: the first of count items 0 cells, the last 50; a
// count of 1 or less gives 0.
int BarCells(std::int64_t done, std::int64_t count);

// One bar on its row. Writing n blocks from column 15 over a bar that already shows m >= n
// changes nothing, so only growth is drawn.
class Bar {
 public:
  Bar(platform::Console& console, int row) : console_(console), row_(row) {}
  // The empty track: 50 light shades from column 15; the cursor ends after it.
  void DrawTrack();
  // Grows the bar to `cells` blocks (at most 50); when it would not grow nothing is written and
  // the cursor stays where it is.
  void Show(int cells);
  int shown() const { return shown_; }
  int row() const { return row_; }

 private:
  platform::Console& console_;
  int row_;
  int shown_ = 0;
};

}  // namespace common
