// talvorn --undo on the real program: the board back byte for byte with a dated log line, then
// nothing left to undo; a board changed since the run, a USERS that is another file than the run
// changed, or an undo record cut short or open to others, is refused and left alone; a transfer
// file that held fewer records than it announced is applied with a warning in three places.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/talvorn/talvorn_run.h"

namespace talvorn::testing {
namespace {
namespace fs = std::filesystem;

talvkit::Installation UndoBoard() {
  talvkit::Installation board;
  board.users = {{.name = "SYSOP", .security = 110},  // the sysop's own: never changed
                 {.name = "ADAM ABLE", .security = 20},
                 {.name = "JOHN SMITH", .security = 20}};
  board.transfer = {
      {.name = "Adam Able",
       .number = 1000001,
       .security = 40,
       .expiry = talvkit::PackedDateInDays(30),
       .status = 1},
      {.name = "Nora New",
       .number = 1000002,
       .security = 30,
       .expiry = talvkit::PackedDateInDays(30),
       .status = 1},
  };
  return board;
}

// Copies the bytes unconverted, so the log can be searched for raw bytes above 0x7F.
std::string Text(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(TalvornUndo, UndoPutsTheBoardBackByteForByteOnceOnly) {
  Board board(UndoBoard());
  const FileMap before = board.UserFiles();
  ASSERT_EQ(0, board.Run().exit_code);
  const FileMap after_run = board.UserFiles();
  // Without this check a run that changed nothing would let the byte-for-byte comparison after the
  // undo pass for no reason.
  ASSERT_NE(before, after_run);
  const std::string store = board.dir / "PCB/MAIN";
  EXPECT_TRUE(fs::exists(store + "/TALVORN.UND"));

  const platform::testing::RunResult undo = board.Run({}, {"--undo"});
  EXPECT_EQ(0, undo.exit_code) << undo.out << undo.err;
  EXPECT_NE(std::string::npos, undo.out.find("The last TALVORN run was undone.")) << undo.out;
  EXPECT_EQ(before, board.UserFiles());
  EXPECT_FALSE(fs::exists(store + "/TALVORN.UND"));
  EXPECT_FALSE(fs::exists(store + "/TALVORN.JNL"));
  const std::string log = Text(platform::testing::ReadFileBytes(board.dir / "TALVORN.LOG"));
  EXPECT_NE(std::string::npos, log.find("\xC0\xC4\xC4> TALVORN undid its last run on ")) << log;

  // The second undo finds no record, since the first one removed it, and must leave the restored
  // files as they are.
  const platform::testing::RunResult again = board.Run({}, {"--undo"});
  EXPECT_EQ(66, again.exit_code);
  EXPECT_NE(std::string::npos, again.out.find("ERROR: There is no TALVORN run to undo"))
      << again.out;
  EXPECT_EQ(before, board.UserFiles());
}

TEST(TalvornUndo, ABoardChangedSinceTheRunIsNotUndone) {
  Board board(UndoBoard());
  ASSERT_EQ(0, board.Run().exit_code);
  // PCBoard rewrote ADAM ABLE's record after the run: a new password.
  std::vector<unsigned char> users = platform::testing::ReadFileBytes(board.paths.users);
  users[400 + 49] = 'Q';
  platform::testing::WriteFileBytes(board.paths.users, users);
  const FileMap changed = board.UserFiles();
  const platform::testing::RunResult undo = board.Run({}, {"--undo"});
  EXPECT_EQ(65, undo.exit_code);
  EXPECT_NE(std::string::npos,
            undo.out.find("ERROR: USERS changed since the last run; nothing was undone"))
      << undo.out;
  EXPECT_NE(std::string::npos, undo.err.find("TALVORN.UND: USERS no longer hold")) << undo.err;
  EXPECT_EQ(changed, board.UserFiles());
  EXPECT_TRUE(fs::exists(board.dir / "PCB/MAIN/TALVORN.UND"));
}

// USERS replaced after the run by a copy of itself, byte for byte (as a restore from a backup,
// or another account's file put in its place): the record names another file, so nothing is
// undone in it or in any other file.
TEST(TalvornUndo, AUsersThatIsAnotherFileThanTheRunChangedIsNotUndone) {
  Board board(UndoBoard());
  ASSERT_EQ(0, board.Run().exit_code);
  const std::string copy = board.paths.users + ".copy";
  fs::copy_file(board.paths.users, copy);
  fs::rename(copy, board.paths.users);
  const FileMap after_run = board.UserFiles();
  const platform::testing::RunResult undo = board.Run({}, {"--undo"});
  EXPECT_EQ(65, undo.exit_code);
  EXPECT_NE(std::string::npos,
            undo.out.find("ERROR: USERS is not the file the last run changed; nothing was undone"))
      << undo.out;
  EXPECT_NE(std::string::npos, undo.err.find("TALVORN.UND: USERS now names another file"))
      << undo.err;
  EXPECT_EQ(after_run, board.UserFiles());
  EXPECT_TRUE(fs::exists(board.dir / "PCB/MAIN/TALVORN.UND"));
}

TEST(TalvornUndo, AnUndoRecordCutShortOrOpenToOthersIsRefusedAndKept) {
  struct Case {
    const char* what;
    const char* line;  // on the screen
    const char* why;   // on standard error
  };
  const Case cases[] = {
      {"cut short", "ERROR: TALVORN.UND is damaged; nothing was changed",
       "TALVORN.UND: cut short: no end mark"},
      {"writable by others", "ERROR: TALVORN.UND is not TALVORN's own; nothing was changed",
       "TALVORN.UND: not a regular file owned by root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A Windows build's files have rights lists, not mode bits that show others' write access.
    if (platform::testing::ProgramsRunUnderWine() && std::string(c.what) != "cut short") continue;
    Board board(UndoBoard());
    ASSERT_EQ(0, board.Run().exit_code);
    const fs::path record = board.dir / "PCB/MAIN/TALVORN.UND";
    if (std::string(c.what) == "cut short") {
      fs::resize_file(record, fs::file_size(record) / 2);
    } else {
      fs::permissions(record, fs::perms::others_write, fs::perm_options::add);
    }
    const FileMap after_run = board.UserFiles();
    const platform::testing::RunResult undo = board.Run({}, {"--undo"});
    EXPECT_EQ(65, undo.exit_code);
    EXPECT_NE(std::string::npos, undo.out.find(c.line)) << undo.out;
    EXPECT_NE(std::string::npos, undo.err.find(c.why)) << undo.err;
    EXPECT_EQ(after_run, board.UserFiles());
    EXPECT_TRUE(fs::exists(record));
  }
}

TEST(TalvornUndo, FewerRecordsThanAnnouncedAreAppliedWithAWarning) {
  talvkit::Installation setup = UndoBoard();
  // UndoBoard holds two transfer records, hence "announced 5" and "held 2" in the messages.
  setup.announced = 5;
  Board board(setup);
  const platform::testing::RunResult result = board.Run();
  EXPECT_EQ(0, result.exit_code);
  const char* warning = "WARNING: USERS.KVA announced 5 users but held 2";
  EXPECT_NE(std::string::npos, result.out.find(warning)) << result.out;
  EXPECT_NE(std::string::npos, result.err.find("announced 5 user records, held 2")) << result.err;
  const std::string log = Text(platform::testing::ReadFileBytes(board.dir / "TALVORN.LOG"));
  // The log has the screen's warning indented by six blanks and followed by an empty line.
  EXPECT_NE(std::string::npos, log.find(std::string("      ") + warning + "\r\n\r\n")) << log;
  RunCounters counters;
  // The expectation is computed from the same setup, so both records that are present must have
  // been applied.
  EXPECT_EQ(ExpectedUserFiles(setup, &counters), board.UserFiles());
}

}  // namespace
}  // namespace talvorn::testing
