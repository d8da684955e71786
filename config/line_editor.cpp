// The line editor: insert-only editing of one line of text inside its field.
#include "config/line_editor.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "common/colours_and_glyphs.h"
#include "common/screen.h"
#include "common/short_string.h"

namespace talvcfg {

namespace {

using common::kLightShade;

// The text in its cells: the cursor is always start + pos, pos the 0-based insert position.
class LineField {
 public:
  LineField(platform::Console& console, std::string& text, int max_length)
      : console_(console),
        text_(text),
        max_(static_cast<std::size_t>(max_length)),
        start_(console.WhereX()),
        row_(console.WhereY()) {}

  // The free cells shaded, the text written, the cursor behind it.
  void Open() {
    common::FillRowDirect(console_, start_, start_ + static_cast<int>(max_), row_, kLightShade);
    RewriteFrom(0);
    pos_ = text_.size();
    PlaceCursor();
  }
  // The cells blanked and the text written; the edit ends with result.
  EditResult Close(EditResult result) {
    common::FillRowDirect(console_, start_, start_ + static_cast<int>(max_), row_, ' ');
    console_.Write(text_);
    return result;
  }
  void PlaceCursor() { console_.GotoXY(start_ + static_cast<int>(pos_), row_); }

  void Insert(int c) {
    if (text_.size() >= max_) return;
    text_.insert(pos_, 1, static_cast<char>(c));
    RewriteFrom(pos_++);
  }
  void Backspace() {
    if (pos_ > 0) Delete(--pos_);
  }
  void Del() {
    if (pos_ < text_.size()) Delete(pos_);
  }
  void Home() { pos_ = 0; }
  void End() { pos_ = text_.size(); }
  void Left() {
    if (pos_ > 0) --pos_;
  }
  void Right() {
    if (pos_ < text_.size()) ++pos_;
  }

 private:
  void Delete(std::size_t p) {
    text_.erase(p, 1);
    RewriteFrom(p);
  }
  // The text from position p to its end, then one shade cell covering what a deletion freed.
  void RewriteFrom(std::size_t p) {
    console_.GotoXY(start_ + static_cast<int>(p), row_);
    console_.Write(std::string_view(text_).substr(p));
    console_.WriteChar(kLightShade);
  }

  platform::Console& console_;
  std::string& text_;
  std::size_t max_;
  int start_;
  int row_;
  std::size_t pos_ = 0;
};

}  // namespace

EditResult EditLine(EditContext& context, std::string& text, int max_length, const EditKeys& keys) {
  max_length = std::clamp(max_length, 0, static_cast<int>(common::kShortStringMax));
  if (text.size() > common::kShortStringMax) text = common::CutTo(text, common::kShortStringMax);
  LineField field(context.console, text, max_length);
  field.Open();
  for (;;) {
    const int code = context.ReadKey();
    if (keys.Accepts(code)) {  // before the keys below: the field's characters come first
      field.Insert(code);
    } else if (const std::optional<EditResult> end = EndingKey(code)) {
      return field.Close(*end);
    } else {
      switch (code) {
        case key_code::kBackspace:
          field.Backspace();
          break;
        case key_code::kDel:
          field.Del();
          break;
        case key_code::kHome:
          field.Home();
          break;
        case key_code::kEnd:
          field.End();
          break;
        case key_code::kLeft:
          field.Left();
          break;
        case key_code::kRight:
          field.Right();
          break;
        default:
          if (keys.Exits(code)) return field.Close(context.ExitWith(code));
          break;
      }
    }
    field.PlaceCursor();
  }
}

}  // namespace talvcfg
