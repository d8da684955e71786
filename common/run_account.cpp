// Choosing and taking the account of a run started as root.
#include "common/run_account.h"

#include <cstring>

namespace common {

RunAccount ActAsBoardOwner(platform::System& system, const std::string& board_file) {
  RunAccount run;
  if (system.EffectiveUser() != 0) return run;
  const std::optional<std::string> named = system.Environment(kRunUserVariable);
  if (named && !named->empty()) {
    run.named = *named;
    const std::optional<platform::Account> account = system.FindAccount(*named);
    if (!account) {
      run.result = RunAccountUnknown;
      return run;
    }
    run.account = *account;
  } else {
    platform::NameOwner owner;
    if (const int error = system.OwnerOfName(board_file, &owner)) {
      run.result = RunAccountNoOwner;
      run.error = error;
      return run;
    }
    // A board root owns keeps root: its account's groups are not looked up (a lookup can read
    // the account files and load name services, most of a small run's start).
    if (owner.uid == 0) return run;
    run.account = system.AccountOf(owner.uid, owner.gid);
  }
  if (run.account.uid == 0) return run;
  run.error = system.TakeAccount(run.account);
  run.result = run.error == 0 ? RunAccountTaken : RunAccountFailed;
  // Taken or not, nothing of the key read so far may reach a core file or the account's reach.
  system.KeepOutOfCoreDumps();
  return run;
}

std::string RunAccountDiagnostic(const RunAccount& run, const std::string& board_file) {
  switch (run.result) {
    case RunAccountUnknown:
      return std::string(kRunUserVariable) + "=" + run.named + ": names no account";
    case RunAccountNoOwner:
      return board_file + ": " + std::strerror(run.error) + " (its owner could not be found)";
    case RunAccountFailed:
      return "taking user " + std::to_string(run.account.uid) + ", group " +
             std::to_string(run.account.gid) + ": " + std::strerror(run.error);
    default:
      return {};
  }
}

}  // namespace common
