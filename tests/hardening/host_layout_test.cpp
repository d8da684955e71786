// TALVORN against the host's own file systems: a real full disk that holds the originals but
// not a copy, a current directory on another file system than the board, and the mode, owner
// and links of every file it replaces.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

#include "change/commit.h"
#include "tests/hardening/import_board.h"

namespace hardening {
namespace {
namespace fs = std::filesystem;

std::map<std::string, std::uint64_t> Digests(const FileMap& files) {
  std::map<std::string, std::uint64_t> digests;
  for (const auto& [name, bytes] : files) digests[name] = change::ChecksumOf(bytes);
  return digests;
}

// A small tmpfs mounted for the test; empty path() when it cannot be had (not root, no mount).
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& where, const char* size) : path_(where) {
    fs::create_directory(where);
    const std::string options = std::string("size=") + size;
    if (::geteuid() != 0 || ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      path_.clear();
    }
  }
  ~SmallDisk() {
    if (!path_.empty()) ::umount2(path_.c_str(), MNT_DETACH);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

talvkit::Installation LargeBoard() {
  talvkit::Installation board = EnumerationBoard();
  board.info_block_size = 2048;
  for (int i = 0; i < 100; ++i) board.users.push_back({.name = "MEMBER " + std::to_string(i)});
  return board;
}

TEST(HostLayout, FullDiskGivesTheReportAndTheNextStartKeepsEveryOriginal) {
  // Room left for nothing, for part of the journal, for the journal but not the new blocks.
  for (const std::uint64_t leave : {std::uint64_t{0}, std::uint64_t{4096}, std::uint64_t{12288}}) {
    SCOPED_TRACE(leave);
    TempDir scratch{kScratchPlace};
    const SmallDisk disk(scratch / "disk", "1m");
    if (disk.path().empty()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    ImportBoard board(LargeBoard(), true, disk.path() + "/b");
    const FileMap before = board.UserFiles();
    ASSERT_GT(before.at("USERS.INF").size(), 200000u);
    struct statvfs space {};
    ASSERT_EQ(0, ::statvfs(disk.path().c_str(), &space));
    const std::uint64_t free_bytes = std::uint64_t{space.f_bavail} * space.f_frsize;
    ASSERT_GT(free_bytes, leave);
    platform::testing::WriteFileBytes(disk.path() + "/filler",
                                      std::vector<unsigned char>(free_bytes - leave, 0xF1));

    const ChildRun run = board.Run();
    std::string screen = run.screen;
    std::erase(screen, '\n');
    EXPECT_EQ(101, run.exit_code);
    EXPECT_NE(std::string::npos, screen.find("Runtime error 101 at write ")) << run.screen;
    // The disk still full: the next start puts back the old bytes and cuts what was appended
    // (then finds no transfer file).
    fs::remove(board.paths().transfer);
    const ChildRun restart = board.Run();
    EXPECT_EQ(std::string::npos, restart.screen.find("Runtime error")) << restart.screen;
    EXPECT_EQ(Digests(before), Digests(board.UserFiles()));
    EXPECT_TRUE(board.Leftovers().empty()) << board.Leftovers().front();
  }
}

TEST(HostLayout, CurrentDirectoryOnAnotherFileSystemGetsOnlyTheRunLog) {
  ImportBoard reference(EnumerationBoard());
  ASSERT_EQ(0, reference.Run().exit_code);

  // The board under the test's own directory, the current directory in a scratch one.
  const std::string board_root =
      fs::current_path().string() + "/cwd-board-" + std::to_string(::getpid());
  TempDir cwd{kScratchPlace};
  struct stat board_disk {};
  struct stat cwd_disk {};
  fs::create_directory(board_root);
  ASSERT_EQ(0, ::stat(board_root.c_str(), &board_disk));
  ASSERT_EQ(0, ::stat(cwd.path().c_str(), &cwd_disk));
  if (board_disk.st_dev == cwd_disk.st_dev) {
    fs::remove_all(board_root);
    GTEST_SKIP() << "the scratch and the test directory share a file system";
  }
  {
    ImportBoard board(EnumerationBoard(), true, board_root);
    fs::copy_file(board.paths().transfer, cwd / "USERS.KVA");
    fs::remove(board.paths().transfer);
    board.set_working_directory(cwd.path());
    const ChildRun run = board.Run();
    EXPECT_EQ(0, run.exit_code) << run.screen;
    EXPECT_EQ(reference.UserFiles(), board.UserFiles());
    std::vector<std::string> in_cwd;
    for (const auto& entry : fs::directory_iterator(cwd.path())) {
      in_cwd.push_back(entry.path().filename().string());
    }
    std::sort(in_cwd.begin(), in_cwd.end());
    EXPECT_EQ((std::vector<std::string>{"TALVORN.LOG", "USERS.KVA"}), in_cwd);
    EXPECT_TRUE(board.Leftovers().empty());
  }
  fs::remove_all(board_root);
}

TEST(HostLayout, ChangedFilesKeepInodeModeOwnerAndLinks) {
  ImportBoard board(EnumerationBoard());
  // A second name for the information file, and USERS reached through a symbolic link.
  const std::string second_name = board.root() + "/INFO.LNK";
  ASSERT_EQ(0, ::link(board.paths().info.c_str(), second_name.c_str()));
  const bool root = ::geteuid() == 0;
  struct Target {
    std::string path;
    mode_t mode;
  };
  const std::vector<Target> targets = {
      {board.users_target(), 0640},
      {board.paths().info, 0604},
      {board.paths().index_directory + "PCBNDX.A", 0660},
      {board.paths().index_directory + "PCBNDX.N", 0644},
      {board.paths().index_directory + "PCBNDX.Z", 0600},
  };
  std::map<std::string, ino_t> inodes;
  for (const Target& t : targets) {
    ASSERT_EQ(0, ::chmod(t.path.c_str(), t.mode));
    if (root) {
      ASSERT_EQ(0, ::chown(t.path.c_str(), 4321, 8765));
    }
    struct stat st {};
    ASSERT_EQ(0, ::stat(t.path.c_str(), &st));
    inodes[t.path] = st.st_ino;
  }
  const FileMap before = board.UserFiles();
  const ChildRun run = board.Run();
  ASSERT_EQ(0, run.exit_code) << run.screen;
  ASSERT_NE(std::string::npos, run.screen.find("3 New users were added to database."));
  const FileMap after = board.UserFiles();
  for (const Target& t : targets) {
    SCOPED_TRACE(t.path);
    struct stat st {};
    ASSERT_EQ(0, ::stat(t.path.c_str(), &st));
    EXPECT_EQ(t.mode, st.st_mode & 07777);
    EXPECT_EQ(inodes.at(t.path), st.st_ino);
    if (root) {
      EXPECT_EQ(4321u, st.st_uid);
      EXPECT_EQ(8765u, st.st_gid);
    }
  }
  for (const char* name : {"USERS", "USERS.INF", "PCBNDX.A", "PCBNDX.N", "PCBNDX.Z"}) {
    EXPECT_NE(before.at(name), after.at(name)) << name << " was to be replaced";
  }
  EXPECT_EQ(after.at("USERS.INF"), platform::testing::ReadFileBytes(second_name));
  // The undo record holds passwords: never wider than USERS, and USERS's owner's.
  struct stat undo {};
  ASSERT_EQ(0,
            ::stat((fs::path(board.users_target()).parent_path() / "TALVORN.UND").c_str(), &undo));
  EXPECT_EQ(0u, undo.st_mode & ~0640u & 07777);
  if (root) {
    EXPECT_EQ(4321u, undo.st_uid);
  }
  EXPECT_TRUE(fs::is_symlink(board.paths().users));
  EXPECT_EQ(board.users_target(), fs::read_symlink(board.paths().users).string());
  EXPECT_TRUE(board.Problems().empty());
  fs::remove(second_name);
  EXPECT_TRUE(board.Leftovers().empty());
  if (!root) GTEST_SKIP() << "owners checked only as root";
}

}  // namespace
}  // namespace hardening
