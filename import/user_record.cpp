// Little-endian accessors and the text fields of the USERS record.
#include "import/user_record.h"

#include <algorithm>

#include "common/textfields.h"

namespace talvorn {

// The caller must leave four bytes from offset on, since span indexing is not checked. Each byte
// is widened before its shift, because a plain byte becomes a signed int and 0x80 << 24 would not
// fit it. 78 56 34 12 reads as 0x12345678.
std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

void WriteLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    // The cast keeps the low eight bits of the shifted value, so 0x12345678 is stored as 78 56 34
    // 12.
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // No widening is needed: the largest result, 0xFFFF, fits an int.
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void WriteLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

NameField UserNameField(const UserRecord& record) {
  NameField name;
  std::copy_n(record.begin() + users_offset::UserName, kNameWidth, name.begin());
  return name;
}

std::string UserNameText(const UserRecord& record) {
  return common::FieldToText(std::span(record).subspan(users_offset::UserName, kNameWidth));
}

void SetUserName(UserRecord& record, std::string_view name) {
  common::TextToField(name, std::span(record).subspan(users_offset::UserName, kNameWidth));
}

void SetPassword(UserRecord& record, std::string_view password) {
  common::TextToField(password, std::span(record).subspan(users_offset::Password, kPasswordWidth));
}

// The span covers bytes 185 to 190, right up to ExpiredSecurity at 191. The text is not checked
// for being a date.
void SetExpiryDate(UserRecord& record, std::string_view pcb_date) {
  common::TextToField(pcb_date, std::span(record).subspan(users_offset::ExpiryDate, kPcbDateWidth));
}

// The result points into the caller's text and lives no longer than it. A text of blanks only
// comes back empty.
std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace talvorn
