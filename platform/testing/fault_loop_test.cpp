// The fault loop tries every operation of a step once, and stops at the first try that meets
// no fault.
#include "platform/testing/fault_loop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "platform/testing/memory_file_system.h"

namespace platform::testing {
namespace {

// Four operations, one of them changing the disk: open to write, write, read back, close.
std::vector<int> Step(FileSystem& files) {
  std::vector<int> results(3, -1);
  int handle = -1;
  results[0] = files.Open("/d/F", OpenReadWrite, &handle);
  if (results[0] != 0) return results;
  const std::vector<std::uint8_t> byte = {7};
  results[1] = files.Write(handle, 0, byte);
  std::size_t got = 0;
  std::vector<std::uint8_t> back(1);
  results[2] = files.Read(handle, 0, back, &got);
  files.Close(handle);
  return results;
}

TEST(FaultLoop, EachOperationFailsOnceWithItsErrorAndTheLoopEndsOnTheCleanTry) {
  for (const bool only_writes : {false, true}) {
    SCOPED_TRACE(only_writes);
    std::vector<std::vector<int>> seen;
    const int met =
        ForEachFault({.error = ENOSPC, .only_writes = only_writes}, [&](const Fault& f) {
          MemoryFileSystem disk;
          disk.PutFile("/d/F", "x");
          FaultyFileSystem faulty(disk);
          f.Arm(faulty);
          seen.push_back(Step(faulty));
          return faulty.counted();
        });
    // Opening an existing file does not change the disk; the fourth operation is the close,
    // whose fault Step does not see.
    const std::vector<std::vector<int>> expected =
        only_writes ? std::vector<std::vector<int>>{{0, ENOSPC, 0}, {0, 0, 0}}
                    : std::vector<std::vector<int>>{
                          {ENOSPC, -1, -1}, {0, ENOSPC, 0}, {0, 0, ENOSPC}, {0, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(expected, seen);
    EXPECT_EQ(static_cast<int>(expected.size()) - 1, met);
  }
}

TEST(FaultLoop, APersistentFaultFailsEveryLaterOperationAndALimitEndsTheLoop) {
  std::vector<int> first_try;
  ForEachFault({.error = EIO, .persistent = true}, [&](const Fault& f) {
    MemoryFileSystem disk;
    disk.PutFile("/d/F", "x");
    FaultyFileSystem faulty(disk);
    f.Arm(faulty);
    const std::vector<int> results = Step(faulty);
    if (f.at == 2) first_try = results;
    return faulty.counted();
  });
  EXPECT_EQ(std::vector<int>({0, EIO, EIO}), first_try);
  int tries = 0;
  EXPECT_EQ(3, ForEachFault(
                   {}, [&](const Fault&) { return static_cast<std::uint64_t>(++tries) + 100; }, 3));
  EXPECT_EQ(3, tries);
}

}  // namespace
}  // namespace platform::testing
