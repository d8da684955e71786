// What one user record of the transfer file does to PCBoard's user base: nothing, a new user,
// a refresh or reset of a known user, a move to the basic security level, or a delete mark;
// and the counters of the run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/dates.h"
#include "common/kova_layout.h"
#include "config/config_record.h"
#include "pcboard/user_files.h"
#include "platform/system.h"

namespace talvorn {

using FixedBlock = std::array<std::uint8_t, common::kFixedBlockSize>;

// The status code of a transfer record: what the KOVA side asks for the user. A refresh or reset
// "with addend" derives the password from the user number plus the site addend, one "without"
// from the user number alone. Codes 6 to 255 have no action of their own.
enum TransferStatus : std::uint8_t {
  StatusIgnore = 0,                // the record is skipped, no lookup
  StatusRefreshWithAddend = 1,     // refresh an active user
  StatusRefreshWithoutAddend = 2,  // refresh an active user
  StatusResetWithAddend = 3,       // reset an active user
  StatusResetWithoutAddend = 4,    // reset an active user; an expired one keeps the level
  StatusDelete = 5,                // mark the user for deletion
};

// Wide enough never to wrap, whatever the transfer file holds.
struct RunCounters {
  std::int64_t added = 0;
  std::int64_t updated = 0;
  std::int64_t moved = 0;  // to basic security
  std::int64_t deleted = 0;
  std::int64_t read = 0;
  bool operator==(const RunCounters&) const = default;
};

struct MergeContext {
  const talvcfg::ConfigRecord& config;
  std::uint32_t site_addend = 0;
  platform::System& system;          // today's date, read for each record
  mutable common::DayCache today{};  // the date is read for every record
};

struct TaggedName {
  std::string name;
  bool tagged = false;  // a site tag was removed
  bool own_site = false;
};

// For user numbers 2,000,000..2,999,999 a "%" and the four characters after it are removed; a
// second "%" among those four makes the rest a site number. "SMITH%007%" at site 7 -> "SMITH",
// own site. Other user numbers keep the name as it is.
TaggedName StripSiteTag(std::string name, std::int32_t user_number, std::int16_t site_number);

// The name as the index files and USERS hold it: cut to 25, trailing blanks removed,
// upper-cased. "  Joe Smith  " -> "  JOE SMITH".
std::string LookupKey(std::string_view name);

enum ApplyResult {
  ApplyDone,
  ApplyUsersFull,  // a new user would need a record number the index cannot hold
};

// What one record did, for the per-user report: never a password or a site addend.
enum OutcomeAction {
  OutcomeIgnored,    // StatusIgnore or an empty name: no lookup
  OutcomeAdded,      // a new user, at `record`
  OutcomeRefreshed,  // StatusRefreshWithAddend, StatusRefreshWithoutAddend
  OutcomeReset,      // StatusResetWithAddend, StatusResetWithoutAddend
  OutcomeMoved,      // moved to basic security, nothing else
  OutcomeDeleted,    // marked for deletion (after a move when `moved`)
  OutcomeUnchanged,  // found, nothing written
  OutcomeNotFound,   // not found, nobody added
  OutcomeUsersFull,  // a new user would not fit: the run is refused
  OutcomeKept,       // found at kSysopRecord, which no transfer record changes
};

enum OutcomeReason {
  ReasonNone,
  ReasonStatusZero,
  ReasonEmptyName,
  ReasonExpired,
  ReasonExpiredKeepsLevel,  // StatusResetWithoutAddend: an expired user keeps the level
  ReasonAlreadyBasic,       // expired, the level is already the basic one
  ReasonOwnSite,            // own-site tag: level and password kept
  ReasonOtherSite,          // a site tag of another site (removed from the name)
  ReasonNobodyToDelete,     // StatusDelete for a user who is not there
  ReasonStatusUnknown,      // 6 to 255: no action of their own
  ReasonSysopRecord,        // OutcomeKept
};

struct RecordOutcome {
  OutcomeAction action = OutcomeIgnored;
  OutcomeReason reason = ReasonNone;
  bool moved = false;  // moved to basic security on the way
  // A user found live (delete flag not set) was marked for deletion or moved to basic security.
  bool removed = false;
  std::string name;          // as stored: cut to 25, upper-cased, site tag removed
  std::uint32_t status = 0;  // a TransferStatus, or 6 to 255
  std::uint32_t record = 0;  // USERS record number; 0 when none
  // Before and after; nullopt where there is no user (not found, or before an addition).
  std::optional<std::uint8_t> security_before, security_after;
  std::optional<std::string> expiry_before, expiry_after;  // YYMMDD as stored
  bool operator==(const RecordOutcome&) const = default;
};

// USERS record 1 is the sysop's own: a transfer record that finds it leaves it as it is, so that
// a KOVA side gone wrong can not lock the sysop out of the board's sysop functions.
inline constexpr std::uint32_t kSysopRecord = 1;

// When `outcome` is given it is filled with what the record did; the decisions are the same.
ApplyResult ApplyTransferRecord(const MergeContext& context, pcboard::UserFiles& files,
                                std::string_view scrambled_name, const FixedBlock& fixed,
                                RunCounters& counters, RecordOutcome* outcome = nullptr);

}  // namespace talvorn
