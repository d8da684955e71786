// Reading and writing the 51-byte KOVA user record field by field.
#include "export/kova_record.h"

#include <algorithm>

namespace quentrix {
namespace {

std::uint32_t Get32(std::span<const std::uint8_t, kKovaRecordSize> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void Put32(std::span<std::uint8_t, kKovaRecordSize> b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

KovaUserEntry ReadKovaRecord(std::span<const std::uint8_t, kKovaRecordSize> bytes) {
  KovaUserEntry entry;
  ReadKovaRecord(bytes, entry);
  return entry;
}

void ReadKovaRecord(std::span<const std::uint8_t, kKovaRecordSize> bytes, KovaUserEntry& entry) {
  using namespace kova_offset;
  const std::size_t length = std::min<std::size_t>(bytes[NameLength], kKovaNameMax);
  entry.Name.assign(reinterpret_cast<const char*>(bytes.data() + NameChars), length);
  entry.DateAdded = static_cast<std::int32_t>(Get32(bytes, DateAdded));
  entry.ExpiryDate = static_cast<std::int32_t>(Get32(bytes, ExpiryDate));
  std::copy_n(bytes.begin() + UserNumber, 4, entry.UserNumber.begin());
  entry.SecurityLevel =
      static_cast<std::uint16_t>(bytes[SecurityLevel] | bytes[SecurityLevel + 1] << 8);
  entry.Status = bytes[Status];
}

KovaRecord WriteKovaRecord(const KovaUserEntry& entry) {
  KovaRecord record;
  WriteKovaRecord(entry, record);
  return record;
}

void WriteKovaRecord(const KovaUserEntry& entry, std::span<std::uint8_t, kKovaRecordSize> record) {
  using namespace kova_offset;
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  const std::size_t length = std::min(entry.Name.size(), kKovaNameMax);
  record[NameLength] = static_cast<std::uint8_t>(length);
  std::copy_n(entry.Name.begin(), length, record.begin() + NameChars);
  Put32(record, DateAdded, static_cast<std::uint32_t>(entry.DateAdded));
  Put32(record, ExpiryDate, static_cast<std::uint32_t>(entry.ExpiryDate));
  std::copy(entry.UserNumber.begin(), entry.UserNumber.end(), record.begin() + UserNumber);
  record[SecurityLevel] = static_cast<std::uint8_t>(entry.SecurityLevel);
  record[SecurityLevel + 1] = static_cast<std::uint8_t>(entry.SecurityLevel >> 8);
  record[Status] = entry.Status;
}

}  // namespace quentrix
