// The in-memory file system's power cut: only what was flushed comes back, bytes by Sync and
// names by SyncDirectory; a copy is a snapshot of its own.
#include "platform/testing/memory_file_system.h"

#include <gtest/gtest.h>

namespace platform::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Writes text at offset through a handle of its own, then flushes it when sync says so.
void WriteAt(MemoryFileSystem& files, const std::string& path, std::uint64_t offset,
             std::string_view text, bool sync, OpenMode mode = OpenReadWrite) {
  // A failed ASSERT returns from this helper only, so the calling test runs on with the file
  // unchanged or half handled. The handle starts at -1, so it names no open file until Open sets
  // it.
  int handle = -1;
  ASSERT_EQ(0, files.Open(path, mode, &handle));
  ASSERT_EQ(0, files.Write(handle, offset, B(text)));
  if (sync) {
    ASSERT_EQ(0, files.Sync(handle));
  }
  ASSERT_EQ(0, files.Close(handle));
}

// Each round sets a flushed state, adds unflushed changes and cuts the power, so the expected
// bytes are those of the flushed state alone.
TEST(MemoryFileSystem, APowerCutKeepsEachFileAsItsLastSyncLeftIt) {
  MemoryFileSystem files;
  files.PutFile("/d/USERS", "old bytes");
  WriteAt(files, "/d/USERS", 0, "new", false);
  int handle = -1;
  ASSERT_EQ(0, files.Open("/d/USERS", OpenReadWrite, &handle));
  // The write turned "old bytes" into "new bytes", and cutting that at 3 leaves "new". Neither
  // step is flushed, so the power cut undoes both.
  ASSERT_EQ(0, files.Truncate(handle, 3));
  EXPECT_EQ(B("new"), files.FileBytes("/d/USERS"));
  files.PowerCut();
  EXPECT_EQ(B("old bytes"), files.FileBytes("/d/USERS"));
  // The handle died with the process.
  EXPECT_NE(0, files.Write(handle, 0, B("x")));

  // Offset 9 is the length of "old bytes", so this write appends. Its Sync makes the longer text
  // the state to return to, and the later "NEW" over the first three bytes is lost.
  WriteAt(files, "/d/USERS", 9, " and more", true);
  WriteAt(files, "/d/USERS", 0, "NEW", false);
  files.PowerCut();
  EXPECT_EQ(B("old bytes and more"), files.FileBytes("/d/USERS"));
}

TEST(MemoryFileSystem, APowerCutKeepsEachDirectoryAsItsLastSyncLeftIt) {
  MemoryFileSystem files;
  files.PutFile("/d/USERS", "users");
  files.PutFile("/e/KEPT", "kept");
  // Made and flushed, but its name never was.
  WriteAt(files, "/d/TALVORN.JNL", 0, "journal", true, OpenCreateExclusive);
  files.PowerCut();
  EXPECT_FALSE(files.Exists("/d/TALVORN.JNL"));

  // The exclusive create needs the name to be free, so it also shows that the power cut really
  // dropped the first file.
  WriteAt(files, "/d/TALVORN.JNL", 0, "journal", true, OpenCreateExclusive);
  ASSERT_EQ(0, files.SyncDirectory("/d"));
  // The rename and the removal in /d come after its last flush, so the cut brings both old names
  // back. The removal in /e is followed by a flush and stays.
  ASSERT_EQ(0, files.Rename("/d/TALVORN.JNL", "/d/TALVORN.UND"));
  ASSERT_EQ(0, files.Remove("/d/USERS"));
  ASSERT_EQ(0, files.Remove("/e/KEPT"));
  ASSERT_EQ(0, files.SyncDirectory("/e"));  // flushes /e only
  files.PowerCut();
  EXPECT_EQ(B("journal"), files.FileBytes("/d/TALVORN.JNL"));
  EXPECT_FALSE(files.Exists("/d/TALVORN.UND"));
  EXPECT_EQ(B("users"), files.FileBytes("/d/USERS"));
  EXPECT_FALSE(files.Exists("/e/KEPT"));

  // Both names lie in /d, so one flush of that directory records the new name and the loss of the
  // old one together.
  ASSERT_EQ(0, files.Rename("/d/TALVORN.JNL", "/d/TALVORN.UND"));
  ASSERT_EQ(0, files.SyncDirectory("/d"));
  files.PowerCut();
  EXPECT_EQ(B("journal"), files.FileBytes("/d/TALVORN.UND"));
  EXPECT_FALSE(files.Exists("/d/TALVORN.JNL"));
}

TEST(MemoryFileSystem, AProcessThatEndsKeepsItsWritesButNoHandleOrLock) {
  MemoryFileSystem files;
  files.PutFile("/d/TALVORN.LCK", "");
  int handle = -1;
  ASSERT_EQ(0, files.Open("/d/TALVORN.LCK", OpenLockFile, &handle));
  ASSERT_EQ(0, files.Lock(handle));
  ASSERT_EQ(0, files.Write(handle, 0, B("unflushed")));
  files.EndProcess();
  EXPECT_EQ(B("unflushed"), files.FileBytes("/d/TALVORN.LCK"));
  EXPECT_NE(0, files.Sync(handle));
  int next = -1;
  // Handles ended with the process, so a new one is opened. Its Lock succeeds only if the dead
  // handle's lock no longer holds the file.
  ASSERT_EQ(0, files.Open("/d/TALVORN.LCK", OpenLockFile, &next));
  EXPECT_EQ(0, files.Lock(next));
}

TEST(MemoryFileSystem, ACopyIsASnapshotOfItsOwn) {
  MemoryFileSystem files;
  files.PutFile("/d/USERS", "old");
  int handle = -1;
  ASSERT_EQ(0, files.Open("/d/USERS", OpenReadWrite, &handle));
  // The copy is taken while a handle is open. Nodes are held by shared_ptr, so a memberwise copy
  // would share the bytes and the next write would show up in the snapshot too.
  const MemoryFileSystem snapshot = files;
  ASSERT_EQ(0, files.Write(handle, 0, B("new")));
  EXPECT_EQ(B("old"), snapshot.FileBytes("/d/USERS"));
  MemoryFileSystem copy = snapshot;
  ASSERT_EQ(0, copy.Write(handle, 0, B("cut")));  // the copy's handle is its own
  ASSERT_EQ(0, copy.Sync(handle));
  // The Sync just before is what lets "cut" outlast this. Three different contents at the end show
  // that no two of the file systems share a file.
  copy.PowerCut();
  EXPECT_EQ(B("cut"), copy.FileBytes("/d/USERS"));
  EXPECT_EQ(B("new"), files.FileBytes("/d/USERS"));
  EXPECT_EQ(B("old"), snapshot.FileBytes("/d/USERS"));
}

}  // namespace
}  // namespace platform::testing
