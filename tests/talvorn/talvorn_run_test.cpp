// The real talvorn, headless, on kit installations: every resulting file byte for byte against
// the per-user procedure, the final screen text, DOS-style paths, symbolic and hard links, the
// run lock, and the refusals that leave every file as it was.
#include "tests/talvorn/talvorn_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "common/dates.h"
#include "kit/kit_demo.h"

namespace talvorn::testing {
namespace {
namespace fs = std::filesystem;

using talvkit::Installation;

Installation SmallBoard() {
  Installation board;
  // Record 1 is the sysop's own, which no transfer record changes.
  board.users = {{.name = "SYSOP", .security = 110},
                 {.name = "ADAM ABLE", .security = 20},
                 {.name = "JOHN SMITH", .security = 20},
                 {.name = "ZOE ZIMMER", .security = 30}};
  board.transfer = {
      {.name = "John Smith",
       .number = 1000001,
       .security = 30,
       .expiry = talvkit::PackedDateInDays(300),
       .status = 1},
      {.name = "New Person",
       .number = 2000002,
       .security = 10,
       .expiry = talvkit::PackedDateInDays(0),
       .status = 3},
      {.name = "Adam Able",
       .number = 1000003,
       .security = 20,
       .expiry = talvkit::PackedDateInDays(-1),
       .status = 5},
  };
  return board;
}

// Takes the map by value, so the caller's listing stays whole. Matching the end of the path finds
// the lock file in whatever directory it lies.
FileMap WithoutLock(FileMap files) {
  std::erase_if(files, [](const auto& f) { return f.first.ends_with("TALVORN.LCK"); });
  return files;
}

// Keeps the bytes as they are, so carriage returns and the line-drawing characters can be compared
// exactly.
std::string LogText(const Board& board) {
  const auto bytes = platform::testing::ReadFileBytes(board.dir / "TALVORN.LOG");
  return std::string(bytes.begin(), bytes.end());
}

TEST(TalvornRun, DemoRunGivesThePerUserResultAndItsScreen) {
  const Installation demo = talvkit::DemoInstallation();
  Board board(demo);
  RunCounters counters;
  const FileMap expected = ExpectedUserFiles(demo, &counters);
  const platform::testing::RunResult result = board.Run();
  ASSERT_EQ(0, result.exit_code) << result.err;
  // The whole screen is compared, so a change to any line, the frame or the bar shows up here. The
  // number announced equals the number read, which makes the expected bar full.
  EXPECT_EQ(
      CompletedScreen(7, static_cast<std::int32_t>(demo.transfer.size()), counters.read, counters),
      result.out);
  // These floors keep the comparison meaningful: if the demo data stopped causing one kind of
  // change, expected and actual files could still agree without that path being exercised.
  EXPECT_GT(counters.added, 50);
  EXPECT_GT(counters.updated, 50);
  EXPECT_GT(counters.moved, 10);
  EXPECT_GT(counters.deleted, 10);
  const FileMap actual = board.UserFiles();
  // Both maps hold the same 28 names, USERS, USERS.INF and 26 index files, so at() finds each one.
  for (const auto& [name, bytes] : expected) EXPECT_EQ(bytes, actual.at(name)) << name;

  const std::string log = LogText(board);
  EXPECT_TRUE(log.starts_with("\xC0\xC4\xC4> TALVORN started at ")) << log;
  // Matched as one block, so the four totals must follow each other in this order, the last must
  // carry the closing corner, and an empty line must end the entry.
  EXPECT_NE(std::string::npos,
            log.find("\r\n      \xC3\xC4\xC4> " + std::to_string(counters.added) +
                     " New users were added to database.\r\n      \xC3\xC4\xC4> " +
                     std::to_string(counters.updated) +
                     " Users were updated.\r\n      "
                     "\xC3\xC4\xC4> " +
                     std::to_string(counters.moved) +
                     " Users were moved to Basic Security.\r\n      \xC0\xC4\xC4> " +
                     std::to_string(counters.deleted) + " Users were deleted.\r\n\r\n"));
  // Looks through the whole directory, not just the user files, because working copies and the
  // journal must be gone after a successful run.
  for (const auto& [name, bytes] : board.Files()) {
    EXPECT_FALSE(name.ends_with("~") || name.ends_with(".JNL") || name.ends_with(".INF~")) << name;
  }

  // A second run appends six more lines and finds every user it added.
  const FileMap after_first = board.UserFiles();
  ASSERT_EQ(0, board.Run().exit_code);
  const std::string log_after = LogText(board);
  // Six line ends a run: the start line, four totals and the empty line. Twelve in all shows that
  // the second run added to the log and did not replace it.
  EXPECT_EQ(2 * 6, std::count(log_after.begin(), log_after.end(), '\n'));
  // An equal size means that no user record was appended the second time.
  EXPECT_EQ(after_first.at("USERS").size(), board.UserFiles().at("USERS").size());
}

TEST(TalvornRun, DosPathsFindFilesWhateverTheirLetterCase) {
  Installation setup = SmallBoard();
  setup.dos_paths = true;
  Board board(setup);
  RunCounters counters;
  const FileMap expected = ExpectedUserFiles(setup, &counters);
  // The file is renamed while its directory still has its old name; with the two renames swapped,
  // this path would no longer exist. The expected bytes are already computed and do not depend on
  // the names on disk.
  fs::rename(board.dir / "PCB/MAIN/USERS", board.dir / "PCB/MAIN/users");
  fs::rename(board.dir / "PCB/MAIN", board.dir / "PCB/main");
  const platform::testing::RunResult result = board.Run();
  ASSERT_EQ(0, result.exit_code) << result.err;
  EXPECT_EQ(CompletedScreen(7, 3, 3, counters), result.out);
  EXPECT_EQ(expected.at("USERS"), platform::testing::ReadFileBytes(board.dir / "PCB/main/users"));
  // The index file keeps its capitals inside the renamed directory, so the run has to cope with
  // both letter cases along one path.
  EXPECT_EQ(expected.at("PCBNDX.N"),
            platform::testing::ReadFileBytes(board.dir / "PCB/main/PCBNDX.N"));
  // On a file system that tells letter cases apart, a run that failed to match the existing file
  // could create a second one in capitals; this rules that out.
  EXPECT_FALSE(fs::exists(board.dir / "PCB/main/USERS"));
}

TEST(TalvornRun, SymbolicLinksModeAndOwnerAreKept) {
  Board board(SmallBoard());
  RunCounters counters;
  const FileMap expected = ExpectedUserFiles(board.installation, &counters);
  // The real USERS moves to another directory and a link takes its place, so a run that replaced
  // the path itself would destroy the link and leave the stored file old.
  const std::string store = board.dir / "store";
  fs::create_directory(store);
  fs::rename(board.paths.users, store + "/USERS");
  fs::create_symlink(store + "/USERS", board.paths.users);
  // The two files get different modes, so writing both with one default mode could not satisfy the
  // checks below.
  ASSERT_EQ(0, ::chmod(board.paths.info.c_str(), 0640));
  ASSERT_EQ(0, ::chmod((store + "/USERS").c_str(), 0600));
  ASSERT_EQ(0, board.Run().exit_code);
  EXPECT_TRUE(fs::is_symlink(board.paths.users));
  EXPECT_EQ(expected.at("USERS"), platform::testing::ReadFileBytes(store + "/USERS"));
  EXPECT_EQ(expected.at("USERS.INF"), platform::testing::ReadFileBytes(board.paths.info));
  struct stat info {};
  ASSERT_EQ(0, ::stat(board.paths.info.c_str(), &info));
  // st_mode also holds the file type; the mask leaves the permission bits and the set-id and
  // sticky bits.
  EXPECT_EQ(0640u, info.st_mode & 07777);
  ASSERT_EQ(0, ::stat((store + "/USERS").c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);
  EXPECT_EQ(::getuid(), info.st_uid);
  // Leftovers are looked for in the directory the link leads to, since a replacement for the
  // stored file could have been prepared there.
  EXPECT_FALSE(fs::exists(store + "/USERS.~"));
  EXPECT_FALSE(fs::exists(store + "/TALVORN.JNL"));
}

TEST(TalvornRun, HardLinkedUserFileIsChangedInPlaceUnderBothNames) {
  Board board(SmallBoard());
  const std::string second = board.dir / "USERS.INF.BAK";
  // Writing a new file and renaming it over the old name would cut this second name loose with the
  // old contents.
  fs::create_hard_link(board.paths.info, second);
  const platform::testing::RunResult result = board.Run();
  EXPECT_EQ(0, result.exit_code) << result.out;
  EXPECT_EQ(platform::testing::ReadFileBytes(board.paths.info),
            platform::testing::ReadFileBytes(second));
  // Equal contents alone could come from two separate files; a count of 2 shows that the names
  // still share one.
  EXPECT_EQ(2u, fs::hard_link_count(board.paths.info));
}

TEST(TalvornRun, SecondRunIsRefusedWhileTheFirstHoldsTheLock) {
  if (platform::testing::ProgramsRunUnderWine()) {
    GTEST_SKIP() << "Wine keeps LockFileEx locks in its own server: a Linux flock is not seen";
  }
  Board board(SmallBoard());
  const std::string lock = board.dir / "PCB/MAIN/TALVORN.LCK";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // The lock a first run holds, and the one a wrapper's flock(1) takes.
  ASSERT_EQ(0, ::flock(fd, LOCK_EX | LOCK_NB));
  const FileMap before = board.Files();
  const platform::testing::RunResult result = board.Run();
  ::close(fd);
  EXPECT_EQ(75, result.exit_code);
  EXPECT_EQ(
      "talvorn: " + board.dir.path() + "/PCB/MAIN/TALVORN.LCK: locked by another TALVORN run\n",
      result.err);
  EXPECT_NE(std::string::npos,
            result.out.find("ERROR: Another TALVORN is working on these PCBoard files"))
      << result.out;
  EXPECT_EQ(before, board.Files());
  EXPECT_EQ(0, board.Run().exit_code);  // once the lock is gone the run goes ahead
  EXPECT_NE(before.at("PCB/MAIN/USERS"), board.Files().at("PCB/MAIN/USERS"));
}

TEST(TalvornRun, ConfigurationComesFromBesideTheRealProgramFile) {
  Board board(SmallBoard());
  const std::string bin = board.dir / "bin";
  fs::create_directory(bin);
  // Program and configuration move together, and only a link stays at the path that Run starts.
  // Looking beside the link would find no TALVORN.CFG, so success means the link was followed to
  // the real file first.
  fs::rename(board.program, bin + "/talvorn");
  fs::rename(board.paths.config, bin + "/TALVORN.CFG");
  fs::create_symlink(bin + "/talvorn", board.program);  // the configuration is not beside it
  const platform::testing::RunResult result = board.Run();
  EXPECT_EQ(0, result.exit_code) << result.err;
  EXPECT_NE(std::string::npos, result.out.find("1 New users were added to database."))
      << result.out;
}

// One way to make the program refuse, with everything the user should then see. The members are
// plain pointers, so the table can hold literals and lambdas that capture nothing.
struct RefusalCase {
  const char* what;
  // Called before the listing is taken, so what it does to the directory counts as the starting
  // state. Entries put in env override the board's own variables for that run.
  void (*prepare)(Board&, std::map<std::string, std::string>& env);
  // Must appear as a complete line of the screen output, not as part of a longer one.
  const char* line;
  int status;
  // The line on standard error, "@" standing for the board's directory.
  const char* diagnostic;
};

const RefusalCase kRefusals[] = {
    {"no TALVORN.CFG", [](Board& b, auto&) { fs::remove(b.paths.config); },
     "ERROR: Can not find TALVORN.CFG", 78,
     "talvorn: @/TALVORN.CFG: No such file or directory (looked in @, the directory of this "
     "program; TALVORN_DIR is not set)"},
    {"TALVORN.CFG not in TALVORN_DIR",
     [](Board& b, auto& env) {
       fs::create_directory(b.dir / "etc");
       env["TALVORN_DIR"] = b.dir / "etc";
     },
     "ERROR: Can not find TALVORN.CFG", 78,
     "talvorn: @/etc/TALVORN.CFG: No such file or directory (looked in @/etc, named by "
     "TALVORN_DIR)"},
    {"TALVORN_DIR names a missing folder",
     [](Board& b, auto& env) { env["TALVORN_DIR"] = b.dir / "etc"; },
     "ERROR: Can not find TALVORN.CFG", 78,
     "talvorn: @/etc: No such file or directory (the folder of TALVORN.CFG, named by "
     "TALVORN_DIR)"},
    {"PCB names no PCBoard", [](Board&, auto& env) { env["PCB"] = "/nonexistent"; },
     "ERROR: SET PCB is not defined in your AUTOEXEC.BAT", 78,
     "talvorn: /nonexistent/PCBOARD.DAT: No such file or directory (PCB=/nonexistent names no "
     "directory)"},
    {"PCB not set", [](Board&, auto& env) { env["PCB"] = ""; },
     "ERROR: SET PCB is not defined in your AUTOEXEC.BAT", 78,
     "talvorn: PCB is not set (it must name PCBoard's directory); tried /PCBOARD.DAT: No such "
     "file or directory"},
    {"no PCBOARD.DAT", [](Board& b, auto&) { fs::remove(b.paths.pcb + "/PCBOARD.DAT"); },
     "ERROR: SET PCB is not defined in your AUTOEXEC.BAT", 66,
     "talvorn: @/PCB/PCBOARD.DAT: No such file or directory (PCB=@/PCB)"},
    {"DOS drive not set", [](Board&, auto& env) { env["PCB"] = "Q:\\PCB"; },
     "ERROR: SET PCB is not defined in your AUTOEXEC.BAT", 78,
     "talvorn: PCB=Q:\\PCB: drive Q: is not set (DOS_DRIVE_Q)"},
    {"TALVORN.ADD readable by others",
     [](Board& b, auto&) {
       std::string text;
       for (int i = 1; i <= 80; ++i) text += std::to_string(i * 1000) + "\n";
       platform::testing::WriteFileText(b.dir / "TALVORN.ADD", text);
       ::chmod((b.dir / "TALVORN.ADD").c_str(), 0644);
     },
     "ERROR: TALVORN.ADD is open to other users; allow its owner only (chmod 600)", 78,
     "talvorn: @/TALVORN.ADD: can be read or written by group or others (looked in @, the "
     "directory of "
     "this program; TALVORN_DIR is not set)"},
    {"TALVORN.ADD a link that leads nowhere",
     [](Board& b, auto&) {
       fs::remove(b.dir / "TALVORN.ADD");
       fs::create_symlink(b.dir / "no-such-file", b.dir / "TALVORN.ADD");
     },
     "ERROR: TALVORN.ADD is a link that leads nowhere; nothing was changed", 78,
     "talvorn: @/TALVORN.ADD: is a symbolic link that leads nowhere (looked in @, the directory "
     "of this program; TALVORN_DIR is not set)"},
    {"encrypted USERS",
     [](Board& b, auto&) {
       platform::testing::WriteFileText(
           b.paths.pcb + "/PCBOARD.DAT",
           talvkit::MakePcboardDat(b.paths.index_directory, b.paths.users, b.paths.info, true));
     },
     "ERROR: USERS is encrypted (PCBOARD.DAT line 219); TALVORN can not update it", 65,
     "talvorn: @/PCB/PCBOARD.DAT: line 219 says USERS is encrypted"},
    {"information file too short for USERS",
     [](Board& b, auto&) { fs::resize_file(b.paths.info, fs::file_size(b.paths.info) - 1); },
     "ERROR: The user information file is too short for USERS; nothing was changed", 65,
     "talvorn: @/PCB/MAIN/USERS.INF: is too short for the information block numbers in USERS"},
    {"index file missing",
     [](Board& b, auto&) { fs::remove(b.paths.index_directory + "PCBNDX.Z"); },
     "ERROR: While trying opening one of PCBoard files, or TALVORN database file", 66,
     "talvorn: @/PCB/MAIN/PCBNDX.Z: No such file or directory"},
    {"transfer file of another build",
     [](Board& b, auto&) {
       Installation other = b.installation;
       other.build_date = "01-01-1999";
       platform::testing::WriteFileBytes(b.paths.transfer, talvkit::MakeTransfer(other));
     },
     "Incorrect TALVORN database file", 65,
     "talvorn: USERS.KVA: not a transfer file for this installation and build (in the current "
     "directory)"},
};

// Each search resumes just after the inserted path, so an "@" within the directory name is not
// expanded again and the loop ends.
std::string InBoard(std::string text, const Board& board) {
  for (std::size_t at = text.find('@'); at != std::string::npos;
       at = text.find('@', at + board.dir.path().size())) {
    text.replace(at, 1, board.dir.path());
  }
  return text;
}

TEST(TalvornRun, RefusalsShowTheirLineEndWithTheirStatusAndLeaveEveryFileAsItWas) {
  // Mode bits and links made at will are POSIX's (a Windows build's files have rights lists), and
  // on Windows a drive letter without its setting is Windows's own drive.
  const std::set<std::string> not_on_windows = {"TALVORN.ADD readable by others",
                                                "TALVORN.ADD a link that leads nowhere",
                                                "DOS drive not set"};
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.what);
    if (platform::testing::ProgramsRunUnderWine() && not_on_windows.count(c.what)) continue;
    Board board(SmallBoard());
    std::map<std::string, std::string> env;
    c.prepare(board, env);
    const FileMap before = board.Files();
    const platform::testing::RunResult result = board.Run(env);
    EXPECT_EQ(c.status, result.exit_code);
    EXPECT_NE(std::string::npos, result.out.find(std::string("\n") + c.line + "\n")) << result.out;
    EXPECT_EQ(InBoard(c.diagnostic, board) + "\n", result.err);
    EXPECT_EQ(before, WithoutLock(board.Files()));
  }
}

// Installed with its configuration elsewhere: TALVORN_DIR names the directory of TALVORN.CFG and
// TALVORN.ADD, and what lies beside the program is not read.
TEST(TalvornRun, TalvornDirNamesWhereTheConfigurationLives) {
  Board board(SmallBoard());
  const std::string etc = board.dir / "etc";
  fs::create_directory(etc);
  fs::rename(board.paths.config, etc + "/TALVORN.CFG");
  // A decoy at the usual place: a run that read it instead of the file in etc would not find a
  // usable configuration.
  platform::testing::WriteFileText(board.paths.config, "not a configuration record");
  // One number where 80 are needed. The owner-only mode set next gets the file past the permission
  // check, so the count is what is refused.
  platform::testing::WriteFileText(etc + "/TALVORN.ADD", "1\n");
  ::chmod((etc + "/TALVORN.ADD").c_str(), 0600);
  platform::testing::RunResult result = board.Run({{"TALVORN_DIR", etc}});
  EXPECT_EQ(78, result.exit_code);  // the addend file there is read, and refused
  EXPECT_EQ("talvorn: " + etc + "/TALVORN.ADD: does not hold exactly 80 site addends, one a line " +
                "(looked in " + etc + ", named by TALVORN_DIR)\n",
            result.err);
  // With the bad file gone the same setting succeeds, which shows that TALVORN.ADD may be absent
  // and that the configuration was found in etc.
  fs::remove(etc + "/TALVORN.ADD");
  result = board.Run({{"TALVORN_DIR", etc}});
  EXPECT_EQ(0, result.exit_code) << result.err;
  EXPECT_EQ("", result.err);
  EXPECT_NE(std::string::npos, result.out.find("1 New users were added to database."))
      << result.out;
}

// The log's directory is checked before anything changes: no lock, no journal, no user file
// touched, and the run says where it looked.
TEST(TalvornRun, MissingLogDirectoryIsRefusedBeforeAnyChange) {
  Installation setup = SmallBoard();
  Board board(setup);
  // The path depends on the scratch directory, which exists only once the board is built, so the
  // configuration is written a second time with this log path. The directory itself is never
  // created.
  const std::string missing = board.dir / "logs";
  talvkit::Installation with_log = setup;
  with_log.config.log_path = missing;
  platform::testing::WriteFileBytes(board.paths.config, talvkit::MakeConfig(with_log.config));
  const FileMap before = board.Files();
  const platform::testing::RunResult result = board.Run();
  EXPECT_EQ(73, result.exit_code);
  EXPECT_NE(std::string::npos, result.out.find("\nERROR: LOG path does not exist\n")) << result.out;
  // The totals all belong to a completed run, so none of them may be on the screen.
  EXPECT_EQ(std::string::npos, result.out.find("Users were")) << result.out;
  EXPECT_EQ("talvorn: " + missing + ": No such file or directory (LogPath in " + board.dir.path() +
                "/TALVORN.CFG)\n",
            result.err);
  // Compared without removing the lock file, unlike the table of refusals, so even creating that
  // file would fail here.
  EXPECT_EQ(before, board.Files());
}

TEST(TalvornRun, TransferFileCutInsideARecordChangesNothing) {
  Installation setup = SmallBoard();
  Board board(setup);
  auto kva = platform::testing::ReadFileBytes(board.paths.transfer);
  // Dropping three bytes from the end leaves the beginning of the file intact, so the run accepts
  // it and fails only while reading records.
  kva.resize(kva.size() - 3);
  platform::testing::WriteFileBytes(board.paths.transfer, kva);
  const FileMap expected = board.UserFiles();
  const platform::testing::RunResult result = board.Run();
  EXPECT_EQ(100, result.exit_code);
  std::string out = result.out;
  // The message can be broken across screen rows, so line ends are removed before searching. The
  // search stops before the byte position, which is left open.
  std::erase(out, '\n');
  EXPECT_NE(std::string::npos, out.find("Runtime error 100 at read USERS.KVA at byte ")) << out;
  EXPECT_FALSE(result.err.empty());
  // Records before the cut were complete, so this also shows that none of them reached the user
  // files on its own.
  EXPECT_EQ(expected, board.UserFiles());
  EXPECT_FALSE(fs::exists(board.dir / "TALVORN.LOG"));
}

}  // namespace
}  // namespace talvorn::testing
