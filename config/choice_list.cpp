// The choice list's ring and its selection loop.
#include "config/choice_list.h"

#include "common/screen.h"
#include "platform/keys.h"

namespace talvcfg {

namespace {

void Paint(platform::Console& console, const ChoiceItem& item, std::uint8_t attr) {
  console.SetTextAttr(attr);
  common::RecolourRowDirect(console, item.Left, item.Right, item.Row);
}

std::uint8_t UpCase(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

}  // namespace

const ChoiceNode* ChoiceList::WithHotKey(std::uint8_t code) const {
  for (const auto& node : nodes_) {
    if (node->Item.HotKey != 0 && node->Item.HotKey == UpCase(code)) return node.get();
  }
  return nullptr;
}

void ChoiceList::Init() {
  Current = nullptr;
  Selected = 1;
  Cancelled = false;
}

void ChoiceList::AddChoice(const ChoiceItem& item, std::uint8_t index) {
  auto node = std::make_unique<ChoiceNode>();
  node->Item = item;
  if (Current == nullptr) {
    node->Index = index == AutoIndex ? 1 : index;
    node->Next = node->Prev = node.get();
    Current = node.get();
  } else {
    ChoiceNode* last = Current;
    while (last->Next->Index > last->Index) last = last->Next;
    ChoiceNode* first = last->Next;
    node->Index = index == AutoIndex ? static_cast<std::uint8_t>(last->Index + 1) : index;
    node->Prev = last;
    node->Next = first;
    last->Next = node.get();
    first->Prev = node.get();
  }
  nodes_.push_back(std::move(node));
}

void ChoiceList::RunChoice(platform::Console& console) {
  if (Current == nullptr) return;
  const std::uint8_t kept_attr = console.text_attr();
  // A Selected above every Index would walk the ring for ever: one lap at most.
  for (std::size_t steps = 0; Current->Index < Selected && steps < nodes_.size(); ++steps) {
    Current = Current->Next;
  }
  Cancelled = false;
  Paint(console, Current->Item, Current->Item.HighAttr);
  for (;;) {
    const platform::Key k = console.ReadKey();
    if (!k.extended && k.code == platform::key::kEnter) {
      Selected = Current->Index;
      break;
    }
    if (!k.extended && k.code == platform::key::kEsc) {
      Cancelled = true;
      break;
    }
    if (const ChoiceNode* hot = k.extended ? nullptr : WithHotKey(k.code)) {
      Selected = hot->Index;
      break;
    }
    if (k.extended && (k.code == platform::key::kUp || k.code == platform::key::kDown)) {
      Paint(console, Current->Item, Current->Item.LowAttr);
      Current = k.code == platform::key::kUp ? Current->Prev : Current->Next;
      Paint(console, Current->Item, Current->Item.HighAttr);
    }
  }
  console.SetTextAttr(kept_attr);
}

void ChoiceList::FreeChoices() {
  nodes_.clear();
  Current = nullptr;
}

}  // namespace talvcfg
