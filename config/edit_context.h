// What the form engine's editors share for a whole run: the console, the start-up state that
// holds the accepted-character and exit-key sets, and the scan code of the latest exit key.
#pragma once

#include <cstdint>

#include "common/colours_and_glyphs.h"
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

struct EditContext {
  platform::Console& console;
  common::SharedState& shared;  // accepted_chars, exit_keys, day_first
  std::uint8_t LastExitKey = 0;
};

// The glyph of an edit field's free part.
using common::kLightShade;

}  // namespace talvcfg
