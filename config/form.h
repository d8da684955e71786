// The form engine: an array of screen fields, each with the caller's id, edited one at a time
// from the current one and moved between with Tab and the arrow keys; four operations a program
// overrides to react to exit keys, Enter and to entering and leaving each field.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/colours_and_glyphs.h"
#include "config/edit_context.h"

namespace talvcfg {

inline constexpr std::size_t kFieldTextCapacity = 70;

struct FieldItem {
  int Id = 0;               // the caller's name for the field, by which it is read back
  std::string Text;         // at most 70 characters
  std::uint8_t Column = 1;  // screen column of the first character
  std::uint8_t Row = 1;
  std::uint8_t MaxLength = 0;  // most characters the line editor allows
  std::uint8_t Width = 1;      // cells recoloured when the selection leaves; MaxLength + 1
  bool IsDate = false;         // the date editor instead of the line editor
  std::bitset<256> Allowed;    // empty: the start-up's accepted characters
};

class Form {
 public:
  // Field colour black on green, no exit keys, no fields, Enter hook off.
  explicit Form(EditContext& context) : context_(context) {}
  virtual ~Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Appends a copy, its text cut to 70 characters; editing starts at the first field added.
  void AddField(const FieldItem& item);
  void SetFieldAttr(std::uint8_t attr) { field_attr_ = attr; }
  // Scan codes of the extended keys that end an edit with EditExitKey.
  void SetExitKeys(const std::bitset<256>& scan_codes) { exit_keys_ = scan_codes; }
  // On: Enter calls OnEnter.
  void SetEnterHook(bool on) { enter_hook_ = on; }

  // Edits from the current field until Esc or until an operation calls Stop. Needs a field.
  void Run();
  // The field with this id; false (item untouched) when no field has it.
  bool GetField(int id, FieldItem* item) const;
  bool empty() const { return fields_.empty(); }
  // The field being edited, or last edited; needs a field.
  const FieldItem& CurrentField() const { return fields_[current_]; }

 protected:
  virtual void OnExitKey() {}    // an edit ended with an exit key; see LastExitKey
  virtual void BeforeField() {}  // before each field edit
  virtual void AfterField() {}   // after each edit, the edited text back in the current field
  virtual void OnEnter() {}      // an edit ended with Enter, while the Enter hook is on

  FieldItem& MutableCurrentField() { return fields_[current_]; }  // its text may be changed
  void Stop() { done_ = true; }  // the run ends after the present step
  EditContext& context() { return context_; }

 private:
  EditResult EditCurrent();
  // Up and Down leave the field repainted in the resting colour; at either end nothing moves.
  void Move(EditResult result, std::uint8_t resting_attr);

  EditContext& context_;
  std::vector<FieldItem> fields_;
  std::size_t current_ = 0;
  std::uint8_t field_attr_ = common::TextAttr(common::kBlack, common::kGreen);
  std::bitset<256> exit_keys_;
  bool enter_hook_ = false;
  bool done_ = false;
};

}  // namespace talvcfg
