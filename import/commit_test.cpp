// The commit: all files change together, a failure before the journal changes nothing, and a
// commit cut off at any operation is finished (or undone) by the recovery at the next start.
#include "import/commit.h"

#include <gtest/gtest.h>

#include "platform/runtime_error.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_file_system.h"

namespace talvorn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the commit on a board held in memory and checks that its three files are old or new
// together. Two of the tests repeat the commit, moving a failure or a stop one operation further
// each time until it lies past the last one, then run recovery on what is left. The others give
// recovery prepared leftovers or read a journal text back. The two arrays pair up by position,
// each target with its copy.
const char* const kTargets[] = {"/pcb/USERS.INF", "/pcb/USERS", "/pcb/PCBNDX.A"};
const char* const kCopies[] = {"/pcb/USERS~~~.INF", "/pcb/USERS.~", "/pcb/PCBNDX.A~~"};

Bytes Content(char fill, std::size_t n) { return Bytes(n, static_cast<std::uint8_t>(fill)); }

platform::MemoryFileSystem OldBoard() {
  platform::MemoryFileSystem files;
  for (const char* target : kTargets) files.PutFile(target, Content('o', 100));
  return files;
}

// The contents are static because each FileReplacement holds only a span into them. The lengths
// 150, 151 and 152 differ from each other and from the old 100, so a mixed-up file shows.
std::vector<FileReplacement> NewContent() {
  static const std::vector<Bytes> contents = {Content('n', 150), Content('n', 151),
                                              Content('n', 152)};
  std::vector<FileReplacement> changes;
  for (std::size_t i = 0; i < std::size(kTargets); ++i) {
    changes.push_back({kTargets[i], kCopies[i], contents[i]});
  }
  return changes;
}

std::vector<std::string> StaleCopies() { return {std::begin(kCopies), std::end(kCopies)}; }

// Every target whole and old, or every one whole and new; nothing else left behind.
void ExpectOldOrNew(const platform::MemoryFileSystem& files) {
  // The first target decides what the others must be: if it has 150 bytes, USERS must have 151 and
  // PCBNDX.A 152.
  const bool is_new = files.FileBytes(kTargets[0]).size() != 100;
  for (std::size_t i = 0; i < std::size(kTargets); ++i) {
    EXPECT_EQ(is_new ? Content('n', 150 + i) : Content('o', 100), files.FileBytes(kTargets[i]))
        << kTargets[i];
    EXPECT_FALSE(files.Exists(kCopies[i]));
  }
  EXPECT_FALSE(files.Exists("/pcb/TALVORN.JNL"));
  EXPECT_FALSE(files.Exists("/pcb/TALVORN.JN~"));
}

TEST(Commit, AllFilesChangeAndNothingIsLeftBehind) {
  platform::MemoryFileSystem files = OldBoard();
  CommitChanges(files, "/pcb", NewContent());
  ExpectOldOrNew(files);
  // ExpectOldOrNew would also accept an untouched board, so the new content is asked for by
  // itself.
  EXPECT_EQ(Content('n', 152), files.FileBytes("/pcb/PCBNDX.A"));
}

TEST(Commit, FailureBeforeTheJournalLeavesTheOldFiles) {
  for (std::uint64_t fail_at = 1;; ++fail_at) {
    SCOPED_TRACE(fail_at);
    platform::MemoryFileSystem inner = OldBoard();
    platform::FaultyFileSystem files(inner);
    files.fail_at = fail_at;
    files.error = 28;  // ENOSPC
    bool failed = false;
    try {
      CommitChanges(files, "/pcb", NewContent());
    } catch (const platform::RuntimeError&) {
      failed = true;
    }
    // Not throwing is not enough to end the loop, since CommitChanges ignores the result of
    // removing the journal. The count must also show that operation fail_at was never reached.
    if (!failed && files.counted() < fail_at) break;  // past the last operation
    // Recovery works on the inner file system, where no failure is injected.
    RecoverInterruptedCommit(inner, "/pcb", StaleCopies());
    ExpectOldOrNew(inner);
  }
}

TEST(Commit, StopAtAnyOperationIsFinishedOrUndoneAtTheNextStart) {
  int finished = 0;
  int undone = 0;
  for (std::uint64_t stop_at = 1;; ++stop_at) {
    SCOPED_TRACE(stop_at);
    platform::MemoryFileSystem inner = OldBoard();
    platform::FaultyFileSystem files(inner);
    std::optional<platform::MemoryFileSystem> at_stop;
    // The disk as it stands when the process dies before this operation.
    files.on_operation = [&](std::uint64_t n) {
      // Copies the whole board by value; the commit then runs on to its end without touching the
      // copy.
      if (n == stop_at) at_stop = inner;
    };
    CommitChanges(files, "/pcb", NewContent());
    if (!at_stop) break;
    // Looked up before the recovery, which removes the journal.
    const bool journal = at_stop->Exists("/pcb/TALVORN.JNL");
    EXPECT_EQ(journal ? RecoveryFinished : RecoveryNone,
              RecoverInterruptedCommit(*at_stop, "/pcb", StaleCopies()));
    ExpectOldOrNew(*at_stop);
    (at_stop->FileBytes(kTargets[0]).size() == 100 ? undone : finished)++;
  }
  // Both counts must be above zero, or the stops fell on one side of the journal only.
  EXPECT_GT(finished, 0);
  EXPECT_GT(undone, 0);
}

TEST(Commit, StaleCopiesAreRemovedAndADamagedJournalTouchesNothing) {
  platform::MemoryFileSystem files = OldBoard();
  files.PutFile(kCopies[1], Content('x', 7));
  EXPECT_EQ(RecoveryNone, RecoverInterruptedCommit(files, "/pcb", StaleCopies()));
  ExpectOldOrNew(files);

  files.PutFile(kCopies[1], Content('x', 7));
  // The field promises three bytes and a newline, but the text ends after "abc", so TakeField
  // fails and the journal counts as damaged.
  files.PutFile("/pcb/TALVORN.JNL", std::string_view("TALVORN journal 1\n1\n3:abc"));
  EXPECT_EQ(RecoveryJournalDamaged, RecoverInterruptedCommit(files, "/pcb", StaleCopies()));
  // The same stale copy that was removed above stays when the journal is damaged.
  EXPECT_TRUE(files.Exists(kCopies[1]));
  EXPECT_EQ(Content('o', 100), files.FileBytes(kTargets[1]));
}

TEST(Commit, JournalCopyThatDoesNotMatchIsNotRenamed) {
  // A journal left behind by an earlier run, and a copy a later run did not commit.
  platform::MemoryFileSystem files = OldBoard();
  const std::vector<JournalEntry> entries = {
      {kCopies[1], kTargets[1], 150, ContentHash(Content('n', 150))}};
  files.PutFile("/pcb/TALVORN.JNL", JournalText(entries));
  // The journal says 150 bytes and the copy has 149, so it is not renamed. Recovery still returns
  // RecoveryFinished, drops the journal and removes the copy as stale, leaving the old 100 bytes.
  files.PutFile(kCopies[1], Content('n', 149));
  EXPECT_EQ(RecoveryFinished, RecoverInterruptedCommit(files, "/pcb", StaleCopies()));
  ExpectOldOrNew(files);
}

TEST(Commit, JournalTextReadsBack) {
  // The second entry has a colon and a newline inside its paths: its copy is written with length
  // 8, and reading takes eight bytes whatever they are.
  const std::vector<JournalEntry> entries = {{"/a b/USERS.~", "/a b/USERS", 400, 12345},
                                             {"/x:\n/y~~", "/x:\n/y", 0, 0}};
  std::vector<JournalEntry> back;
  ASSERT_TRUE(ParseJournal(JournalText(entries), &back));
  EXPECT_EQ(entries, back);
  const std::string text = JournalText(entries);
  // Without its last newline the text ends in "end", which is not the full end line.
  EXPECT_FALSE(ParseJournal(text.substr(0, text.size() - 1), &back));
}

}  // namespace
}  // namespace talvorn
