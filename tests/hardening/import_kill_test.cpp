// TALVORN killed at every file operation of a run that changes the disk (a kill before a
// read-only operation leaves the disk as a kill before the next changing one), then started again:
// the next start leaves a consistent board holding either every old file or every new one and no
// copy or journal; and a rerun of the same transfer file then files every user it should exactly
// once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "common/dates.h"
#include "common/textfields.h"
#include "tests/hardening/import_board.h"

namespace hardening {
namespace {

// The users of status 1 to 4 whose registration has not ended, upper-cased.
std::vector<std::string> UsersToBeFiled(const talvkit::Installation& installation) {
  std::vector<std::string> names;
  const std::int32_t today = talvkit::PackedDateInDays(0);
  for (const talvkit::KvaUser& user : installation.transfer) {
    const bool expired = common::PackedToDayNumber(user.expiry) < common::PackedToDayNumber(today);
    if (user.status >= 1 && user.status <= 4 && !expired) {
      names.push_back(common::UpperCase(user.name));
    }
  }
  return names;
}

TEST(ImportKill, EveryKillPointLeavesOldOrNewFilesAndARerunFilesEachUserOnce) {
  ImportBoard reference(EnumerationBoard());
  const FileMap old_files = reference.UserFiles();
  const ChildRun clean = reference.Run({.only_writes = true});
  ASSERT_EQ(0, clean.exit_code) << clean.screen;
  ASSERT_TRUE(reference.Problems().empty());
  const FileMap new_files = reference.UserFiles();
  ASSERT_NE(old_files, new_files);
  ASSERT_EQ(0, reference.Run().exit_code);
  const FileMap twice = reference.UserFiles();
  const std::vector<std::string> to_be_filed = UsersToBeFiled(reference.installation());
  ASSERT_EQ(6u, to_be_filed.size());

  int inconsistent = 0;
  int old_seen = 0;
  int new_seen = 0;
  int rerun_faults = 0;
  for (std::uint64_t at = 1; at <= clean.operations; ++at) {
    SCOPED_TRACE("killed at file operation " + std::to_string(at));
    ImportBoard board(EnumerationBoard());
    ASSERT_TRUE(board.Run({.at = at, .kill = true, .only_writes = true}).killed);
    // The next start, without a transfer file, finishes or clears what the killed run left.
    const ChildRun restart = board.Run({}, false);
    EXPECT_EQ(66, restart.exit_code) << restart.screen;  // no transfer file: missing input
    const std::vector<std::string> problems = board.Problems();
    const std::string state = WhichState(board.UserFiles(), old_files, new_files);
    const std::vector<std::string> left = board.Leftovers();
    if (!problems.empty() || (state != "old" && state != "new") || !left.empty()) ++inconsistent;
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_TRUE(state == "old" || state == "new") << state;
    EXPECT_TRUE(left.empty()) << left.front();
    (state == "old" ? old_seen : new_seen)++;

    // The same transfer file again, to the end.
    const ChildRun rerun = board.Run();
    EXPECT_EQ(0, rerun.exit_code) << rerun.screen;
    const FileMap after = board.UserFiles();
    EXPECT_TRUE(after == new_files || after == twice);
    const std::map<std::string, int> in_users = UsersNameCounts(after);
    const std::map<std::string, int> in_index = IndexNameCounts(after);
    for (const std::string& name : to_be_filed) {
      SCOPED_TRACE(name);
      const int users_count = in_users.contains(name) ? in_users.at(name) : 0;
      const int index_count = in_index.contains(name) ? in_index.at(name) : 0;
      if (users_count != 1 || index_count != 1) ++rerun_faults;
      EXPECT_EQ(1, users_count);
      EXPECT_EQ(1, index_count);
    }
    EXPECT_FALSE(in_users.contains("OLD OTTO") || in_users.contains("GONE GUS"));
    EXPECT_TRUE(board.Problems().empty());
  }
  std::printf(
      "kill enumeration: %llu kill points, %d inconsistent, %d left the old files, %d the new "
      "ones; reruns: %d users missing or doubled\n",
      static_cast<unsigned long long>(clean.operations), inconsistent, old_seen, new_seen,
      rerun_faults);
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

}  // namespace
}  // namespace hardening

namespace hardening {
namespace {

// talvorn --undo killed, or failing with an I/O error or a full disk (once or from then on), at
// every operation that changes the disk; the next start leaves the board as the run made it or
// as it was before, nothing left over, and an undo then made again gives the old board exactly.
TEST(ImportKill, EveryKillOrFaultInAnUndoLeavesOldOrNewAndTheUndoCanBeMadeAgain) {
  ImportBoard reference(EnumerationBoard());
  const FileMap old_files = reference.UserFiles();
  ASSERT_EQ(0, reference.Run().exit_code);
  const FileMap new_files = reference.UserFiles();
  const ChildRun clean = reference.Run({.only_writes = true, .undo = true}, false);
  ASSERT_EQ(0, clean.exit_code) << clean.screen;
  ASSERT_EQ(old_files, reference.UserFiles());
  ASSERT_TRUE(reference.Leftovers().empty()) << reference.Leftovers().front();

  struct Mode {
    const char* what;
    Fault fault;
  };
  const Mode modes[] = {
      {"killed", {.kill = true, .only_writes = true, .undo = true}},
      {"I/O error once", {.error = EIO, .only_writes = true, .undo = true}},
      {"full disk from then on",
       {.error = ENOSPC, .persistent = true, .only_writes = true, .undo = true}},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.what);
    int wrong = 0;
    int old_seen = 0;
    int new_seen = 0;
    for (std::uint64_t at = 1; at <= clean.operations; ++at) {
      SCOPED_TRACE("at file operation " + std::to_string(at));
      ImportBoard board(EnumerationBoard());
      ASSERT_EQ(0, board.Run().exit_code);
      Fault fault = mode.fault;
      fault.at = at;
      const ChildRun undo = board.Run(fault, false);
      if (mode.fault.kill) {
        EXPECT_TRUE(undo.killed);
      }
      // The next start settles the journal, then finds no transfer file.
      const int restart = board.Run({}, false).exit_code;
      EXPECT_TRUE(restart == 0 || restart == 66) << restart;
      const std::string state = WhichState(board.UserFiles(), old_files, new_files);
      const std::vector<std::string> left = board.Leftovers();
      const bool sound =
          (state == "old" || state == "new") && board.Problems().empty() && left.empty();
      EXPECT_TRUE(sound) << state;
      if (state == "new") {
        ++new_seen;
        EXPECT_EQ(0, board.Run({.undo = true}, false).exit_code);
      } else {
        ++old_seen;
      }
      if (!sound || board.UserFiles() != old_files) ++wrong;
      EXPECT_EQ(old_files, board.UserFiles());
    }
    std::printf(
        "undo %s: %llu points, %d left the board as the run made it, %d as before, %d wrong\n",
        mode.what, static_cast<unsigned long long>(clean.operations), new_seen, old_seen, wrong);
    EXPECT_GT(new_seen, 0);
  }
}

}  // namespace
}  // namespace hardening
