// Changing PCBoard's files in place through the rollback journal TALVORN.JNL beside USERS:
// the journal is on disk before the first byte changes, the changes are written and flushed,
// and the journal then becomes the undo record TALVORN.UND of the last run. A journal found at
// the next start rolls the board back; talvorn --undo applies the undo record the same way.
//
// The states of a commit, the flush that ends each, and what the next start does after a crash
// (a kill or a power cut) in each; the crash tests are named after the flush they hold:
//   1. Old board, no journal. Ends when the journal is written and flushed with its directory
//      (JournalIsOnDiskBeforeTheFirstBoardWrite). Next start: no journal, or one cut short or
//      failing a checksum, removed: no board file was written after it.
//   2. Journalled: the changes are written in place. Ends when every file touched is flushed
//      (BoardIsFlushedBeforeTheCommitPoint). Next start: the old bytes written back and
//      flushed before the journal is removed (OldBytesAreFlushedBeforeTheJournalIsRemoved);
//      a file changed since, or another file at a role's name, stops it.
//   3. Written: the journal is renamed to the undo record, the commit point. Ends when the
//      directory is flushed (CommitPointIsFlushedBeforeTheUndoRecordIsTrusted). Next start:
//      the journal (rolled back as in 2) or the undo record (nothing to do).
//   4. New board; the undo record of the last run is what --undo trusts.
// An undo is a commit of the record's old bytes under a journal of its own, whose commit point
// is the journal's removal, flushed; the undo record is removed after it. One that a crash
// leaves behind no longer matches the board and is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "change/journal.h"
#include "platform/file_system.h"

namespace change {

inline constexpr const char* kJournalName = "TALVORN.JNL";
inline constexpr const char* kUndoName = "TALVORN.UND";

// Who the journal and the undo record are made for: USERS's owner and group, and USERS's mode
// without any write bit for group or others (they hold passwords, and no other account may
// plant what a later run acts on).
platform::FileInfo RecordLike(const platform::FileInfo& users);

// Writes the journal, the changes in place, then renames the journal to the undo record (the
// commit point) and flushes the directory. A failure is the run-time error report; what was
// written is rolled back at the next start.
void CommitInPlace(platform::FileSystem& files, const std::string& directory,
                   const ChangeSet& changes, const RoleFiles& roles,
                   const platform::FileInfo& record_like);

enum RecoveryResult {
  RecoveryNone,        // no journal
  RecoveryRolledBack,  // an interrupted run was taken back
  RecoveryDiscarded,   // a journal cut short or damaged: nothing had been written after it
  RecoveryUntrusted,   // a journal this run may not act on: nothing was changed
  RecoveryDamaged,     // whole, but not what a run writes: nothing was changed
  RecoveryMoved,       // a role's name leads to another file than the journal's: nothing changed
  RecoveryForeign,     // files changed since the journal was written: nothing was changed
};

struct Recovery {
  RecoveryResult result = RecoveryNone;
  std::vector<std::uint32_t> roles;  // RecoveryMoved, RecoveryForeign: the files concerned
  JournalRead read = JournalWhole;   // RecoveryDiscarded, RecoveryDamaged: the check it failed
};

// Settles what an interrupted run left, before anything else touches the board: acts only on a
// journal owned by root or by the account the run acts as (running_uid), and only on the files
// it names by device and inode, through the run's own handles.
Recovery RecoverJournal(platform::FileSystem& files, const std::string& directory,
                        const RoleFiles& roles, std::uint32_t running_uid);

enum UndoResult {
  UndoReady,
  UndoMissing,     // no undo record
  UndoUntrusted,   // one this run may not act on
  UndoDamaged,     // cut short or not an undo record: read says which check failed
  UndoImpossible,  // whole, but not what a run writes: read says which check failed
  UndoMoved,       // a role's name leads to another file than the record's
  UndoChanged,     // the board changed since the recorded run
};

struct UndoCheck {
  UndoResult result = UndoMissing;
  std::vector<std::uint32_t> roles;  // UndoMoved, UndoChanged: the files concerned
  JournalRead read = JournalWhole;   // UndoDamaged, UndoImpossible: the check it failed
  RecordHandle handle;               // UndoReady: the record, open
  Journal record;                    // UndoReady: the recorded run
};

// Whether the undo record may be applied, on the same rules as RecoverJournal.
UndoCheck CheckUndo(platform::FileSystem& files, const std::string& directory,
                    const RoleFiles& roles, std::uint32_t running_uid);

// Takes the recorded run back through a journal of its own, then removes the undo record.
void CommitUndo(platform::FileSystem& files, const std::string& directory, const UndoCheck& check,
                const RoleFiles& roles, const platform::FileInfo& record_like);

}  // namespace change
