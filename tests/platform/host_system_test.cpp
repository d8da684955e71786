// The host's free-memory figure read from a stand-in folder in place of /proc and /sys/fs/cgroup:
// the least of available memory, every control-group limit (v1 and v2) up the tree, and the
// address-space limit.
#include "platform/host_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "platform/testing/run_program.h"

namespace platform {
namespace {

using platform::testing::TempDir;
using platform::testing::WriteFileText;

constexpr std::int64_t kMiB = 1024 * 1024;

// A stand-in for /proc and /sys/fs/cgroup with 4 GiB available and the given group lines.
MemorySources StandIn(const TempDir& dir, const std::string& cgroup_lines) {
  WriteFileText(dir / "meminfo", "MemTotal: 8388608 kB\nMemAvailable: 4194304 kB\n");
  WriteFileText(dir / "status", "Name: quentrix\nVmSize: 10240 kB\n");
  WriteFileText(dir / "cgroup", cgroup_lines);
  std::filesystem::create_directories(dir / "fs/memory");
  return {dir / "meminfo", dir / "status", dir / "cgroup", dir / "fs"};
}

void PutGroup(const TempDir& dir, const std::string& group, const std::string& limit_name,
              std::int64_t limit, const std::string& usage_name, std::int64_t usage) {
  const std::string path = dir / ("fs" + group);
  std::filesystem::create_directories(path);
  WriteFileText(path + "/" + limit_name, std::to_string(limit) + "\n");
  WriteFileText(path + "/" + usage_name, std::to_string(usage) + "\n");
}

TEST(HostSystem, FreeMemoryIsAvailableMemoryWithoutLimits) {
  TempDir dir;
  HostSystem system(StandIn(dir, "0::/\n"));
  EXPECT_EQ(4096 * kMiB, system.FreeMemory());
}

TEST(HostSystem, FreeMemoryHonoursTheLowestCgroupV1RoomUpTheTree) {
  TempDir dir;
  const MemorySources sources = StandIn(dir, "5:cpu,memory:/jobs/bbs\n4:pids:/jobs\n0::/\n");
  PutGroup(dir, "/memory/jobs/bbs", "memory.limit_in_bytes", 600 * kMiB, "memory.usage_in_bytes",
           100 * kMiB);
  {
    HostSystem system(sources);
    EXPECT_EQ(500 * kMiB, system.FreeMemory());
  }
  // The group above has less room; the hierarchy's root (unlimited) never lowers it.
  PutGroup(dir, "/memory/jobs", "memory.limit_in_bytes", 300 * kMiB, "memory.usage_in_bytes",
           120 * kMiB);
  PutGroup(dir, "/memory", "memory.limit_in_bytes", 9223372036854771712, "memory.usage_in_bytes",
           2 * kMiB);
  {
    HostSystem system(sources);
    EXPECT_EQ(180 * kMiB, system.FreeMemory());
  }
  // Usage above the limit leaves nothing.
  PutGroup(dir, "/memory/jobs/bbs", "memory.limit_in_bytes", 50 * kMiB, "memory.usage_in_bytes",
           60 * kMiB);
  HostSystem system(sources);
  EXPECT_EQ(0, system.FreeMemory());
}

TEST(HostSystem, FreeMemoryHonoursACgroupV2LimitAlsoInAHybridTree) {
  for (const std::string unified : {"", "/unified"}) {
    SCOPED_TRACE(unified);
    TempDir dir;
    const MemorySources sources = StandIn(dir, "0::/user.slice/cron\n");
    std::filesystem::create_directories(dir / ("fs" + unified + "/user.slice"));
    WriteFileText(dir / ("fs" + unified + "/user.slice/memory.max"), "max\n");
    WriteFileText(dir / ("fs" + unified + "/user.slice/memory.current"), "1000\n");
    PutGroup(dir, unified + "/user.slice/cron", "memory.max", 64 * kMiB, "memory.current",
             4 * kMiB);
    HostSystem system(sources);
    EXPECT_EQ(60 * kMiB, system.FreeMemory());
  }
}

// In a child, so that the test process keeps its own limit.
TEST(HostSystem, FreeMemoryHonoursTheAddressSpaceLimitLessWhatIsMapped) {
  TempDir dir;
  const MemorySources sources = StandIn(dir, "0::/\n");
  const platform::testing::ChildExit end =
      platform::testing::WaitChild(platform::testing::StartChild([&sources] {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 100 * kMiB;  // the stand-in says 10 MiB are mapped
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
        HostSystem system(sources);
        return system.FreeMemory() == 90 * kMiB ? 0 : 1;
      }));
  ASSERT_EQ(0, end.signal);
  EXPECT_EQ(0, end.code);
}

}  // namespace
}  // namespace platform
