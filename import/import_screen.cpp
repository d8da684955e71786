// Drawing TALVORN's screen through the console, in the rows and colours of its layout.
#include "import/import_screen.h"

#include <algorithm>
#include <string>

#include "common/screen.h"

namespace talvorn {
namespace {

constexpr char kFullBlock = '\xDB';
constexpr char kLightShade = '\xB0';
constexpr int kBarCells = 50;
constexpr int kBarColumn = 15;
constexpr int kBarRow = 13;

void TitleLine(platform::Console& console, int row, std::string_view text) {
  console.GotoXY((70 - static_cast<int>(text.size())) / 2 + 5, row);
  console.WriteLine(text);
}

}  // namespace

void DrawTitle(platform::Console& console, std::string_view version, std::string_view build_date,
               std::string_view third_line) {
  common::FramedBox(console, 5, 1, 75, 5, 9, 1, false, false);
  console.TextColor(15);
  console.TextBackground(1);
  TitleLine(console, 2,
            std::string("TALVORN - Converts KOVA's users to PCBOARD - ") + std::string(version));
  TitleLine(console, 3, std::string("Last Compiled: ") + std::string(build_date));
  TitleLine(console, 4, third_line);
}

void DrawSiteLine(platform::Console& console, int site_number) {
  console.TextColor(2);
  console.Write(std::string(80, kFullBlock));
  console.GotoXY(1, console.WhereY() - 1);
  console.TextBackground(2);
  console.TextColor(15);
  const std::string text = "Site #" + std::to_string(site_number);
  console.Write(
      std::string(static_cast<std::size_t>((80 - static_cast<int>(text.size())) / 2), ' ') + text);
  console.WriteLine();
  console.TextBackground(0);
  console.TextColor(7);
}

void DrawWindowsNotice(platform::Console& console, int windows_version) {
  const int major = windows_version & 0xFF;
  const int minor = (windows_version >> 8) & 0xFF;
  if (major == 0) return;
  console.WriteLine("Running under MS-Windows " + std::to_string(major) + "." +
                    std::to_string(minor));
}

void ErrorLine(platform::Console& console, std::string_view text) {
  console.TextColor(12);
  console.WriteLine(text);
  console.TextColor(7);
}

ProgressBar::ProgressBar(platform::Console& console, std::int32_t announced)
    : console_(console), announced_(announced) {}

void ProgressBar::DrawEmpty() {
  console_.GotoXY(kBarColumn, kBarRow);
  console_.Write(std::string(kBarCells, kLightShade));
}

void ProgressBar::Draw(std::int64_t done) {
  std::int64_t n = 0;
  if (announced_ > 1) n = done * kBarCells / (std::int64_t{announced_} - 1);
  n = std::clamp<std::int64_t>(n, 0, kBarCells);
  // The blocks already drawn stay; only the new ones are written, which leaves the same cells
  // and the same cursor as drawing all of them again.
  console_.GotoXY(kBarColumn + drawn_, kBarRow);
  if (n > drawn_) {
    console_.Write(std::string(static_cast<std::size_t>(n - drawn_), kFullBlock));
    drawn_ = static_cast<int>(n);
  }
}

void DrawSummary(platform::Console& console, const RunCounters& counters) {
  console.GotoXY(1, 17);
  console.WriteLine(std::to_string(counters.added) + " New users were added to database.");
  console.WriteLine(std::to_string(counters.updated) + " Users were updated.");
  console.WriteLine(std::to_string(counters.moved) + " Users were moved to Basic Security.");
  console.WriteLine(std::to_string(counters.deleted) + " Users were deleted.");
}

}  // namespace talvorn
