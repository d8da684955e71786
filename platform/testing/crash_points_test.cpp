// Crash points: one disk before each operation that changes the disk and one after the last, a
// kill keeping every write, a power cut only what was flushed.
#include "platform/testing/crash_points.h"

#include <gtest/gtest.h>

namespace platform::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Four operations that change the disk (a close does not count): make the file, write it, flush
// it, flush its directory.
void MakeFlushed(FileSystem& files) {
  int handle = -1;
  ASSERT_EQ(0, files.Open("/d/NEW", OpenCreateExclusive, &handle));
  ASSERT_EQ(0, files.Write(handle, 0, Bytes{1, 2, 3}));
  ASSERT_EQ(0, files.Sync(handle));
  ASSERT_EQ(0, files.SyncDirectory("/d"));
  ASSERT_EQ(0, files.Close(handle));
}

TEST(CrashPoints, EachOperationThatChangesTheDiskIsAPointForBothKinds) {
  struct Point {
    bool killed_has_it;     // after a kill before this operation, /d/NEW exists
    Bytes killed_bytes;     // and holds these
    bool power_cut_has_it;  // after a power cut there
  };
  const Point kPoints[] = {
      {false, {}, false},        // before the create
      {true, {}, false},         // before the write
      {true, {1, 2, 3}, false},  // before the file's flush
      {true, {1, 2, 3}, false},  // before the directory's flush: the name is not on disk yet
      {true, {1, 2, 3}, true},   // after the last
  };
  for (const CrashKind kind : kCrashKinds) {
    SCOPED_TRACE(CrashKindName(kind));
    MemoryFileSystem disk;
    disk.PutFile("/d/OLD", "old");
    const std::vector<MemoryFileSystem> disks = CrashDisks(disk, kind, MakeFlushed);
    ASSERT_EQ(std::size(kPoints), disks.size());
    for (std::size_t i = 0; i < disks.size(); ++i) {
      SCOPED_TRACE(i);
      const bool has_it =
          kind == CrashKill ? kPoints[i].killed_has_it : kPoints[i].power_cut_has_it;
      EXPECT_EQ(has_it, disks[i].Exists("/d/NEW"));
      if (has_it) {
        const Bytes expected = kind == CrashKill ? kPoints[i].killed_bytes : Bytes{1, 2, 3};
        EXPECT_EQ(expected, disks[i].FileBytes("/d/NEW"));
      }
      EXPECT_TRUE(disks[i].Exists("/d/OLD"));
    }
    EXPECT_EQ(Bytes({1, 2, 3}), disk.FileBytes("/d/NEW"));  // the step ran to its end
  }
}

}  // namespace
}  // namespace platform::testing
