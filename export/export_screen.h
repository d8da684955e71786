// QUENTRIX's screen: the title box with its three lines, the labels, the three bar tracks of 50
// light-shade cells from column 15, and bars that fill with full blocks and are never erased.
#pragma once

#include "common/title_and_bar.h"
#include "platform/console.h"

namespace quentrix {

inline constexpr int kMemoryBarRow = 8;
inline constexpr int kKovaBarRow = 11;
inline constexpr int kPcbBarRow = 14;
inline constexpr int kProcessingRow = 16;
inline constexpr int kMessageRow = 17;

// Title box, labels, tracks and "Processing..."; leaves light grey on black, cursor hidden. A
// title line too long to centre starts at column 1.
void DrawExportScreen(platform::Console& console, const common::TitleLines& title);

}  // namespace quentrix
