// --undo: the last run taken back from its undo record TALVORN.UND, when the board is exactly
// as that run left it; refused, changing nothing, otherwise.
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "change/commit.h"
#include "import/import_run.h"
#include "import/import_screen.h"
#include "import/run_log.h"
#include "platform/exit_status.h"

namespace talvorn {
namespace {

// Why the undo record may not be applied; nullopt when it may.
std::optional<common::Refusal> UndoRefusal(const change::UndoCheck& check,
                                           const std::string& record) {
  // Each case yields an exit status, a short error line and a detail line that starts with the
  // record's path.
  switch (check.result) {
    case change::UndoMissing:
      return common::Refusal{platform::kExitNoInput,
                             "ERROR: There is no TALVORN run to undo; nothing was changed",
                             record + ": No such file or directory"};
    case change::UndoUntrusted:
      return common::Refusal{
          platform::kExitDataError, "ERROR: TALVORN.UND is not TALVORN's own; nothing was changed",
          record +
              ": not a regular file owned by root or this account, or writable by "
              "others"};
    case change::UndoDamaged:
      return common::Refusal{platform::kExitDataError,
                             "ERROR: TALVORN.UND is damaged; nothing was changed",
                             record + ": " + change::JournalReadText(check.read)};
    // Builds the same texts as UndoDamaged, so the two can differ only in the reason
    // JournalReadText gives for check.read.
    case change::UndoImpossible:
      return common::Refusal{platform::kExitDataError,
                             "ERROR: TALVORN.UND is damaged; nothing was changed",
                             record + ": " + change::JournalReadText(check.read)};
    // check.roles says which files are concerned here and in UndoChanged; this case is about which
    // file a path names, UndoChanged about what the file holds.
    case change::UndoMoved: {
      const std::string names = change::RoleList(check.roles);
      return common::Refusal{
          platform::kExitDataError,
          "ERROR: " + names + " is not the file the last run changed; nothing was undone",
          record + ": " + names + " now names another file than the undo record's"};
    }
    case change::UndoChanged: {
      const std::string names = change::RoleList(check.roles);
      return common::Refusal{platform::kExitDataError,
                             "ERROR: " + names + " changed since the last run; nothing was undone",
                             record + ": " + names + " no longer hold what the last run wrote"};
    }
    // Leaving the switch means permission to undo, so a new UndoCheck result needs a case of its
    // own here or it would count as ready.
    case change::UndoReady:
      break;
  }
  return std::nullopt;
}

}  // namespace

// Takes the last run back when the board is exactly as that run left it.
void ImportRun::Undo() {
  // Without a USERS path there is no board to compare with the record, so this comes before the
  // record is looked at.
  if (!place_.paths.users) {
    Refuse({platform::kExitNoInput, kOpenFailure, "USERS: its drive has no host directory"});
    return;
  }
  const std::string record = place_.journal_directory + "/" + change::kUndoName;
  // Nothing has been written yet at this point. The effective user id is passed in because a
  // refusal depends on the record's owner being root or this account.
  const change::UndoCheck check =
      change::CheckUndo(files_, place_.journal_directory, Roles(), ::geteuid());
  if (std::optional<common::Refusal> refusal = UndoRefusal(check, record)) {
    Refuse(std::move(*refusal));
    return;
  }
  // This is the last gate before the board is written; a true result ends the undo, and no refusal
  // is raised here.
  if (BoardInUse()) return;
  // Works from the check made above, so the refusals must be settled before this call.
  change::CommitUndo(files_, place_.journal_directory, check, Roles(),
                     change::RecordLike(UsersInfo()));
  DrawUndone(console_);
  // The board is already restored here. A log that can't be written still ends in a refusal with
  // its own exit status, but the undo stands, and the text says so.
  if (!AppendUndoLog(files_, system_, place_.log_path)) {
    Refuse({platform::kExitCantCreate, "ERROR: LOG path does not exist",
            place_.log_path.value_or(settings_.config.LogPath()) +
                ": can not be opened or created; the run was undone, the undo is not logged"});
  }
}

}  // namespace talvorn
