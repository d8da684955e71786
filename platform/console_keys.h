// Windows console key events -> PC keys, as a pure function so that it is table-tested on any
// host. The console hands over whole keys (virtual-key code, character, modifier state), so there
// is no escape sequence to wait for: Esc is Esc at once.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keys.h"

namespace platform {

// The fields of a console key event that decide the key, with the console's own values.
struct ConsoleKeyEvent {
  bool key_down = true;
  std::uint16_t virtual_key = 0;  // VK_ code
  char16_t character = 0;         // UTF-16 unit the key types, 0 when none
  std::uint32_t control_state = 0;
};

namespace console_state {
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;
}  // namespace console_state

// The key a press gives, or nothing: a release, a modifier pressed alone, a special key held
// with Ctrl, Alt or Shift (Shift-Tab excepted), an Alt-character (AltGr characters are kept), a
// character outside code page 437. 0x7F (Ctrl-Backspace) is Backspace 8, as from a terminal.
std::optional<Key> DecodeConsoleKey(const ConsoleKeyEvent& event);

}  // namespace platform
