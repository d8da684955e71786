// Fixed-width fields: the text stands at the start, blanks (code 32 only) fill the rest.
#include "common/textfields.h"

#include <algorithm>

namespace common {

std::string FieldToText(std::span<const std::uint8_t> field) {
  std::size_t length = field.size();
  while (length > 0 && field[length - 1] == ' ') --length;
  // A field of blanks alone ends with length 0 and gives an empty string. Blanks between words
  // stay, because the loop stops at the first other byte from the end.
  return std::string(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(length));
}

void TextToField(std::string_view text, std::span<std::uint8_t> field) {
  std::fill(field.begin(), field.end(), static_cast<std::uint8_t>(' '));
  // Longer text is cut here without any report, and no terminator is stored.
  const std::size_t count = std::min(text.size(), field.size());
  std::copy_n(text.begin(), count, field.begin());
}

std::string DateTextToPcbDate(std::string_view date_text) {
  auto copy = [&](std::size_t pos, std::size_t count) {  // pos counts from 1
    // The check comes first because substr throws when its start lies past the end. With
    // "01-15-199", position 9 still yields "9".
    return pos > date_text.size() ? std::string_view{} : date_text.substr(pos - 1, count);
  };
  std::string pcb_date(copy(9, 2));
  pcb_date += copy(1, 2);
  pcb_date += copy(4, 2);
  return pcb_date;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

}  // namespace common
