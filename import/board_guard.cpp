// The board's guard before a run reads or changes it: the run lock, the journal an interrupted
// run left (settled, or refused when it is not TALVORN's own or the board changed since), and the
// look for another program that holds PCBoard's user files open.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

}  // namespace

bool ImportRun::PrepareBoard() {
  if (!paths_.users) return true;  // it cannot be opened either: the opening check says so
  if (!FindTargets() || !TakeLock()) return false;
  // Even finishing an interrupted commit would replace files under the running board.
  if (BoardInUse()) return false;
  return SettleJournal();
}

bool ImportRun::FindTargets() {
  std::string unresolved;
  const std::optional<pcboard::UserFilePaths> targets =
      pcboard::RealTargets(files_, paths_, &unresolved);
  if (!targets) {
    std::string real;
    const int error = files_.RealPath(unresolved, &real);
    return Refuse(OpenStatus(error),
                  "ERROR: Can not follow " + unresolved + " to its file; nothing was changed",
                  unresolved + ": " + (error != 0 ? std::strerror(error) : "can not be followed"));
  }
  targets_ = *targets;
  journal_directory_ = platform::DirectoryOf(*targets_.users);
  return true;
}

bool ImportRun::TakeLock() {
  lock_.emplace(files_);
  int lock_error = 0;
  // A dry run creates no lock file, but honours one that is there.
  const change::LockResult lock = lock_->Acquire(journal_directory_, &lock_error, !dry_run_);
  if (lock == change::LockBusy) {
    return Refuse(platform::kExitTempFail,
                  "ERROR: Another TALVORN is working on these PCBoard files",
                  journal_directory_ + "/" + change::kLockName + ": locked by another TALVORN run");
  }
  if (lock == change::LockRefused) {
    return Refuse(platform::kExitTempFail,
                  "ERROR: Can not take the run lock TALVORN.LCK; nothing was changed",
                  lock_->path() + ": " + platform::FileErrorText(lock_error));
  }
  return true;
}

bool ImportRun::SettleJournal() {
  if (dry_run_) {
    // Settling an interrupted run changes the board: only a real run does that.
    platform::FileInfo info;
    if (files_.Stat(journal_directory_ + "/" + change::kJournalName, &info) == 0) {
      return Refuse(platform::kExitTempFail,
                    "ERROR: TALVORN.JNL shows an interrupted run; run talvorn without --dry-run "
                    "to settle it first; nothing was changed");
    }
    return true;
  }
  const change::Recovery recovery =
      change::RecoverJournal(files_, journal_directory_, Roles(), ::geteuid(), UsersInfo().uid);
  const std::string journal = journal_directory_ + "/" + change::kJournalName;
  if (recovery.result == change::RecoveryUntrusted) {
    return Refuse(platform::kExitDataError,
                  "ERROR: TALVORN.JNL is not TALVORN's own; check the board, then remove it",
                  journal +
                      ": not a regular file owned by root, this account or USERS's owner, "
                      "or writable by others; nothing was changed");
  }
  if (recovery.result == change::RecoveryForeign) {
    const std::string names = change::RoleList(recovery.roles);
    return Refuse(platform::kExitDataError,
                  "ERROR: " + names + " changed after an interrupted run; check the board",
                  journal + ": " + names +
                      " hold changes the interrupted run did not make; nothing was rolled "
                      "back; check the board, then remove the journal");
  }
  return true;
}

bool ImportRun::BoardInUse() {
  if (probe_ == nullptr) return false;
  std::vector<std::string> named;
  std::vector<std::string> targets;
  auto add = [&](const std::optional<std::string>& path, const std::optional<std::string>& real) {
    if (!path || !real) return;
    named.push_back(*path);
    targets.push_back(*real);
  };
  add(paths_.users, targets_.users);
  add(paths_.info, targets_.info);
  for (std::size_t i = 0; i < paths_.index.size(); ++i) add(paths_.index[i], targets_.index[i]);
  const std::optional<std::string> held = probe_->FirstHeldElsewhere(targets);
  if (!held) return !UnsureOfUseAllowed();
  const std::size_t at =
      static_cast<std::size_t>(std::find(targets.begin(), targets.end(), *held) - targets.begin());
  const std::string& path = at < named.size() ? named[at] : *held;
  Refuse(platform::kExitTempFail,
         "ERROR: " + path.substr(path.find_last_of('/') + 1) +
             " is in use (PCBoard running?); nothing was changed",
         path + ": open in another process");
  return true;
}

bool ImportRun::UnsureOfUseAllowed() {
  if (probe_->LastLookWasComplete()) return true;
  constexpr const char* kWhy =
      "can not tell whether another program has PCBoard's files open: no lease (not the files' "
      "owner) and the processes of other accounts are hidden";
  if (system_.Environment(kUnsureUseSetting).value_or("") != "1") {
    Refuse(platform::kExitTempFail,
           "ERROR: Can not tell whether PCBoard has its files open; nothing was changed",
           std::string(kWhy) + "; set " + kUnsureUseSetting + "=1 to go on regardless");
    return false;
  }
  if (!warned_unsure_) {
    warned_unsure_ = true;
    WarningLine(console_, "WARNING: Can not tell whether PCBoard has its files open; going on");
    if (!outcome_.diagnostic.empty()) outcome_.diagnostic += '\n';
    outcome_.diagnostic +=
        std::string("warning: ") + kWhy + "; going on as " + kUnsureUseSetting + "=1 asks";
  }
  return true;
}

change::RolePaths ImportRun::Roles() const {
  change::RolePaths roles;
  roles[change::RoleUsers] = targets_.users;
  roles[change::RoleInfo] = targets_.info;
  for (std::size_t i = 0; i < targets_.index.size(); ++i)
    roles[change::RoleIndexA + i] = targets_.index[i];
  return roles;
}

platform::FileInfo ImportRun::UsersInfo() {
  platform::FileInfo info;
  if (files_.Stat(*targets_.users, &info) != 0) info.mode = 0600;
  return info;
}

}  // namespace talvorn
