// Taking the run lock for an export, and each refusal as its screen line, stderr line and status.
#include "export/board_lock.h"

#include <cerrno>
#include <string>

#include "export/export_driver.h"
#include "export/export_screen.h"
#include "platform/exit_status.h"

namespace quentrix {
namespace {

constexpr const char* kSettleFirst =
    "an interrupted TALVORN run must be settled first: run talvorn --recover";

// The wait in seconds, or nullopt when the setting is not a whole number from 0 to the most.
std::optional<int> LockWait(platform::System& system) {
  const std::optional<std::string> text = system.Environment(kLockWaitSetting);
  if (!text) return kDefaultLockWait;
  if (text->empty() || text->size() > 6) return std::nullopt;
  int seconds = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  if (seconds > kMaxLockWait) return std::nullopt;
  return seconds;
}

// The message row emptied of the waiting line.
void ClearMessageRow(platform::Console& console) {
  console.GotoXY(1, kMessageRow);
  console.Write(std::string(platform::kScreenColumns - 1, ' '));
  console.GotoXY(1, kMessageRow);
}

}  // namespace

std::optional<common::Refusal> GuardBoard(platform::Services& services,
                                          std::optional<change::BoardGuard>& guard) {
  platform::Console& console = services.console;
  std::string users;
  // The lock and the journal lie beside the file TALVORN changes: USERS's real one.
  if (services.files.RealPath(kPcbUsersName, &users) != 0) return std::nullopt;
  const std::optional<int> wait = LockWait(services.system);
  if (!wait) {
    const std::string setting = kLockWaitSetting;
    return common::Refusal{
        platform::kExitConfig, "ERROR: " + setting + " is not a number of seconds",
        setting + "=" + services.system.Environment(kLockWaitSetting).value_or("") +
            ": not a whole number of seconds from 0 to " + std::to_string(kMaxLockWait)};
  }
  guard.emplace(services.files, platform::DirectoryOf(users));
  change::GuardFinding lock = guard->TakeSharedLock(services.system, 0);
  if (lock.result == change::GuardLockBusy && *wait > 0) {
    console.GotoXY(1, kMessageRow);
    console.Write("TALVORN is updating USERS; waiting up to " + std::to_string(*wait) +
                  " seconds...");
    console.Flush();
    lock = guard->TakeSharedLock(services.system, *wait);
    ClearMessageRow(console);
  }
  if (lock.result == change::GuardLockBusy) {
    return common::Refusal{platform::kExitTempFail,
                           "ERROR: TALVORN is still updating USERS; nothing was changed",
                           guard->lock_path() + ": still locked by a TALVORN run after " +
                               std::to_string(*wait) + " seconds; nothing was changed"};
  }
  if (lock.result == change::GuardLockRefused) {
    // As for TALVORN: a full disk or a lock table passes; a lock file it may not make does not.
    const bool passes = lock.error == ENOSPC || lock.error == EDQUOT || lock.error == ENOLCK;
    return common::Refusal{passes ? platform::kExitTempFail : platform::kExitNoPermission,
                           "ERROR: Can not take the run lock TALVORN.LCK; nothing was changed",
                           guard->lock_path() + ": " + platform::FileErrorText(lock.error)};
  }
  // Under the lock no TALVORN is writing: a journal is what an interrupted run left, and the
  // board may be half written.
  if (guard->FindJournal().result == change::GuardJournalPending) {
    return common::Refusal{platform::kExitTempFail, kSettleFirst,
                           guard->journal_path() + ": " + kSettleFirst};
  }
  return std::nullopt;
}

}  // namespace quentrix
