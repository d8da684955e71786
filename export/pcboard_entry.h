// Making a KOVA user entry from one 400-byte PCBoard USERS record: the capitalised name, a new
// scrambled user number, the expiry date with its century, today as the date added, the security
// level that applies today and the status from the delete flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/random.h"
#include "export/kova_record.h"

namespace quentrix {

// The fields of a USERS record that the export reads.
namespace pcb_user_offset {
inline constexpr std::size_t UserName = 0;                // 25 characters, blank-padded
inline constexpr std::size_t SecurityLevel = 107;         // 1 byte
inline constexpr std::size_t ExpiryDate = 185;            // 6 digits YYMMDD
inline constexpr std::size_t ExpiredSecurityLevel = 191;  // 1 byte
inline constexpr std::size_t DeleteFlag = 224;            // "N": not marked for deletion
}  // namespace pcb_user_offset
inline constexpr std::size_t kPcbUserRecordSize = 400;
inline constexpr std::size_t kPcbNameWidth = 25;
inline constexpr std::size_t kPcbDateWidth = 6;
static_assert(pcb_user_offset::DeleteFlag < kPcbUserRecordSize);

// First character upper case; then a letter is lowered, and any other character leaves itself
// alone and upper-cases the one after it. ASCII letters only.
// "JOHN  SMITH" -> "John  smith"; "MARY-ANN O'NEIL" -> "Mary-Ann O'Neil"
std::string CapitaliseName(std::string_view name);

// A PCBoard date YYMMDD as a packed date with the century: 60..99 -> 19YY, 00..59 -> 20YY.
// "991231" -> packed 12-31-1999; "591231" -> 12-31-2059; zeros, blanks or no number -> 0
std::int32_t PcbExpiryToPacked(std::span<const std::uint8_t, kPcbDateWidth> yymmdd);

// The entry for one PCBoard user. today is the packed date of the run's clock; random draws the
// new user number.
KovaUserEntry MakeEntryFromPcbUser(std::span<const std::uint8_t, kPcbUserRecordSize> record,
                                   std::int32_t today, common::Random& random);

}  // namespace quentrix
