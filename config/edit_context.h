// What the form engine's editors share: one integer space for every key, so that each editor
// dispatches keys with one switch; the keys one edit takes; the console and the start-up's
// settings (read, never changed); the scan code of the latest exit key.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "common/startup.h"
#include "platform/console.h"

namespace talvcfg {

// How an edit ended.
enum EditResult {
  EditEscape = 1,   // Esc
  EditUp = 2,       // Up
  EditDown = 3,     // Tab or Down
  EditExitKey = 4,  // an extended key in the exit-key set; its scan code is in LastExitKey
  EditEnter = 5,    // Enter
};

// A plain key is its character code (0..255), an extended key kExtendedKey + its scan code.
inline constexpr int kExtendedKey = 256;
inline constexpr int KeyCode(platform::Key key) {
  return key.extended ? kExtendedKey + key.code : key.code;
}
inline constexpr bool IsCharacter(int code) { return code < kExtendedKey; }

namespace key_code {
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;
inline constexpr int kF1 = kExtendedKey + 59;
inline constexpr int kF2 = kExtendedKey + 60;
inline constexpr int kHome = kExtendedKey + 71;
inline constexpr int kUp = kExtendedKey + 72;
inline constexpr int kLeft = kExtendedKey + 75;
inline constexpr int kRight = kExtendedKey + 77;
inline constexpr int kEnd = kExtendedKey + 79;
inline constexpr int kDown = kExtendedKey + 80;
inline constexpr int kDel = kExtendedKey + 83;
}  // namespace key_code

// The result of a key that ends every edit the same way, if code is one: Tab and Down EditDown,
// Up EditUp, Enter EditEnter, Esc EditEscape.
inline std::optional<EditResult> EndingKey(int code) {
  switch (code) {
    case key_code::kTab:
    case key_code::kDown:
      return EditDown;
    case key_code::kUp:
      return EditUp;
    case key_code::kEnter:
      return EditEnter;
    case key_code::kEsc:
      return EditEscape;
    default:
      return std::nullopt;
  }
}

// The keys of one edit: the characters the line editor inserts, and the scan codes of the
// extended keys that end the edit with EditExitKey.
struct EditKeys {
  std::bitset<256> accepted;
  std::bitset<256> exit;
  bool Accepts(int code) const { return IsCharacter(code) && accepted.test(code); }
  bool Exits(int code) const { return !IsCharacter(code) && exit.test(code - kExtendedKey); }
};

struct EditContext {
  platform::Console& console;
  const common::SharedState& shared;  // the default accepted characters, the date order
  std::uint8_t LastExitKey = 0;
  int ReadKey() { return KeyCode(console.ReadKey()); }
  // The edit ends with the exit key of this code.
  EditResult ExitWith(int code) {
    LastExitKey = static_cast<std::uint8_t>(code - kExtendedKey);
    return EditExitKey;
  }
};

}  // namespace talvcfg
