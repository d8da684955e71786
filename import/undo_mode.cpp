// --undo: the last run taken back from its undo record TALVORN.UND, when the board is exactly
// as that run left it; refused, changing nothing, otherwise.
#include <unistd.h>

#include <string>

#include "import/commit.h"
#include "import/import_run.h"
#include "import/import_screen.h"
#include "import/run_log.h"
#include "platform/exit_status.h"

namespace talvorn {

// Takes the last run back when the board is exactly as that run left it.
void ImportRun::Undo() {
  if (!targets_.users) {
    Refuse(platform::kExitNoInput, kOpenFailure, "USERS: its drive has no host directory");
    return;
  }
  const std::string record = journal_directory_ + "/" + kUndoName;
  const UndoCheck check =
      CheckUndo(files_, journal_directory_, Roles(), ::geteuid(), UsersInfo().uid);
  switch (check.result) {
    case UndoMissing:
      Refuse(platform::kExitNoInput, "ERROR: There is no TALVORN run to undo; nothing was changed",
             record + ": No such file or directory");
      return;
    case UndoUntrusted:
      Refuse(platform::kExitDataError,
             "ERROR: TALVORN.UND is not TALVORN's own; nothing was changed",
             record +
                 ": not a regular file owned by root, this account or USERS's owner, or "
                 "writable by others");
      return;
    case UndoDamaged:
      Refuse(platform::kExitDataError, "ERROR: TALVORN.UND is damaged; nothing was changed",
             record + ": cut short or not an undo record");
      return;
    case UndoChanged: {
      const std::string names = RoleList(check.roles);
      Refuse(platform::kExitDataError,
             "ERROR: " + names + " changed since the last run; nothing was undone",
             record + ": " + names + " no longer hold what the last run wrote");
      return;
    }
    case UndoReady:
      break;
  }
  if (BoardInUse()) return;
  CommitUndo(files_, journal_directory_, check.record, Roles(), RecordLike(UsersInfo()));
  DrawUndone(console_);
  if (!AppendUndoLog(files_, system_, log_path_)) {
    Refuse(platform::kExitCantCreate, "ERROR: LOG path does not exist",
           log_path_.value_or(config_.LogPath()) +
               ": can not be opened or created; the run was undone, the undo is not logged");
  }
}

}  // namespace talvorn
