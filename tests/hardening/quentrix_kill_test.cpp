// QUENTRIX killed at every file operation of a run on the host's disk: USERS.NEW is always the
// earlier file (before the run empties it), empty, or complete, never partial; the inputs never
// change; and the next run completes and leaves no copy behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "export/export_driver.h"
#include "export/testing/quentrix_fixtures.h"
#include "platform/console.h"
#include "platform/host_file_system.h"
#include "platform/run_guarded.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_display.h"
#include "platform/testing/memory_run.h"
#include "tests/hardening/import_board.h"

namespace hardening {
namespace {
namespace fs = std::filesystem;
using quentrix::testing::Bytes;

// One run in a child working in directory, killed at operation kill_at (0: never). Gives the
// number of file operations of a run that was not killed, or -1 when it was.
long RunQuentrix(const std::string& directory, std::uint64_t kill_at) {
  const platform::testing::ChildExit end =
      platform::testing::WaitChild(platform::testing::StartChild([&] {
        if (::chdir(directory.c_str()) != 0) return 120;
        platform::HostFileSystem host;
        platform::testing::FaultyFileSystem faulty(host);
        faulty.on_operation = [kill_at](std::uint64_t n) {
          if (n == kill_at) ::raise(SIGKILL);
        };
        platform::testing::MemoryRun run;
        run.system.now = {2026, 3, 15, 0, 10, 30, 0, 0};
        const platform::RunOutcome outcome = run.Run("quentrix", quentrix::RunExport, &faulty);
        return outcome.exit_code == 0
                   ? static_cast<int>(std::min<std::uint64_t>(faulty.counted(), 250))
                   : 251;
      }));
  if (end.signal != 0) return -1;
  return end.code >= 0 ? end.code : -2;
}

void PutInputs(const std::string& directory) {
  using quentrix::testing::PcbUser;
  Bytes users;
  for (const char* name : {"ZED ZULU", "ADAM ABLE", "MARY MOON", "BOB BAKER", "KIM KNOX"}) {
    const Bytes record = quentrix::testing::PcbUserRecord(PcbUser{.name = name});
    users.insert(users.end(), record.begin(), record.end());
  }
  platform::testing::WriteFileBytes(directory + "/USERS", users);
  Bytes kova;
  for (const char* name : {"Carl Cole", "Adam Able", "Nina Nash"}) {
    const Bytes record = quentrix::testing::KovaRecord({.name = name, .level = 10, .status = 1});
    kova.insert(kova.end(), record.begin(), record.end());
  }
  platform::testing::WriteFileBytes(directory + "/USERS.KDB", kova);
}

TEST(QuentrixKill, UsersNewIsEarlierEmptyOrCompleteAtEveryKillPoint) {
  TempDir clean{kScratchPlace};
  PutInputs(clean.path());
  // As in every run below: an earlier USERS.NEW whose mode the new one takes.
  platform::testing::WriteFileBytes(clean / "USERS.NEW", Bytes(2 * 51, 0xEE));
  const long operations = RunQuentrix(clean.path(), 0);
  ASSERT_GT(operations, 5);
  ASSERT_LT(operations, 250);
  const Bytes complete = platform::testing::ReadFileBytes(clean / "USERS.NEW");
  ASSERT_EQ(7u * 51, complete.size());  // three KOVA users and four new ones (one was there)

  const Bytes earlier(2 * 51, 0xEE);
  int earlier_seen = 0;
  int empty_seen = 0;
  int complete_seen = 0;
  int partial = 0;
  for (std::uint64_t at = 1; at <= static_cast<std::uint64_t>(operations); ++at) {
    SCOPED_TRACE("killed at file operation " + std::to_string(at));
    TempDir dir{kScratchPlace};
    PutInputs(dir.path());
    platform::testing::WriteFileBytes(dir / "USERS.NEW", earlier);
    const Bytes users = platform::testing::ReadFileBytes(dir / "USERS");
    const Bytes kova = platform::testing::ReadFileBytes(dir / "USERS.KDB");
    EXPECT_EQ(-1, RunQuentrix(dir.path(), at));
    const Bytes now = platform::testing::ReadFileBytes(dir / "USERS.NEW");
    if (now == earlier) {
      ++earlier_seen;
    } else if (now.empty()) {
      ++empty_seen;
    } else if (now == complete) {
      ++complete_seen;
    } else {
      ++partial;
      ADD_FAILURE() << "USERS.NEW holds " << now.size() << " bytes";
    }
    EXPECT_EQ(users, platform::testing::ReadFileBytes(dir / "USERS"));
    EXPECT_EQ(kova, platform::testing::ReadFileBytes(dir / "USERS.KDB"));

    EXPECT_EQ(operations, RunQuentrix(dir.path(), 0));
    EXPECT_EQ(complete, platform::testing::ReadFileBytes(dir / "USERS.NEW"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // The run lock it made stays, as TALVORN's does.
    EXPECT_EQ((std::vector<std::string>{"TALVORN.LCK", "USERS", "USERS.KDB", "USERS.NEW"}), names);
  }
  std::printf(
      "quentrix kills: %ld kill points, USERS.NEW earlier %d, empty %d, complete %d, partial %d\n",
      operations, earlier_seen, empty_seen, complete_seen, partial);
  EXPECT_GT(empty_seen, 0);
}

}  // namespace
}  // namespace hardening
