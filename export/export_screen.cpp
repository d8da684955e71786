// Drawing QUENTRIX's screen in the order the run shows it.
#include "export/export_screen.h"

#include <algorithm>

#include "common/screen.h"
#include "export/memory_budget.h"

namespace quentrix {
namespace {

constexpr std::uint8_t kLightShade = 176;
constexpr std::uint8_t kFullBlock = 219;

void WriteCentredLine(platform::Console& console, int row, std::string_view text) {
  console.GotoXY(CentredColumn(text.size()), row);
  console.Write(text);
  console.WriteLine();
}

void DrawTrack(platform::Console& console, int row) {
  console.GotoXY(kBarColumn, row);
  console.Write(std::string(kBarCells, static_cast<char>(kLightShade)));
}

}  // namespace

int CentredColumn(std::size_t length) {
  if (length > 70) return 1;
  return (70 - static_cast<int>(length)) / 2 + 5;
}

void DrawExportScreen(platform::Console& console, const TitleLines& title) {
  common::FramedBox(console, 5, 1, 75, 5, 9, 1, false, false);
  console.TextColor(15);
  console.TextBackground(1);
  WriteCentredLine(console, 2, title.first);
  WriteCentredLine(console, 3, title.second);
  WriteCentredLine(console, 4, title.third);
  console.TextColor(7);
  console.TextBackground(0);
  common::SetCursorShape(console, 0, 0);
  console.GotoXY(kBarColumn, 7);
  console.Write("Memory usage:");
  console.GotoXY(kBarColumn, 10);
  console.Write("Reading existing KOVA database:");
  console.GotoXY(kBarColumn, 13);
  console.Write("Convering BBS database:");
  DrawTrack(console, kPcbBarRow);
  DrawTrack(console, kKovaBarRow);
  DrawTrack(console, kMemoryBarRow);
  console.GotoXY(1, kProcessingRow);
  console.WriteLine("Processing...");
}

int FileBarCells(std::uint64_t position, std::uint64_t records) {
  if (records <= 1) return 0;
  const std::uint64_t cells = position * kBarCells / (records - 1);
  return static_cast<int>(std::min<std::uint64_t>(cells, kBarCells));
}

void Bar::Show(int cells) {
  cells = std::min(cells, kBarCells);
  if (cells <= shown_) return;
  console_.GotoXY(kBarColumn + shown_, row_);
  console_.Write(
      std::string(static_cast<std::size_t>(cells - shown_), static_cast<char>(kFullBlock)));
  shown_ = cells;
}

}  // namespace quentrix
