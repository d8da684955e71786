// The date editor: a MM-DD-YYYY (or DD-MM-YYYY) text edited digit by digit, dashes skipped.
#pragma once

#include <string>

#include "config/edit_context.h"

namespace talvcfg {

// Edits a ten-character date text at the cursor: digits overwrite, Left/Backspace and Right move,
// the dashes at positions 3 and 6 are stepped over. Tab, Enter, Esc, Up, Down and the exit keys
// of keys end the edit. A day above 31 or a month above 12 (day first while shared.day_first is on)
// puts the text back as it was at entry; 00-00-0000 is accepted. A text that is not ten characters
// long is first cut or padded to ten from "  -  -    ", so the editor never reaches past the text:
// "" -> "  -  -    ", "12" -> "12-  -    ".
EditResult EditDate(EditContext& context, std::string& text, const EditKeys& keys);

}  // namespace talvcfg
