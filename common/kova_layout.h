// KOVA's records as byte layouts, the one description that TALVORN, QUENTRIX and the kit share:
// the 51-byte user record of USERS.KDB and USERS.NEW, and the 11-byte fixed block of each user
// record of the transfer file USERS.KVA. Numbers are little-endian (common/little_endian.h),
// except the scrambled numbers, which the field codec reads most significant byte first.
#pragma once

#include <cstddef>

namespace common {

namespace kova_offset {
inline constexpr std::size_t NameLength = 0;      // 1 byte
inline constexpr std::size_t NameChars = 1;       // 35 bytes
inline constexpr std::size_t DateAdded = 36;      // packed date, 32-bit
inline constexpr std::size_t ExpiryDate = 40;     // packed date, 32-bit
inline constexpr std::size_t UserNumber = 44;     // scrambled, 4 bytes
inline constexpr std::size_t SecurityLevel = 48;  // 16-bit
inline constexpr std::size_t Status = 50;         // 1 byte
}  // namespace kova_offset
inline constexpr std::size_t kKovaRecordSize = 51;
inline constexpr std::size_t kKovaNameRoom = 35;  // name bytes in the record
inline constexpr std::size_t kKovaNameMax = 25;   // name characters an entry keeps
static_assert(kova_offset::NameChars + kKovaNameRoom == kova_offset::DateAdded);
static_assert(kova_offset::Status + 1 == kKovaRecordSize);

// The fixed block after a transfer user record's texts.
namespace fixed_offset {
inline constexpr std::size_t UserNumber = 0;     // scrambled number, 4 bytes
inline constexpr std::size_t SecurityLevel = 4;  // scrambled number, 2 bytes
inline constexpr std::size_t ExpiryDate = 6;     // scrambled number, 4 bytes: packed date
inline constexpr std::size_t Status = 10;        // scrambled number, 1 byte
}  // namespace fixed_offset
inline constexpr std::size_t kFixedBlockSize = 11;
static_assert(fixed_offset::Status + 1 == kFixedBlockSize);

}  // namespace common
