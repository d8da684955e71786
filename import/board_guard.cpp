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
  if (!place_.paths.users) return true;  // it cannot be opened either: the opening check says so
  if (!OpenBoard() || !TakeLock()) return false;
  // Even finishing an interrupted commit would replace files under the running board.
  if (BoardInUse()) return false;
  return SettleJournal();
}

bool ImportRun::OpenBoard() {
  // A file that does not open is refused by the opening check, in its turn; a link another
  // account made is refused at once, before the lock or a journal is looked at.
  opened_.user_files.Open(place_.paths);
  const change::RoleFiles roles = Roles();
  for (std::uint32_t role = 0; role < change::kRoleCount; ++role) {
    const int error = opened_.user_files.open_error(role);
    const std::string path = place_.NamedPath(role).value_or(change::RoleName(role));
    // A node that shares nothing of the file (DOS deny-all) refuses the open itself.
    if (error == platform::kErrorHeldElsewhere) return RefuseInUse(path);
    if (error != platform::kErrorForeignLink) continue;
    return Refuse({platform::kExitNoPermission,
                   "ERROR: " + path.substr(path.find_last_of('/') + 1) +
                       " is a link another account made; nothing was changed",
                   path + ": " + platform::FileErrorText(platform::kErrorForeignLink) +
                       "; it is not followed"});
  }
  // The lock and the journal lie beside the real USERS, where the open found it.
  std::string users = *place_.paths.users;
  if (roles[change::RoleUsers].handle >= 0) files_.PathOf(roles[change::RoleUsers].handle, &users);
  place_.journal_directory = platform::DirectoryOf(users);
  hold_.guard.emplace(files_, place_.journal_directory);
  if (output_.plan) {
    // The plan names the files where they lie.
    place_.targets = place_.paths;
    for (std::uint32_t role = 0; role < change::kRoleCount; ++role) {
      std::optional<std::string>& path = role == change::RoleUsers ? place_.targets.users
                                         : role == change::RoleInfo
                                             ? place_.targets.info
                                             : place_.targets.index[role - change::RoleIndexA];
      if (roles[role].handle >= 0) files_.PathOf(roles[role].handle, &*path);
    }
  }
  return true;
}

bool ImportRun::TakeLock() {
  // A dry run creates no lock file, but honours one that is there.
  const change::GuardFinding lock = hold_.guard->TakeLock(!output_.dry_run);
  if (lock.result == change::GuardLockBusy) {
    return Refuse({platform::kExitTempFail,
                   "ERROR: Another TALVORN is working on these PCBoard files",
                   hold_.guard->lock_path() + ": locked by another TALVORN run"});
  }
  if (lock.result == change::GuardLockRefused) {
    return Refuse({LockRefusalStatus(lock.error),
                   "ERROR: Can not take the run lock TALVORN.LCK; nothing was changed",
                   hold_.guard->lock_path() + ": " + platform::FileErrorText(lock.error)});
  }
  return true;
}

bool ImportRun::SettleJournal() {
  if (output_.dry_run) {
    // Settling an interrupted run changes the board: only a real run does that.
    if (hold_.guard->FindJournal().result == change::GuardJournalPending) {
      return Refuse({platform::kExitTempFail,
                     "ERROR: TALVORN.JNL shows an interrupted run; run talvorn without --dry-run "
                     "to settle it first; nothing was changed"});
    }
    return true;
  }
  const change::GuardFinding settled = hold_.guard->SettleJournal(Roles(), ::geteuid());
  hold_.recovery = settled.recovery;
  const std::string journal = hold_.guard->journal_path();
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
  const change::GuardFinding look = hold_.guard->LookForUsers(*probe_, Roles());
  if (look.result == change::GuardUseUnsure) return !UnsureOfUseAllowed();
  if (look.result != change::GuardInUse) return false;
  const std::optional<std::string> named = place_.NamedPath(look.held_role);
  RefuseInUse(named ? *named : look.held);
  return true;
}

bool ImportRun::RefuseInUse(const std::string& path) {
  return Refuse({platform::kExitTempFail,
                 "ERROR: " + path.substr(path.find_last_of('/') + 1) +
                     " is in use (PCBoard running?); nothing was changed",
                 path + ": open in another process"});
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
  if (!hold_.warned_unsure) {
    hold_.warned_unsure = true;
    WarningLine(console_, "WARNING: Can not tell whether PCBoard has its files open; going on");
    platform::Warn(services_, std::string("warning: ") + kWhy + "; going on as " +
                                  kUnsureUseSetting + "=1 asks");
  }
  return true;
}

void ImportRun::ShowRecovered() {
  if (!hold_.guard) {
    Refuse({platform::kExitNoInput, kOpenFailure, "USERS: its drive has no host directory"});
    return;
  }
  DrawRecovered(console_, hold_.recovery == change::RecoveryRolledBack  ? RecoveredRolledBack
                          : hold_.recovery == change::RecoveryDiscarded ? RecoveredDiscarded
                                                                        : RecoveredNothing);
}

change::RoleFiles ImportRun::Roles() const { return opened_.user_files.Roles(); }

std::optional<std::string> BoardPlace::NamedPath(std::uint32_t role) const {
  if (role == change::RoleUsers) return paths.users;
  if (role == change::RoleInfo) return paths.info;
  if (role >= change::RoleIndexA && role < change::kRoleCount)
    return paths.index[role - change::RoleIndexA];
  return std::nullopt;
}

platform::FileInfo ImportRun::UsersInfo() {
  platform::FileInfo info;
  const int users = Roles()[change::RoleUsers].handle;
  if (users < 0 || files_.Info(users, &info) != 0) info.mode = 0600;
  return info;
}

}  // namespace talvorn
