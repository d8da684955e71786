// The form engine: a list of screen fields edited one at a time, moved between with Tab and the
// arrow keys, with four operations a program overrides to react to exit keys, Enter and to
// entering and leaving each field.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/edit_context.h"

namespace talvcfg {

inline constexpr std::size_t kFieldTextCapacity = 70;

struct FieldItem {
  std::string Text;         // at most 70 characters
  std::uint8_t Column = 1;  // screen column of the first character
  std::uint8_t Row = 1;
  std::uint8_t MaxLength = 0;  // most characters the line editor allows
  std::uint8_t Width = 1;      // cells recoloured when the selection leaves; MaxLength + 1
  bool IsDate = false;         // the date editor instead of the line editor
  std::bitset<256> Allowed;    // empty: the accepted-character set in force at the time
};

struct FieldNode {
  FieldNode* Next = nullptr;  // null at the ends
  FieldNode* Prev = nullptr;
  FieldItem Item;
  std::uint8_t Index = 1;  // 1 for the first field added, then one more each
};

class Form {
 public:
  explicit Form(EditContext& context) : context_(context) { Init(); }
  virtual ~Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Field colour black on green, no exit keys, no fields, both flags off.
  void Init();
  // Appends a copy; the first field added becomes Current, later ones leave Current alone.
  void AddField(const FieldItem& item);
  // Edits from Current until Esc or until an operation sets Done. Needs at least one field.
  void Run();
  // The item of field `index`; false (item untouched) when no field has it.
  bool GetField(int index, FieldItem* item) const;
  // Releases every field; Current is null afterwards.
  void FreeFields();

  std::uint8_t FieldAttr = 32;
  std::bitset<256> ExitKeys;
  FieldNode* Current = nullptr;
  bool Done = false;
  bool EnterHook = false;

 protected:
  virtual void OnExitKey() {}    // an edit ended with an exit key; see LastExitKey
  virtual void BeforeField() {}  // before each field edit
  virtual void AfterField() {}   // after each edit, the text back in Current's item
  virtual void OnEnter() {}      // an edit ended with Enter, while EnterHook is set

  EditContext& context() { return context_; }

 private:
  FieldNode* First() const;
  EditContext& context_;
  std::vector<std::unique_ptr<FieldNode>> nodes_;  // owns what the links point to
};

}  // namespace talvcfg
