// TALVORN with an I/O error or a full disk at every file operation of a run, once or from then
// on: each run ends with the run-time error report or a line of its own, the board stays
// consistent with each file old or new, and no copy outlives the run -- or, where the journal
// was already in place or the disk refused the removal too, the next start.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "tests/hardening/import_board.h"

namespace hardening {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The screen names how the run ended: completed, refused in its own words (a status of 64..78),
// or the report (its DOS error number).
bool EndsClearly(const ChildRun& run) {
  std::string screen = run.screen;
  std::erase(screen, '\n');
  if (run.exit_code >= 64 && run.exit_code <= 78) {
    return Contains(screen, "ERROR: ") || Contains(screen, "Incorrect TALVORN database file");
  }
  if (run.exit_code != 0) {
    return Contains(screen, "Runtime error " + std::to_string(run.exit_code) + " at ");
  }
  return Contains(screen, " Users were deleted.");
}

struct FaultMode {
  const char* what;
  int error;
  bool persistent;
  bool only_writes;  // a full disk refuses only what writes
  int step;          // every operation, or every step-th: after a failed read the rest of a
                     // run differs only in which cleanup the failing disk refuses too
};

constexpr FaultMode kModes[] = {
    {"I/O error once", EIO, false, false, 1},
    {"I/O error from then on", EIO, true, false, 3},
    {"full disk once", ENOSPC, false, true, 1},
    {"full disk from then on", ENOSPC, true, true, 1},
};

TEST(ImportFaults, EveryFailingOperationEndsClearlyAndLeavesAConsistentBoard) {
  ImportBoard reference(EnumerationBoard());
  const FileMap old_files = reference.UserFiles();
  const std::uint64_t all_operations = reference.Run().operations;
  const FileMap new_files = reference.UserFiles();
  ImportBoard counting(EnumerationBoard());
  const std::uint64_t changing_operations = counting.Run({.only_writes = true}).operations;

  for (const FaultMode& mode : kModes) {
    SCOPED_TRACE(mode.what);
    const std::uint64_t operations = mode.only_writes ? changing_operations : all_operations;
    int failed = 0;
    int unclear = 0;
    int inconsistent = 0;
    int left_after_run = 0;
    int points = 0;
    for (std::uint64_t at = 1; at <= operations; at += static_cast<std::uint64_t>(mode.step)) {
      ++points;
      SCOPED_TRACE("fault at file operation " + std::to_string(at));
      ImportBoard board(EnumerationBoard());
      const ChildRun run = board.Run({.at = at,
                                      .error = mode.error,
                                      .persistent = mode.persistent,
                                      .only_writes = mode.only_writes});
      if (run.exit_code != 0 && (run.exit_code < 64 || run.exit_code > 78)) ++failed;
      const bool clear = EndsClearly(run);
      if (!clear) ++unclear;
      EXPECT_TRUE(clear) << run.exit_code << "\n" << run.screen;

      // Right after the run: each file whole, the board consistent; copies only where the
      // journal promises them to the next start, or the failing disk refused their removal.
      std::vector<std::string> problems = board.Problems();
      const std::string state = WhichState(board.UserFiles(), old_files, new_files);
      const std::vector<std::string> left = board.Leftovers();
      const bool journal = std::find_if(left.begin(), left.end(), [](const std::string& name) {
                             return name.ends_with("TALVORN.JNL");
                           }) != left.end();
      if (!left.empty()) ++left_after_run;
      EXPECT_TRUE(left.empty() || journal || mode.persistent) << left.front();
      // A journal left behind settles the files at the next start, whatever the run wrote.
      EXPECT_TRUE(state == "old" || state == "new" || journal) << state;

      // Nothing left for the next start: what the run left is what a board gets.
      if (left.empty()) {
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_TRUE(state == "old" || state == "new") << state;
        if (!problems.empty() || (state != "old" && state != "new")) ++inconsistent;
        if (run.exit_code == 0 && Contains(run.screen, " Users were deleted.")) {
          EXPECT_EQ("new", state);
        }
        continue;
      }
      const ChildRun restart = board.Run({}, false);
      EXPECT_EQ(66, restart.exit_code) << restart.screen;  // no transfer file: missing input
      problems = board.Problems();
      const std::string settled = WhichState(board.UserFiles(), old_files, new_files);
      const std::vector<std::string> still_left = board.Leftovers();
      if (!problems.empty() || (settled != "old" && settled != "new") || !still_left.empty()) {
        ++inconsistent;
      }
      EXPECT_TRUE(problems.empty()) << problems.front();
      EXPECT_TRUE(settled == "old" || settled == "new") << settled;
      EXPECT_TRUE(still_left.empty()) << still_left.front();
      if (run.exit_code == 0 && Contains(run.screen, " Users were deleted.")) {
        EXPECT_EQ("new", settled);
      }
    }
    std::printf(
        "%s: %d fault points of %llu operations, %d ended with the run-time error report, %d "
        "unclear, %d "
        "inconsistent after the next start, %d left files for the next start\n",
        mode.what, points, static_cast<unsigned long long>(operations), failed, unclear,
        inconsistent, left_after_run);
    EXPECT_GT(failed, 0);
  }
}

}  // namespace
}  // namespace hardening
