// The in-place commit, the recovery at start and the undo.
#include "change/commit.h"

#include "platform/runtime_error.h"

namespace change {
namespace {

void Require(int err, const std::string& what) {
  if (err != 0) {
    platform::ThrowRuntimeError(platform::DosErrorFromErrno(err, true), what,
                                platform::FileErrorText(err));
  }
}

void RemoveDurably(platform::FileSystem& files, const std::string& directory,
                   const std::string& path) {
  Require(files.Remove(path), "remove " + path);
  Require(files.SyncDirectory(directory), "flush directory " + directory);
}

// While the in-place writes run: a failure that ends the run puts the old bytes straight back,
// so the board is whole again before the run has ended; the journal stays when that fails too.
class WritesGuard {
 public:
  WritesGuard(platform::FileSystem& files, const std::string& journal, const RoleFiles& roles)
      : files_(files), journal_(journal), roles_(roles) {}
  ~WritesGuard() {
    if (!done_) TryRollBack(files_, journal_, old_, roles_);
  }
  OldBytes* old() { return &old_; }
  void Done() { done_ = true; }

 private:
  platform::FileSystem& files_;
  const std::string& journal_;
  const RoleFiles& roles_;
  OldBytes old_;
  bool done_ = false;
};

}  // namespace

platform::FileInfo RecordLike(const platform::FileInfo& users) {
  platform::FileInfo like = users;
  like.mode = users.mode & 0644;
  return like;
}

void CommitInPlace(platform::FileSystem& files, const std::string& directory,
                   const ChangeSet& changes, const RoleFiles& roles,
                   const platform::FileInfo& record_like) {
  const std::string journal = directory + "/" + kJournalName;
  WritesGuard guard(files, journal, roles);
  WriteJournal(files, journal, changes, roles, record_like, guard.old());
  ApplyInPlace(files, changes, roles);
  const std::string undo = directory + "/" + kUndoName;
  Require(files.Rename(journal, undo), "rename " + journal + " to " + undo);
  guard.Done();
  Require(files.SyncDirectory(directory), "flush directory " + directory);
}

Recovery RecoverJournal(platform::FileSystem& files, const std::string& directory,
                        const RoleFiles& roles, std::uint32_t running_uid) {
  const std::string journal = directory + "/" + kJournalName;
  RecordHandle record;
  switch (OpenRecord(files, journal, running_uid, &record)) {
    case RecordMissing:
      return {};
    case RecordUntrusted:
      return {RecoveryUntrusted, {}};
    case RecordTrusted:
      break;
  }
  Journal entries;
  if (const JournalRead read = ReadJournal(files, record, &entries); read != JournalWhole) {
    if (!JournalCutShort(read)) return {RecoveryDamaged, {}, read};
    // Written and flushed before the first change: a journal that is not whole means no file
    // was touched after it.
    record.Close();
    RemoveDurably(files, directory, journal);
    return {RecoveryDiscarded, {}, read};
  }
  if (std::vector<std::uint32_t> moved = MovedRoles(files, entries, roles); !moved.empty()) {
    return {RecoveryMoved, std::move(moved)};
  }
  std::vector<std::uint32_t> foreign = ForeignRoles(files, record, entries, roles);
  if (!foreign.empty()) return {RecoveryForeign, std::move(foreign)};
  RollBack(files, record, entries, roles);
  record.Close();
  RemoveDurably(files, directory, journal);
  return {RecoveryRolledBack, {}};
}

UndoCheck CheckUndo(platform::FileSystem& files, const std::string& directory,
                    const RoleFiles& roles, std::uint32_t running_uid) {
  const std::string path = directory + "/" + kUndoName;
  UndoCheck check;
  switch (OpenRecord(files, path, running_uid, &check.handle)) {
    case RecordMissing:
      check.result = UndoMissing;
      return check;
    case RecordUntrusted:
      check.result = UndoUntrusted;
      return check;
    case RecordTrusted:
      break;
  }
  check.read = ReadJournal(files, check.handle, &check.record);
  if (check.read != JournalWhole) {
    check.result = JournalCutShort(check.read) ? UndoDamaged : UndoImpossible;
    return check;
  }
  check.roles = MovedRoles(files, check.record, roles);
  if (!check.roles.empty()) {
    check.result = UndoMoved;
    return check;
  }
  check.roles = ChangedRoles(files, check.handle, check.record, roles);
  check.result = check.roles.empty() ? UndoReady : UndoChanged;
  return check;
}

void CommitUndo(platform::FileSystem& files, const std::string& directory, const UndoCheck& check,
                const RoleFiles& roles, const platform::FileInfo& record_like) {
  const std::string undo = directory + "/" + kUndoName;
  const std::string journal = directory + "/" + kJournalName;
  WritesGuard guard(files, journal, roles);
  UndoInPlace(files, journal, check.handle, check.record, roles, record_like, guard.old());
  Require(files.Remove(journal), "remove " + journal);
  guard.Done();
  // The journal's removal is the commit point; an undo record left by a crash right after it no
  // longer matches the board and is refused.
  Require(files.SyncDirectory(directory), "flush directory " + directory);
  RemoveDurably(files, directory, undo);
}

}  // namespace change
