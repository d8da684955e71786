// TALVORN's refusals that keep a running board safe: a user file another program holds open
// (PCBoard itself) stops the run before its first change, and so does one opened while the
// records were being applied; a second TALVORN on the same files waits for no one and changes
// nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "import/import_driver.h"
#include "platform/console.h"
#include "platform/run_guarded.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/memory_display.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/memory_run.h"
#include "platform/testing/screen_text.h"
#include "tests/hardening/import_board.h"

namespace hardening {
namespace {
namespace fs = std::filesystem;

// Another process with the file open for as long as the object lives.
class Holder {
 public:
  // Returns only once the child has reported: it sends one byte over the pipe after its open, and
  // the read here waits for it. From then on the file is held, or opened() is false.
  explicit Holder(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = platform::testing::StartChild([&path, &ready] {
      const int fd = ::open(path.c_str(), O_RDONLY);
      const char byte = fd >= 0 ? 'y' : 'n';
      if (::write(ready[1], &byte, 1) != 1) return 1;
      ::pause();
      return 0;
    });
    char byte = 0;
    ::close(ready[1]);
    opened_ = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
  }
  // The check matters: pid_ is still -1 when the pipe failed, and kill with -1 signals every
  // process the user may signal. The child sits in pause() and has to be killed. Waiting for it
  // means its descriptor is closed before the next run starts.
  ~Holder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    platform::testing::WaitChild(pid_);
  }
  bool opened() const { return opened_; }

 private:
  pid_t pid_ = -1;
  bool opened_ = false;
};

// Drops the row breaks, so that a message wrapped over two rows is found as one string. It works
// on a copy, and the caller still has the rows to print on failure.
std::string Unwrapped(std::string screen) {
  std::erase(screen, '\n');
  return screen;
}

TEST(Refusals, UserFileHeldOpenByAnotherProgramIsRefusedBeforeAnyChange) {
  struct HeldCase {
    const char* shown;  // the name the line gives
    // A function rather than a string, because the paths are known only once the case's own board
    // exists.
    std::string (*path)(const ImportBoard&);
  };
  const HeldCase cases[] = {
      {"USERS", [](const ImportBoard& b) { return b.users_target(); }},
      {"USERS.INF", [](const ImportBoard& b) { return b.paths().info; }},
      {"PCBNDX.N", [](const ImportBoard& b) { return b.paths().index_directory + "PCBNDX.N"; }},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.shown);
    ImportBoard board(EnumerationBoard());
    const FileMap before = board.UserFiles();
    {
      // Lives only to the end of this block, which frees the file for the second run below.
      Holder holder(c.path(board));
      ASSERT_TRUE(holder.opened());
      const ChildRun run = board.Run();
      EXPECT_EQ(75, run.exit_code);
      EXPECT_NE(std::string::npos, Unwrapped(run.screen)
                                       .find(std::string("ERROR: ") + c.shown +
                                             " is in use (PCBoard running?); nothing was changed"))
          << run.screen;
      EXPECT_EQ(before, board.UserFiles());
      EXPECT_TRUE(board.Leftovers().empty());
      EXPECT_FALSE(fs::exists(board.root() + "/TALVORN.LOG"));
    }
    // Once the board has let go, the run goes ahead.
    EXPECT_EQ(0, board.Run().exit_code);
    // Shows that this import does change the board, so the equality above came from the refusal
    // and not from a run with nothing to do.
    EXPECT_NE(before, board.UserFiles());
  }
}

TEST(Refusals, TheProgramItselfRefusesAHeldUsersFile) {
  ImportBoard board(EnumerationBoard());
  fs::copy_file(TALVORN_PATH, board.root() + "/talvorn");
  const FileMap before = board.UserFiles();
  Holder holder(board.users_target());
  ASSERT_TRUE(holder.opened());
  platform::testing::RunOptions options;
  options.cwd = board.root();
  options.env = board.paths().env;
  const platform::testing::RunResult result =
      platform::testing::RunExecutable(board.root() + "/talvorn", options);
  EXPECT_EQ(75, result.exit_code);
  // The whole error output is compared: it gives the configured path in full, while the screen
  // line gives just the short name.
  EXPECT_EQ("talvorn: " + board.paths().users + ": open in another process\n", result.err);
  EXPECT_NE(
      std::string::npos,
      Unwrapped(result.out).find("ERROR: USERS is in use (PCBoard running?); nothing was changed"))
      << result.out;
  EXPECT_EQ(before, board.UserFiles());
}

// A probe that sees the board start only after the first look.
class LateBoard : public platform::FileUseProbe {
 public:
  std::optional<std::string> FirstHeldElsewhere(
      const std::vector<platform::UsedFile>& files) override {
    // The first call finds nothing held; each later one names the first file it was given, so that
    // list must not be empty.
    return ++calls_ == 1 ? std::nullopt : std::optional<std::string>(files.front().path);
  }
  int calls() const { return calls_; }

 private:
  int calls_ = 0;
};

// Runs in memory with the probe passed in. Two calls are expected: a clear answer lets the run
// start, and the second answer has to stop it with the files as they were.
TEST(Refusals, BoardStartedWhileRecordsWereAppliedStopsTheCommit) {
  platform::testing::MemoryRun run;
  talvkit::Installation installation = EnumerationBoard();
  installation.config.kova_path = "/bbs";
  installation.config.log_path = "/bbs";
  talvkit::InstalledPaths paths;
  // This call also fills paths, whose environment is used after the loop.
  for (const auto& [path, bytes] : talvkit::InstallationFiles(installation, "/bbs", &paths)) {
    run.files.PutFile(path, bytes);
  }
  const FileMap before = run.Snapshot();
  run.system.environment = paths.env;
  run.system.executable_path = "/bbs/talvorn";
  LateBoard probe;
  const platform::RunOutcome outcome =
      run.Run("talvorn", [&probe](platform::Services& s) { return talvorn::RunImport(s, probe); });
  EXPECT_EQ(75, outcome.exit_code);
  EXPECT_EQ(2, probe.calls());
  EXPECT_EQ("ERROR: USERS is in use (PCBoard running?); nothing was changed", run.Row(17));
  EXPECT_EQ(0x0C, run.Attr(1, 17));
  FileMap after = run.Snapshot();
  // The lock file may remain after a refused run and is no board change, so it is left out of the
  // comparison.
  after.erase("/bbs/PCB/MAIN/TALVORN.LCK");
  EXPECT_EQ(before, after);
}

// Two pipes fix the order: the first run reports on one that it has stopped, then waits on the
// other until the second run has been refused.
TEST(Refusals, SecondTalvornWhileTheFirstCommitsIsRefusedAndTheFirstFinishes) {
  ImportBoard reference(EnumerationBoard());
  ASSERT_EQ(0, reference.Run().exit_code);
  const FileMap new_files = reference.UserFiles();

  ImportBoard board(EnumerationBoard());
  const FileMap old_files = board.UserFiles();
  int paused[2];
  int resume[2];
  ASSERT_EQ(0, ::pipe(paused));
  ASSERT_EQ(0, ::pipe(resume));
  // The first run stops at its second change, the first copy of its commit, lock in hand.
  Fault pause{.at = 2, .only_writes = true};
  pause.hook = [&paused, &resume] {
    char byte = 'p';
    if (::write(paused[1], &byte, 1) != 1 || ::read(resume[0], &byte, 1) != 1) ::_exit(121);
  };
  const pid_t first = board.Start(pause);
  char byte = 0;
  // Blocks until the hook has run, so the second run cannot start too early.
  ASSERT_EQ(1, ::read(paused[0], &byte, 1));

  const ChildRun second = board.Run();
  EXPECT_EQ(75, second.exit_code);
  EXPECT_NE(std::string::npos,
            second.screen.find("ERROR: Another TALVORN is working on these PCBoard files"))
      << second.screen;
  // Covers both runs: the second was refused, and the first is paused with no user file changed
  // yet.
  EXPECT_EQ(old_files, board.UserFiles());

  ASSERT_EQ(1, ::write(resume[1], &byte, 1));
  const ChildRun finished = board.Wait(first);
  EXPECT_EQ(0, finished.exit_code) << finished.screen;
  // The same files as an undisturbed run gives, so the refused one left no mark on the result.
  EXPECT_EQ(new_files, board.UserFiles());
  EXPECT_TRUE(board.Leftovers().empty());
  for (int fd : {paused[0], paused[1], resume[0], resume[1]}) ::close(fd);
}

}  // namespace
}  // namespace hardening
