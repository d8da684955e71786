// Making a KOVA user entry from one 400-byte PCBoard USERS record: the capitalised name, a new
// scrambled user number, the expiry date with its century, today as the date added, the security
// level that applies today and the status from the delete flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/dates.h"
#include "common/pcboard_layout.h"
#include "common/random.h"
#include "export/kova_record.h"

namespace quentrix {

// First character upper case; then a letter is lowered, and any other character leaves itself
// alone and upper-cases the one after it. ASCII letters only.
// "JOHN  SMITH" -> "John  smith"; "MARY-ANN O'NEIL" -> "Mary-Ann O'Neil"
std::string CapitaliseName(std::string_view name);

// A PCBoard date YYMMDD as a packed date with the century: 60..99 -> 19YY, 00..59 -> 20YY.
// "991231" -> packed 12-31-1999; "591231" -> 12-31-2059; zeros, blanks or no number -> 0
std::int32_t PcbExpiryToPacked(std::span<const std::uint8_t, common::kPcbDateWidth> yymmdd);

// A packed date with its day number, for comparing.
using DatedPacked = common::PackedDay;
DatedPacked WithDayNumber(std::int32_t packed);
// PcbExpiryToPacked and its day number. Six digits, the usual case, are worked out in integers
// (the text conversions would cost more than the rest of the entry); anything else goes through
// the text conversions. Both give the same for every input.
DatedPacked PcbExpiry(std::span<const std::uint8_t, common::kPcbDateWidth> yymmdd);

// The entry for one PCBoard user. today is the run's clock as a packed date; random draws the
// new user number.
KovaUserEntry MakeEntryFromPcbUser(std::span<const std::uint8_t, common::kUsersRecordSize> record,
                                   const DatedPacked& today, common::Random& random);
// The same into an entry that is reused user after user, so that its name keeps its room.
void MakeEntryFromPcbUser(std::span<const std::uint8_t, common::kUsersRecordSize> record,
                          const DatedPacked& today, common::Random& random, KovaUserEntry& entry);
// The same with the new user number (1000000..1999999) already drawn.
void MakeEntryFromPcbUser(std::span<const std::uint8_t, common::kUsersRecordSize> record,
                          const DatedPacked& today, std::int32_t user_number, KovaUserEntry& entry);
// The user name field without its trailing blanks: the entry's name before it is capitalised,
// and so, upper-cased, its key.
std::span<const std::uint8_t> PcbUserName(
    std::span<const std::uint8_t, common::kUsersRecordSize> record);

}  // namespace quentrix
