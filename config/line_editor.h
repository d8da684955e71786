// The line editor: free text, numbers and one-character choices, edited in place at the cursor.
#pragma once

#include <string>

#include "config/edit_context.h"

namespace talvcfg {

// Edits text (at most 255 characters) in max_length + 1 cells from the cursor. Typed characters
// that keys accepts are inserted while the text is shorter than max_length; Home, End, Left,
// Right, Backspace and Del move and delete inside the text; Tab, Enter, Esc, Up, Down and the
// exit keys end the edit. The free cells show the light shade while editing and are blanked at
// the end.
EditResult EditLine(EditContext& context, std::string& text, int max_length, const EditKeys& keys);

}  // namespace talvcfg
