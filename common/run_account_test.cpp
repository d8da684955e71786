// Which account a run takes, asked of a fake system that keeps what it was asked in order.
#include "common/run_account.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/testing/fake_system.h"

namespace common {
namespace {

constexpr char kBoard[] = "/srv/bbs/PCB/PCBOARD.DAT";

struct AccountCase {
  const char* what;
  std::uint32_t runs_as;
  const char* run_user;  // TALVORN_USER, or nullptr
  std::uint32_t owner;   // of kBoard; 99999: the name cannot be examined
  RunAccountResult expected;
  std::vector<std::string> asked;  // of the system, in order
};

TEST(RunAccount, RootTakesTheBoardOwnersAccountForGoodAndAnyOtherKeepsItsOwn) {
  const std::vector<AccountCase> cases = {
      {"not root", 1000, nullptr, 500, RunAccountKept, {}},
      {"not root, TALVORN_USER set", 1000, "bbs", 500, RunAccountKept, {}},
      {"root, a listed owner",
       0,
       nullptr,
       500,
       RunAccountTaken,
       {"owner of /srv/bbs/PCB/PCBOARD.DAT", "account of 500", "take 500:501 501,502",
        "not dumpable"}},
      {"root, an owner the database does not list",
       0,
       nullptr,
       700,
       RunAccountTaken,
       {"owner of /srv/bbs/PCB/PCBOARD.DAT", "account of 700", "take 700:600 600", "not dumpable"}},
      {"root, a board of root",
       0,
       nullptr,
       0,
       RunAccountKept,
       {"owner of /srv/bbs/PCB/PCBOARD.DAT"}},
      {"root, TALVORN_USER by name",
       0,
       "bbs",
       700,
       RunAccountTaken,
       {"take 500:501 501,502", "not dumpable"}},
      {"root, TALVORN_USER naming no account", 0, "nobody2", 500, RunAccountUnknown, {}},
      {"root, the name unexaminable",
       0,
       nullptr,
       99999,
       RunAccountNoOwner,
       {"owner of /srv/bbs/PCB/PCBOARD.DAT"}},
  };
  for (const AccountCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::testing::FakeSystem system;
    system.effective_user = c.runs_as;
    if (c.run_user) system.environment[kRunUserVariable] = c.run_user;
    if (c.owner != 99999) system.name_owners[kBoard] = {c.owner, 600};
    const platform::Account bbs{500, 501, {501, 502}};
    system.accounts["bbs"] = bbs;
    system.accounts["500"] = bbs;
    const RunAccount run = ActAsBoardOwner(system, kBoard);
    EXPECT_EQ(c.expected, run.result);
    EXPECT_EQ(c.asked, system.asked);
    EXPECT_EQ(c.expected == RunAccountTaken ? run.account.uid : c.runs_as, system.effective_user);
  }
}

TEST(RunAccount, AFailedChangeEndsTheRunAndStillKeepsTheProcessUndumpable) {
  platform::testing::FakeSystem system;
  system.effective_user = 0;
  system.name_owners[kBoard] = {500, 600};
  system.take_error = EPERM;
  const RunAccount run = ActAsBoardOwner(system, kBoard);
  EXPECT_EQ(RunAccountFailed, run.result);
  EXPECT_EQ("not dumpable", system.asked.back());
  EXPECT_EQ("taking user 500, group 600: Operation not permitted",
            RunAccountDiagnostic(run, kBoard));
  system.environment[kRunUserVariable] = "bbs2";
  EXPECT_EQ("TALVORN_USER=bbs2: names no account",
            RunAccountDiagnostic(ActAsBoardOwner(system, kBoard), kBoard));
}

}  // namespace
}  // namespace common
