// Killing talvorn at random moments never loses or mixes PCBoard's files: after the next start
// (which finishes an interrupted commit) the board holds either every old file or every new one.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/talvorn/talvorn_run.h"

namespace talvorn::testing {
namespace {
namespace fs = std::filesystem;

talvkit::Installation BigBoard() {
  talvkit::Installation board;
  board.info_block_size = 1000;
  for (int i = 0; i < 2000; ++i) {
    board.users.push_back({.name = "USER NUMBER " + std::to_string(i)});
  }
  for (int i = 0; i < 2000; ++i) {
    board.transfer.push_back({.name = "User Number " + std::to_string(i * 2),
                              .number = 1000000 + i,
                              .security = 20,
                              .expiry = talvkit::PackedDateInDays(100),
                              .status = 3});
  }
  return board;
}

// Starts the program in the board's directory; the child's output goes nowhere.
pid_t Start(const Board& board) {
  platform::testing::RunOptions options;
  options.cwd = board.dir.path();
  options.env = board.paths.env;
  return platform::testing::StartExecutable(board.program, options);
}

TEST(TalvornFaults, KilledRunsLeaveOldOrNewFilesWhole) {
  // The new files, from a run that was not disturbed, and how long such a run takes.
  Board reference(BigBoard());
  const FileMap old_files = reference.UserFiles();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(0, reference.Run().exit_code);
  const auto took = std::chrono::steady_clock::now() - started;
  const FileMap new_files = reference.UserFiles();
  ASSERT_NE(old_files, new_files);

  std::mt19937 random(99);
  int old_seen = 0;
  int new_seen = 0;
  for (int kill = 0; kill < 6; ++kill) {
    SCOPED_TRACE(kill);
    Board board(BigBoard());
    const pid_t pid = Start(board);
    ASSERT_GT(pid, 0);
    // Most of a run is reading and applying; the later half holds the commit.
    const auto delay = took * (0.5 + static_cast<double>(random() % 1000) / 1600.0);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    platform::testing::WaitChild(pid);
    // The next start finishes what the journal promises; without a transfer file it stops there.
    fs::remove(board.paths.transfer);
    const platform::testing::RunResult next = board.Run();
    EXPECT_EQ(66, next.exit_code) << next.err;  // no transfer file: missing input
    const FileMap now = board.UserFiles();
    if (now == old_files) {
      ++old_seen;
    } else {
      EXPECT_EQ(new_files, now) << "neither the old nor the new files";
      ++new_seen;
    }
    for (const auto& entry : fs::directory_iterator(board.paths.index_directory)) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.ends_with("~") || name == "TALVORN.JNL") << name;
    }
  }
  std::printf("killed runs: %d left the old files, %d the new ones\n", old_seen, new_seen);
}

}  // namespace
}  // namespace talvorn::testing
