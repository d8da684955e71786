// The KOVA user record of USERS.KDB and USERS.NEW: 51 bytes, little-endian, and the entry that
// QUENTRIX keeps of it in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quentrix {

namespace kova_offset {
inline constexpr std::size_t NameLength = 0;      // 1 byte
inline constexpr std::size_t NameChars = 1;       // 35 bytes
inline constexpr std::size_t DateAdded = 36;      // packed date
inline constexpr std::size_t ExpiryDate = 40;     // packed date
inline constexpr std::size_t UserNumber = 44;     // scrambled, 4 bytes
inline constexpr std::size_t SecurityLevel = 48;  // 2 bytes
inline constexpr std::size_t Status = 50;         // 1 byte
}  // namespace kova_offset
inline constexpr std::size_t kKovaRecordSize = 51;
inline constexpr std::size_t kKovaNameRoom = 35;  // name bytes in the record
inline constexpr std::size_t kKovaNameMax = 25;   // name characters an entry keeps
static_assert(kova_offset::NameChars + kKovaNameRoom == kova_offset::DateAdded);
static_assert(kova_offset::Status + 1 == kKovaRecordSize);

using KovaRecord = std::array<std::uint8_t, kKovaRecordSize>;

struct KovaUserEntry {
  std::string Name;  // at most 25 characters
  std::int32_t ExpiryDate = 0;
  std::int32_t DateAdded = 0;
  std::array<std::uint8_t, 4> UserNumber{};  // kept scrambled
  std::uint16_t SecurityLevel = 0;
  std::uint8_t Status = 0;
  bool operator==(const KovaUserEntry&) const = default;
};

// Any 51 bytes are accepted; a stored name longer than 25 keeps its first 25.
KovaUserEntry ReadKovaRecord(std::span<const std::uint8_t, kKovaRecordSize> bytes);
// The same into an entry that is reused record after record.
void ReadKovaRecord(std::span<const std::uint8_t, kKovaRecordSize> bytes, KovaUserEntry& entry);
// Every byte is set; name bytes after the name are zero.
KovaRecord WriteKovaRecord(const KovaUserEntry& entry);
void WriteKovaRecord(const KovaUserEntry& entry, std::span<std::uint8_t, kKovaRecordSize> record);

}  // namespace quentrix
