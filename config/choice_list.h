// The choice list: screen lines in a ring, one highlighted, moved with Up and Down (wrapping at
// both ends) and chosen with Enter or a line's hot key, or left with Esc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

class ChoiceList {
 public:
  // Adds a line behind the ring's last one (the line before the numbers stop rising, walking on
  // from the current line); the first line added is the current one.
  void AddChoice(const ChoiceItem& item, std::uint8_t index);
  // Before a run: the Index to start on. Afterwards: the Index chosen (unchanged by Esc).
  void SetSelected(std::uint8_t index) { selected_ = index; }
  std::uint8_t Selected() const { return selected_; }
  bool Cancelled() const { return cancelled_; }  // the latest run ended with Esc
  // Starts on the first line from the current one whose Index is not below Selected (one lap
  // at most) and reads keys until Enter (Selected := that line's Index), a line's HotKey
  // (Selected := its Index) or Esc (Cancelled). The text attribute is kept.
  void RunChoice(platform::Console& console);

 private:
  struct Line {
    ChoiceItem Item;
    std::uint8_t Index = 1;
  };
  std::size_t Next(std::size_t at) const { return (at + 1) % lines_.size(); }
  std::size_t Prev(std::size_t at) const { return (at + lines_.size() - 1) % lines_.size(); }
  void Highlight(platform::Console& console, std::size_t at);
  std::optional<std::size_t> WithHotKey(int code) const;

  std::vector<Line> lines_;  // in ring order
  std::size_t current_ = 0;
  std::uint8_t selected_ = 1;
  bool cancelled_ = false;
};

}  // namespace talvcfg
