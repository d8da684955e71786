// The crash tests of the commit, the undo and the recovery: each step crashed at every point,
// killed and power-cut, then started again. Each flush of the design at the head of commit.h
// has a test named after it, which fails when that flush is left out.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "change/commit.h"
#include "change/journal.h"
#include "change/testing/commit_board.h"
#include "platform/testing/crash_points.h"

namespace change {
namespace {

using platform::testing::CrashKind;
using platform::testing::MemoryFileSystem;
using testing::Board;
using testing::Read;

const Board kOld = Read(testing::OldBoard());
const Board kNew = testing::Expected(testing::NewChanges().Set(), kOld);

// check(kind, disk) for the disk a crash of each kind leaves before each operation of step
// that changes the disk, and after the last; step starts on `start`.
void AtEveryCrash(const MemoryFileSystem& start, void (*step)(platform::FileSystem&),
                  const std::function<void(CrashKind, MemoryFileSystem&)>& check) {
  for (const CrashKind kind : platform::testing::kCrashKinds) {
    SCOPED_TRACE(platform::testing::CrashKindName(kind));
    MemoryFileSystem disk = start;
    std::vector<MemoryFileSystem> disks = platform::testing::CrashDisks(disk, kind, step);
    for (std::size_t i = 0; i < disks.size(); ++i) {
      SCOPED_TRACE("before operation " + std::to_string(i + 1) + " of " +
                   std::to_string(disks.size() - 1));
      check(kind, disks[i]);
    }
  }
}

JournalRead ReadRecord(MemoryFileSystem& disk, const char* path) {
  RecordHandle record;
  if (OpenRecord(disk, path, 0, &record) != RecordTrusted) return JournalNoEnd;
  Journal journal;
  return ReadJournal(disk, record, &journal);
}

// Wherever a crash stops the commit, the next start leaves the old board without an undo record
// or the new one with it: never a board in between, never an undo record for the wrong board.
TEST(CommitCrash, TheNextStartFindsTheOldBoardOrTheNewWithItsUndoRecord) {
  int old_boards = 0;
  int new_boards = 0;
  AtEveryCrash(testing::OldBoard(), testing::Commit, [&](CrashKind, MemoryFileSystem& disk) {
    const Recovery recovery = testing::Recover(disk);
    EXPECT_TRUE(recovery.result == RecoveryNone || recovery.result == RecoveryRolledBack ||
                recovery.result == RecoveryDiscarded)
        << recovery.result;
    const Board now = Read(disk);
    EXPECT_TRUE(now == kOld || now == kNew);
    EXPECT_FALSE(disk.Exists(testing::kJournal));
    EXPECT_EQ(now == kNew, disk.Exists(testing::kUndo));
    (now == kNew ? new_boards : old_boards)++;
  });
  EXPECT_GT(old_boards, 2);
  EXPECT_GT(new_boards, 1);
}

// A board file that differs from the old board is always covered by a whole journal, or by the
// undo record once the commit point is on disk.
TEST(Commit, JournalIsOnDiskBeforeTheFirstBoardWrite) {
  int covered = 0;
  AtEveryCrash(testing::OldBoard(), testing::Commit, [&](CrashKind, MemoryFileSystem& disk) {
    const Board now = Read(disk);
    if (now == kOld || disk.Exists(testing::kUndo)) return;
    EXPECT_EQ(JournalWhole, ReadRecord(disk, testing::kJournal));
    ++covered;
    EXPECT_EQ(RecoveryRolledBack, testing::Recover(disk).result);
    EXPECT_EQ(kOld, Read(disk));
  });
  EXPECT_GT(covered, 2);
}

// Once the undo record stands in the journal's place on disk, the whole new board is on disk
// too: a power cut right after the rename keeps what the run wrote.
TEST(Commit, BoardIsFlushedBeforeTheCommitPoint) {
  int committed = 0;
  AtEveryCrash(testing::OldBoard(), testing::Commit, [&](CrashKind, MemoryFileSystem& disk) {
    if (disk.Exists(testing::kJournal) || !disk.Exists(testing::kUndo)) return;
    ++committed;
    EXPECT_EQ(kNew, Read(disk));
    EXPECT_EQ(UndoReady, testing::CheckTheUndo(disk).result);
  });
  EXPECT_GT(committed, 0);
}

// A commit that has returned (the run then says it is done) stays done through a power cut: the
// next start finds no journal to roll back, and --undo finds the run's undo record.
TEST(Commit, CommitPointIsFlushedBeforeTheUndoRecordIsTrusted) {
  for (const CrashKind kind : platform::testing::kCrashKinds) {
    SCOPED_TRACE(platform::testing::CrashKindName(kind));
    MemoryFileSystem disk = testing::OldBoard();
    MemoryFileSystem after = platform::testing::CrashDisks(disk, kind, testing::Commit).back();
    EXPECT_EQ(RecoveryNone, testing::Recover(after).result);
    EXPECT_EQ(kNew, Read(after));
    EXPECT_EQ(UndoReady, testing::Undo(after));
    EXPECT_EQ(kOld, Read(after));
  }
}

// Wherever a crash stops an undo, the next start leaves the run (and its undo record, which can
// be applied again, whole) or the board before it; an undo record a crash left behind after the
// undo's commit point is refused, since the board no longer matches it.
TEST(UndoCrash, TheNextStartFindsTheRunOrTheBoardBeforeIt) {
  MemoryFileSystem committed = testing::OldBoard();
  testing::Commit(committed);
  int undone = 0;
  int not_yet = 0;
  AtEveryCrash(
      committed, [](platform::FileSystem& files) { testing::Undo(files); },
      [&](CrashKind, MemoryFileSystem& disk) {
        testing::Recover(disk);
        EXPECT_FALSE(disk.Exists(testing::kJournal));
        const Board now = Read(disk);
        if (now == kNew) {
          ++not_yet;
          EXPECT_EQ(UndoReady, testing::Undo(disk));
          EXPECT_EQ(kOld, Read(disk));
        } else {
          ++undone;
          EXPECT_EQ(kOld, now);
          const UndoResult left = testing::CheckTheUndo(disk).result;
          EXPECT_TRUE(left == UndoMissing || left == UndoChanged) << left;
        }
      });
  EXPECT_GT(undone, 1);
  EXPECT_GT(not_yet, 2);
}

// Wherever a crash stops the recovery of an interrupted commit, the next start recovers again:
// the journal goes only once the old bytes it put back are on disk.
TEST(Recovery, OldBytesAreFlushedBeforeTheJournalIsRemoved) {
  AtEveryCrash(
      testing::DiedAfterWrites(), [](platform::FileSystem& files) { testing::Recover(files); },
      [&](CrashKind, MemoryFileSystem& disk) {
        const RecoveryResult again = testing::Recover(disk).result;
        EXPECT_TRUE(again == RecoveryNone || again == RecoveryRolledBack) << again;
        EXPECT_EQ(kOld, Read(disk));
        EXPECT_FALSE(disk.Exists(testing::kJournal));
      });
}

}  // namespace
}  // namespace change
