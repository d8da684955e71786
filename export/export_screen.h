// QUENTRIX's screen: the title box with its three lines, the labels, the three bar tracks of 50
// light-shade cells from column 15, and bars that fill with full blocks and are never erased.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace quentrix {

inline constexpr int kBarColumn = 15;
inline constexpr int kMemoryBarRow = 8;
inline constexpr int kKovaBarRow = 11;
inline constexpr int kPcbBarRow = 14;
inline constexpr int kProcessingRow = 16;
inline constexpr int kMessageRow = 17;

// Column of a title line centred between columns 5 and 75; a line too long to centre starts at
// column 1. 70 characters -> 5; 10 -> 35.
int CentredColumn(std::size_t length);

// The three lines of the title box, already unscrambled.
struct TitleLines {
  std::string first;
  std::string second;
  std::string third;
};

// Title box, labels, tracks and "Processing..."; leaves light grey on black, cursor hidden.
void DrawExportScreen(platform::Console& console, const TitleLines& title);

// Trunc(position x 50 / (records - 1)): first record 0 cells, last 50; a file of one record
// leaves the bar empty. A partial record after the last counts as full.
int FileBarCells(std::uint64_t position, std::uint64_t records);

// One bar on the screen. Writing n blocks from column 15 over a bar that already shows m >= n
// changes nothing, so only growth is drawn.
class Bar {
 public:
  Bar(platform::Console& console, int row) : console_(console), row_(row) {}
  void Show(int cells);
  int shown() const { return shown_; }

 private:
  platform::Console& console_;
  int row_;
  int shown_ = 0;
};

}  // namespace quentrix
