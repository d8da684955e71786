// The Yes/No dialog: a question in a red framed window, answered by moving the bar to "Yes" or
// "No" with the arrow keys and pressing Enter.
#pragma once

#include <string_view>

#include "common/screen.h"
#include "platform/console.h"

namespace talvcfg {

// True for "Yes", false for "No" or Esc. The bar starts on "Yes"; typed letters do nothing. The
// covered screen is kept in `image` meanwhile; screen, window and colours are put back.
// Questions of up to 38 characters are centred in the window.
bool AskYesNo(platform::Console& console, common::OffScreenImage& image, std::string_view question);

}  // namespace talvcfg
