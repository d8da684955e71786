// The Windows build's talvorn under Wine while another program holds USERS open as a PCBoard
// node under NTVDM does, through the DOS share modes: the run is refused as "in use" and every
// file stays as it was; once the node lets go, the run goes ahead.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/talvorn/talvorn_run.h"

namespace talvorn::testing {
namespace {
namespace fs = std::filesystem;

// The file_holder program of the Windows build holding path, until the test lets go; it tells
// that it holds the file through a marker file outside the board.
class Holder {
 public:
  Holder(const std::string& path, const char* access, const char* share)
      : marker_(marker_dir_ / "holding") {
    platform::testing::RunOptions options;
    options.args = {path, access, share, marker_};
    pid_ = platform::testing::StartExecutable(FILE_HOLDER_PATH, options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(marker_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Holder() { LetGo(); }
  bool Holding() const { return fs::exists(marker_); }
  // The node ends; true when it had held the file and ended well.
  bool LetGo() {
    if (pid_ < 0) return false;
    fs::remove(marker_);
    const platform::testing::ChildExit end = platform::testing::WaitChild(pid_);
    pid_ = -1;
    return end.code == 0;
  }

 private:
  platform::testing::TempDir marker_dir_;
  std::string marker_;
  pid_t pid_ = -1;
};

talvkit::Installation OneChange() {
  talvkit::Installation board;
  board.users = {{.name = "SYSOP", .security = 110}, {.name = "JOHN SMITH", .security = 20}};
  board.transfer = {{.name = "John Smith",
                     .number = 1000001,
                     .security = 30,
                     .expiry = talvkit::PackedDateInDays(300),
                     .status = 1}};
  return board;
}

FileMap WithoutLock(FileMap files) {
  std::erase_if(files, [](const auto& f) { return f.first.ends_with("TALVORN.LCK"); });
  return files;
}

struct NodeCase {
  const char* what;
  const char* access;
  const char* share;
};
constexpr NodeCase kNodes[] = {
    // Seen by the look for other holders, before the first change.
    {"a node writing USERS, sharing reads only (DOS deny-write)", "rw", "r"},
    // Refuses the run's own open of USERS.
    {"a node writing USERS, sharing nothing (DOS deny-all)", "rw", "-"},
};

TEST(TalvornShare, ANodeHoldingUsersWithoutSharingWritesRefusesTheRunAndChangesNothing) {
  for (const NodeCase& c : kNodes) {
    SCOPED_TRACE(c.what);
    Board board(OneChange());
    const FileMap before = WithoutLock(board.Files());
    Holder node(board.paths.users, c.access, c.share);
    ASSERT_TRUE(node.Holding());
    const platform::testing::RunResult refused = board.Run();
    EXPECT_EQ(75, refused.exit_code);
    EXPECT_NE(std::string::npos,
              refused.out.find("ERROR: USERS is in use (PCBoard running?); nothing was changed"))
        << refused.out;
    EXPECT_EQ("talvorn: " + board.paths.users + ": open in another process\n", refused.err);
    EXPECT_EQ(before, WithoutLock(board.Files()));
    ASSERT_TRUE(node.LetGo());
    const platform::testing::RunResult after = board.Run();
    EXPECT_EQ(0, after.exit_code) << after.err;
    EXPECT_NE(before.at("PCB/MAIN/USERS"), board.Files().at("PCB/MAIN/USERS"));
  }
}

}  // namespace
}  // namespace talvorn::testing
