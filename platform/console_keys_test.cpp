// The console's key events as the programs' PC keys.
#include "platform/console_keys.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace console_state;

struct ConsoleKeyCase {
  const char* what;
  ConsoleKeyEvent event;
  std::optional<Key> key;
};

const ConsoleKeyCase kConsoleKeyCases[] = {
    {"Up", {true, 0x26, 0, 0}, ExtendedKey(key::kUp)},
    {"Down", {true, 0x28, 0, 0}, ExtendedKey(key::kDown)},
    {"Left", {true, 0x25, 0, 0}, ExtendedKey(key::kLeft)},
    {"Right", {true, 0x27, 0, 0}, ExtendedKey(key::kRight)},
    {"Home", {true, 0x24, 0, 0}, ExtendedKey(key::kHome)},
    {"End", {true, 0x23, 0, 0}, ExtendedKey(key::kEnd)},
    {"Del", {true, 0x2E, 0, 0}, ExtendedKey(key::kDel)},
    {"F1", {true, 0x70, 0, 0}, ExtendedKey(key::kF1)},
    {"F2", {true, 0x71, 0, 0}, ExtendedKey(key::kF2)},
    {"F12", {true, 0x7B, 0, 0}, ExtendedKey(key::kF12)},
    {"Esc at once", {true, 0x1B, 0x1B, 0}, PlainKey(key::kEsc)},
    {"Enter", {true, 0x0D, 0x0D, 0}, PlainKey(key::kEnter)},
    {"Tab", {true, 0x09, 0x09, 0}, PlainKey(key::kTab)},
    {"Shift-Tab", {true, 0x09, 0x09, kShift}, ExtendedKey(key::kShiftTab)},
    {"Backspace", {true, 0x08, 0x08, 0}, PlainKey(key::kBackspace)},
    {"Ctrl-Backspace is Backspace", {true, 0x08, 0x7F, kLeftCtrl}, PlainKey(key::kBackspace)},
    {"a letter", {true, 0x41, u'a', 0}, PlainKey('a')},
    {"a shifted letter", {true, 0x41, u'A', kShift}, PlainKey('A')},
    {"Ctrl-A is its control code", {true, 0x41, 0x01, kRightCtrl}, PlainKey(0x01)},
    {"e acute in code page 437", {true, 0x45, u'\u00e9', 0}, PlainKey(0x82)},
    {"AltGr character kept", {true, 0x51, u'@', kRightAlt | kLeftCtrl}, PlainKey('@')},
    {"Alt-x swallowed", {true, 0x58, u'x', kLeftAlt}, std::nullopt},
    {"Ctrl-Down swallowed", {true, 0x28, 0, kLeftCtrl}, std::nullopt},
    {"Shift-F2 swallowed", {true, 0x71, 0, kShift}, std::nullopt},
    {"Alt-Left swallowed", {true, 0x25, 0, kLeftAlt}, std::nullopt},
    {"Ctrl-Shift-Tab swallowed", {true, 0x09, 0x09, kShift | kLeftCtrl}, std::nullopt},
    {"Shift alone", {true, 0x10, 0, kShift}, std::nullopt},
    {"a release", {false, 0x26, 0, 0}, std::nullopt},
    {"a character outside code page 437", {true, 0x41, u'\u0416', 0}, std::nullopt},
};

TEST(ConsoleKeys, EventsGiveThePcKeysOrNothing) {
  for (const ConsoleKeyCase& c : kConsoleKeyCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.key, DecodeConsoleKey(c.event));
  }
}

}  // namespace
}  // namespace platform
