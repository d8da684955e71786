// PCBoard's USERS record: 400 bytes, little-endian, record numbers counted from 1. Only the
// fields the import reads or writes are named; every other byte is carried through unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace talvorn {

namespace users_offset {
inline constexpr std::size_t UserName = 0;           // 25 bytes, blank-padded
inline constexpr std::size_t Password = 49;          // 12 bytes, blank-padded
inline constexpr std::size_t ExpertMode = 98;        // one letter
inline constexpr std::size_t Protocol = 99;          // one character
inline constexpr std::size_t PackedFlags = 100;      // bits of UserFlags
inline constexpr std::size_t SecurityLevel = 107;    // unsigned 8-bit
inline constexpr std::size_t PageLength = 110;       // unsigned 8-bit
inline constexpr std::size_t ExpiryDate = 185;       // 6 digits YYMMDD
inline constexpr std::size_t ExpiredSecurity = 191;  // unsigned 8-bit
inline constexpr std::size_t DeleteFlag = 224;       // "Y" or "N"
inline constexpr std::size_t InfoRecord = 385;       // 32-bit, 1-based block number
inline constexpr std::size_t SecondFlags = 389;      // bits of UserFlags2
}  // namespace users_offset
inline constexpr std::size_t kUsersRecordSize = 400;
inline constexpr std::size_t kNameWidth = 25;
inline constexpr std::size_t kPasswordWidth = 12;
inline constexpr std::size_t kPcbDateWidth = 6;
static_assert(users_offset::UserName + kNameWidth <= users_offset::Password);
static_assert(users_offset::SecondFlags + 1 <= kUsersRecordSize);
static_assert(users_offset::InfoRecord + 4 == users_offset::SecondFlags);

using UserRecord = std::array<std::uint8_t, kUsersRecordSize>;
using NameField = std::array<std::uint8_t, kNameWidth>;

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset);
void WriteLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);
std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset);
void WriteLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value);

// The 25 name bytes as they stand.
NameField UserNameField(const UserRecord& record);
// The stored name as text: trailing blanks removed ("SMITH" + 20 blanks -> "SMITH").
std::string UserNameText(const UserRecord& record);
// The text blank-filled into the name field, cut to 25.
void SetUserName(UserRecord& record, std::string_view name);
void SetPassword(UserRecord& record, std::string_view password);
void SetExpiryDate(UserRecord& record, std::string_view pcb_date);

// Removes trailing blanks (code 32 only).
std::string_view TrimTrailingBlanks(std::string_view text);

}  // namespace talvorn
