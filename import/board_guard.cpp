// What TALVORN makes of the board's guard (change/board_guard.h) before a run reads or changes the
// board: the user files opened once, the run lock, the journal an interrupted run left (settled,
// or refused when it is not TALVORN's own, names other files or the board changed since), the look
// for another program that holds PCBoard's user files open; each finding as its screen line,
// stderr line and status.
#include "change/board_guard.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "change/commit.h"
#include "import/import_run.h"
#include "import/import_screen.h"
#include "platform/dos_path.h"
#include "platform/exit_status.h"

namespace talvorn {
namespace {

// The sysop's setting that lets a run go on when the "board in use" look could not be made
// completely; without it such a run is refused.
constexpr const char* kUnsureUseSetting = "TALVORN_ALLOW_UNSURE_IN_USE";

// A lock file the account may not make or open, or a link or a FIFO at its name, stays so until
// someone acts: the account may not use it. Only a full disk or a full lock table may pass.
int LockRefusalStatus(int error) {
  return error == ENOSPC || error == EDQUOT || error == ENOLCK ? platform::kExitTempFail
                                                               : platform::kExitNoPermission;
}

}  // namespace

bool ImportRun::PrepareBoard() {
  if (!paths_.users) return true;  // it cannot be opened either: the opening check says so
  if (!OpenBoard() || !TakeLock()) return false;
  // Even finishing an interrupted commit would replace files under the running board.
  if (BoardInUse()) return false;
  return SettleJournal();
}

bool ImportRun::OpenBoard() {
  // A file that does not open is refused by the opening check, in its turn; a link another
  // account made is refused at once, before the lock or a journal is looked at.
  user_files_.Open(paths_);
  const change::RoleFiles roles = Roles();
  for (std::uint32_t role = 0; role < change::kRoleCount; ++role) {
    if (user_files_.open_error(role) != platform::kErrorForeignLink) continue;
    const std::string path = NamedPath(role).value_or(change::RoleName(role));
    return Refuse({platform::kExitNoPermission,
                   "ERROR: " + path.substr(path.find_last_of('/') + 1) +
                       " is a link another account made; nothing was changed",
                   path + ": " + platform::FileErrorText(platform::kErrorForeignLink) +
                       "; it is not followed"});
  }
  // The lock and the journal lie beside the real USERS, where the open found it.
  std::string users = *paths_.users;
  if (roles[change::RoleUsers].handle >= 0) files_.PathOf(roles[change::RoleUsers].handle, &users);
  journal_directory_ = platform::DirectoryOf(users);
  guard_.emplace(files_, journal_directory_);
  if (plan_) {
    // The plan names the files where they lie.
    targets_ = paths_;
    for (std::uint32_t role = 0; role < change::kRoleCount; ++role) {
      std::optional<std::string>& path = role == change::RoleUsers ? targets_.users
                                         : role == change::RoleInfo
                                             ? targets_.info
                                             : targets_.index[role - change::RoleIndexA];
      if (roles[role].handle >= 0) files_.PathOf(roles[role].handle, &*path);
    }
  }
  return true;
}

bool ImportRun::TakeLock() {
  // A dry run creates no lock file, but honours one that is there.
  const change::GuardFinding lock = guard_->TakeLock(!dry_run_);
  if (lock.result == change::GuardLockBusy) {
    return Refuse({platform::kExitTempFail,
                   "ERROR: Another TALVORN is working on these PCBoard files",
                   guard_->lock_path() + ": locked by another TALVORN run"});
  }
  if (lock.result == change::GuardLockRefused) {
    return Refuse({LockRefusalStatus(lock.error),
                   "ERROR: Can not take the run lock TALVORN.LCK; nothing was changed",
                   guard_->lock_path() + ": " + platform::FileErrorText(lock.error)});
  }
  return true;
}

bool ImportRun::SettleJournal() {
  if (dry_run_) {
    // Settling an interrupted run changes the board: only a real run does that.
    if (guard_->FindJournal().result == change::GuardJournalPending) {
      return Refuse({platform::kExitTempFail,
                     "ERROR: TALVORN.JNL shows an interrupted run; run talvorn without --dry-run "
                     "to settle it first; nothing was changed"});
    }
    return true;
  }
  const change::GuardFinding settled = guard_->SettleJournal(Roles(), ::geteuid());
  recovery_ = settled.recovery;
  const std::string journal = guard_->journal_path();
  if (settled.result == change::GuardJournalUntrusted) {
    return Refuse({platform::kExitDataError,
                   "ERROR: TALVORN.JNL is not TALVORN's own; check the board, then remove it",
                   journal + ": not a regular file owned by root or this account, "
                             "or writable by others; nothing was changed"});
  }
  if (settled.result == change::GuardJournalDamaged) {
    return Refuse(
        {platform::kExitDataError, "ERROR: TALVORN.JNL is damaged; check the board, then remove it",
         journal + ": " + change::JournalReadText(settled.journal_read) + "; nothing was changed"});
  }
  if (settled.result == change::GuardJournalMoved) {
    const std::string names = change::RoleList(settled.roles);
    return Refuse(
        {platform::kExitDataError,
         "ERROR: " + names + " is not the file the interrupted run changed; check the board",
         journal + ": " + names +
             " now names another file than the journal's; nothing was rolled "
             "back"});
  }
  if (settled.result == change::GuardJournalForeign) {
    const std::string names = change::RoleList(settled.roles);
    return Refuse({platform::kExitDataError,
                   "ERROR: " + names + " changed after an interrupted run; check the board",
                   journal + ": " + names +
                       " hold changes the interrupted run did not make; nothing was rolled "
                       "back; check the board, then remove the journal"});
  }
  return true;
}

bool ImportRun::BoardInUse() {
  if (probe_ == nullptr) return false;
  const change::GuardFinding look = guard_->LookForUsers(*probe_, Roles());
  if (look.result == change::GuardUseUnsure) return !UnsureOfUseAllowed();
  if (look.result != change::GuardInUse) return false;
  const std::optional<std::string> named = NamedPath(look.held_role);
  const std::string& path = named ? *named : look.held;
  Refuse({platform::kExitTempFail,
          "ERROR: " + path.substr(path.find_last_of('/') + 1) +
              " is in use (PCBoard running?); nothing was changed",
          path + ": open in another process"});
  return true;
}
bool ImportRun::UnsureOfUseAllowed() {
  constexpr const char* kWhy =
      "can not tell whether another program has PCBoard's files open: no lease (not the files' "
      "owner) and the processes of other accounts are hidden";
  // The account may not see the other accounts' processes; that does not pass by itself.
  if (system_.Environment(kUnsureUseSetting).value_or("") != "1") {
    Refuse({platform::kExitNoPermission,
            "ERROR: Can not tell whether PCBoard has its files open; nothing was changed",
            std::string(kWhy) + "; set " + kUnsureUseSetting + "=1 to go on regardless"});
    return false;
  }
  if (!warned_unsure_) {
    warned_unsure_ = true;
    WarningLine(console_, "WARNING: Can not tell whether PCBoard has its files open; going on");
    platform::Warn(services_, std::string("warning: ") + kWhy + "; going on as " +
                                  kUnsureUseSetting + "=1 asks");
  }
  return true;
}

void ImportRun::ShowRecovered() {
  if (!guard_) {
    Refuse({platform::kExitNoInput, kOpenFailure, "USERS: its drive has no host directory"});
    return;
  }
  DrawRecovered(console_, recovery_ == change::RecoveryRolledBack  ? RecoveredRolledBack
                          : recovery_ == change::RecoveryDiscarded ? RecoveredDiscarded
                                                                   : RecoveredNothing);
}

change::RoleFiles ImportRun::Roles() const { return user_files_.Roles(); }

std::optional<std::string> ImportRun::NamedPath(std::uint32_t role) const {
  if (role == change::RoleUsers) return paths_.users;
  if (role == change::RoleInfo) return paths_.info;
  if (role >= change::RoleIndexA && role < change::kRoleCount)
    return paths_.index[role - change::RoleIndexA];
  return std::nullopt;
}

platform::FileInfo ImportRun::UsersInfo() {
  platform::FileInfo info;
  const int users = Roles()[change::RoleUsers].handle;
  if (users < 0 || files_.Info(users, &info) != 0) info.mode = 0600;
  return info;
}

}  // namespace talvorn
