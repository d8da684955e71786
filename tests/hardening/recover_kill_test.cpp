// TALVORN killed at every write of a run, then QUENTRIX, then talvorn --recover: the export never
// reads a board the kill left half written, and --recover alone puts the board back whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/run_program.h"
#include "tests/hardening/import_board.h"

namespace hardening {
namespace {
namespace fs = std::filesystem;

constexpr const char* kNothing = "There was no interrupted TALVORN run to settle";
constexpr const char* kRolledBack = "The interrupted TALVORN run was rolled back";
constexpr const char* kDiscarded = "The interrupted TALVORN run had changed nothing";

bool Shows(const std::string& screen, const char* line) {
  return screen.find(line) != std::string::npos;
}

// quentrix in USERS's directory (USERS there is a link to the real one).
platform::testing::RunResult Export(const ImportBoard& board) {
  platform::testing::RunOptions options;
  options.cwd = fs::path(board.paths().users).parent_path().string();
  options.env = {{"QUENTRIX_LOCK_WAIT", "0"}};
  return platform::testing::RunExecutable(QUENTRIX_PATH, options);
}

TEST(RecoverKill, NoKillPointGivesAnExportOfATornBoardAndRecoverPutsItBackWhole) {
  ImportBoard reference(EnumerationBoard());
  const FileMap old_files = reference.UserFiles();
  const ChildRun clean = reference.Run({.only_writes = true});
  ASSERT_EQ(0, clean.exit_code) << clean.screen;
  const FileMap new_files = reference.UserFiles();
  ASSERT_NE(old_files.at("USERS"), new_files.at("USERS"));

  int torn_refused = 0;
  int exported = 0;
  int rolled_back = 0;
  for (std::uint64_t at = 1; at <= clean.operations; ++at) {
    SCOPED_TRACE("killed at file operation " + std::to_string(at));
    ImportBoard board(EnumerationBoard());
    ASSERT_TRUE(board.Run({.at = at, .kill = true, .only_writes = true}).killed);
    const fs::path journal = fs::path(board.users_target()).parent_path() / "TALVORN.JNL";
    const bool pending = fs::exists(journal);
    const FileMap killed = board.UserFiles();
    const std::string state = WhichState(killed, old_files, new_files);
    // A whole state on disk comes only from a finished commit or one not begun.
    if (!pending) {
      EXPECT_TRUE(state == "old" || state == "new") << state;
    }

    const platform::testing::RunResult exported_run = Export(board);
    const fs::path made = fs::path(board.paths().users).parent_path() / "USERS.NEW";
    if (pending) {
      EXPECT_EQ(75, exported_run.exit_code) << exported_run.err;
      EXPECT_FALSE(fs::exists(made));
      if (state != "old" && state != "new") ++torn_refused;
    } else {
      EXPECT_EQ(0, exported_run.exit_code) << exported_run.err;
      const bool whole = killed.at("USERS") == old_files.at("USERS") ||
                         killed.at("USERS") == new_files.at("USERS");
      EXPECT_TRUE(whole);
      ++exported;
    }
    EXPECT_EQ(killed, board.UserFiles());  // the export changes no board file
    fs::remove(made);

    const ChildRun recovered = board.Run({.recover = true}, false);
    EXPECT_EQ(0, recovered.exit_code) << recovered.screen;
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(board.Problems().empty());
    EXPECT_TRUE(board.Leftovers().empty()) << board.Leftovers().front();
    if (pending) {
      // Rolled back, or a journal cut short before any change: the old board either way.
      EXPECT_EQ("old", WhichState(board.UserFiles(), old_files, new_files));
      EXPECT_TRUE(Shows(recovered.screen, kRolledBack) || Shows(recovered.screen, kDiscarded))
          << recovered.screen;
      rolled_back += Shows(recovered.screen, kRolledBack) ? 1 : 0;
    } else {
      EXPECT_EQ(killed, board.UserFiles());
      EXPECT_TRUE(Shows(recovered.screen, kNothing)) << recovered.screen;
    }
  }
  std::printf(
      "recover kills: %llu kill points, %d torn boards refused by quentrix, %d exported whole, %d "
      "rolled back by --recover\n",
      static_cast<unsigned long long>(clean.operations), torn_refused, exported, rolled_back);
  EXPECT_GT(torn_refused, 0);
  EXPECT_GT(exported, 0);
  EXPECT_GT(rolled_back, 0);
}

// A board that changed after the kill (here USERS grew past the run's size) is not rolled back
// over: --recover refuses as a run's start does, and leaves the board and the journal for the
// sysop.
TEST(RecoverKill, RecoverRefusesABoardThatChangedAfterTheKillAndChangesNothing) {
  ImportBoard reference(EnumerationBoard());
  const ChildRun clean = reference.Run({.only_writes = true});
  ASSERT_EQ(0, clean.exit_code) << clean.screen;
  int refused = 0;
  for (std::uint64_t at = 1; at <= clean.operations; ++at) {
    ImportBoard board(EnumerationBoard());
    ASSERT_TRUE(board.Run({.at = at, .kill = true, .only_writes = true}).killed);
    const fs::path journal = fs::path(board.users_target()).parent_path() / "TALVORN.JNL";
    if (!fs::exists(journal) || fs::file_size(journal) == 0) continue;
    SCOPED_TRACE("killed at file operation " + std::to_string(at));
    {
      std::ofstream users(board.users_target(), std::ios::binary | std::ios::app);
      // Past any size the run gives it: growth within the run's own appends is taken for a
      // torn append and cut off with it.
      users << std::string(20 * 400, 'X');
    }
    const FileMap changed = board.UserFiles();
    const std::vector<std::uint8_t> journal_bytes = platform::testing::ReadFileBytes(journal);
    const ChildRun recovered = board.Run({.recover = true}, false);
    // A journal cut short was written before any change: removing it is right.
    if (recovered.exit_code == 0 && Shows(recovered.screen, kDiscarded)) continue;
    EXPECT_EQ(65, recovered.exit_code) << recovered.screen;
    EXPECT_TRUE(Shows(recovered.screen, "USERS changed after an interrupted run"))
        << recovered.screen;
    EXPECT_EQ(changed, board.UserFiles());
    EXPECT_EQ(journal_bytes, platform::testing::ReadFileBytes(journal));
    ++refused;
  }
  EXPECT_GT(refused, 0);
}

// Nothing to settle: on a board never run, and after a completed run (whose undo record stays:
// --recover is no --undo).
TEST(RecoverKill, RecoverOnASettledBoardEndsWell0AndChangesNothing) {
  for (const bool after_run : {false, true}) {
    SCOPED_TRACE(after_run ? "after a run" : "never run");
    ImportBoard board(EnumerationBoard());
    if (after_run) {
      ASSERT_EQ(0, board.Run().exit_code);
    }
    const FileMap before = board.UserFiles();
    const fs::path undo = fs::path(board.users_target()).parent_path() / "TALVORN.UND";
    const bool had_undo = fs::exists(undo);
    const ChildRun recovered = board.Run({.recover = true}, false);
    EXPECT_EQ(0, recovered.exit_code) << recovered.screen;
    EXPECT_TRUE(Shows(recovered.screen, kNothing)) << recovered.screen;
    EXPECT_EQ(before, board.UserFiles());
    EXPECT_EQ(had_undo, fs::exists(undo));
    EXPECT_EQ(after_run, had_undo);
    EXPECT_TRUE(board.Leftovers().empty()) << board.Leftovers().front();
  }
}

}  // namespace
}  // namespace hardening
