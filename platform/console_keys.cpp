// Console key events -> PC keys: special keys by their virtual-key code, everything else by the
// character the console typed for it.
#include "platform/console_keys.h"

#include "platform/cp437.h"

namespace platform {
namespace {

struct VirtualKey {
  std::uint16_t virtual_key;
  std::uint8_t scan;
};
constexpr VirtualKey kSpecialKeys[] = {
    {0x21, key::kPageUp}, {0x22, key::kPageDown}, {0x23, key::kEnd},   {0x24, key::kHome},
    {0x25, key::kLeft},   {0x26, key::kUp},       {0x27, key::kRight}, {0x28, key::kDown},
    {0x2D, key::kInsert}, {0x2E, key::kDel},      {0x70, key::kF1},    {0x71, key::kF2},
    {0x72, key::kF3},     {0x73, key::kF4},       {0x74, key::kF5},    {0x75, key::kF6},
    {0x76, key::kF7},     {0x77, key::kF8},       {0x78, key::kF9},    {0x79, key::kF10},
    {0x7A, key::kF11},    {0x7B, key::kF12},
};
constexpr std::uint16_t kVirtualTab = 0x09;

constexpr std::uint32_t kAlt = console_state::kLeftAlt | console_state::kRightAlt;
constexpr std::uint32_t kCtrl = console_state::kLeftCtrl | console_state::kRightCtrl;

}  // namespace

std::optional<Key> DecodeConsoleKey(const ConsoleKeyEvent& event) {
  if (!event.key_down) return std::nullopt;
  const std::uint32_t held = event.control_state & (kAlt | kCtrl | console_state::kShift);
  if (event.virtual_key == kVirtualTab && held != 0) {
    if (held == console_state::kShift) return ExtendedKey(key::kShiftTab);
    return std::nullopt;  // Ctrl-Tab, Alt-Tab...
  }
  for (const VirtualKey& k : kSpecialKeys) {
    if (k.virtual_key != event.virtual_key) continue;
    if (held != 0) return std::nullopt;
    return ExtendedKey(k.scan);
  }
  if (event.character == 0) return std::nullopt;  // Shift, Ctrl, Alt... pressed alone
  // AltGr is the console's right Alt with left Ctrl; it types characters of its own.
  const bool alt_gr = (event.control_state & console_state::kRightAlt) != 0 &&
                      (event.control_state & console_state::kLeftCtrl) != 0;
  if ((event.control_state & kAlt) != 0 && !alt_gr) return std::nullopt;
  if (event.character == 0x7F) return PlainKey(key::kBackspace);
  if (event.character < 0x80) return PlainKey(static_cast<std::uint8_t>(event.character));
  const std::optional<std::uint8_t> code = UnicodeToCp437(event.character);
  if (!code) return std::nullopt;
  return PlainKey(*code);
}

}  // namespace platform
