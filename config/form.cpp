// The form engine's list handling and its edit loop.
#include "config/form.h"

#include "common/screen.h"
#include "common/short_string.h"
#include "config/date_editor.h"
#include "config/line_editor.h"

namespace talvcfg {

void Form::Init() {
  FieldAttr = 32;
  ExitKeys.reset();
  Current = nullptr;
  Done = false;
  EnterHook = false;
}

FieldNode* Form::First() const {
  FieldNode* node = Current;
  while (node != nullptr && node->Prev != nullptr) node = node->Prev;
  return node;
}

void Form::AddField(const FieldItem& item) {
  auto node = std::make_unique<FieldNode>();
  node->Item = item;
  node->Item.Text = common::CutTo(item.Text, kFieldTextCapacity);
  if (Current == nullptr) {
    Current = node.get();
  } else {
    FieldNode* last = Current;
    while (last->Next != nullptr) last = last->Next;
    node->Prev = last;
    node->Index = static_cast<std::uint8_t>(last->Index + 1);
    last->Next = node.get();
  }
  nodes_.push_back(std::move(node));
}

bool Form::GetField(int index, FieldItem* item) const {
  for (const FieldNode* node = First(); node != nullptr; node = node->Next) {
    if (node->Index == index) {
      *item = node->Item;
      return true;
    }
  }
  return false;
}

void Form::FreeFields() {
  nodes_.clear();
  Current = nullptr;
}

void Form::Run() {
  platform::Console& console = context_.console;
  common::SharedState& shared = context_.shared;
  const std::bitset<256> kept_exit_keys = shared.exit_keys;
  const std::bitset<256> kept_accepted = shared.accepted_chars;
  shared.exit_keys = ExitKeys;
  Done = false;
  const std::uint8_t resting_attr = console.text_attr();

  EditResult result = EditEscape;
  do {
    BeforeField();
    const FieldItem item = Current->Item;
    console.SetTextAttr(FieldAttr);
    console.GotoXY(item.Column, item.Row);
    std::string working = item.Text;
    common::SetCursorShape(console, 1, 5);
    if (item.Allowed.any()) shared.accepted_chars = item.Allowed;
    if (!item.IsDate) {
      result = EditLine(context_, working, item.MaxLength);
    } else {
      result = EditDate(context_, working);
      console.GotoXY(item.Column, item.Row);
      console.Write(working);
    }
    shared.accepted_chars = kept_accepted;
    common::SetCursorShape(console, 0, 0);
    Current->Item.Text = common::CutTo(working, kFieldTextCapacity);
    AfterField();

    // Moving away repaints the field in the resting colour; at either end nothing moves.
    FieldNode* next = result == EditUp     ? Current->Prev
                      : result == EditDown ? Current->Next
                                           : nullptr;
    if (next != nullptr) {
      console.SetTextAttr(resting_attr);
      common::RecolourRowDirect(console, item.Column, item.Column + item.Width - 1, item.Row);
      Current = next;
    }
    if (result == EditExitKey) OnExitKey();
    if (result == EditEnter && EnterHook) OnEnter();
  } while (result != EditEscape && !Done);

  shared.exit_keys = kept_exit_keys;
  console.SetTextAttr(resting_attr);
}

}  // namespace talvcfg
