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
  WritesGuard(platform::FileSystem& files, const std::string& journal, const RolePaths& paths)
      : files_(files), journal_(journal), paths_(paths) {}
  ~WritesGuard() {
    if (!done_) TryRollBack(files_, journal_, old_, paths_);
  }
  OldBytes* old() { return &old_; }
  void Done() { done_ = true; }

 private:
  platform::FileSystem& files_;
  const std::string& journal_;
  const RolePaths& paths_;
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
                   const ChangeSet& changes, const RolePaths& paths,
                   const platform::FileInfo& record_like) {
  const std::string journal = directory + "/" + kJournalName;
  WritesGuard guard(files, journal, paths);
  WriteJournal(files, journal, changes, paths, record_like, guard.old());
  ApplyInPlace(files, changes, paths);
  const std::string undo = directory + "/" + kUndoName;
  Require(files.Rename(journal, undo), "rename " + journal + " to " + undo);
  guard.Done();
  Require(files.SyncDirectory(directory), "flush directory " + directory);
}

Recovery RecoverJournal(platform::FileSystem& files, const std::string& directory,
                        const RolePaths& paths, std::uint32_t running_uid,
                        std::uint32_t users_uid) {
  const std::string journal = directory + "/" + kJournalName;
  switch (CheckRecordTrust(files, journal, running_uid, users_uid)) {
    case RecordMissing:
      return {};
    case RecordUntrusted:
      return {RecoveryUntrusted, {}};
    case RecordTrusted:
      break;
  }
  Journal entries;
  if (!ReadJournal(files, journal, &entries)) {
    // Written and flushed before the first change: a journal that is not whole means no file
    // was touched after it.
    RemoveDurably(files, directory, journal);
    return {RecoveryDiscarded, {}};
  }
  std::vector<std::uint32_t> foreign = ForeignRoles(files, entries, paths);
  if (!foreign.empty()) return {RecoveryForeign, std::move(foreign)};
  RollBack(files, journal, entries, paths);
  RemoveDurably(files, directory, journal);
  return {RecoveryRolledBack, {}};
}

UndoCheck CheckUndo(platform::FileSystem& files, const std::string& directory,
                    const RolePaths& paths, std::uint32_t running_uid, std::uint32_t users_uid) {
  const std::string path = directory + "/" + kUndoName;
  UndoCheck check;
  switch (CheckRecordTrust(files, path, running_uid, users_uid)) {
    case RecordMissing:
      check.result = UndoMissing;
      return check;
    case RecordUntrusted:
      check.result = UndoUntrusted;
      return check;
    case RecordTrusted:
      break;
  }
  if (!ReadJournal(files, path, &check.record)) {
    check.result = UndoDamaged;
    return check;
  }
  check.roles = ChangedRoles(files, check.record, paths);
  check.result = check.roles.empty() ? UndoReady : UndoChanged;
  return check;
}

void CommitUndo(platform::FileSystem& files, const std::string& directory, const Journal& record,
                const RolePaths& paths, const platform::FileInfo& record_like) {
  const std::string undo = directory + "/" + kUndoName;
  const std::string journal = directory + "/" + kJournalName;
  const ChangeSet changes = UndoChangeSet(files, undo, record);
  WritesGuard guard(files, journal, paths);
  WriteJournal(files, journal, changes, paths, record_like, guard.old());
  ApplyInPlace(files, changes, paths);
  Require(files.Remove(journal), "remove " + journal);
  guard.Done();
  // The journal's removal is the commit point; an undo record left by a crash right after it no
  // longer matches the board and is refused.
  Require(files.SyncDirectory(directory), "flush directory " + directory);
  RemoveDurably(files, directory, undo);
}

}  // namespace change
