// The choice list: a ring of screen lines, one highlighted, moved with Up and Down (wrapping at
// both ends) and chosen with Enter or left with Esc.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/console.h"

namespace talvcfg {

// AddChoice with this index numbers the line itself: 1 first, then the last line's Index + 1.
inline constexpr std::uint8_t AutoIndex = 30;

struct ChoiceItem {
  std::uint8_t Left = 1;  // first column of the line's bar
  std::uint8_t Row = 1;
  std::uint8_t Right = 1;     // last column of the bar
  std::uint8_t HighAttr = 0;  // the bar's attribute while selected
  std::uint8_t LowAttr = 0;   // and while not
  std::uint8_t HotKey = 0;    // a capital letter that chooses the line at once, either case; 0 none
};

struct ChoiceNode {
  ChoiceNode* Next = nullptr;  // the ring: the last node's Next is the first
  ChoiceNode* Prev = nullptr;
  ChoiceItem Item;
  std::uint8_t Index = 1;
};

class ChoiceList {
 public:
  ChoiceList() { Init(); }

  // Current null, Selected 1, Cancelled false.
  void Init();
  void AddChoice(const ChoiceItem& item, std::uint8_t index);
  // Starts on the line whose Index is Selected (or the next one above it) and reads keys until
  // Enter (Selected := that line's Index), a line's HotKey (Selected := its Index) or Esc
  // (Cancelled). The text attribute is kept.
  void RunChoice(platform::Console& console);
  void FreeChoices();

  ChoiceNode* Current = nullptr;
  std::uint8_t Selected = 1;
  bool Cancelled = false;

 private:
  const ChoiceNode* WithHotKey(std::uint8_t code) const;  // null when no line has it
  std::vector<std::unique_ptr<ChoiceNode>> nodes_;        // owns the ring's nodes
};

}  // namespace talvcfg
