// The board's guard, called by every program before it reads or changes the board: the run lock
// TALVORN.LCK beside USERS, the journal an interrupted TALVORN run left (settled, or only found),
// and the look for another program that holds the board's files open. Each step says what it
// found; what the operator sees of it is the program's own affair.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "change/commit.h"
#include "change/journal.h"
#include "change/run_lock.h"
#include "platform/file_system.h"
#include "platform/file_use.h"
#include "platform/system.h"

namespace change {

enum GuardResult {
  GuardClear,             // nothing in the way: the run goes on
  GuardLockBusy,          // another run (or a wrapper) holds the run lock
  GuardLockRefused,       // the lock file could not be opened or locked: error
  GuardJournalPending,    // a journal is there, and this run may not settle it
  GuardJournalUntrusted,  // a journal no run may act on: nothing was changed
  GuardJournalDamaged,    // whole, but not what a run writes: journal_read; nothing was changed
  GuardJournalMoved,      // a role names another file than the journal's: roles; nothing changed
  GuardJournalForeign,    // the board changed since the journal: roles; nothing was changed
  GuardInUse,             // another process has a file open: held_role, held
  GuardUseUnsure,         // the look for other holders could not be made completely
};

struct GuardFinding {
  GuardResult result = GuardClear;
  int error = 0;                            // GuardLockRefused: the error number
  std::vector<std::uint32_t> roles;         // GuardJournalMoved, GuardJournalForeign: the files
  std::uint32_t held_role = RoleUsers;      // GuardInUse: the file held (kRoleCount: none)
  std::string held;                         // GuardInUse: its path as the probe named it
  RecoveryResult recovery = RecoveryNone;   // SettleJournal: what was done
  JournalRead journal_read = JournalWhole;  // SettleJournal: the check a journal failed
};

class BoardGuard {
 public:
  // directory: USERS's own, where the lock and the journal lie.
  BoardGuard(platform::FileSystem& files, std::string directory);
  BoardGuard(const BoardGuard&) = delete;
  BoardGuard& operator=(const BoardGuard&) = delete;

  const std::string& directory() const { return directory_; }
  std::string lock_path() const { return Beside(kLockName); }
  std::string journal_path() const { return Beside(kJournalName); }

  // The run lock, exclusive, held until the guard goes. may_create false: a lock file that is
  // not there is left so and the run goes on without it (a run that must create no file).
  GuardFinding TakeLock(bool may_create = true);
  // The run lock shared, for a run that only reads the board: while a TALVORN holds it, tried
  // again every second for up to wait_seconds (0: once), then GuardLockBusy. Made when missing.
  GuardFinding TakeSharedLock(platform::System& system, int wait_seconds);
  // An interrupted run's journal rolled back, or one cut short removed; refused, changing
  // nothing, when it is not owned by root or running_uid (the account the run acts as), names
  // bytes no file held, names other files than `roles` holds open, or the board changed since.
  GuardFinding SettleJournal(const RoleFiles& roles, std::uint32_t running_uid);
  // GuardJournalPending when a journal is there: for a run that must change nothing.
  GuardFinding FindJournal();
  // Whether a process other than this one has one of the files open, asked through the run's
  // own handles.
  GuardFinding LookForUsers(platform::FileUseProbe& probe, const RoleFiles& roles);

 private:
  std::string Beside(const char* name) const {
    return directory_ + (directory_.ends_with('/') ? "" : "/") + name;
  }
  platform::FileSystem& files_;
  std::string directory_;
  RunLock lock_;
};

}  // namespace change
