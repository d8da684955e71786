// The form engine's edit loop.
#include "config/form.h"

#include <cassert>

#include "common/screen.h"
#include "common/short_string.h"
#include "config/date_editor.h"
#include "config/line_editor.h"

namespace talvcfg {

// Runs one field edit per pass: the editor works on a copy of the text, the result goes back into
// the field, and only then may the selection move. AfterField therefore still sees the edited
// field, while OnExitKey and OnEnter follow Move, which leaves the selection alone for those
// results.
void Form::AddField(const FieldItem& item) {
  fields_.push_back(item);
  fields_.back().Text = common::CutTo(item.Text, kFieldTextCapacity);
}

bool Form::GetField(int id, FieldItem* item) const {
  for (const FieldItem& field : fields_) {
    if (field.Id == id) {
      *item = field;
      return true;
    }
  }
  return false;
}

void Form::Run() {
  assert(!fields_.empty());
  const std::uint8_t resting_attr = context_.console.text_attr();
  // Cleared here, so a Stop from an earlier run does not end this one after its first pass.
  done_ = false;
  EditResult result = EditEscape;
  do {
    BeforeField();
    result = EditCurrent();
    AfterField();
    Move(result, resting_attr);
    if (result == EditExitKey) OnExitKey();
    if (result == EditEnter && enter_hook_) OnEnter();
  } while (result != EditEscape && !done_);
  context_.console.SetTextAttr(resting_attr);
}

EditResult Form::EditCurrent() {
  platform::Console& console = context_.console;
  FieldItem& field = fields_[current_];
  console.SetTextAttr(field_attr_);
  console.GotoXY(field.Column, field.Row);
  const EditKeys keys{field.Allowed.any() ? field.Allowed : context_.shared.accepted_chars,
                      exit_keys_};
  std::string working = field.Text;
  common::SetCursorShape(console, 1, 5);
  EditResult result = EditEscape;
  if (!field.IsDate) {
    result = EditLine(context_, working, field.MaxLength, keys);
  } else {
    result = EditDate(context_, working, keys);
    // The date editor may put the old text back without redrawing it, so the cells could still
    // show the refused digits.
    console.GotoXY(field.Column, field.Row);
    console.Write(working);
  }
  common::SetCursorShape(console, 0, 0);
  field.Text = common::CutTo(working, kFieldTextCapacity);
  return result;
}

void Form::Move(EditResult result, std::uint8_t resting_attr) {
  const bool up = result == EditUp && current_ > 0;
  const bool down = result == EditDown && current_ + 1 < fields_.size();
  if (!up && !down) return;
  const FieldItem& left = fields_[current_];
  // Set first, since the recolouring call is given cells but no colour. Column 10 with Width 6
  // covers columns 10 to 15.
  context_.console.SetTextAttr(resting_attr);
  common::RecolourRowDirect(context_.console, left.Column, left.Column + left.Width - 1, left.Row);
  current_ = up ? current_ - 1 : current_ + 1;
}

}  // namespace talvcfg
