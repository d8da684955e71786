// A console for the engine's tests: a memory display fed with typed terminal bytes (Esc once
// they run out), the start-up's default sets, and an edit context over both.
#pragma once

#include <string>
#include <string_view>

#include "common/startup.h"
#include "config/edit_context.h"
#include "platform/console.h"
#include "platform/testing/memory_display.h"
#include "platform/testing/screen_text.h"

namespace talvcfg::testing {

// Terminal forms of the keys the tests type.
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kDel = "\x1b[3~";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF2 = "\x1bOQ";
inline constexpr std::string_view kBackspace = "\x7f";
// Esc on its own: an ESC followed by anything but "[" or "O" is an Esc key of its own.
inline constexpr std::string_view kEsc = "\x1b";

inline std::string Repeat(std::string_view keys, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += keys;
  return all;
}

struct TestConsole {
  TestConsole() : console(display), context{console, shared} {
    for (int c = 32; c <= 255; ++c) shared.accepted_chars.set(static_cast<std::size_t>(c));
    shared.day_first = true;
  }
  void Type(std::string_view bytes) { display.PushTyped(bytes); }
  const platform::ScreenImage& screen() const { return console.memory(); }
  // The keys of an edit as the start-up's sets (and the test's changes to them) make them.
  EditKeys keys() const { return EditKeys{shared.accepted_chars, shared.exit_keys}; }
  // The screen and cursor as they were shown when the latest key was read.
  const platform::ScreenImage& shown() const { return display.shown(); }
  const platform::CursorState& shown_cursor() const { return display.shown_cursor(); }

  platform::testing::MemoryDisplay display;
  platform::Console console;
  common::SharedState shared;
  EditContext context;
};

}  // namespace talvcfg::testing
