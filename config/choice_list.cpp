// The choice list's ring and its selection loop.
#include "config/choice_list.h"

#include "common/screen.h"
#include "common/textfields.h"
#include "config/edit_context.h"

namespace talvcfg {

namespace {

// The colour passes through the console's text attribute, which is why RunChoice saves that and
// sets it again at the end.
void Paint(platform::Console& console, const ChoiceItem& item, std::uint8_t attr) {
  console.SetTextAttr(attr);
  common::RecolourRowDirect(console, item.Left, item.Right, item.Row);
}

}  // namespace

void ChoiceList::AddChoice(const ChoiceItem& item, std::uint8_t index) {
  if (lines_.empty()) {
    lines_.push_back({item, index == AutoIndex ? std::uint8_t{1} : index});
    current_ = 0;
    return;
  }
  // The ring's last line is the one whose successor has no higher Index. With 1, 2, 3 and the
  // current line at 2, the walk stops at 3 because 1 follows, and an automatic number becomes 4. A
  // single line follows itself and stops at once.
  std::size_t last = current_;
  while (lines_[Next(last)].Index > lines_[last].Index) last = Next(last);
  const std::uint8_t number =
      index == AutoIndex ? static_cast<std::uint8_t>(lines_[last].Index + 1) : index;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1), {item, number});
  // An insertion at or before the current position moves that line up by one, so current_ has to
  // follow it.
  if (last + 1 <= current_) ++current_;
}

// The old line is repainted before current_ changes. In a ring of one line the second Paint wins,
// so the line stays highlighted.
void ChoiceList::Highlight(platform::Console& console, std::size_t at) {
  Paint(console, lines_[current_].Item, lines_[current_].Item.LowAttr);
  current_ = at;
  Paint(console, lines_[current_].Item, lines_[current_].Item.HighAttr);
}

std::optional<std::size_t> ChoiceList::WithHotKey(int code) const {
  for (std::size_t at = 0; at < lines_.size(); ++at) {
    const std::uint8_t hot = lines_[at].Item.HotKey;
    if (hot != 0 && IsCharacter(code) && hot == common::UpperAscii(code)) return at;
  }
  return std::nullopt;
}

void ChoiceList::RunChoice(platform::Console& console) {
  // An empty list leaves Selected and Cancelled as they were, and Next and Prev never divide by a
  // size of zero.
  if (lines_.empty()) return;
  const std::uint8_t kept_attr = console.text_attr();
  // A Selected above every Index would walk the ring for ever: one lap at most.
  for (std::size_t steps = 0; lines_[current_].Index < selected_ && steps < lines_.size();
       ++steps) {
    // If no Index is high enough, the full lap ends on the line it began with.
    current_ = Next(current_);
  }
  cancelled_ = false;
  Paint(console, lines_[current_].Item, lines_[current_].Item.HighAttr);
  for (bool open = true; open;) {
    const int code = KeyCode(console.ReadKey());
    switch (code) {
      case key_code::kEnter:
        selected_ = lines_[current_].Index;
        open = false;
        break;
      case key_code::kEsc:
        cancelled_ = true;
        open = false;
        break;
      case key_code::kUp:
        Highlight(console, Prev(current_));
        break;
      case key_code::kDown:
        Highlight(console, Next(current_));
        break;
      default:
        if (const std::optional<std::size_t> hot = WithHotKey(code)) {
          // The choice is taken without moving current_ or the highlight.
          selected_ = lines_[*hot].Index;
          open = false;
        }
        break;
    }
  }
  console.SetTextAttr(kept_attr);
}

}  // namespace talvcfg
