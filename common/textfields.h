// Fixed-width text fields of PCBoard's records: blank-filled character arrays without a length.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace common {

// "ABC" + 22 blanks -> "ABC"; only code 32 counts as a blank.
std::string FieldToText(std::span<const std::uint8_t> field);
// Blank-fills the field, then copies at most field.size() characters.
void TextToField(std::string_view text, std::span<std::uint8_t> field);
// "01-15-1995" -> "950115"; missing characters are simply absent.
std::string DateTextToPcbDate(std::string_view date_text);
// a..z -> A..Z; every other code unchanged: 'q' -> 'Q', 0x84 stays. For a char, a byte or a key
// code alike: the one upper case of the tree, since PCBoard's names compare in ASCII only.
template <typename Code>
constexpr Code UpperAscii(Code c) {
  return c >= 'a' && c <= 'z' ? static_cast<Code>(c - 'a' + 'A') : c;
}
// UpperAscii on every character.
std::string UpperCase(std::string_view text);

}  // namespace common
