// The line editor: insert-only editing of one line of text inside its field.
#include "config/line_editor.h"

#include <algorithm>
#include <optional>

#include "common/screen.h"
#include "common/short_string.h"
#include "platform/keys.h"

namespace talvcfg {

namespace key = platform::key;

EditResult EditLine(EditContext& context, std::string& text, int max_length) {
  platform::Console& console = context.console;
  max_length = std::clamp(max_length, 0, static_cast<int>(common::kShortStringMax));
  if (text.size() > common::kShortStringMax) text = common::CutTo(text, common::kShortStringMax);
  const int start = console.WhereX();
  const int row = console.WhereY();
  const auto max = static_cast<std::size_t>(max_length);

  // The text from position p to its end, then one shade cell covering what a deletion freed.
  const auto rewrite_from = [&](std::size_t p) {
    console.GotoXY(start + static_cast<int>(p), row);
    console.Write(std::string_view(text).substr(p));
    console.WriteChar(kLightShade);
  };

  common::FillRowDirect(console, start, start + max_length, row, kLightShade);
  rewrite_from(0);
  std::size_t pos = text.size();  // insert position, 0-based; the cursor is start + pos
  console.GotoXY(start + static_cast<int>(pos), row);

  std::optional<EditResult> result;
  while (!result) {
    const platform::Key k = console.ReadKey();
    if (!k.extended && context.shared.accepted_chars.test(k.code)) {
      if (text.size() < max) {
        text.insert(pos, 1, static_cast<char>(k.code));
        rewrite_from(pos);
        ++pos;
      }
    } else if (!k.extended) {
      switch (k.code) {
        case key::kBackspace:
          if (pos > 0) {
            text.erase(--pos, 1);
            rewrite_from(pos);
          }
          break;
        case key::kTab:
          result = EditDown;
          break;
        case key::kEnter:
          result = EditEnter;
          break;
        case key::kEsc:
          result = EditEscape;
          break;
        default:
          break;
      }
    } else {
      switch (k.code) {
        case key::kHome:
          pos = 0;
          break;
        case key::kEnd:
          pos = text.size();
          break;
        case key::kLeft:
          if (pos > 0) --pos;
          break;
        case key::kRight:
          if (pos < text.size()) ++pos;
          break;
        case key::kDel:
          if (pos < text.size()) {
            text.erase(pos, 1);
            rewrite_from(pos);
          }
          break;
        case key::kUp:
          result = EditUp;
          break;
        case key::kDown:
          result = EditDown;
          break;
        default:
          if (context.shared.exit_keys.test(k.code)) {
            context.LastExitKey = k.code;
            result = EditExitKey;
          }
          break;
      }
    }
    console.GotoXY(start + static_cast<int>(pos), row);
  }

  common::FillRowDirect(console, start, start + max_length, row, ' ');
  console.Write(text);
  return *result;
}

}  // namespace talvcfg
