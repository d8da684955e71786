// The merge rules: the whole decision table, the site tag and the lookup key.
#include "import/merge_rules.h"

#include <gtest/gtest.h>

#include "common/accounts.h"
#include "common/dates.h"
#include "common/little_endian.h"
#include "common/textfields.h"
#include "import/testing/test_board.h"
#include "platform/testing/fake_system.h"

namespace talvorn {
namespace {

using testing::BoardBytes;
using testing::Fixed;
using testing::RecordAt;
using testing::Scrambled;

// The site addend enters the password for statuses 1 and 3 only: 1000123 + 12345 gives 1012468,
// while statuses 2 and 4 work from 1000123 alone.
constexpr std::uint32_t kAddend = 12345;
// Lies outside 2,000,000..2,999,999, so the name is not searched for a tag. A tagged row sends
// 2000123 instead, and its expected password still comes from 1000123, so the merge has to take
// the extra million off before it derives one.
constexpr std::int32_t kFolded = 1000123;

// Where the record's expiry lies against the fake clock's 15 March 2026: the day before, the same
// day, or in 2027. Today still counts as valid.
enum When { Past, Today, Future };
enum Level { KeepLevel, LevelS, LevelBasic };
// NumberPass is the plain decimal number, which a refresh with a new level writes; AccountPass
// runs the same number through DeriveAccountPassword, for resets and new users.
enum Pass { KeepPass, NumberPass, AccountPass };

// One situation and what it should lead to. The rows are filled by position, so a field added or
// moved here must be added or moved in every row of the table.
struct DecisionRow {
  const char* what;
  bool found;
  int status;
  When expiry;
  bool own_site;
  // Compared with stored_level to decide whether a refresh writes level and password: 30 against
  // 20 does, 20 against 20 does not.
  std::uint16_t security;     // S
  // Rows without a found user put 0 here, which has no effect because John Smith is then removed
  // from the board.
  std::uint8_t stored_level;  // the found user's level (basic is 5)
  // expected
  Level level;
  Pass pass;
  bool dated;     // expiry date written
  char deleted;   // delete flag afterwards: '-' unchanged, 'N', 'Y', 'X' (the configured one)
  // The five fields page length, protocol, expert mode and the two flag bytes; a refresh leaves
  // them as the user has them.
  bool defaults;  // configuration defaults written
  // In the order added, updated, moved, deleted, so {0, 0, 1, 1} is a user both moved and marked.
  // The fifth, read, stays 0 in every row: ApplyTransferRecord does not count the records it is
  // given.
  RunCounters counters;
  OutcomeAction action;  // what the report says
  OutcomeReason reason;
};

// The found user starts with level 20, password OLDPASS, delete flag "Y" and expiry 991231;
// the configuration has basic level 5 and the unusual delete flag "X" so that each source of a
// delete flag shows.
constexpr DecisionRow kDecisionTable[] = {
    // clang-format off
    {"status 0 touches even an expired demotable user", true, 0, Past, false, 30, 20, KeepLevel, KeepPass, false, '-', false, {}, OutcomeIgnored, ReasonStatusZero},
    {"refresh 1, new level: number password with addend", true, 1, Future, false, 30, 20, LevelS, NumberPass, true, 'N', false, {0, 1, 0, 0}, OutcomeRefreshed, ReasonNone},
    {"refresh 2, new level: number password without addend", true, 2, Future, false, 30, 20, LevelS, NumberPass, true, 'N', false, {0, 1, 0, 0}, OutcomeRefreshed, ReasonNone},
    {"refresh 1, same level: password kept", true, 1, Future, false, 20, 20, KeepLevel, KeepPass, true, 'N', false, {0, 1, 0, 0}, OutcomeRefreshed, ReasonNone},
    {"refresh 1, own site: level and password kept", true, 1, Future, true, 30, 20, KeepLevel, KeepPass, true, 'N', false, {0, 1, 0, 0}, OutcomeRefreshed, ReasonOwnSite},
    {"refresh 1 ending today is not expired", true, 1, Today, false, 30, 20, LevelS, NumberPass, true, 'N', false, {0, 1, 0, 0}, OutcomeRefreshed, ReasonNone},
    {"refresh 1 expired: demoted only", true, 1, Past, false, 30, 20, LevelBasic, KeepPass, false, '-', false, {0, 0, 1, 0}, OutcomeMoved, ReasonExpired},
    {"refresh 2 expired, already basic: nothing", true, 2, Past, true, 30, 5, KeepLevel, KeepPass, false, '-', false, {}, OutcomeUnchanged, ReasonAlreadyBasic},
    {"reset 3: level, account password with addend, defaults", true, 3, Future, false, 30, 20, LevelS, AccountPass, true, 'X', true, {0, 1, 0, 0}, OutcomeReset, ReasonNone},
    {"reset 4: account password without addend", true, 4, Future, false, 30, 20, LevelS, AccountPass, true, 'X', true, {0, 1, 0, 0}, OutcomeReset, ReasonNone},
    {"reset 3 ending today", true, 3, Today, false, 30, 20, LevelS, AccountPass, true, 'X', true, {0, 1, 0, 0}, OutcomeReset, ReasonNone},
    {"reset 3, own site: level and password kept", true, 3, Future, true, 30, 20, KeepLevel, KeepPass, true, 'X', true, {0, 1, 0, 0}, OutcomeReset, ReasonOwnSite},
    {"reset 3 expired: demoted", true, 3, Past, false, 30, 20, LevelBasic, KeepPass, false, '-', false, {0, 0, 1, 0}, OutcomeMoved, ReasonExpired},
    {"reset 3 expired, already basic: nothing", true, 3, Past, false, 30, 5, KeepLevel, KeepPass, false, '-', false, {}, OutcomeUnchanged, ReasonAlreadyBasic},
    {"reset 4 expired keeps its level", true, 4, Past, false, 30, 20, KeepLevel, KeepPass, false, '-', false, {}, OutcomeUnchanged, ReasonExpiredKeepsLevel},
    {"delete 5", true, 5, Future, false, 30, 20, KeepLevel, KeepPass, false, 'Y', false, {0, 0, 0, 1}, OutcomeDeleted, ReasonNone},
    {"delete 5 expired: demoted and marked", true, 5, Past, false, 30, 20, LevelBasic, KeepPass, false, 'Y', false, {0, 0, 1, 1}, OutcomeDeleted, ReasonExpired},
    {"delete 5 own site expired", true, 5, Past, true, 30, 20, LevelBasic, KeepPass, false, 'Y', false, {0, 0, 1, 1}, OutcomeDeleted, ReasonExpired},
    {"status 6 not expired: nothing", true, 6, Future, false, 30, 20, KeepLevel, KeepPass, false, '-', false, {}, OutcomeUnchanged, ReasonStatusUnknown},
    {"status 255 expired: demoted only", true, 255, Past, false, 30, 20, LevelBasic, KeepPass, false, '-', false, {0, 0, 1, 0}, OutcomeMoved, ReasonExpired},
    {"new user 1", false, 1, Future, false, 30, 0, LevelS, AccountPass, true, 'X', true, {1, 0, 0, 0}, OutcomeAdded, ReasonNone},
    {"new user 2 ending today", false, 2, Today, false, 30, 0, LevelS, AccountPass, true, 'X', true, {1, 0, 0, 0}, OutcomeAdded, ReasonNone},
    {"new user 3 with own-site tag", false, 3, Future, true, 30, 0, LevelS, AccountPass, true, 'X', true, {1, 0, 0, 0}, OutcomeAdded, ReasonOwnSite},
    {"new user 4", false, 4, Future, false, 30, 0, LevelS, AccountPass, true, 'X', true, {1, 0, 0, 0}, OutcomeAdded, ReasonNone},
    {"new user expired: nothing", false, 3, Past, false, 30, 0, KeepLevel, KeepPass, false, '-', false, {}, OutcomeNotFound, ReasonExpired},
    {"unknown user deleted: nothing", false, 5, Future, false, 30, 0, KeepLevel, KeepPass, false, '-', false, {}, OutcomeNotFound, ReasonNobodyToDelete},
    {"unknown user status 9 expired: nothing", false, 9, Past, false, 30, 0, KeepLevel, KeepPass, false, '-', false, {}, OutcomeNotFound, ReasonStatusUnknown},
    // clang-format on
};

// Site 7 matches the %007% tag the tests put on names, and basic level 5 differs from the levels
// 20 and 30, so a move shows. The flags, page length, protocol and expert mode are repeated as
// literals in the decision test's expected records; change them in both places.
talvcfg::ConfigRecord TestConfig() {
  talvcfg::ConfigRecord config = talvcfg::ConfigRecord::Defaults("");
  config.SetSiteNumber(7);
  config.SetBasicSecurity(5);
  config.SetDeleteFlag('X');
  config.SetPageLength(23);
  config.SetUserFlags(0x12);
  config.SetUserFlags2(0x81);
  config.SetProtocol('Z');
  config.SetExpertMode('Y');
  return config;
}

// Works out the expected password, sharing only the account derivation with the program. For
// status 1 and NumberPass it gives "1012468", for status 2 "1000123". KeepPass must not be passed:
// it would fall through to an account password.
std::string PasswordFor(Pass pass, int status) {
  const bool addend = status == 1 || status == 3;
  // Added as unsigned, where a sum past 32 bits wraps instead of being undefined, and then printed
  // as signed.
  const std::uint32_t x = static_cast<std::uint32_t>(kFolded) + (addend ? kAddend : 0);
  if (pass == NumberPass) return std::to_string(static_cast<std::int32_t>(x));
  return common::DeriveAccountPassword(x);
}

// Applies each row twice to images built from the same bytes, first without and then with an
// outcome, and compares the whole user record rather than single fields, so that a stray write
// anywhere in it fails the row.
TEST(MergeRules, DecisionTableRowByRow) {
  platform::testing::FakeSystem system;
  system.now = {2026, 3, 15, 0, 10, 0, 0, 0};
  const talvcfg::ConfigRecord config = TestConfig();
  for (const DecisionRow& row : kDecisionTable) {
    SCOPED_TRACE(row.what);
    talvkit::Installation board;
    // John Smith has to be record 2, since record 1 is kept whatever is asked.
    board.users = {{.name = "ADAM ABLE"},
                   {.name = "JOHN SMITH",
                    .password = "OLDPASS",
                    .security = row.stored_level,
                    .delete_flag = 'Y'},
                   {.name = "ZED ZULU"}};
    // Zed Zulu moves up to record 2, so a user added to this board becomes record 3.
    if (!row.found) board.users.erase(board.users.begin() + 1);
    pcboard::PcboardBytes before = BoardBytes(board);
    pcboard::PcboardImage image(before);
    const std::int32_t expiry = common::DateTextToPacked(row.expiry == Past    ? "03-14-2026"
                                                         : row.expiry == Today ? "03-15-2026"
                                                                               : "04-01-2027");
    // The tag is only looked for with a number from 2,000,000 to 2,999,999, so name and number
    // change together: "John Smith%007%" goes with 2000123.
    const std::string name = row.own_site ? "John Smith%007%" : "John Smith";
    const std::int32_t number = row.own_site ? kFolded + 1000000 : kFolded;
    const MergeContext context{config, kAddend, system};
    RunCounters counters;
    EXPECT_EQ(ApplyDone,
              ApplyTransferRecord(context, image, Scrambled(name),
                                  Fixed(number, row.security, expiry, row.status), counters));
    EXPECT_EQ(row.counters, counters);

    // Asked for its outcome, the same record makes the same change and says what it did.
    pcboard::PcboardImage told(before);
    RunCounters told_counters;
    RecordOutcome outcome;
    ApplyTransferRecord(context, told, Scrambled(name),
                        Fixed(number, row.security, expiry, row.status), told_counters, &outcome);
    EXPECT_EQ(counters, told_counters);
    EXPECT_EQ(image.users(), told.users());
    EXPECT_EQ(row.action, outcome.action);
    EXPECT_EQ(row.reason, outcome.reason);
    EXPECT_EQ("JOHN SMITH", outcome.name);
    EXPECT_EQ(static_cast<std::uint32_t>(row.status), outcome.status);
    // The flag follows the counter and not the action: an expired user who is deleted reports
    // OutcomeDeleted and is moved as well.
    EXPECT_EQ(row.counters.moved == 1, outcome.moved);
    // Status 0 ends before the lookup, so the outcome has no record number or before values even
    // though the user is on the board.
    const bool acted_on = row.found && row.status != 0;
    const std::uint32_t record = acted_on ? 2u : (outcome.action == OutcomeAdded ? 3u : 0u);
    EXPECT_EQ(record, outcome.record);
    if (acted_on) {
      EXPECT_EQ(std::optional<std::uint8_t>(row.stored_level), outcome.security_before);
      EXPECT_EQ(std::optional<std::string>("991231"), outcome.expiry_before);
    } else {
      EXPECT_FALSE(outcome.security_before || outcome.expiry_before);
    }
    if (record != 0) {
      const pcboard::UserRecord after = RecordAt(told.users(), record);
      // Checked for unchanged users too: the after values are what the record holds now, equal to
      // the before ones when nothing was written.
      EXPECT_EQ(std::optional<std::uint8_t>(after[common::users_offset::SecurityLevel]),
                outcome.security_after);
      EXPECT_EQ(std::optional<std::string>(pcboard::ExpiryDateText(after)), outcome.expiry_after);
    } else {
      EXPECT_FALSE(outcome.security_after || outcome.expiry_after);
    }

    const std::string pcb_date = common::DateTextToPcbDate(common::PackedToDateText(expiry));
    if (row.found) {
      // Starts from the record as it was and applies only what the row names, so all other bytes
      // must come through unchanged.
      pcboard::UserRecord expected = RecordAt(before.users, 2);
      if (row.level == LevelS) expected[common::users_offset::SecurityLevel] = row.security & 0xFF;
      if (row.level == LevelBasic) expected[common::users_offset::SecurityLevel] = 5;
      if (row.pass != KeepPass) pcboard::SetPassword(expected, PasswordFor(row.pass, row.status));
      if (row.dated) pcboard::SetExpiryDate(expected, pcb_date);
      if (row.defaults) {
        expected[common::users_offset::PackedFlags] = 0x12;
        expected[common::users_offset::SecondFlags] = 0x81;
        expected[common::users_offset::PageLength] = 23;
        expected[common::users_offset::Protocol] = 'Z';
        expected[common::users_offset::ExpertMode] = 'Y';
      }
      if (row.deleted != '-') expected[common::users_offset::DeleteFlag] = row.deleted;
      EXPECT_EQ(expected, RecordAt(image.users(), 2));
      EXPECT_EQ(before.users.size(), image.users().size());
      EXPECT_FALSE(image.info_changed());
      continue;
    }
    if (row.counters.added == 0) {
      // Nothing may even be marked as changed, which comparing the bytes alone would not show.
      EXPECT_FALSE(image.users_changed() || image.info_changed());
      EXPECT_EQ(before.users, image.users());
      continue;
    }
    // A new user: zeros but for the named fields, the name stored in upper case.
    ASSERT_EQ(before.users.size() + common::kUsersRecordSize, image.users().size());
    pcboard::UserRecord expected{};
    pcboard::SetUserName(expected, "JOHN SMITH");
    pcboard::SetPassword(expected, PasswordFor(AccountPass, row.status));
    expected[common::users_offset::SecurityLevel] = row.security & 0xFF;
    pcboard::SetExpiryDate(expected, pcb_date);
    // Only an added user gets the basic level here as well; for a found user the comparison above
    // requires this field to stay as it was.
    expected[common::users_offset::ExpiredSecurityLevel] = 5;
    expected[common::users_offset::DeleteFlag] = 'X';
    expected[common::users_offset::PackedFlags] = 0x12;
    expected[common::users_offset::SecondFlags] = 0x81;
    expected[common::users_offset::PageLength] = 23;
    expected[common::users_offset::Protocol] = 'Z';
    expected[common::users_offset::ExpertMode] = 'Y';
    // The new user's info record follows those of the two users already there, hence 3.
    common::WriteLe32(expected, common::users_offset::InfoRecord, 3);
    EXPECT_EQ(expected, RecordAt(image.users(), 3));
    // The index has to know the new user at once, or a second record for the same name in one run
    // would add him again.
    EXPECT_EQ(std::optional<std::uint32_t>(3), image.FindUser("JOHN SMITH"));
  }
}

// USERS record 1 is the sysop's own: whatever a transfer record that finds it asks, the record
// stays as it is and no counter moves; the outcome shows it as found.
TEST(MergeRules, SysopsOwnRecordIsKeptWhateverTheTransferRecordAsks) {
  platform::testing::FakeSystem system;
  system.now = {2026, 3, 15, 0, 10, 0, 0, 0};
  const talvcfg::ConfigRecord config = TestConfig();
  const MergeContext context{config, kAddend, system};
  const std::int32_t past = common::DateTextToPacked("03-14-2026");
  const std::int32_t later = common::DateTextToPacked("04-01-2027");
  // Twenty combinations; status, expiry and tag must make no difference, so the expected values
  // below depend on none of them.
  for (const std::uint8_t status : {1, 2, 3, 4, 5}) {
    for (const bool expired : {false, true}) {
      for (const bool tagged : {false, true}) {
        SCOPED_TRACE(std::to_string(status) + (expired ? " expired" : "") +
                     (tagged ? " site-tagged" : ""));
        talvkit::Installation board;
        // Deleted, so that a refresh would clear the flag; a level a move or reset would change.
        board.users = {{.name = "SYSOP", .security = 110, .delete_flag = 'Y'},
                       {.name = "JOHN SMITH"}};
        const pcboard::PcboardBytes before = BoardBytes(board);
        pcboard::PcboardImage image(before);
        RunCounters counters;
        RecordOutcome outcome;
        EXPECT_EQ(ApplyDone,
                  ApplyTransferRecord(
                      context, image, Scrambled(tagged ? "Sysop%007%" : "sysop"),
                      Fixed(tagged ? 2000001 : 1000001, 30, expired ? past : later, status),
                      counters, &outcome));
        EXPECT_EQ(RunCounters{}, counters);
        EXPECT_FALSE(image.users_changed());
        EXPECT_EQ(before.users, image.users());
        EXPECT_EQ(OutcomeKept, outcome.action);
        EXPECT_EQ(ReasonSysopRecord, outcome.reason);
        EXPECT_EQ(1u, outcome.record);
        EXPECT_EQ("SYSOP", outcome.name);
        EXPECT_FALSE(outcome.moved || outcome.removed);
        EXPECT_EQ(std::optional<std::uint8_t>(110), outcome.security_before);
        // Both sides are filled, with the same values: nullopt would say there was no such user.
        EXPECT_EQ(outcome.security_before, outcome.security_after);
        EXPECT_EQ(std::optional<std::string>("991231"), outcome.expiry_before);
        EXPECT_EQ(outcome.expiry_before, outcome.expiry_after);
      }
    }
  }
}

// A removal is a user found live and marked for deletion or moved to basic security; marking an
// already deleted user again, or moving one, removes nobody.
TEST(MergeRules, RemovedIsSaidOfLiveUsersOnly) {
  platform::testing::FakeSystem system;
  system.now = {2026, 3, 15, 0, 10, 0, 0, 0};
  const talvcfg::ConfigRecord config = TestConfig();
  const MergeContext context{config, kAddend, system};
  const std::int32_t past = common::DateTextToPacked("03-14-2026");
  const std::int32_t later = common::DateTextToPacked("04-01-2027");
  // The user's level is 20 and the basic one 5, so with the statuses used here a past expiry
  // brings a move; delete_flag then tells whether that removes somebody.
  struct RemovedCase {
    const char* what;
    char delete_flag;
    std::uint8_t status;
    std::int32_t expiry;
    bool removed;
  };
  const RemovedCase cases[] = {
      {"live, marked for deletion", 'N', 5, later, true},
      {"live, moved to basic", 'N', 1, past, true},
      {"live, moved and marked", 'N', 5, past, true},
      {"live, refreshed", 'N', 1, later, false},
      {"live, reset", 'N', 3, later, false},
      {"deleted, marked again", 'Y', 5, later, false},
      {"deleted, moved to basic", 'Y', 3, past, false},
  };
  for (const RemovedCase& c : cases) {
    SCOPED_TRACE(c.what);
    talvkit::Installation board;
    board.users = {{.name = "SYSOP"},
                   {.name = "JOHN SMITH", .security = 20, .delete_flag = c.delete_flag}};
    pcboard::PcboardImage image(BoardBytes(board));
    RunCounters counters;
    RecordOutcome outcome;
    ApplyTransferRecord(context, image, Scrambled("John Smith"),
                        Fixed(kFolded, 30, c.expiry, c.status), counters, &outcome);
    EXPECT_EQ(c.removed, outcome.removed);
  }
}

// 300 is 256 + 44. The level comparison uses all 16 bits, so 300 differs from the stored 44 and
// the refresh writes a password; the byte stored is 44 again. Comparing low bytes instead would
// leave the old password in place.
TEST(MergeRules, SecurityAbove255DiffersButStoresItsLowByte) {
  platform::testing::FakeSystem system;
  system.now = {2026, 3, 15, 0, 10, 0, 0, 0};
  talvkit::Installation board;
  board.users = {{.name = "SYSOP"}, {.name = "JOHN SMITH", .security = 44}};
  pcboard::PcboardImage image(testing::BoardBytes(board));
  const talvcfg::ConfigRecord config = TestConfig();
  RunCounters counters;
  ApplyTransferRecord({config, kAddend, system}, image, Scrambled("john smith"),
                      Fixed(kFolded, 300, common::DateTextToPacked("01-01-2030"), 2), counters);
  const pcboard::UserRecord record = RecordAt(image.users(), 2);
  EXPECT_EQ(44, record[common::users_offset::SecurityLevel]);
  EXPECT_EQ("1000123",
            common::FieldToText(std::span(record).subspan(common::users_offset::Password, 12)));
}

// A run that passes midnight holds each record against the date when it is applied.
TEST(MergeRules, TodayIsReadForEveryRecordSoARunPastMidnightSeesTheNewDay) {
  platform::testing::FakeSystem system;
  system.now = {2026, 3, 15, 0, 23, 59, 59, 99};
  talvkit::Installation board;
  board.users = {{.name = "SYSOP"},
                 {.name = "ANNA ABLE", .security = 30},
                 {.name = "BERT BOND", .security = 30}};
  pcboard::PcboardImage image(testing::BoardBytes(board));
  const talvcfg::ConfigRecord config = TestConfig();
  // Both calls share this context and with it the day cache, so a cached day that outlived
  // midnight would leave Bert Bond refreshed.
  const MergeContext context{config, kAddend, system};
  const std::int32_t ends_today = common::DateTextToPacked("03-15-2026");
  RunCounters counters;
  ApplyTransferRecord(context, image, Scrambled("anna able"), Fixed(kFolded, 30, ends_today, 1),
                      counters);
  EXPECT_EQ((RunCounters{0, 1, 0, 0}), counters);  // refreshed: it ends today
  system.now = {2026, 3, 16, 1, 0, 0, 0, 1};
  ApplyTransferRecord(context, image, Scrambled("bert bond"), Fixed(kFolded, 30, ends_today, 1),
                      counters);
  EXPECT_EQ((RunCounters{0, 1, 1, 0}), counters);  // expired by now: moved to basic
}

TEST(MergeRules, EmptyNameChangesNothing) {
  platform::testing::FakeSystem system;
  system.now = {2026, 3, 15, 0, 10, 0, 0, 0};
  talvkit::Installation board;
  board.users = {{.name = "JOHN SMITH"}};
  pcboard::PcboardImage image(testing::BoardBytes(board));
  const talvcfg::ConfigRecord config = TestConfig();
  RunCounters counters;
  // The third name is empty only after its tag is cut off, which 2000001 allows, so the test for
  // an empty name has to come after the tag is removed. Status 3 would add a user if one of them
  // got past it.
  for (const char* name : {"", "     ", "%007%"}) {
    RecordOutcome outcome;
    ApplyTransferRecord({config, kAddend, system}, image, Scrambled(name),
                        Fixed(2000001, 30, common::DateTextToPacked("01-01-2030"), 3), counters,
                        &outcome);
    EXPECT_EQ(OutcomeIgnored, outcome.action);
    EXPECT_EQ(ReasonEmptyName, outcome.reason);
  }
  EXPECT_EQ(RunCounters{}, counters);
  EXPECT_FALSE(image.users_changed() || image.info_changed());
}

struct TagCase {
  const char* name;
  std::int32_t number;
  const char* stripped;
  bool own_site;
};
// In "SM%07%ITH" the "%" and the four characters "07%I" go, leaving "SMTH"; without the second "%"
// those four read "07I", which names no site. In "A%1%B%7%" the four are "1%B%", which leaves
// "A7%", and that rest is not searched again. The numbers 2000000 and 2999999 are the ends of the
// tag range, 1999999 and 3000000 the first ones outside it.
constexpr TagCase kTagCases[] = {
    {"SMITH%007%", 2000123, "SMITH", true},
    {"SMITH%7%", 2000123, "SMITH", true},     // the name ends sooner: fewer removed
    {"SMITH% 7%", 2999999, "SMITH", true},    // leading blank skipped
    {"SMITH%008%", 2000123, "SMITH", false},  // another site
    {"SMITH%0071", 2000000, "SMITH", false},  // no second "%"
    {"SM%07%ITH", 2000123, "SMTH", false},    // "07I" is not a number
    {"A%1%B%7%", 2000000, "A7%", false},      // only the first tag counts
    {"SMITH%007%", 1000123, "SMITH%007%", false},
    {"SMITH%007%", 3000000, "SMITH%007%", false},
    {"SMITH%007%", 1999999, "SMITH%007%", false},
    {"SMITH", 2000123, "SMITH", false},
};

TEST(MergeRules, SiteTagIsStrippedAndNamesTheSite) {
  for (const TagCase& c : kTagCases) {
    SCOPED_TRACE(c.name);
    // Site 7 is passed throughout, so "008" loses its tag just as "007" does but is not the own
    // site.
    const TaggedName tagged = StripSiteTag(c.name, c.number, 7);
    EXPECT_EQ(c.stripped, tagged.name);
    EXPECT_EQ(c.own_site, tagged.own_site);
  }
}

TEST(MergeRules, LookupKeyIsTheStoredFormOfTheName) {
  // Leading blanks are part of the stored name, only trailing ones go.
  EXPECT_EQ("  JOE SMITH", LookupKey("  Joe Smith  "));
  // The cut comes before the trim: 3 letters and 22 blanks fill the 25 characters, "xyz" falls
  // off, and only then are the blanks trailing. Trimming first would leave "ABC" with 22 blanks.
  EXPECT_EQ("ABC", LookupKey("abc" + std::string(22, ' ') + "xyz"));
  EXPECT_EQ("ABCDEFGHIJKLMNOPQRSTUVWXY", LookupKey("abcdefghijklmnopqrstuvwxyz01"));
  // A byte above 127 passes through as it is while the x after it is raised.
  EXPECT_EQ("\x84X", LookupKey("\x84x"));
  EXPECT_EQ("", LookupKey("    "));
}

}  // namespace
}  // namespace talvorn
