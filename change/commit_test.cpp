// The in-place commit: the files get the new bytes and the journal becomes the undo record; a
// commit or an undo stopped at any operation is taken back exactly at the next start; a journal
// that is cut, planted or outrun by later changes is never acted on blindly.
#include "change/commit.h"

#include <gtest/gtest.h>

#include <optional>

#include "change/journal.h"
#include "change/testing/forged_record.h"
#include "platform/runtime_error.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_file_system.h"

namespace change {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kUsers = "/pcb/USERS";
constexpr const char* kInfo = "/pcb/USERS.INF";
constexpr const char* kIndexB = "/pcb/PCBNDX.B";

// Every byte differs from its neighbours, so a piece put back in the wrong place shows.
Bytes Counting(std::size_t n, std::uint8_t seed) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

// The board's files opened once, as a run opens them; a file that is not there stays closed.
RoleFiles Roles(platform::FileSystem& files) {
  RoleFiles roles;
  const std::pair<std::uint32_t, const char*> kFiles[] = {
      {RoleUsers, kUsers}, {RoleInfo, kInfo}, {RoleIndexA + 1, kIndexB}};
  for (const auto& [role, path] : kFiles) {
    roles[role].path = path;
    files.Open(path, platform::OpenReadWriteOwnLinks, &roles[role].handle);
  }
  return roles;
}

platform::testing::MemoryFileSystem OldBoard() {
  platform::testing::MemoryFileSystem files;
  files.PutFile(kUsers, Counting(9000, 1));
  files.PutFile(kInfo, Counting(5000, 2));
  files.PutFile(kIndexB, Counting(270, 3));
  return files;
}

// A rewrite across a 4 KiB boundary and an appended record in USERS, a partial tail replaced by
// a block of name and zeros in the information file, an index file rewritten from an entry on.
struct NewChanges {
  Bytes record = Counting(800, 40);
  Bytes appended = Counting(400, 50);
  Bytes name = Counting(25, 60);
  Bytes index = Counting(297 - 54, 70);
  ChangeSet Set() const {
    ChangeSet set;
    set.files.push_back({RoleUsers, 9000, 9400, {{3800, record, 0}, {9000, appended, 0}}});
    set.files.push_back({RoleInfo, 5000, 6000, {{4990, name, 985}}});
    set.files.push_back({RoleIndexA + 1, 270, 297, {{54, index, 0}}});
    return set;
  }
};

struct Board {
  Bytes users, info, index;
  bool operator==(const Board&) const = default;
};

Board Read(const platform::testing::MemoryFileSystem& files) {
  return {files.FileBytes(kUsers), files.FileBytes(kInfo), files.FileBytes(kIndexB)};
}

Board Expected(const ChangeSet& set, Board board) {
  ApplyChanges(set, RoleUsers, board.users);
  ApplyChanges(set, RoleInfo, board.info);
  ApplyChanges(set, RoleIndexA + 1, board.index);
  return board;
}

platform::FileInfo Like() {
  platform::FileInfo like;
  like.mode = 0600;
  return like;
}

Recovery Recover(platform::FileSystem& files) {
  return RecoverJournal(files, "/pcb", Roles(files), 0);
}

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

TEST(Commit, StopAtAnyOperationOfACommitOrAnUndoIsTakenBackAtTheNextStart) {
  for (const bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "undo" : "commit");
    int rolled_back = 0;
    int kept = 0;
    for (std::uint64_t stop_at = 1;; ++stop_at) {
      SCOPED_TRACE(stop_at);
      platform::testing::MemoryFileSystem inner = OldBoard();
      const Board old_board = Read(inner);
      const NewChanges changes;
      const Board new_board = Expected(changes.Set(), old_board);
      if (undo) CommitInPlace(inner, "/pcb", changes.Set(), Roles(inner), Like());
      platform::testing::FaultyFileSystem files(inner);
      files.only_writes = true;
      std::optional<platform::testing::MemoryFileSystem> at_stop;
      // The disk as it stands when the process dies before this operation.
      files.on_operation = [&](std::uint64_t n) {
        if (n == stop_at) at_stop = inner;
      };
      if (undo) {
        const RoleFiles roles = Roles(files);
        const UndoCheck check = CheckUndo(files, "/pcb", roles, 0);
        ASSERT_EQ(UndoReady, check.result);
        CommitUndo(files, "/pcb", check, roles, Like());
        EXPECT_EQ(old_board, Read(inner));
        EXPECT_FALSE(inner.Exists("/pcb/TALVORN.UND"));
      } else {
        CommitInPlace(files, "/pcb", changes.Set(), Roles(files), Like());
      }
      if (!at_stop) break;
      const Recovery recovery = Recover(*at_stop);
      EXPECT_NE(RecoveryForeign, recovery.result);
      const Board now = Read(*at_stop);
      const Board& before = undo ? new_board : old_board;
      const Board& after = undo ? old_board : new_board;
      EXPECT_TRUE(now == before || now == after);
      EXPECT_FALSE(at_stop->Exists("/pcb/TALVORN.JNL"));
      (now == before ? rolled_back : kept)++;
      // An undo stopped half way can be made again, whole.
      if (undo && now == before) {
        const RoleFiles roles = Roles(*at_stop);
        const UndoCheck again = CheckUndo(*at_stop, "/pcb", roles, 0);
        ASSERT_EQ(UndoReady, again.result);
        CommitUndo(*at_stop, "/pcb", again, roles, Like());
        EXPECT_EQ(old_board, Read(*at_stop));
      }
    }
    EXPECT_GT(rolled_back, 0);
    EXPECT_GT(kept, 0);
  }
}

TEST(Commit, AWriteThatFailsOncePutsTheOldBytesBackBeforeTheRunEnds) {
  int failed_runs = 0;
  for (std::uint64_t fail_at = 1;; ++fail_at) {
    SCOPED_TRACE(fail_at);
    platform::testing::MemoryFileSystem inner = OldBoard();
    const Board old_board = Read(inner);
    platform::testing::FaultyFileSystem files(inner);
    files.only_writes = true;
    files.fail_at = fail_at;
    files.error = 5;  // EIO
    bool failed = false;
    try {
      CommitInPlace(files, "/pcb", NewChanges().Set(), Roles(files), Like());
    } catch (const platform::RuntimeError&) {
      failed = true;
    }
    if (!failed) break;
    ++failed_runs;
    // Before the rename to the undo record: no next start needed.
    if (inner.Exists("/pcb/TALVORN.UND")) continue;
    EXPECT_EQ(old_board, Read(inner));
    EXPECT_FALSE(inner.Exists("/pcb/TALVORN.JNL"));
  }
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

// Checksums alone would pass both: a byte after the end, a file journalled twice.
TEST(Commit, AJournalWithMoreAfterItsEndOrAFileTwiceIsNotRead) {
  platform::testing::MemoryFileSystem files = OldBoard();
  const NewChanges changes;
  WriteJournal(files, "/pcb/whole.jnl", changes.Set(), Roles(files), Like());
  Bytes longer = files.FileBytes("/pcb/whole.jnl");
  longer.push_back(0);
  files.PutFile("/pcb/longer.jnl", longer);
  ChangeSet twice = changes.Set();
  twice.files.push_back(twice.files.front());
  WriteJournal(files, "/pcb/twice.jnl", twice, Roles(files), Like());
  auto read = [&files](const char* path, Journal* journal) {
    RecordHandle record;
    EXPECT_EQ(RecordTrusted, OpenRecord(files, path, 0, &record));
    return ReadJournal(files, record, journal);
  };
  Journal journal;
  EXPECT_EQ(JournalWhole, read("/pcb/whole.jnl", &journal));
  EXPECT_EQ(3u, journal.size());
  EXPECT_EQ(JournalCut, read("/pcb/longer.jnl", &journal));
  EXPECT_EQ(JournalDamaged, read("/pcb/twice.jnl", &journal));
}

TEST(Commit, FullDiskAtAnyOperationLeavesOldOrNewAfterTheNextStart) {
  for (std::uint64_t fail_at = 1;; ++fail_at) {
    SCOPED_TRACE(fail_at);
    platform::testing::MemoryFileSystem inner = OldBoard();
    const Board old_board = Read(inner);
    const NewChanges changes;
    platform::testing::FaultyFileSystem files(inner);
    files.only_writes = true;
    files.persistent = true;
    files.fail_at = fail_at;
    files.error = 28;  // ENOSPC
    bool failed = false;
    try {
      CommitInPlace(files, "/pcb", changes.Set(), Roles(files), Like());
    } catch (const platform::RuntimeError&) {
      failed = true;
    }
    if (!failed) break;
    Recover(inner);
    const Board now = Read(inner);
    EXPECT_TRUE(now == old_board || now == Expected(changes.Set(), old_board));
    EXPECT_FALSE(inner.Exists("/pcb/TALVORN.JNL"));
  }
}

// The disk after a commit that died once its in-place writes were done.
platform::testing::MemoryFileSystem DiedAfterWrites() {
  platform::testing::MemoryFileSystem inner = OldBoard();
  platform::testing::FaultyFileSystem files(inner);
  files.only_writes = true;
  std::optional<platform::testing::MemoryFileSystem> snapshot;
  std::uint64_t total = 0;
  CommitInPlace(files, "/pcb", NewChanges().Set(), Roles(files), Like());
  total = files.counted();
  platform::testing::MemoryFileSystem again = OldBoard();
  platform::testing::FaultyFileSystem counting(again);
  counting.only_writes = true;
  counting.on_operation = [&](std::uint64_t n) {
    if (n == total - 1) snapshot = again;  // before the rename to the undo record
  };
  CommitInPlace(counting, "/pcb", NewChanges().Set(), Roles(counting), Like());
  return *snapshot;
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
