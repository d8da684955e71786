// The in-place commit: the files get the new bytes and the journal becomes the undo record; a
// commit or an undo stopped at any operation is taken back exactly at the next start; a journal
// that is cut, planted or outrun by later changes is never acted on blindly.
#include "change/commit.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "change/journal.h"
#include "change/testing/commit_board.h"
#include "change/testing/forged_record.h"
#include "platform/runtime_error.h"
#include "platform/testing/fault_loop.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_file_system.h"

namespace change {
namespace {

using testing::Board;
using testing::Bytes;
using testing::DiedAfterWrites;
using testing::Expected;
using testing::kIndexB;
using testing::kInfo;
using testing::kUsers;
using testing::Like;
using testing::NewChanges;
using testing::OldBoard;
using testing::Read;
using testing::Recover;
using testing::Roles;

// The tail checksum takes the new blocks' zeros as a count; the journal's reading of the real
// bytes adds them one by one: both must agree, and the length of a zero run must show.
TEST(Checksum, ZerosAsACountEqualZerosAsBytesWhereverTheyStartAndEnd) {
  const std::vector<std::uint8_t> text = {'J', 'O', 'H', 'N', ' ', 'S', 'M', 'I', 'T', 'H', 1};
  for (std::size_t lead = 0; lead <= text.size(); ++lead) {
    for (const std::uint64_t zeros : {0u, 1u, 7u, 8u, 9u, 23u, 4096u}) {
      SCOPED_TRACE(std::to_string(lead) + " bytes, then " + std::to_string(zeros) + " zeros");
      std::vector<std::uint8_t> bytes(text.begin(), text.begin() + static_cast<long>(lead));
      bytes.resize(lead + zeros, 0);
      bytes.push_back('X');
      Checksum counted;
      counted.Add(std::span(bytes).first(lead));
      counted.AddZeros(zeros);
      counted.Add(std::span(bytes).last(1));
      EXPECT_EQ(ChecksumOf(bytes), counted.value());
    }
  }
  const std::vector<std::uint8_t> eight(8, 0);
  const std::vector<std::uint8_t> sixteen(16, 0);
  EXPECT_NE(ChecksumOf(eight), ChecksumOf(sixteen));
  std::vector<std::uint8_t> one_set = sixteen;
  one_set[9] = 1;
  EXPECT_NE(ChecksumOf(sixteen), ChecksumOf(one_set));
}

TEST(Commit, WritesTheChangesInPlaceAndKeepsTheJournalAsTheUndoRecord) {
  platform::testing::MemoryFileSystem files = OldBoard();
  const Board old_board = Read(files);
  const NewChanges changes;
  CommitInPlace(files, "/pcb", changes.Set(), Roles(files), Like());
  EXPECT_EQ(Expected(changes.Set(), old_board), Read(files));
  EXPECT_FALSE(files.Exists("/pcb/TALVORN.JNL"));
  EXPECT_TRUE(files.Exists("/pcb/TALVORN.UND"));
  EXPECT_EQ(RecoveryNone, Recover(files).result);
}

TEST(Commit, AWriteThatFailsOncePutsTheOldBytesBackBeforeTheRunEnds) {
  const int failed_runs = platform::testing::ForEachFault(
      {.error = EIO, .only_writes = true}, [](const platform::testing::Fault& fault) {
        SCOPED_TRACE(fault.at);
        platform::testing::MemoryFileSystem inner = OldBoard();
        const Board old_board = Read(inner);
        platform::testing::FaultyFileSystem files(inner);
        fault.Arm(files);
        bool failed = false;
        try {
          testing::Commit(files);
        } catch (const platform::RuntimeError&) {
          failed = true;
        }
        EXPECT_EQ(files.counted() >= fault.at, failed);
        // Before the rename to the undo record: no next start needed.
        if (!inner.Exists(testing::kUndo)) {
          EXPECT_EQ(old_board, Read(inner));
          EXPECT_FALSE(inner.Exists(testing::kJournal));
        }
        return files.counted();
      });
  EXPECT_GT(failed_runs, 5);
}

// Old bytes past 16 MiB only in all (two files of 9 MiB): none stay in memory, so a failed run
// leaves putting them back to the next start, from the journal.
TEST(Commit, OldBytesPastSixteenMiBAcrossFilesAreLeftToTheJournal) {
  constexpr std::size_t kSize = std::size_t{9} << 20;
  platform::testing::MemoryFileSystem files;
  files.PutFile(kUsers, Bytes(kSize, 1));
  files.PutFile(kInfo, Bytes(kSize, 2));
  const Bytes users(kSize, 3);
  const Bytes info(kSize, 4);
  ChangeSet set;
  set.files.push_back({RoleUsers, kSize, kSize, {{0, users, 0}}});
  set.files.push_back({RoleInfo, kSize, kSize, {{0, info, 0}}});
  OldBytes old;
  const RoleFiles roles = Roles(files);
  WriteJournal(files, "/pcb/TALVORN.JNL", set, roles, Like(), &old);
  EXPECT_FALSE(old.kept);
  EXPECT_TRUE(old.pieces.empty());
  EXPECT_EQ(2u, old.old_sizes.size());
  EXPECT_FALSE(TryRollBack(files, "/pcb/TALVORN.JNL", old, roles));
  EXPECT_TRUE(files.Exists("/pcb/TALVORN.JNL"));
}

TEST(Commit, FullDiskAtAnyOperationLeavesOldOrNewAfterTheNextStart) {
  const Board old_board = Read(OldBoard());
  const Board new_board = Expected(NewChanges().Set(), old_board);
  const int failed_runs =
      platform::testing::ForEachFault({.error = ENOSPC, .persistent = true, .only_writes = true},
                                      [&](const platform::testing::Fault& fault) {
                                        SCOPED_TRACE(fault.at);
                                        platform::testing::MemoryFileSystem inner = OldBoard();
                                        platform::testing::FaultyFileSystem files(inner);
                                        fault.Arm(files);
                                        bool failed = false;
                                        try {
                                          testing::Commit(files);
                                        } catch (const platform::RuntimeError&) {
                                          failed = true;
                                        }
                                        EXPECT_EQ(files.counted() >= fault.at, failed);
                                        Recover(inner);
                                        const Board now = Read(inner);
                                        EXPECT_TRUE(now == old_board || now == new_board);
                                        EXPECT_FALSE(inner.Exists(testing::kJournal));
                                        return files.counted();
                                      });
  EXPECT_GT(failed_runs, 5);
}

TEST(Commit, ChangesMadeAfterTheCrashAreNeverOverwritten) {
  platform::testing::MemoryFileSystem files = DiedAfterWrites();
  ASSERT_TRUE(files.Exists("/pcb/TALVORN.JNL"));
  Bytes users = files.FileBytes(kUsers);
  users[3900] ^= 0xFF;  // PCBoard changed a password in a rewritten record
  files.PutFile(kUsers, users);
  const Board before = Read(files);
  const Recovery recovery = Recover(files);
  EXPECT_EQ(RecoveryForeign, recovery.result);
  EXPECT_EQ(std::vector<std::uint32_t>{RoleUsers}, recovery.roles);
  EXPECT_EQ(before, Read(files));
  EXPECT_TRUE(files.Exists("/pcb/TALVORN.JNL"));

  platform::testing::MemoryFileSystem longer = DiedAfterWrites();
  Bytes index = longer.FileBytes(kIndexB);
  index.resize(index.size() + 27, ' ');  // a user PCBoard added
  longer.PutFile(kIndexB, index);
  EXPECT_EQ(RecoveryForeign, Recover(longer).result);

  // Cut below both sizes: put back, it would be filled out with zeros.
  platform::testing::MemoryFileSystem shorter = DiedAfterWrites();
  Bytes cut_users = shorter.FileBytes(kUsers);
  cut_users.resize(5000);  // past the rewritten record's pieces, short of the old size
  shorter.PutFile(kUsers, cut_users);
  const Board cut = Read(shorter);
  EXPECT_EQ(RecoveryForeign, Recover(shorter).result);
  EXPECT_EQ(cut, Read(shorter));
}

TEST(Commit, AJournalCutShortIsRemovedAndAPlantedOneIsRefused) {
  platform::testing::MemoryFileSystem files = DiedAfterWrites();
  const Bytes journal = files.FileBytes("/pcb/TALVORN.JNL");
  const Board after_writes = Read(files);
  for (const std::size_t cut :
       {std::size_t{0}, std::size_t{11}, journal.size() / 2, journal.size() - 1}) {
    SCOPED_TRACE(cut);
    platform::testing::MemoryFileSystem board = files;
    board.PutFile("/pcb/TALVORN.JNL", Bytes(journal.begin(), journal.begin() + cut));
    EXPECT_EQ(RecoveryDiscarded, Recover(board).result);
    EXPECT_FALSE(board.Exists("/pcb/TALVORN.JNL"));
    EXPECT_EQ(after_writes, Read(board));
  }
  Bytes flipped = journal;
  flipped[journal.size() / 2] ^= 1;
  files.PutFile("/pcb/TALVORN.JNL", flipped);
  EXPECT_EQ(RecoveryDiscarded, Recover(files).result);

  // Group-writable, or owned by another account (USERS's owner too, when the run acts as
  // another): left alone, the board untouched.
  for (const std::uint32_t uid : {0u, 1234u, 1001u}) {
    platform::testing::MemoryFileSystem board = DiedAfterWrites();
    int handle = -1;
    ASSERT_EQ(0, board.Open("/pcb/TALVORN.JNL", platform::OpenReadWrite, &handle));
    platform::FileInfo planted;
    planted.mode = uid == 0 ? 0664 : 0600;
    planted.uid = uid;
    ASSERT_EQ(0, board.CopyMetadata(handle, planted));
    board.Close(handle);
    EXPECT_EQ(RecoveryUntrusted, RecoverJournal(board, "/pcb", Roles(board), 1000).result);
    EXPECT_EQ(after_writes, Read(board));
  }
}

TEST(Commit, UndoIsRefusedOnceTheBoardChanged) {
  platform::testing::MemoryFileSystem files = OldBoard();
  EXPECT_EQ(UndoMissing, CheckUndo(files, "/pcb", Roles(files), 0).result);
  CommitInPlace(files, "/pcb", NewChanges().Set(), Roles(files), Like());
  Bytes info = files.FileBytes(kInfo);
  info[5500] = 1;  // inside the appended block
  files.PutFile(kInfo, info);
  const UndoCheck check = CheckUndo(files, "/pcb", Roles(files), 0);
  EXPECT_EQ(UndoChanged, check.result);
  EXPECT_EQ(std::vector<std::uint32_t>{RoleInfo}, check.roles);
}

// A name that now leads to another file with the very same bytes: neither recovery nor undo
// acts on it, nor on any other file, and the record stays.
TEST(Commit, RecoveryAndUndoRefuseWhenARoleNamesAnotherFileThanTheRecord) {
  auto swap_for_copy = [](platform::testing::MemoryFileSystem& files, const char* path) {
    const Bytes bytes = files.FileBytes(path);
    ASSERT_EQ(0, files.Remove(path));
    files.PutFile(path, bytes);  // a new file: another inode
  };
  platform::testing::MemoryFileSystem crashed = DiedAfterWrites();
  swap_for_copy(crashed, kIndexB);
  const Board before = Read(crashed);
  const Recovery recovery = Recover(crashed);
  EXPECT_EQ(RecoveryMoved, recovery.result);
  EXPECT_EQ(std::vector<std::uint32_t>{RoleIndexA + 1}, recovery.roles);
  EXPECT_EQ(before, Read(crashed));
  EXPECT_TRUE(crashed.Exists("/pcb/TALVORN.JNL"));

  platform::testing::MemoryFileSystem files = OldBoard();
  CommitInPlace(files, "/pcb", NewChanges().Set(), Roles(files), Like());
  swap_for_copy(files, kUsers);
  const UndoCheck check = CheckUndo(files, "/pcb", Roles(files), 0);
  EXPECT_EQ(UndoMoved, check.result);
  EXPECT_EQ(std::vector<std::uint32_t>{RoleUsers}, check.roles);
}

// Records whose checksums all hold but that name bytes no run could have journaled: each is
// refused as damaged by recovery and by undo, the board and the record left as they are.
TEST(Commit, ARecordNamingBytesTheFilesNeverHeldIsRefusedAsDamaged) {
  struct Span {
    std::uint64_t offset, length;
  };
  struct DamageCase {
    const char* name;
    std::uint64_t old_size, new_size;
    std::vector<Span> pieces;
    bool damaged;
  };
  const DamageCase cases[] = {
      {"sound: the forger is right", 9000, 9000, {{100, 10}, {4096, 4096}}, false},
      {"a piece past the old size", 9000, 9000, {{8995, 10}}, true},
      {"pieces out of order", 9000, 9000, {{200, 10}, {100, 10}}, true},
      {"pieces that overlap", 9000, 9000, {{100, 10}, {105, 10}}, true},
      {"a piece across 4 KiB", 9000, 9000, {{4090, 10}}, true},
      {"a cut tail no piece covers", 9000, 8000, {}, true},
      {"an old size of a terabyte", std::uint64_t{1} << 40, 9000, {}, true},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"TALVORN.JNL", "TALVORN.UND"}) {
      SCOPED_TRACE(name);
      platform::testing::MemoryFileSystem files = OldBoard();
      const Bytes users = files.FileBytes(kUsers);
      platform::FileInfo identity;
      ASSERT_EQ(0, files.Stat(kUsers, &identity));
      testing::ForgedRecord forged(1);
      forged.Entry(RoleUsers, identity, c.old_size, c.new_size, ChecksumOf({}),
                   static_cast<std::uint32_t>(c.pieces.size()));
      for (const Span& piece : c.pieces) {
        // The bytes there now, as old and meant alike: a rollback or undo would change nothing.
        Bytes now(piece.length, 0);
        for (std::uint64_t i = 0; i < piece.length && piece.offset + i < users.size(); ++i) {
          now[i] = users[piece.offset + i];
        }
        forged.Piece(piece.offset, now, ChecksumOf(now));
      }
      forged.EndEntry();
      const std::string record = std::string("/pcb/") + name;
      files.PutFile(record, forged.End());
      const Board before = Read(files);
      if (std::string(name) == "TALVORN.JNL") {
        EXPECT_EQ(c.damaged ? RecoveryDamaged : RecoveryRolledBack, Recover(files).result);
        EXPECT_EQ(c.damaged, files.Exists(record));
      } else {
        EXPECT_EQ(c.damaged ? UndoImpossible : UndoReady,
                  CheckUndo(files, "/pcb", Roles(files), 0).result);
      }
      EXPECT_EQ(before, Read(files));
    }
  }
}

}  // namespace
}  // namespace change
