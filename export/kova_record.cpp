// Reading and writing the 51-byte KOVA user record field by field.
#include "export/kova_record.h"

#include <algorithm>

#include "common/little_endian.h"

namespace quentrix {

// Turns a 51-byte record into an entry and back, with dates and level in little-endian order. The
// forms that return a value only wrap those that fill storage given by the caller, which lets a
// loop reuse one entry or buffer. Reading and writing back changes nothing but the name, which is
// cut to 25 characters with zeros after it.
KovaUserEntry ReadKovaRecord(std::span<const std::uint8_t, common::kKovaRecordSize> bytes) {
  KovaUserEntry entry;
  ReadKovaRecord(bytes, entry);
  return entry;
}

void ReadKovaRecord(std::span<const std::uint8_t, common::kKovaRecordSize> bytes,
                    KovaUserEntry& entry) {
  using namespace common::kova_offset;
  // The length byte can hold up to 255, so it is limited before it is used to read the name.
  const std::size_t length = std::min<std::size_t>(bytes[NameLength], common::kKovaNameMax);
  entry.Name.assign(reinterpret_cast<const char*>(bytes.data() + NameChars), length);
  entry.DateAdded = static_cast<std::int32_t>(common::ReadLe32(bytes, DateAdded));
  entry.ExpiryDate = static_cast<std::int32_t>(common::ReadLe32(bytes, ExpiryDate));
  // The number stays as its four stored bytes, still scrambled.
  std::copy_n(bytes.begin() + UserNumber, 4, entry.UserNumber.begin());
  entry.SecurityLevel = common::ReadLe16(bytes, SecurityLevel);
  entry.Status = bytes[Status];
}

KovaRecord WriteKovaRecord(const KovaUserEntry& entry) {
  KovaRecord record;
  WriteKovaRecord(entry, record);
  return record;
}

void WriteKovaRecord(const KovaUserEntry& entry,
                     std::span<std::uint8_t, common::kKovaRecordSize> record) {
  using namespace common::kova_offset;
  // Clearing comes first because the buffer may hold an earlier record and a short name writes
  // only its own characters.
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  // Cutting a longer name here keeps it from running into the fields behind it.
  const std::size_t length = std::min(entry.Name.size(), common::kKovaNameMax);
  record[NameLength] = static_cast<std::uint8_t>(length);
  std::copy_n(entry.Name.begin(), length, record.begin() + NameChars);
  common::WriteLe32(record, DateAdded, static_cast<std::uint32_t>(entry.DateAdded));
  common::WriteLe32(record, ExpiryDate, static_cast<std::uint32_t>(entry.ExpiryDate));
  std::copy(entry.UserNumber.begin(), entry.UserNumber.end(), record.begin() + UserNumber);
  common::WriteLe16(record, SecurityLevel, entry.SecurityLevel);
  record[Status] = entry.Status;
}

}  // namespace quentrix
