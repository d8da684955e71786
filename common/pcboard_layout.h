// PCBoard's user files as byte layouts, the one description that TALVORN, QUENTRIX and the kit
// share: the 400-byte USERS record, the user information file's header and blocks, the 27-byte
// entries of PCBNDX.A..Z, and the lines of PCBOARD.DAT that name them. Numbers are little-endian
// (common/little_endian.h); only the fields the programs read or write are named, every other byte
// is carried through unchanged.
#pragma once

#include <cstddef>

namespace common {

// USERS: records counted from 1.
namespace users_offset {
inline constexpr std::size_t UserName = 0;                // 25 bytes, blank-padded
inline constexpr std::size_t Password = 49;               // 12 bytes, blank-padded
inline constexpr std::size_t ExpertMode = 98;             // one letter
inline constexpr std::size_t Protocol = 99;               // one character
inline constexpr std::size_t PackedFlags = 100;           // bits of UserFlags
inline constexpr std::size_t SecurityLevel = 107;         // unsigned 8-bit
inline constexpr std::size_t PageLength = 110;            // unsigned 8-bit
inline constexpr std::size_t ExpiryDate = 185;            // 6 digits YYMMDD
inline constexpr std::size_t ExpiredSecurityLevel = 191;  // unsigned 8-bit
inline constexpr std::size_t DeleteFlag = 224;            // "Y" or "N"
inline constexpr std::size_t InfoRecord = 385;            // 32-bit, 1-based block number
inline constexpr std::size_t SecondFlags = 389;           // bits of UserFlags2
}  // namespace users_offset
inline constexpr std::size_t kUsersRecordSize = 400;
inline constexpr std::size_t kUserNameWidth = 25;
inline constexpr std::size_t kPasswordWidth = 12;
inline constexpr std::size_t kPcbDateWidth = 6;
static_assert(users_offset::UserName + kUserNameWidth <= users_offset::Password);
static_assert(users_offset::InfoRecord + 4 == users_offset::SecondFlags);
static_assert(users_offset::SecondFlags + 1 <= kUsersRecordSize);

// The user information file: a 16-byte header, N table entries of 34 bytes, then the users'
// blocks of S bytes each, block k (from 1) beginning with its user's upper-case name in 25 bytes.
namespace info_offset {
inline constexpr std::size_t EntryCount = 10;  // 16-bit unsigned: table entries N
inline constexpr std::size_t BlockSize = 12;   // 32-bit unsigned: bytes S of one user block
}  // namespace info_offset
inline constexpr std::size_t kInfoHeaderSize = 16;
inline constexpr std::size_t kInfoEntrySize = 34;
static_assert(info_offset::BlockSize + 4 == kInfoHeaderSize);

// One entry of a name index file PCBNDX.A..Z.
namespace index_offset {
inline constexpr std::size_t RecordNumber = 0;  // 16-bit unsigned USERS record number, from 1
inline constexpr std::size_t Name = 2;          // 25 bytes, upper case, blank-padded
}  // namespace index_offset
inline constexpr std::size_t kIndexEntrySize = 27;
static_assert(index_offset::Name + kUserNameWidth == kIndexEntrySize);

// PCBOARD.DAT: text lines counted from 1; the lines the programs read.
namespace pcboard_dat_line {
inline constexpr int IndexDirectory = 28;   // the directory of PCBNDX.A..Z
inline constexpr int UsersFile = 29;        // USERS
inline constexpr int InfoFile = 180;        // the user information file
inline constexpr int UsersEncrypted = 219;  // "-1" when PCBoard keeps USERS encrypted
}  // namespace pcboard_dat_line

}  // namespace common
