// The text-mode screen toolkit. Boxes are composed in a copy of the screen memory and shown with
// one copy, so a box is never seen half drawn; the colour-code writer goes through the console's
// ordinary output, so the window, wrapping and scrolling apply to it.
#include "common/screen.h"

#include <cstddef>
#include <string>

#include "common/colours_and_glyphs.h"

namespace common {
namespace {

constexpr int kColumns = platform::kScreenColumns;
constexpr int kRows = platform::kScreenRows;

bool OnScreen(int x, int y) { return x >= 1 && x <= kColumns && y >= 1 && y <= kRows; }

std::size_t Offset(int x, int y) {
  return static_cast<std::size_t>((y - 1) * kColumns * 2 + (x - 1) * 2);
}

void Put(ScreenImage& image, int x, int y, std::uint8_t c, std::uint8_t attr) {
  if (!OnScreen(x, y)) return;
  image[Offset(x, y)] = c;
  image[Offset(x, y) + 1] = attr;
}

// A shadow cell keeps its character; a full block under the shadow disappears (attribute 0).
void Shade(ScreenImage& image, int x, int y) {
  if (!OnScreen(x, y)) return;
  image[Offset(x, y) + 1] =
      image[Offset(x, y)] == kFullBlock ? TextAttr(kBlack, kBlack) : TextAttr(kLightGrey, kBlack);
}

// The two characters after a colour-code byte as a signed decimal number: a leading blank is
// allowed; anything that is not a whole number, or missing characters, give 0.
int CodeValue(std::string_view text, std::size_t at) {
  std::string_view digits = text.substr(std::min(at, text.size()), 2);
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

}  // namespace

void SaveScreen(const Console& console, ScreenImage& image) { image = console.memory(); }

void RestoreScreen(Console& console, const ScreenImage& image) { console.memory() = image; }

void FramedBox(Console& console, int left, int top, int right, int bottom, int foreground,
               int background, bool margin, bool shadow) {
  ScreenImage image;
  SaveScreen(console, image);
  const std::uint8_t main = TextAttr(foreground, background);
  // With a shadow and no margin the right and bottom edges are drawn in black on the box colour.
  const std::uint8_t edge = shadow && !margin ? TextAttr(kBlack, background) : main;

  const int m = margin ? 1 : 0;
  for (int y = top - m; y <= bottom + m; ++y) {
    for (int x = left - m; x <= right + m; ++x) Put(image, x, y, ' ', main);
  }
  Put(image, left, top, kBoxTopLeft, main);
  Put(image, right, top, kBoxTopRight, edge);
  Put(image, left, bottom, kBoxBottomLeft, main);
  Put(image, right, bottom, kBoxBottomRight, edge);
  for (int y = top + 1; y <= bottom - 1; ++y) {
    Put(image, left, y, kBoxVertical, main);
    Put(image, right, y, kBoxVertical, edge);
  }
  for (int x = left + 1; x <= right - 1; ++x) {
    Put(image, x, top, kBoxHorizontal, main);
    Put(image, x, bottom, kBoxHorizontal, edge);
  }

  if (shadow) {
    // The shadow falls two columns to the right and one row below the box (or its margin).
    const int first_column = right + 1 + m;
    const int first_row = top + 1 - m;
    const int below = bottom + 1 + m;
    for (int y = first_row; y <= below; ++y) {
      Shade(image, first_column, y);
      Shade(image, first_column + 1, y);
    }
    for (int x = left + 2 - m; x <= right + m; ++x) Shade(image, x, below);
  }
  RestoreScreen(console, image);
}

// Kept for -3 starts as the entry attribute, so a -3 without an earlier -2 returns to the
// colour in force before the text.
void WriteColourCoded(Console& console, std::string_view text) {
  const std::uint8_t entry = console.text_attr();
  std::uint8_t kept = entry;
  std::size_t plain_from = 0;
  auto write_plain = [&](std::size_t end) {
    if (end > plain_from) console.Write(text.substr(plain_from, end - plain_from));
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c != 3 && c != 4) {
      ++i;
      continue;
    }
    write_plain(i);
    const int v = CodeValue(text, i + 1);
    if (c == 3) {
      if (v == -1) {
        console.SetTextAttr(entry);
      } else if (v == -2) {
        kept = console.text_attr();
        console.SetTextAttr(entry);
      } else if (v == -3) {
        console.SetTextAttr(kept);
      } else {
        console.TextColor(v & 0xFF);
      }
    } else if (v == -1) {
      console.SetTextAttr(entry);
    } else {
      console.TextBackground(v & 0xFF);
    }
    i += 3;
    plain_from = std::min(i, text.size());
  }
  write_plain(text.size());
  console.SetTextAttr(entry);
}

void ErrorLine(Console& console, std::string_view text) {
  console.TextColor(kLightRed);
  console.WriteLine(text);
  console.TextColor(kLightGrey);
}

WindowState SaveWindowState(const Console& console) {
  return WindowState{console.window(), console.text_attr()};
}

void RestoreWindowState(Console& console, const WindowState& state) {
  console.SetWindow(state.window.left, state.window.top, state.window.right, state.window.bottom);
  console.SetTextAttr(state.attr);
}

void SetCursorShape(Console& console, int start, int end) { console.SetCursorShape(start, end); }

int WindowsCheck(platform::System& system) { return system.WindowsVersion(); }

void OffScreenImage::Clear(std::uint8_t attr) {
  for (std::size_t i = 0; i < image_.size(); i += 2) {
    image_[i] = 0;
    image_[i + 1] = attr;
  }
}

// Cell n of the image is column (n mod 80) + 1 of row (n / 80) + 1, so column 81 of a row is
// column 1 of the next.
void OffScreenImage::WriteText(int x, int y, std::string_view text, std::uint8_t attr) {
  long cell = static_cast<long>(y - 1) * kColumns + (x - 1);
  for (char c : text) {
    if (cell >= 0 && cell < kColumns * kRows) {
      image_[static_cast<std::size_t>(cell) * 2] = static_cast<std::uint8_t>(c);
      image_[static_cast<std::size_t>(cell) * 2 + 1] = attr;
    }
    ++cell;
  }
}

void FillRowDirect(Console& console, int first, int last, int row, std::uint8_t c) {
  console.GotoXY(first, row);
  const platform::WindowRect w = console.window();
  for (int column = first; column <= last; ++column) {
    Put(console.memory(), w.left - 1 + column, w.top - 1 + row, c, console.text_attr());
  }
}

void RecolourRowDirect(Console& console, int first, int last, int row) {
  console.GotoXY(first, row);
  const platform::WindowRect w = console.window();
  for (int column = first; column <= last; ++column) {
    const int x = w.left - 1 + column;
    const int y = w.top - 1 + row;
    if (!OnScreen(x, y) || console.memory()[Offset(x, y)] == kFullBlock) continue;
    console.memory()[Offset(x, y) + 1] = console.text_attr();
  }
}

}  // namespace common
