// The Yes/No dialog: a question in a red framed window, answered by moving the bar to "Yes" or
// "No" with the arrow keys and pressing Enter, or by typing Y or N.
#pragma once

#include <string_view>

#include "common/screen.h"
#include "platform/console.h"

namespace talvcfg {

// True for "Yes" or Y, false for "No", N or Esc (either case). The bar starts on "Yes"; other
// letters do nothing. The
// covered screen is kept in `image` meanwhile; screen, window and colours are put back.
// Questions of up to 38 characters are centred in the window.
bool AskYesNo(platform::Console& console, common::OffScreenImage& image, std::string_view question);

}  // namespace talvcfg
