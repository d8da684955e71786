// The configuration record's accessors and defaults.
#include "config/config_record.h"

#include <algorithm>

#include "common/little_endian.h"

namespace talvcfg {

// Translates between typed values and the record's fixed byte layout. Numbers pass through the
// little-endian helpers; texts are a length byte followed by characters, clamped to the field's
// capacity both when read and when written, so neither direction runs into the next field.
// Defaults starts from a zeroed record.
ConfigRecord ConfigRecord::Defaults(std::string_view default_ident) {
  ConfigRecord record;
  record.bytes_[config_offset::SiteEditable] = 1;
  record.bytes_[config_offset::Protocol] = '@';
  record.SetShortString(config_offset::IdentString, kIdentCapacity, default_ident);
  return record;
}

std::int16_t ConfigRecord::SiteNumber() const {
  return static_cast<std::int16_t>(common::ReadLe16(bytes_, config_offset::SiteNumber));
}

// The cast keeps the bit pattern: -2 is stored as FE FF, and SiteNumber turns it back into -2.
void ConfigRecord::SetSiteNumber(std::int16_t v) {
  common::WriteLe16(bytes_, config_offset::SiteNumber, static_cast<std::uint16_t>(v));
}

// A stored length above the capacity reads as the whole capacity: the record has no more room.
std::string ConfigRecord::ShortString(std::size_t offset, std::size_t capacity) const {
  const std::size_t length = std::min<std::size_t>(bytes_[offset], capacity);
  return std::string(reinterpret_cast<const char*>(&bytes_[offset + 1]), length);
}

void ConfigRecord::SetShortString(std::size_t offset, std::size_t capacity, std::string_view text) {
  const std::size_t length = std::min(text.size(), capacity);
  bytes_[offset] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, bytes_.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

}  // namespace talvcfg
