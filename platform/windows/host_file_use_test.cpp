// The Windows look for other holders of a file, against handles held as PCBoard's nodes and
// other programs hold them: only one that can write the file, or shares no reading, is seen, and
// the run's own handle never is.
#include "platform/host_file_use.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/host_file_system.h"
#include "platform/testing/scratch_dir.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

struct HolderCase {
  const char* what;
  DWORD access;  // 0: no other holder
  DWORD share;
  bool seen;
};

constexpr DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr HolderCase kHolders[] = {
    {"nobody else", 0, 0, false},
    {"a node writing, sharing everything", GENERIC_READ | GENERIC_WRITE, kAll, true},
    {"a node writing, denying writes (DOS deny-write)", GENERIC_READ | GENERIC_WRITE,
     FILE_SHARE_READ, true},
    {"a reader sharing everything", GENERIC_READ, kAll, false},
    {"a reader denying writes", GENERIC_READ, FILE_SHARE_READ, false},
    {"a reader denying all (DOS deny-all)", GENERIC_READ, 0, true},
};

TEST(WindowsFileUse, OnlyAnotherWriterOrAHolderDenyingReadsIsSeenNeverTheRunsOwnHandle) {
  for (const HolderCase& c : kHolders) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const std::string users = dir / "USERS";
    testing::WriteFileText(users, std::string(400, 'u'));
    // The other program holds the file first, as a running node does.
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (c.access != 0) {
      holder = CreateFileW(Utf8ToWide(users).c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    }
    HostFileSystem files;
    int own = -1;
    const int opened = files.Open(users, OpenReadWriteOwnLinks, &own);
    if (std::string_view(c.what).ends_with("(DOS deny-all)")) {
      // A holder that shares nothing refuses the run's open itself, as held, not as barred.
      EXPECT_EQ(kErrorHeldElsewhere, opened);
      CloseHandle(holder);
      continue;
    }
    ASSERT_EQ(0, opened);
    const std::uint8_t byte[] = {'x'};
    if (holder == INVALID_HANDLE_VALUE) {
      ASSERT_EQ(0, files.Write(own, 0, byte));  // a handle that has written is still the run's
    }
    HostFileUseProbe probe;
    const std::optional<std::string> held = probe.FirstHeldElsewhere({{users, own}});
    EXPECT_EQ(c.seen, held.has_value());
    EXPECT_TRUE(probe.LastLookWasComplete());
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    // After the look the run writes on through its own handle.
    EXPECT_EQ(0, files.Write(own, 1, byte));
    files.Close(own);
  }
}

}  // namespace
}  // namespace platform
