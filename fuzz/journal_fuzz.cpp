// TALVORN.JNL and TALVORN.UND from outside, on a small board in memory: the reader, then the
// next start's recovery with the input as the journal (the trust, identity and change checks,
// the rollback), then --undo with the input as the undo record of a committed run (its checks
// and the undo itself). Whatever the bytes, a refused record changes nothing, a record cut short
// is removed, and a record acted on leaves each file it names at its recorded old size.
#include <cstddef>
#include <cstdint>
#include <set>

#include "change/commit.h"
#include "change/journal.h"
#include "change/testing/commit_board.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace board = change::testing;
using platform::testing::MemoryFileSystem;

// The entries a whole record names: each role once, of a real role.
void CheckEntries(const change::Journal& journal) {
  std::set<std::uint32_t> roles;
  for (const change::JournalFile& entry : journal) {
    fuzzing::Require(entry.role < change::kRoleCount, "a whole record names real roles");
    fuzzing::Require(roles.insert(entry.role).second, "a whole record names a role once");
  }
}

// Every file the record names at its old size; the others as they were.
void CheckRolledBack(const MemoryFileSystem& files, const change::Journal& journal,
                     const board::Board& before) {
  board::Board expected = before;
  for (const change::JournalFile& entry : journal) {
    board::Bytes* bytes = entry.role == change::RoleUsers        ? &expected.users
                          : entry.role == change::RoleInfo       ? &expected.info
                          : entry.role == change::RoleIndexA + 1 ? &expected.index
                                                                 : nullptr;
    if (bytes == nullptr) continue;
    const board::Board now = board::Read(files);
    const board::Bytes& file = entry.role == change::RoleUsers  ? now.users
                               : entry.role == change::RoleInfo ? now.info
                                                                : now.index;
    fuzzing::Require(file.size() == entry.old_size, "a rollback cuts a file to its old size");
    *bytes = file;
  }
  fuzzing::Require(board::Read(files) == expected, "a rollback touches only the files it names");
}

change::JournalRead ReadAlone(MemoryFileSystem& files, const char* path, change::Journal* journal) {
  change::RecordHandle record;
  fuzzing::Require(change::OpenRecord(files, path, 0, &record) == change::RecordTrusted,
                   "the record is trusted");
  const change::JournalRead read = change::ReadJournal(files, record, journal);
  fuzzing::Require(change::JournalReadText(read) != nullptr, "every answer has its text");
  if (read == change::JournalWhole) CheckEntries(*journal);
  return read;
}

// The input as the journal an interrupted run left on the old board.
void Recover(std::span<const std::uint8_t> input) {
  MemoryFileSystem files = board::OldBoard();
  files.PutFile(board::kJournal, std::vector<std::uint8_t>(input.begin(), input.end()));
  const board::Board before = board::Read(files);
  change::Journal journal;
  const change::JournalRead read = ReadAlone(files, board::kJournal, &journal);
  const change::Recovery recovery = board::Recover(files);
  if (recovery.result == change::RecoveryDiscarded || recovery.result == change::RecoveryDamaged) {
    fuzzing::Require(recovery.read == read, "the recovery gives the reader's reason");
  }
  switch (recovery.result) {
    case change::RecoveryRolledBack:
      fuzzing::Require(read == change::JournalWhole, "only a whole journal is rolled back");
      fuzzing::Require(!files.Exists(board::kJournal), "a rolled back journal goes");
      CheckRolledBack(files, journal, before);
      return;
    case change::RecoveryDiscarded:
      fuzzing::Require(change::JournalCutShort(read), "only a journal cut short is removed");
      fuzzing::Require(!files.Exists(board::kJournal), "a journal cut short goes");
      break;
    case change::RecoveryDamaged:
      fuzzing::Require(read != change::JournalWhole && !change::JournalCutShort(read),
                       "a damaged journal is whole but refused");
      fuzzing::Require(files.Exists(board::kJournal), "a damaged journal stays");
      break;
    case change::RecoveryMoved:
    case change::RecoveryForeign:
      fuzzing::Require(files.Exists(board::kJournal), "a refused journal stays");
      break;
    case change::RecoveryNone:
    case change::RecoveryUntrusted:
      fuzzing::Require(false, "the journal is there and trusted");
  }
  fuzzing::Require(board::Read(files) == before, "a journal not rolled back changes nothing");
}

// The input as the undo record of a run committed on the old board.
void Undo(std::span<const std::uint8_t> input) {
  static const MemoryFileSystem committed = [] {
    MemoryFileSystem files = board::OldBoard();
    board::Commit(files);
    return files;
  }();
  MemoryFileSystem files = committed;
  files.PutFile(board::kUndo, std::vector<std::uint8_t>(input.begin(), input.end()));
  const board::Board before = board::Read(files);
  change::Journal journal;
  const change::JournalRead read = ReadAlone(files, board::kUndo, &journal);
  const change::RoleFiles roles = board::Roles(files);
  const change::UndoCheck check = change::CheckUndo(files, board::kBoard, roles, 0);
  if (check.result != change::UndoReady) {
    fuzzing::Require(check.result != change::UndoDamaged || change::JournalCutShort(read),
                     "an undo record refused as cut short is cut short");
    fuzzing::Require(files.Exists(board::kUndo), "a refused undo record stays");
    fuzzing::Require(board::Read(files) == before, "a refused undo changes nothing");
    return;
  }
  change::CommitUndo(files, board::kBoard, check, roles, board::Like());
  fuzzing::Require(!files.Exists(board::kUndo) && !files.Exists(board::kJournal),
                   "an undo leaves no record behind");
  CheckRolledBack(files, journal, before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  Recover(input);
  Undo(input);
  return 0;
}
