// QUENTRIX under real memory limits: the budget's own message and exit status when the run would
// not fit, and a whole run when it does. The address-space limit is set on the real program with
// prlimit; a control-group limit is read by the host's free-memory service from a stand-in
// cgroup folder during a whole run in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/export_driver.h"
#include "export/testing/quentrix_fixtures.h"
#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/host_system.h"
#include "platform/run_guarded.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/memory_display.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/memory_run.h"
#include "platform/testing/run_program.h"
#include "platform/testing/screen_text.h"

namespace {

using namespace quentrix::testing;
using platform::testing::RunResult;
using platform::testing::TempDir;
using platform::testing::WriteFileBytes;
using platform::testing::WriteFileText;

constexpr const char* kPrlimit = "/usr/bin/prlimit";
constexpr std::int64_t kMiB = 1024 * 1024;

// A fake clock and files, with free memory from the host's service reading a stand-in folder.
class StandInSystem : public platform::testing::FakeSystem {
 public:
  explicit StandInSystem(platform::MemorySources sources) : host_(std::move(sources)) {
    now = {2005, 1, 2, 0, 10, 30, 15, 42};
  }
  std::int64_t FreeMemory() override { return host_.FreeMemory(); }

 private:
  platform::HostSystem host_;
};

// The program's cgroup v1 memory group with `room` bytes left under its limit.
platform::MemorySources StandInCgroup(const TempDir& dir, std::int64_t room) {
  WriteFileText(dir / "meminfo", "MemAvailable: 16777216 kB\n");
  WriteFileText(dir / "status", "VmSize: 1024 kB\n");
  WriteFileText(dir / "cgroup", "4:memory:/bbs/quentrix\n0::/\n");
  const std::string group = dir / "fs/memory/bbs/quentrix";
  std::filesystem::create_directories(group);
  WriteFileText(group + "/memory.limit_in_bytes", std::to_string(64 * kMiB + room) + "\n");
  WriteFileText(group + "/memory.usage_in_bytes", std::to_string(64 * kMiB) + "\n");
  return {dir / "meminfo", dir / "status", dir / "cgroup", dir / "fs"};
}

TEST(QuentrixMemory, CgroupLimitBelowTheBudgetEndsWithTheBudgetsMessage) {
  // 2 KOVA records and 3 PCBoard users count 5 x 45 = 225 bytes.
  for (const std::int64_t room : {224, 225}) {
    SCOPED_TRACE(room);
    TempDir dir;
    platform::testing::MemoryRun run;
    platform::testing::MemoryFileSystem& files = run.files;
    files.PutFile(quentrix::kKovaDatabaseName,
                  Join({KovaRecord({.name = "Ann"}), KovaRecord({.name = "Bob"})}));
    files.PutFile(quentrix::kPcbUsersName,
                  Join({PcbUserRecord({.name = "CY"}), PcbUserRecord({.name = "DI"}),
                        PcbUserRecord({.name = "ED"})}));
    StandInSystem system(StandInCgroup(dir, room));
    const platform::RunOutcome outcome = run.Run("quentrix", quentrix::RunExport, nullptr, &system);
    const platform::Console& console = run.console;
    if (room == 225) {
      EXPECT_EQ(0, outcome.exit_code);
      EXPECT_EQ("Done!", platform::RowText(console.memory(), 17));
      EXPECT_EQ(5u * 51, files.FileBytes(quentrix::kNewDatabaseName).size());
      continue;
    }
    EXPECT_EQ(platform::kExitUnavailable, outcome.exit_code);
    EXPECT_EQ(
        "quentrix: USERS.KDB and USERS: not enough memory: 5 users need 225 bytes, 224 are free",
        outcome.diagnostic);
    EXPECT_EQ("Sorry, not enough memory memory", platform::RowText(console.memory(), 17));
    EXPECT_EQ("0 users were converted.", platform::RowText(console.memory(), 18));
    EXPECT_TRUE(files.FileBytes(quentrix::kNewDatabaseName).empty());
  }
}

RunResult RunUnderLimit(const TempDir& dir, std::int64_t address_space) {
  platform::testing::RunOptions options;
  options.cwd = dir.path();
  options.args = {"--as=" + std::to_string(address_space), QUENTRIX_PATH};
  return platform::testing::RunExecutable(kPrlimit, options);
}

// The least address space (in steps of 1 MiB) in which an empty export runs to its end: about
// what the program has mapped when it measures free memory.
std::int64_t EmptyRunAddressSpace() {
  TempDir dir;
  WriteFileBytes(dir / "USERS", {});
  std::int64_t low = 1, high = 1024;  // MiB: low fails, high runs
  if (RunUnderLimit(dir, high * kMiB).exit_code != 0) return -1;
  while (high - low > 1) {
    const std::int64_t mid = (low + high) / 2;
    (RunUnderLimit(dir, mid * kMiB).exit_code == 0 ? high : low) = mid;
  }
  return high * kMiB;
}

// USERS.KDB of 800,000 records in name order (40.8 MB, 36 MB of budget, 9.6 MB to hold) and an
// empty USERS: under 4 and 22 MiB more than an empty run the budget refuses it, under 44 MiB
// more it runs to its end (its input mapped, or read where the mapping does not fit).
TEST(QuentrixMemory, AddressSpaceLimitBelowTheBudgetEndsWithTheBudgetsMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
  if (!std::filesystem::exists(kPrlimit)) GTEST_SKIP() << "no prlimit";
  const std::int64_t base = EmptyRunAddressSpace();
  ASSERT_GT(base, 0);
  TempDir dir;
  constexpr int kRecords = 800'000;
  const Bytes record = KovaRecord({.name = "User 0000000"});
  Bytes kova;
  kova.reserve(std::size_t{kRecords} * 51);
  for (int i = 0; i < kRecords; ++i) {
    const std::size_t at = kova.size();
    kova.insert(kova.end(), record.begin(), record.end());
    for (int n = i, digit = 12; digit >= 6; --digit, n /= 10) {
      kova[at + static_cast<std::size_t>(digit)] = static_cast<std::uint8_t>('0' + n % 10);
    }
  }
  WriteFileBytes(dir / "USERS.KDB", kova);
  WriteFileBytes(dir / "USERS", {});

  // Too little even to hold the KOVA records: they are not held, and the budget says so.
  const RunResult tiny = RunUnderLimit(dir, base + 4 * kMiB);
  EXPECT_EQ(platform::kExitUnavailable, tiny.exit_code) << tiny.out << tiny.err;
  EXPECT_NE(std::string::npos, tiny.out.find("Sorry, not enough memory memory")) << tiny.out;

  const RunResult short_run = RunUnderLimit(dir, base + 22 * kMiB);
  EXPECT_EQ(platform::kExitUnavailable, short_run.exit_code) << short_run.out;
  EXPECT_NE(std::string::npos, short_run.out.find("Sorry, not enough memory memory\n"
                                                  "0 users were converted."))
      << short_run.out;
  EXPECT_EQ(std::string::npos, short_run.out.find("Runtime error")) << short_run.out;
  EXPECT_NE(std::string::npos, short_run.err.find("quentrix: USERS.KDB and USERS: not enough "
                                                  "memory: 800000 users need 36000000 bytes"))
      << short_run.err;
  EXPECT_TRUE(platform::testing::ReadFileBytes(dir / "USERS.NEW").empty());

  const RunResult run = RunUnderLimit(dir, base + 44 * kMiB);
  EXPECT_EQ(0, run.exit_code) << run.out << run.err;
  EXPECT_NE(std::string::npos, run.out.find("Done!\n0 users were converted.")) << run.out;
  EXPECT_EQ(kova, platform::testing::ReadFileBytes(dir / "USERS.NEW"));
}

}  // namespace
