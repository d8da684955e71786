// The board's guard: each state of the lock, the journal and the other holders gives its one
// finding, and only a real run's settling changes the board.
#include "change/board_guard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/testing/fake_system.h"
#include "platform/testing/memory_file_system.h"

namespace change {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::testing::MemoryFileSystem;

constexpr const char* kUsers = "/pcb/USERS";
constexpr const char* kIndexC = "/pcb/PCBNDX.C";
constexpr const char* kLock = "/pcb/TALVORN.LCK";
constexpr const char* kJournal = "/pcb/TALVORN.JNL";

// USERS holds two 400-byte records, all 'o'; the run's record is all 'n' and tests add an 'x', so
// each byte shows who wrote it.
const Bytes kOldUsers(800, 'o');
const Bytes kNewRecord(400, 'n');

// The board's files opened once, as a run opens them.
RoleFiles Roles(platform::FileSystem& files) {
  const std::pair<std::uint32_t, const char*> named[] = {{RoleUsers, kUsers},
                                                         {RoleIndexA + 2, kIndexC}};
  RoleFiles roles;
  for (const auto& [role, path] : named) {
    roles[role].path = path;
    files.Open(path, platform::OpenReadWriteOwnLinks, &roles[role].handle);
  }
  return roles;
}

// A run that rewrote USERS's second record.
ChangeSet NewRecord() {
  ChangeSet set;
  // Size 800 before and after: the piece starts at 400 and its 400 bytes end exactly at 800, so
  // the run neither grows nor cuts the file.
  set.files.push_back({RoleUsers, 800, 800, {{400, kNewRecord, 0}}});
  return set;
}

enum JournalState {
  NoJournal,
  MidCommit,      // the journal, and the board written after it
  CutShort,       // a journal that is not whole: nothing was written after it
  Planted,        // writable by others: not TALVORN's own
  OutrunByOther,  // USERS changed since, by something other than the run
};

MemoryFileSystem BoardWith(JournalState state) {
  MemoryFileSystem files;
  files.PutFile(kUsers, kOldUsers);
  files.PutFile(kIndexC, "index");
  if (state == NoJournal) return files;
  if (state == CutShort || state == Planted) {
    // Text that does not read as a whole journal. CutShort and Planted share these bytes, so only
    // the file's mode can make their outcomes differ.
    files.PutFile(kJournal, "TALVORN.JNL cut short");
  } else {
    platform::FileInfo like;
    // No write bit for group or others, so recovery accepts this journal as one it may act on.
    like.mode = 0600;
    const RoleFiles roles = Roles(files);
    // The journal has to be written before the changes are applied, because it records the old
    // bytes that a rollback puts back.
    WriteJournal(files, kJournal, NewRecord(), roles, like);
    ApplyInPlace(files, NewRecord(), roles);
  }
  if (state == Planted) {
    int handle = -1;
    files.Open(kJournal, platform::OpenReadWrite, &handle);
    platform::FileInfo planted;
    // Write bits for group and others make the record untrusted. Trust is settled before the
    // content is read, so this journal is refused and kept where CutShort's is discarded.
    planted.mode = 0666;
    files.CopyMetadata(handle, planted);
    files.Close(handle);
  }
  if (state == OutrunByOther) {
    Bytes users = files.FileBytes(kUsers);
    // Byte 500 lies inside the rewritten range 400 to 799, so it now matches neither the old 'o'
    // nor the run's 'n', and a rollback would destroy someone else's change.
    users[500] = 'x';
    files.PutFile(kUsers, users);
  }
  return files;
}

struct JournalCase {
  const char* name;
  JournalState state;
  // Finding only tells whether a journal is there: cut short, planted and outrun are all pending
  // until settling reads them.
  GuardResult found;        // FindJournal
  GuardResult settled;      // SettleJournal
  RecoveryResult recovery;  // what settling did
  // True exactly for the two refusals, since a journal that was not acted on must remain for a
  // later start.
  bool journal_stays;       // after settling
  std::vector<std::uint32_t> roles;
};

TEST(BoardGuard, EachJournalStateIsFoundAndSettledOrRefusedAsItMust) {
  const JournalCase cases[] = {
      {"none", NoJournal, GuardClear, GuardClear, RecoveryNone, false, {}},
      {"mid-commit", MidCommit, GuardJournalPending, GuardClear, RecoveryRolledBack, false, {}},
      {"cut short", CutShort, GuardJournalPending, GuardClear, RecoveryDiscarded, false, {}},
      {"planted", Planted, GuardJournalPending, GuardJournalUntrusted, RecoveryUntrusted, true, {}},
      {"outrun",
       OutrunByOther,
       GuardJournalPending,
       GuardJournalForeign,
       RecoveryForeign,
       true,
       {RoleUsers}},
  };
  for (const JournalCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files = BoardWith(c.state);
    // Taken after BoardWith, so for mid-commit and outrun these bytes already hold the new record
    // and differ from kOldUsers.
    const Bytes before = files.FileBytes(kUsers);
    BoardGuard guard(files, "/pcb");
    EXPECT_EQ(c.found, guard.FindJournal().result);
    EXPECT_EQ(before, files.FileBytes(kUsers));  // finding changes nothing
    const GuardFinding settled = guard.SettleJournal(Roles(files), 0);
    EXPECT_EQ(c.settled, settled.result);
    EXPECT_EQ(c.recovery, settled.recovery);
    EXPECT_EQ(c.roles, settled.roles);
    EXPECT_EQ(c.journal_stays, files.Exists(kJournal));
    // A rollback leaves the board whole old; a refusal leaves it as it was found.
    EXPECT_EQ(c.recovery == RecoveryRolledBack ? kOldUsers : before, files.FileBytes(kUsers));
  }
}

enum LockState {
  LockMissing,
  LockFree,         // a lock file nobody holds
  LockHeldByOther,  // another run holds it
  LockNotAFile,     // a directory at the name
};

struct LockCase {
  const char* name;
  LockState state;
  bool may_create;
  GuardResult result;
  int error;        // GuardLockRefused
  bool file_after;  // a lock file at the name afterwards
};

// Permission to create matters only when the file is missing: a dry run then gets a clear finding
// and leaves no file behind. A lock that exists is tried either way, so a dry run also reports a
// busy board.
constexpr LockCase kLockCases[] = {
    {"missing, made", LockMissing, true, GuardClear, 0, true},
    {"missing, a dry run makes none", LockMissing, false, GuardClear, 0, false},
    {"free", LockFree, true, GuardClear, 0, true},
    {"free, dry run", LockFree, false, GuardClear, 0, true},
    {"held", LockHeldByOther, true, GuardLockBusy, EAGAIN, true},
    {"held, dry run", LockHeldByOther, false, GuardLockBusy, EAGAIN, true},
    {"a directory", LockNotAFile, true, GuardLockRefused, EISDIR, false},
};

TEST(BoardGuard, EachLockStateGivesItsFinding) {
  for (const LockCase& c : kLockCases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files = BoardWith(NoJournal);
    int other = -1;
    if (c.state == LockFree || c.state == LockHeldByOther) files.PutFile(kLock, "");
    if (c.state == LockHeldByOther) {
      // The other run's handle is left open for the rest of the pass, which keeps its lock in
      // force while the guard tries.
      ASSERT_EQ(0, files.Open(kLock, platform::OpenLockFile, &other));
      ASSERT_EQ(0, files.Lock(other));
    }
    if (c.state == LockNotAFile) files.MakeDirectory(kLock);
    BoardGuard guard(files, "/pcb");
    const GuardFinding lock = guard.TakeLock(c.may_create);
    EXPECT_EQ(c.result, lock.result);
    // A clear finding's error is not compared; busy and refused must both carry the errno.
    if (c.result != GuardClear) {
      EXPECT_EQ(c.error, lock.error);
    }
    platform::FileInfo info;
    // Stat succeeds on a directory too, so is_regular is what makes the directory case count as no
    // lock file.
    EXPECT_EQ(c.file_after, files.Stat(kLock, &info) == 0 && info.is_regular);
    EXPECT_EQ("/pcb/TALVORN.LCK", guard.lock_path());
  }
}

TEST(BoardGuard, TheLockIsHeldUntilTheGuardGoes) {
  MemoryFileSystem files = BoardWith(NoJournal);
  {
    BoardGuard first(files, "/pcb");
    ASSERT_EQ(GuardClear, first.TakeLock().result);
    BoardGuard second(files, "/pcb");
    EXPECT_EQ(GuardLockBusy, second.TakeLock().result);
  }
  BoardGuard after(files, "/pcb");
  EXPECT_EQ(GuardClear, after.TakeLock().result);
}

TEST(BoardGuard, AReaderSharesTheLockWithReadersAndWaitsABoundedTimeForAWriter) {
  MemoryFileSystem files = BoardWith(NoJournal);
  platform::testing::FakeSystem system;
  BoardGuard reader(files, "/pcb");
  EXPECT_EQ(GuardClear, reader.TakeSharedLock(system, 600).result);  // made when missing
  BoardGuard second_reader(files, "/pcb");
  EXPECT_EQ(GuardClear, second_reader.TakeSharedLock(system, 600).result);
  // Neither reader slept, so shared locks are granted at once beside each other.
  EXPECT_EQ(0, system.slept_ms);
  BoardGuard writer(files, "/pcb");
  EXPECT_EQ(GuardLockBusy, writer.TakeLock().result);
}

TEST(BoardGuard, AReaderGoesOnOnceTheWriterLetsGoAndGivesUpWhenTheWaitIsOver) {
  // The number of the sleep during which the writer lets go. 0 never matches, because counting
  // starts at 1, and 11 and 1000 lie past the ten sleeps allowed.
  for (const int held_for : {0, 1, 5, 10, 11, 1000}) {
    SCOPED_TRACE(held_for);
    MemoryFileSystem files = BoardWith(NoJournal);
    platform::testing::FakeSystem system;
    // Optional, so that the sleep callback can destroy the guard and free the lock in the middle
    // of the reader's wait.
    std::optional<BoardGuard> writer;
    writer.emplace(files, "/pcb");
    ASSERT_EQ(GuardClear, writer->TakeLock().result);
    int sleeps = 0;
    system.on_sleep = [&] {
      if (++sleeps == held_for) writer.reset();
    };
    BoardGuard reader(files, "/pcb");
    const GuardFinding lock = reader.TakeSharedLock(system, 10);
    const bool let_go = held_for >= 1 && held_for <= 10;
    EXPECT_EQ(let_go ? GuardClear : GuardLockBusy, lock.result);
    // Each sleep is 1000 ms. Let go at 5, the reader has slept 5000 ms; at 10 it still succeeds
    // after 10000 ms, so the lock is tried once more after the last sleep; at 11 it gives up at
    // 10000 ms.
    EXPECT_EQ(1000 * (let_go ? held_for : 10), system.slept_ms);
  }
}

// Holds the paths it is told, and says whether its look was complete.
class StubProbe : public platform::FileUseProbe {
 public:
  std::optional<std::string> held;
  bool complete = true;
  std::vector<std::string> asked;
  std::optional<std::string> FirstHeldElsewhere(
      const std::vector<platform::UsedFile>& files) override {
    // Cleared on each look, so asked holds the paths of the latest call only, and is filled
    // completely before a holder is returned.
    asked.clear();
    for (const platform::UsedFile& file : files) {
      EXPECT_GE(file.handle, 0);  // asked through the run's own handle
      asked.push_back(file.path);
    }
    for (const std::string& path : asked) {
      // An empty held equals no path, so by default nothing is reported as held.
      if (held == path) return held;
    }
    return std::nullopt;
  }
  bool LastLookWasComplete() const override { return complete; }
};

TEST(BoardGuard, AnotherHolderIsNamedByRoleAndAnIncompleteLookIsUnsure) {
  MemoryFileSystem files = BoardWith(NoJournal);
  BoardGuard guard(files, "/pcb");
  StubProbe probe;
  EXPECT_EQ(GuardClear, guard.LookForUsers(probe, Roles(files)).result);
  EXPECT_EQ((std::vector<std::string>{kUsers, kIndexC}), probe.asked);

  probe.held = kIndexC;
  const GuardFinding held = guard.LookForUsers(probe, Roles(files));
  EXPECT_EQ(GuardInUse, held.result);
  // The probe answers with a path alone; the guard has to lead it back to the role it was opened
  // for.
  EXPECT_EQ(RoleIndexA + 2, held.held_role);
  EXPECT_EQ(kIndexC, held.held);

  // A holder found is named even when the look was not complete.
  probe.complete = false;
  EXPECT_EQ(GuardInUse, guard.LookForUsers(probe, Roles(files)).result);
  // The look is still marked incomplete here, so with no holder found the guard may not call the
  // board clear.
  probe.held.reset();
  EXPECT_EQ(GuardUseUnsure, guard.LookForUsers(probe, Roles(files)).result);
}

}  // namespace
}  // namespace change
