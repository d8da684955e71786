// The attribute pop-up's flag conversions and its window.
#include "config/attribute_popup.h"

#include <memory>
#include <string_view>

#include "common/colours_and_glyphs.h"
#include "common/screen.h"
#include "config/edit_context.h"

namespace talvcfg {

namespace {

constexpr std::string_view kLabels[kAttributeLines] = {
    "Clear screen",
    "Has mail flag",
    "Don't ask for full...",
    "Full screen editor default",
    "Scroll message body",
    "Use short message headers",
    "Use wide (79-column) editor",
    "Chat status",
};
using common::kCyan;
using common::kLightCyan;
using common::kRed;
using common::kWhite;
constexpr int kValueColumn = 32;  // window-relative

// "TRUE" is followed by a blank so that it covers the last letter of a "FALSE" it replaces.
void WriteValue(platform::Console& console, int line, bool value, bool padded) {
  console.GotoXY(kValueColumn, line);
  console.Write(value ? (padded ? "TRUE " : "TRUE") : "FALSE");
}

}  // namespace

AttributeLines SplitFlags(std::uint8_t user_flags, std::uint8_t user_flags2) {
  AttributeLines lines{};
  for (int b = 1; b <= 7; ++b) lines[b - 1] = (user_flags >> b) & 1;
  lines[7] = user_flags2 & 1;
  return lines;
}

MergedFlags MergeFlags(const AttributeLines& lines, std::uint8_t user_flags,
                       std::uint8_t user_flags2) {
  MergedFlags merged;
  merged.user_flags = user_flags & 1;
  for (int b = 1; b <= 7; ++b) {
    if (lines[b - 1]) merged.user_flags = static_cast<std::uint8_t>(merged.user_flags | (1 << b));
  }
  merged.user_flags2 = static_cast<std::uint8_t>((user_flags2 & 0xFE) | (lines[7] ? 1 : 0));
  return merged;
}

namespace {

// The box, the labels and every line's value, in the window of the lines.
void DrawAttributeWindow(platform::Console& console, const AttributeLines& lines) {
  console.TextBackground(kCyan);
  console.TextColor(kWhite);
  common::FramedBox(console, 10, 5, 60, 15, kLightCyan, kCyan, /*margin=*/false, /*shadow=*/true);
  console.SetWindow(12, 6, 58, 22);
  for (int line = 1; line <= kAttributeLines; ++line) {
    console.GotoXY(1, line);
    console.Write(kLabels[line - 1]);
    console.GotoXY(30, line);
    console.Write("= ");
    WriteValue(console, line, lines[line - 1], /*padded=*/false);
  }
}

// Keys until Esc: the current line's value on red, Enter switches it, Up and Down move (no wrap
// at either end) and write the line left back on cyan.
void SwitchAttributes(platform::Console& console, AttributeLines& lines) {
  int current = 1;
  const auto move_to = [&](int line) {
    if (line < 1 || line > kAttributeLines) return;
    console.TextBackground(kCyan);
    WriteValue(console, current, lines[current - 1], /*padded=*/true);
    current = line;
  };
  for (;;) {
    console.TextBackground(kRed);
    WriteValue(console, current, lines[current - 1], /*padded=*/true);
    switch (KeyCode(console.ReadKey())) {
      case key_code::kEsc:
        return;
      case key_code::kEnter:
        lines[current - 1] = !lines[current - 1];
        break;
      case key_code::kUp:
        move_to(current - 1);
        break;
      case key_code::kDown:
        move_to(current + 1);
        break;
      default:
        break;
    }
  }
}

}  // namespace

void EditAttributes(platform::Console& console, ConfigRecord& record) {
  const common::WindowState state = common::SaveWindowState(console);
  common::SetCursorShape(console, 0, 0);
  AttributeLines lines = SplitFlags(record.UserFlags(), record.UserFlags2());
  auto saved = std::make_unique<platform::ScreenImage>();
  common::SaveScreen(console, *saved);
  DrawAttributeWindow(console, lines);
  SwitchAttributes(console, lines);

  const MergedFlags merged = MergeFlags(lines, record.UserFlags(), record.UserFlags2());
  record.SetUserFlags(merged.user_flags);
  record.SetUserFlags2(merged.user_flags2);

  common::RestoreScreen(console, *saved);
  saved.reset();
  console.SetWindow(1, 1, platform::kScreenColumns, platform::kScreenRows);
  common::SetCursorShape(console, 8, 9);
  common::RestoreWindowState(console, state);
}

}  // namespace talvcfg
