// Whole runs of the import in memory: the screen of each outcome in its rows and colours, and
// PCBoard's files afterwards, unchanged on every refusal.
#include "import/import_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "change/commit.h"
#include "change/testing/forged_record.h"
#include "common/dates.h"
#include "common/little_endian.h"
#include "common/pcboard_layout.h"
#include "import/import_screen.h"
#include "import/testing/test_board.h"
#include "platform/console.h"
#include "platform/run_guarded.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/fault_loop.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_display.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/memory_run.h"
#include "platform/testing/open_log.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/screen_text.h"

namespace talvorn {
namespace {

using platform::testing::FileMap;
using talvkit::Installation;

// Shared by the four cases that remove USERS.KVA, USERS, USERS.INF or an index file. The screen
// does not say which file failed; the diagnostic beside each case does.
constexpr char kOpenFailure[] =
    "ERROR: While trying opening one of PCBoard files, or TALVORN database file";

// One installation in memory with the machine it runs on. A test calls Install, changes files or
// settings, calls Run, then reads the screen with Row and Attr and the disk with Bytes or
// Snapshot.
struct Harness : platform::testing::MemoryRun {
  // Filled by Install, so a test can use these paths only after it.
  talvkit::InstalledPaths paths;

  // A fixed clock keeps dates predictable: it gives the log's "Sunday, March 15th 2026, 10:30",
  // and makes an expiry of 12-31-2020 or 01-01-2026 past and one of 12-31-2027 still to come.
  Harness() { system.now = {2026, 3, 15, 0, 10, 30, 0, 0}; }

  // Takes the board by value because it overwrites both paths. With both set to /bbs, the transfer
  // file is /bbs/USERS.KVA and the log /bbs/TALVORN.LOG, whatever the caller had put there.
  void Install(Installation installation) {
    installation.config.kova_path = "/bbs";
    installation.config.log_path = "/bbs";
    for (const auto& [path, bytes] : talvkit::InstallationFiles(installation, "/bbs", &paths)) {
      files.PutFile(path, bytes);
    }
    // This replaces the whole environment, so a test that sets or erases a variable must do so
    // after Install. It also has to follow the loop above, whose InstallationFiles call fills
    // paths.
    system.environment = paths.env;
    // Without TALVORN_DIR the configuration is looked for in the program's directory, which this
    // path makes /bbs.
    system.executable_path = "/bbs/talvorn";
  }
  using MemoryRun::Run;
  // TALVORN on the board, on `files` or another file system.
  platform::RunOutcome Run(const ImportOptions& options = {}, platform::FileSystem* on = nullptr) {
    // Runs without a file-use probe. A test that needs one calls the inherited Run with its own
    // lambda around RunImport.
    return Run(
        "talvorn",
        [&options](platform::Services& s) { return RunImportWithoutUseCheck(s, options); }, on);
  }
  // Reads the harness's own files, also after a run that was given another file system through
  // `on`.
  std::vector<std::uint8_t> Bytes(const std::string& path) const { return files.FileBytes(path); }
};

std::int32_t Date(const char* text) { return common::DateTextToPacked(text); }

// The board most tests start from: three users and three transfer records that bring each of the
// four summary counters to 1. John Smith is updated, New Person is added, and Adam Able counts
// twice, as deleted and as moved to basic security, because his expiry in 2020 has passed.
Installation SmallBoard() {
  Installation board;
  board.users = {{.name = "SYSOP", .security = 110},  // the sysop's own: never changed
                 {.name = "ADAM ABLE", .security = 20},
                 {.name = "JOHN SMITH", .security = 20}};
  // The names are in mixed case while USERS has capitals, so the run also has to match them
  // regardless of case: John Smith must find JOHN SMITH and not be added as a further user.
  board.transfer = {
      {.name = "John Smith",
       .number = 1000001,
       .security = 30,
       .expiry = Date("12-31-2027"),
       .status = 1},
      {.name = "New Person",
       .number = 1000002,
       .security = 10,
       .expiry = Date("12-31-2027"),
       .status = 3},
      {.name = "Adam Able",
       .number = 1000003,
       .security = 20,
       .expiry = Date("12-31-2020"),
       .status = 5},
  };
  return board;
}

TEST(ImportDriver, CompletedRunScreenFilesAndLog) {
  Harness h;
  h.Install(SmallBoard());
  const platform::RunOutcome outcome = h.Run();
  EXPECT_EQ(0, outcome.exit_code);
  // Attr takes the column first and then the row, both counted from 1.
  EXPECT_EQ(0x19, h.Attr(5, 1));  // light blue frame on blue
  EXPECT_NE(std::string::npos, h.Row(2).find("TALVORN - Converts KOVA's users to PCBOARD - "));
  EXPECT_EQ(0x1F, h.Attr(40, 2));
  EXPECT_NE(std::string::npos, h.Row(3).find("Last Compiled: "));
  // 36 blanks, 7 characters of text and 37 blocks fill the 80 columns. The text therefore ends in
  // column 43 and the blocks start in column 44, which is where the colour checks below expect the
  // change from 0x2F to 0x02.
  EXPECT_EQ(std::string(36, ' ') + "Site #7" + std::string(37, '\xDB'), h.Row(7));
  EXPECT_EQ(0x2F, h.Attr(1, 7));
  EXPECT_EQ(0x2F, h.Attr(43, 7));
  EXPECT_EQ(0x02, h.Attr(44, 7));
  EXPECT_EQ("              Convering KOVA into BBS users database:", h.Row(12));
  EXPECT_EQ(std::string(14, ' ') + std::string(50, '\xDB'), h.Row(13));
  EXPECT_EQ("1 New users were added to database.", h.Row(17));
  EXPECT_EQ("1 Users were updated.", h.Row(18));
  EXPECT_EQ("1 Users were moved to Basic Security.", h.Row(19));
  EXPECT_EQ("1 Users were deleted.", h.Row(20));
  // The row under the summary stays empty on a run without trouble; a log that can not be written
  // is reported there.
  EXPECT_EQ("", h.Row(21));

  // Three records plus the one for New Person. Adam's deletion sets a flag and leaves his record
  // in place, so it does not shorten the file.
  EXPECT_EQ(4u * 400, h.Bytes(h.paths.users).size());
  // RecordAt counts from 1: record 1 is SYSOP and record 2 ADAM ABLE.
  const pcboard::UserRecord adam = testing::RecordAt(h.Bytes(h.paths.users), 2);
  EXPECT_EQ('Y', adam[common::users_offset::DeleteFlag]);
  // His transfer record carries security 20, but its expiry lies before the clock's date, so he
  // ends at level 5 instead.
  EXPECT_EQ(5, adam[common::users_offset::SecurityLevel]);
  const std::vector<std::uint8_t> log = h.Bytes("/bbs/TALVORN.LOG");
  // The log holds CP437 bytes and CR LF line ends, and is compared byte for byte.
  const std::string first = "\xC0\xC4\xC4> TALVORN started at Sunday, March 15th 2026, 10:30\r\n";
  // An ASSERT, because the next check builds a string from the first bytes of the log and would
  // read past the end of a shorter one. Being strictly greater also requires something after the
  // start line.
  ASSERT_GT(log.size(), first.size());
  EXPECT_EQ(first,
            std::string(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(first.size())));
  // A journal left behind would make the next start treat this finished run as interrupted and
  // take it back.
  EXPECT_FALSE(h.files.Exists("/bbs/PCB/MAIN/TALVORN.JNL"));
  EXPECT_FALSE(h.files.Exists("/bbs/PCB/MAIN/USERS.~"));
}

// One way to make a run refuse, with what it must show. The loop over kRefusals installs
// SmallBoard, calls prepare to break one thing, runs, and compares the remaining fields exactly.
struct RefusalCase {
  const char* what;
  // A plain function pointer, so a case's lambda can not capture anything; what it needs has to
  // come from the Harness.
  void (*prepare)(Harness&);
  // Row 7 for a refusal before FindBoard draws the site line on that row, row 8 for one after it.
  // The encrypted USERS case still has row 7, because FindBoard tests for it just before drawing.
  int row;
  const char* line;
  std::uint8_t attr;
  // The numbers follow the sysexits convention: 65 for bad data, 66 for missing input, 73 for an
  // output that can not be created and 78 for configuration.
  int status;
  const char* diagnostic;  // the line on standard error
};

void RemoveFile(Harness& h, const std::string& path) { h.files.Remove(path); }

// Narrows a file to mode 0600. PutFile alone leaves TALVORN.ADD open to others, as the case for
// that refusal relies on, and the run would then stop at the permissions before it looked at the
// contents.
void OwnerOnly(Harness& h, const std::string& path) {
  int handle = -1;
  h.files.Open(path, platform::OpenReadWrite, &handle);
  platform::FileInfo info;
  info.mode = 0600;
  h.files.CopyMetadata(handle, info);
  h.files.Close(handle);
}

// Patches the log path inside the stored configuration: byte 4 is the length and the text starts
// at byte 5. "/nowhere" writes 8 into byte 4 and its characters into bytes 5 to 12. Older text
// beyond the new length stays, and the length keeps it from being read. The path must fit its
// field, as nothing here checks that.
void SetLogPath(Harness& h, const std::string& path) {
  auto cfg = h.Bytes("/bbs/TALVORN.CFG");
  cfg[4] = static_cast<std::uint8_t>(path.size());
  std::copy(path.begin(), path.end(), cfg.begin() + 5);
  h.files.PutFile("/bbs/TALVORN.CFG", cfg);
}

// The ending of diagnostics about files in the configuration folder. It is a macro so that the
// compiler joins it to the literal before it, which a constant could not do; it is undefined again
// after the table.
#define IN_PROGRAM_DIR " (looked in /bbs, the directory of this program; TALVORN_DIR is not set)"

// Each case breaks a single thing on an otherwise good board, so the refusal it gets can come from
// nothing else. A new refusal of the driver needs its case here.
const RefusalCase kRefusals[] = {
    {"no TALVORN.CFG", [](Harness& h) { RemoveFile(h, "/bbs/TALVORN.CFG"); }, 7,
     "ERROR: Can not find TALVORN.CFG", 0x07, 78,
     "talvorn: /bbs/TALVORN.CFG: No such file or directory" IN_PROGRAM_DIR},
    {"PCB not set", [](Harness& h) { h.system.environment.erase("PCB"); }, 7,
     "ERROR: SET PCB is not defined in your AUTOEXEC.BAT", 0x0C, 78,
     "talvorn: PCB is not set (it must name PCBoard's directory); tried /PCBOARD.DAT: No such "
     "file or directory"},
    {"PCB names no directory", [](Harness& h) { h.system.environment["PCB"] = "/bbs/PBC"; }, 7,
     "ERROR: SET PCB is not defined in your AUTOEXEC.BAT", 0x0C, 78,
     "talvorn: /bbs/PBC/PCBOARD.DAT: No such file or directory (PCB=/bbs/PBC names no "
     "directory)"},
    {"PCB on a drive that is not set", [](Harness& h) { h.system.environment["PCB"] = "Q:\\PCB"; },
     7, "ERROR: SET PCB is not defined in your AUTOEXEC.BAT", 0x0C, 78,
     "talvorn: PCB=Q:\\PCB: drive Q: is not set (DOS_DRIVE_Q)"},
    {"no PCBOARD.DAT", [](Harness& h) { RemoveFile(h, "/bbs/PCB/PCBOARD.DAT"); }, 7,
     "ERROR: SET PCB is not defined in your AUTOEXEC.BAT", 0x0C, 66,
     "talvorn: /bbs/PCB/PCBOARD.DAT: No such file or directory (PCB=/bbs/PCB)"},
    {"site number never set",
     [](Harness& h) {
       auto cfg = h.Bytes("/bbs/TALVORN.CFG");
       // Byte 91 of the configuration is the site number. 0 is the value just below the accepted
       // 1..80, and the next case uses 81, the value just above.
       cfg[91] = 0;
       h.files.PutFile("/bbs/TALVORN.CFG", cfg);
     },
     7, "ERROR: The site number is not set in TALVORN.CFG; set it with TALVCFG", 0x0C, 78,
     "talvorn: /bbs/TALVORN.CFG: site number 0 is not one of 1..80" IN_PROGRAM_DIR},
    {"site number above 80",
     [](Harness& h) {
       auto cfg = h.Bytes("/bbs/TALVORN.CFG");
       cfg[91] = 81;
       h.files.PutFile("/bbs/TALVORN.CFG", cfg);
     },
     7, "ERROR: The site number is not set in TALVORN.CFG; set it with TALVCFG", 0x0C, 78,
     "talvorn: /bbs/TALVORN.CFG: site number 81 is not one of 1..80" IN_PROGRAM_DIR},
    {"malformed TALVORN.ADD",
     [](Harness& h) {
       // Two lines instead of 80. The permissions have to be narrowed as well, since they are
       // checked before the contents: the next case has a malformed file too, and is refused for
       // its mode.
       h.files.PutFile("/bbs/TALVORN.ADD", "1\n2\n");
       OwnerOnly(h, "/bbs/TALVORN.ADD");
     },
     7, "ERROR: TALVORN.ADD must hold exactly 80 site addends, one a line", 0x0C, 78,
     "talvorn: /bbs/TALVORN.ADD: does not hold exactly 80 site addends, one a line" IN_PROGRAM_DIR},
    {"TALVORN.ADD readable by others",
     [](Harness& h) { h.files.PutFile("/bbs/TALVORN.ADD", "1\n"); }, 7,
     "ERROR: TALVORN.ADD is open to other users; allow its owner only (chmod 600)", 0x0C, 78,
     "talvorn: /bbs/TALVORN.ADD: can be read or written by group or others" IN_PROGRAM_DIR},
    {"TALVORN.ADD that can not be read",
     [](Harness& h) { ASSERT_EQ(0, h.files.MakeDirectory("/bbs/TALVORN.ADD")); }, 7,
     "ERROR: TALVORN.ADD can not be read", 0x0C, 78,
     "talvorn: /bbs/TALVORN.ADD: Is a directory" IN_PROGRAM_DIR},
    {"TALVORN.ADD not a regular file", [](Harness& h) { h.files.PutSpecial("/bbs/TALVORN.ADD"); },
     7, "ERROR: TALVORN.ADD is not a regular file; nothing was changed", 0x0C, 78,
     "talvorn: /bbs/TALVORN.ADD: is not a regular file" IN_PROGRAM_DIR},
    {"encrypted USERS",
     [](Harness& h) {
       auto dat = h.Bytes("/bbs/PCB/PCBOARD.DAT");
       std::string text(dat.begin(), dat.end());
       text.replace(text.rfind("0\r\n"), 1, "-1");
       h.files.PutFile("/bbs/PCB/PCBOARD.DAT", text);
     },
     7, "ERROR: USERS is encrypted (PCBOARD.DAT line 219); TALVORN can not update it", 0x0C, 65,
     "talvorn: /bbs/PCB/PCBOARD.DAT: line 219 says USERS is encrypted"},
    {"log directory missing", [](Harness& h) { SetLogPath(h, "/nowhere"); }, 8,
     "ERROR: LOG path does not exist", 0x0C, 73,
     "talvorn: /nowhere: No such file or directory (LogPath in /bbs/TALVORN.CFG)"},
    {"log directory is a file", [](Harness& h) { SetLogPath(h, "/bbs/USERS.KVA"); }, 8,
     "ERROR: LOG path does not exist", 0x0C, 73,
     "talvorn: /bbs/USERS.KVA: Not a directory (LogPath in /bbs/TALVORN.CFG)"},
    {"log on a drive that is not set", [](Harness& h) { SetLogPath(h, "L:\\LOGS"); }, 8,
     "ERROR: LOG path does not exist", 0x0C, 73,
     "talvorn: L:\\LOGS: drive L: is not set (DOS_DRIVE_L) (LogPath in /bbs/TALVORN.CFG)"},
    {"no USERS.KVA", [](Harness& h) { RemoveFile(h, "/bbs/USERS.KVA"); }, 8, kOpenFailure, 0x0C, 66,
     "talvorn: /bbs/USERS.KVA: No such file or directory"},
    {"no USERS", [](Harness& h) { RemoveFile(h, "/bbs/PCB/MAIN/USERS"); }, 8, kOpenFailure, 0x0C,
     66, "talvorn: /bbs/PCB/MAIN/USERS: No such file or directory"},
    {"no user information file", [](Harness& h) { RemoveFile(h, "/bbs/PCB/MAIN/USERS.INF"); }, 8,
     kOpenFailure, 0x0C, 66, "talvorn: /bbs/PCB/MAIN/USERS.INF: No such file or directory"},
    {"one index file missing", [](Harness& h) { RemoveFile(h, "/bbs/PCB/MAIN/PCBNDX.Q"); }, 8,
     kOpenFailure, 0x0C, 66, "talvorn: /bbs/PCB/MAIN/PCBNDX.Q: No such file or directory"},
    {"transfer file of another build",
     [](Harness& h) {
       Installation other = SmallBoard();
       // The header check compares the transfer file with the build date in the program's banner,
       // so a file made for another date is refused although its records are good.
       other.build_date = "01-01-1999";
       h.files.PutFile("/bbs/USERS.KVA", talvkit::MakeTransfer(other));
     },
     8, "Incorrect TALVORN database file", 0x07, 65,
     "talvorn: /bbs/USERS.KVA: not a transfer file for this installation and build"},
    {"transfer file of another installation",
     [](Harness& h) {
       Installation other = SmallBoard();
       // The other half of the header check: the same build, but an identification word that is
       // not the one in this board's configuration. The refusal is the same as for another build.
       other.config.ident_word = "XYZ";
       h.files.PutFile("/bbs/USERS.KVA", talvkit::MakeTransfer(other));
     },
     8, "Incorrect TALVORN database file", 0x07, 65,
     "talvorn: /bbs/USERS.KVA: not a transfer file for this installation and build"},
    {"partial USERS record",
     [](Harness& h) {
       auto users = h.Bytes("/bbs/PCB/MAIN/USERS");
       // Three records take 1200 bytes; 1199 leave the last one a byte short.
       users.resize(users.size() - 1);
       h.files.PutFile("/bbs/PCB/MAIN/USERS", users);
     },
     8, "ERROR: USERS ends in a partial user record; nothing was changed", 0x0C, 65,
     "talvorn: /bbs/PCB/MAIN/USERS: ends in a partial 400-byte user record"},
    {"information file too short",
     [](Harness& h) {
       auto info = h.Bytes("/bbs/PCB/MAIN/USERS.INF");
       // One byte is enough: the header stays whole, but the block of the last user no longer fits
       // in the file.
       info.resize(info.size() - 1);
       h.files.PutFile("/bbs/PCB/MAIN/USERS.INF", info);
     },
     8, "ERROR: The user information file is too short for USERS; nothing was changed", 0x0C, 65,
     "talvorn: /bbs/PCB/MAIN/USERS.INF: is too short for the information block numbers in USERS"},
    {"information file shorter than its header",
     [](Harness& h) {
       auto info = h.Bytes("/bbs/PCB/MAIN/USERS.INF");
       // Too few bytes for the header itself, which gets its own message instead of the one about
       // block numbers.
       info.resize(15);
       h.files.PutFile("/bbs/PCB/MAIN/USERS.INF", info);
     },
     8, "ERROR: The user information file has a damaged header; nothing was changed", 0x0C, 65,
     "talvorn: /bbs/PCB/MAIN/USERS.INF: has a damaged header"},
    // USERS is looked at in pieces: the highest block number can be in any of them.
    {"block number past the end, late in a long USERS",
     [](Harness& h) {
       auto users = h.Bytes("/bbs/PCB/MAIN/USERS");
       // A copy in its own vector, because inserting a range of users into users itself would read
       // through iterators that the growth makes invalid.
       const std::vector<std::uint8_t> record(users.begin(), users.begin() + 400);
       for (int i = 0; i < 700; ++i) users.insert(users.end(), record.begin(), record.end());
       // After the 700 copies the file holds 703 records. The copies repeat the good block number
       // of record 1, so the last record alone points past the end of USERS.INF, and a load that
       // looked at the first piece only would miss it.
       common::WriteLe32(users, users.size() - 400 + common::users_offset::InfoRecord, 1000);
       h.files.PutFile("/bbs/PCB/MAIN/USERS", users);
     },
     8, "ERROR: The user information file is too short for USERS; nothing was changed", 0x0C, 65,
     "talvorn: /bbs/PCB/MAIN/USERS.INF: is too short for the information block numbers in USERS"},
    {"partial index entry",
     [](Harness& h) { h.files.PutFile("/bbs/PCB/MAIN/PCBNDX.J", std::string_view("\x02")); }, 8,
     "ERROR: PCBNDX.J ends in a partial entry; nothing was changed", 0x0C, 65,
     "talvorn: /bbs/PCB/MAIN/PCBNDX.J: ends in a partial 27-byte entry"},
    {"USERS of 65,536 records",
     [](Harness& h) {
       // One record more than the limit. The size is an exact multiple of 400, so the check for a
       // partial record can not be what refuses it.
       h.files.PutFile("/bbs/PCB/MAIN/USERS", std::vector<std::uint8_t>(65536u * 400, ' '));
     },
     8, "ERROR: USERS holds more than 65535 users; nothing was changed", 0x0C, 65,
     "talvorn: /bbs/PCB/MAIN/USERS: more than 65535 records"},
    {"journal that others may write",
     [](Harness& h) {
       // The content is no journal at all, yet the refusal expected is about the mode: who may
       // write the file is judged before what is in it.
       h.files.PutFile("/bbs/PCB/MAIN/TALVORN.JNL", std::string_view("planted"));
       int handle = -1;
       h.files.Open("/bbs/PCB/MAIN/TALVORN.JNL", platform::OpenReadWrite, &handle);
       platform::FileInfo mode;
       mode.mode = 0666;
       h.files.CopyMetadata(handle, mode);
       h.files.Close(handle);
     },
     8, "ERROR: TALVORN.JNL is not TALVORN's own; check the board, then remove it", 0x0C, 65,
     "talvorn: /bbs/PCB/MAIN/TALVORN.JNL: not a regular file owned by root or this account, or "
     "writable by others; nothing was changed"},
    {"whole journal of another format version",
     [](Harness& h) {
       // A journal that is whole but of another format is kept and refused, since the board may
       // hold changes it describes. One that is not whole is removed and the run goes on, as
       // InterruptedCommitIsTakenBackBeforeTheRun shows.
       h.files.PutFile("/bbs/PCB/MAIN/TALVORN.JNL", change::testing::ForgedRecord(0, 1).End());
     },
     8, "ERROR: TALVORN.JNL is damaged; check the board, then remove it", 0x0C, 65,
     "talvorn: /bbs/PCB/MAIN/TALVORN.JNL: a record of another format version; nothing was "
     "changed"},
};

#undef IN_PROGRAM_DIR

TEST(ImportDriver, EveryRefusalShowsItsLineEndsWithItsStatusAndChangesNothing) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.what);
#ifdef _WIN32  // a drive letter without its setting is Windows's own drive there
    if (std::string_view(c.what).ends_with("on a drive that is not set")) continue;
#endif
    Harness h;
    h.Install(SmallBoard());
    c.prepare(h);
    // Taken after prepare, so the damage the case made itself is not counted as a change by the
    // run.
    const FileMap before = h.Snapshot();
    const platform::RunOutcome outcome = h.Run();
    EXPECT_EQ(c.status, outcome.exit_code);
    EXPECT_EQ(c.diagnostic, outcome.diagnostic);
    EXPECT_EQ(c.line, h.Row(c.row));
    EXPECT_EQ(c.attr, h.Attr(1, c.row));
    // A refusal is one line: nothing may follow it on the next row.
    EXPECT_EQ("", h.Row(c.row + 1));
    FileMap after = h.Snapshot();
    // The lock file may stay behind and is not one of the board's files. Erasing it does nothing
    // for the cases that end before the lock is taken.
    after.erase("/bbs/PCB/MAIN/TALVORN.LCK");
    EXPECT_EQ(before, after);
  }
}

TEST(ImportDriver, ConfigurationComesFromTalvornDirWhenItIsSet) {
  Harness h;
  h.Install(SmallBoard());
  // Moves the files instead of copying them, so a run that still looked in the program's directory
  // would fail. Adding 4 to the name skips "/bbs", which gives /etc/talvorn/TALVORN.CFG.
  for (const char* name : {"/bbs/TALVORN.CFG", "/bbs/TALVORN.ADD"}) {
    if (!h.files.Exists(name)) continue;
    h.files.PutFile(std::string("/etc/talvorn") + (name + 4), h.Bytes(name));
    h.files.Remove(name);
  }
  // With a slash at the end here and without one below: both forms must be accepted.
  h.system.environment["TALVORN_DIR"] = "/etc/talvorn/";
  EXPECT_EQ(0, h.Run().exit_code);
  EXPECT_EQ("1 New users were added to database.", h.Row(17));

  // Named but not there: the refusal names the missing folder and why it was looked for there.
  Harness missing;
  // TALVORN.CFG is still in /bbs here, so this also checks that a TALVORN_DIR that leads nowhere
  // does not fall back to the program's directory.
  missing.Install(SmallBoard());
  missing.system.environment["TALVORN_DIR"] = "/etc/talvorn";
  const platform::RunOutcome outcome = missing.Run();
  EXPECT_EQ(78, outcome.exit_code);
  EXPECT_EQ("ERROR: Can not find TALVORN.CFG", missing.Row(7));
  EXPECT_EQ(
      "talvorn: /etc/talvorn: No such file or directory (the folder of TALVORN.CFG, named by "
      "TALVORN_DIR)",
      outcome.diagnostic);
}

// The cut is noticed in ApplyRecords, which stops reading, but it is reported in CommitChanges
// before any change is written. That ends the run with status 100, so neither the summary nor the
// log is reached.
TEST(ImportDriver, CutRecordChangesNothingAndReports) {
  Harness h;
  h.Install(SmallBoard());
  auto kva = h.Bytes("/bbs/USERS.KVA");
  kva.resize(kva.size() - 5);  // inside the third user record
  h.files.PutFile("/bbs/USERS.KVA", kva);
  FileMap before = h.Snapshot();
  const platform::RunOutcome outcome = h.Run();
  EXPECT_EQ(100, outcome.exit_code);
  std::string screen = platform::ScreenAsText(h.console.memory());
  // The message may run over the end of a row. Without the line breaks it can be found as one
  // string wherever it wraps.
  std::erase(screen, '\n');
  EXPECT_NE(std::string::npos, screen.find("Runtime error 100 at read /bbs/USERS.KVA")) << screen;
  EXPECT_NE(std::string::npos, screen.find(" at byte ")) << screen;
  // Not even the new user of record 2: half a transfer file is not the day's changes.
  FileMap after = h.Snapshot();
  after.erase("/bbs/PCB/MAIN/TALVORN.LCK");
  EXPECT_EQ(before, after);
  // Row 17 would hold the first line of the summary, so an empty row shows that ShowEnd did not
  // run.
  EXPECT_EQ("", h.Row(17));
}

TEST(ImportDriver, ShortConfigurationIsAReadFailure) {
  Harness h;
  h.Install(SmallBoard());
  auto cfg = h.Bytes("/bbs/TALVORN.CFG");
  cfg.resize(111);
  h.files.PutFile("/bbs/TALVORN.CFG", cfg);
  const FileMap before = h.Snapshot();
  EXPECT_EQ(100, h.Run().exit_code);
  // Compared without taking out TALVORN.LCK: the configuration is read before the lock, so even
  // that file must not have appeared.
  EXPECT_EQ(before, h.Snapshot());
}

TEST(ImportDriver, EmptyTransferFileRunsToItsSummaryAndLog) {
  Harness h;
  Installation board = SmallBoard();
  board.transfer.clear();
  h.Install(board);
  EXPECT_EQ(0, h.Run().exit_code);
  // With no records the bar stays as DrawEmpty left it, 50 shaded cells. The run is otherwise a
  // normal one: it draws its summary, gives no warning and writes its log.
  EXPECT_EQ(std::string(14, ' ') + std::string(50, '\xB0'), h.Row(13));
  EXPECT_EQ("0 New users were added to database.", h.Row(17));
  EXPECT_EQ("0 Users were deleted.", h.Row(20));
  EXPECT_EQ("", h.Row(21));
  EXPECT_TRUE(h.files.Exists("/bbs/TALVORN.LOG"));
}

// A log that becomes unwritable while the records are applied (here: a directory takes its
// name): the board has its changes, and the run still ends with the log's status.
TEST(ImportDriver, LogThatCanNotBeWrittenAtTheEndIsStillReported) {
  // A probe that reports no holder but uses its second call, the one in MayCommit, to act between
  // the log check at the start and the commit. Creating a file below /bbs/TALVORN.LOG turns that
  // name into a directory.
  struct LogTakenAway : platform::FileUseProbe {
    platform::testing::MemoryFileSystem& files;
    int calls = 0;
    explicit LogTakenAway(platform::testing::MemoryFileSystem& f) : files(f) {}
    std::optional<std::string> FirstHeldElsewhere(const std::vector<platform::UsedFile>&) override {
      if (++calls == 2) files.PutFile("/bbs/TALVORN.LOG/in-the-way", std::string_view(""));
      return std::nullopt;
    }
  };
  Harness h;
  h.Install(SmallBoard());
  LogTakenAway probe(h.files);
  const platform::RunOutcome outcome =
      h.Run("talvorn", [&probe](platform::Services& s) { return RunImport(s, probe); });
  EXPECT_EQ(73, outcome.exit_code);
  EXPECT_EQ(
      "talvorn: /bbs/TALVORN.LOG: can not be opened or created; the board was updated, this "
      "run is not logged",
      outcome.diagnostic);
  EXPECT_EQ("1 Users were deleted.", h.Row(20));
  // Placed under the finished summary, unlike the same line on row 8 when the log place is refused
  // at the start. There nothing has been changed; here the commit is already done, as the size of
  // USERS below shows.
  EXPECT_EQ("ERROR: LOG path does not exist", h.Row(21));
  EXPECT_EQ(4u * 400, h.Bytes(h.paths.users).size());
}

// Another file renamed over an index file after the load (here between the two looks for other
// holders, the second just before the commit): the run writes, journals and keeps as its undo
// record only the file it loaded, through the one handle it opened; the other file is untouched.
TEST(ImportDriver, AFileRenamedOverAnIndexFileAfterTheLoadIsNeverWrittenNorCopied) {
  // Uses the second question about other holders as its moment: by then the index files are loaded
  // and the records applied, and the commit comes next. A rename on the first call would come
  // before the load and test something else.
  struct SwapAfterLoad : platform::FileUseProbe {
    platform::testing::MemoryFileSystem& files;
    std::string from, to;
    int calls = 0;
    SwapAfterLoad(platform::testing::MemoryFileSystem& f, std::string a, std::string b)
        : files(f), from(std::move(a)), to(std::move(b)) {}
    std::optional<std::string> FirstHeldElsewhere(const std::vector<platform::UsedFile>&) override {
      if (++calls == 2) {
        EXPECT_EQ(0, files.Rename(from, to));
      }
      return std::nullopt;
    }
  };
  Harness h;
  h.Install(SmallBoard());  // adds NEW PERSON: PCBNDX.N changes
  const std::string index = h.paths.index_directory + "/PCBNDX.N";
  const std::string key = h.paths.pcb + "/KEY";
  // A run of 300 equal bytes that is easy to find again, so that any copy of it in the undo record
  // would show.
  const std::string secret(300, 'K');
  h.files.PutFile(key, std::string_view(secret));
  SwapAfterLoad probe(h.files, key, index);
  const platform::RunOutcome outcome =
      h.Run("talvorn", [&probe](platform::Services& s) { return RunImport(s, probe); });
  // If the probe had not been asked twice, the rename would not have happened and the checks below
  // would prove nothing.
  ASSERT_EQ(2, probe.calls);
  EXPECT_EQ(0, outcome.exit_code) << outcome.diagnostic;
  // The path now leads to the other file. Its bytes are as they were, so the commit wrote through
  // the handle it had and did not open the name again.
  EXPECT_EQ(std::vector<std::uint8_t>(secret.begin(), secret.end()), h.Bytes(index));
  const std::vector<std::uint8_t> undo = h.Bytes(h.paths.pcb + "/TALVORN.UND");
  // std::search gives the end when the sequence is not found, so equality here means the undo
  // record does not contain the other file's content.
  EXPECT_EQ(undo.end(), std::search(undo.begin(), undo.end(), secret.begin(), secret.end()));
  Harness plain;  // the rest of the run as always
  plain.Install(SmallBoard());
  plain.Run();
  EXPECT_EQ(plain.Bytes(plain.paths.users), h.Bytes(h.paths.users));
}

// The expected values fit 50 * count / (announced - 1), held at 50 cells. With 5 announced and 3
// records, the bar is last drawn at a count of 2: 50 * 2 / 4 = 25. With 1 or 0 announced there is
// nothing to divide by and the bar stays empty; with 2 announced and 5 records it stops at 50.
TEST(ImportDriver, ProgressBarStopsAtFiftyCells) {
  struct BarCase {
    std::int32_t announced;
    int records;
    int blocks;
  };
  const BarCase cases[] = {{2, 2, 50}, {1, 3, 0}, {0, 3, 0}, {2, 5, 50}, {5, 3, 25}};
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.announced);
    Harness h;
    Installation board = SmallBoard();
    // Keeps John Smith's record and repeats it, so the number of records varies while nobody is
    // added.
    board.transfer.resize(1);
    for (int i = 1; i < c.records; ++i) board.transfer.push_back(board.transfer[0]);
    board.announced = c.announced;
    h.Install(board);
    h.Run();
    // The bar shows the count when the last record was about to be read.
    EXPECT_EQ(std::string(14, ' ') + std::string(static_cast<std::size_t>(c.blocks), '\xDB') +
                  std::string(static_cast<std::size_t>(50 - c.blocks), '\xB0'),
              h.Row(13));
  }
}

// Builds by hand the state a crash leaves, then starts the program three times: with the board as
// the crash left it, with a record changed since, and with a journal that is not whole. The
// transfer file is empty, so the runs change no user themselves and USERS can be compared with its
// starting bytes.
TEST(ImportDriver, InterruptedCommitIsTakenBackBeforeTheRun) {
  Harness h;
  Installation board = SmallBoard();
  board.transfer.clear();
  h.Install(board);
  // A commit that died after its in-place writes: the journal still there.
  const std::string main = "/bbs/PCB/MAIN/";
  const std::vector<std::uint8_t> users = h.Bytes(main + "USERS");
  std::vector<std::uint8_t> changed(users.begin(), users.begin() + 400);
  changed[common::users_offset::SecurityLevel] = 99;
  change::ChangeSet set;
  // One changed stretch at offset 0 that covers the whole first record, with the same file size
  // before and after.
  set.files.push_back({change::RoleUsers, users.size(), users.size(), {{0, changed, 0}}});
  change::RoleFiles roles;
  roles[change::RoleUsers].path = main + "USERS";
  ASSERT_EQ(
      0, h.files.Open(main + "USERS", platform::OpenReadWrite, &roles[change::RoleUsers].handle));
  platform::FileInfo like;
  like.mode = 0600;
  // The same order as in a commit: the journal is written before the file is touched, because it
  // has to save the old bytes that the next line overwrites.
  change::WriteJournal(h.files, main + "TALVORN.JNL", set, roles, like);
  change::ApplyInPlace(h.files, set, roles);
  // Makes sure the change did reach the file; otherwise finding the old bytes after the run would
  // not show that anything was taken back.
  ASSERT_NE(users, h.Bytes(main + "USERS"));
  EXPECT_EQ(0, h.Run().exit_code);
  EXPECT_EQ(users, h.Bytes(main + "USERS"));
  EXPECT_FALSE(h.files.Exists(main + "TALVORN.JNL"));
  EXPECT_EQ("0 Users were updated.", h.Row(18));

  // PCBoard changed the record after the crash: nothing is rolled back over it.
  change::WriteJournal(h.files, main + "TALVORN.JNL", set, roles, like);
  change::ApplyInPlace(h.files, set, roles);
  std::vector<std::uint8_t> newer = h.Bytes(main + "USERS");
  // The password lies in the same 400 bytes the journal covers, but is not what the interrupted
  // run changed. The record now matches neither its old nor its new state, and putting back the
  // old one would lose this later change.
  newer[common::users_offset::Password] = 'Z';
  h.files.PutFile(main + "USERS", newer);
  const platform::RunOutcome refused = h.Run();
  EXPECT_EQ(65, refused.exit_code);
  EXPECT_EQ("ERROR: USERS changed after an interrupted run; check the board", h.Row(8));
  EXPECT_NE(std::string::npos, refused.diagnostic.find("TALVORN.JNL: USERS hold changes"))
      << refused.diagnostic;
  EXPECT_EQ(newer, h.Bytes(main + "USERS"));
  // Clears the refused state away, so that the last part starts from the original board.
  h.files.Remove(main + "TALVORN.JNL");
  h.files.PutFile(main + "USERS", users);

  // A journal that is not whole was written before any change: it is removed, the run goes on.
  h.files.PutFile(main + "TALVORN.JNL", std::string_view("TALVJNL"));
  EXPECT_EQ(0, h.Run().exit_code);
  EXPECT_FALSE(h.files.Exists(main + "TALVORN.JNL"));
  EXPECT_EQ(users, h.Bytes(main + "USERS"));
}

TEST(ImportDriver, FullUsersFileEndsTheRunWithNothingChanged) {
  Harness h;
  Installation board = SmallBoard();
  board.transfer[0].status = 5;  // an applied change that must not be committed either
  h.Install(board);
  std::vector<std::uint8_t> users = h.Bytes(h.paths.users);
  // Exactly at the limit, so the file still loads. John Smith's deletion is then applied in
  // memory, and New Person would be record 65536, which stops the run. Nothing of the deletion may
  // reach the disk.
  users.resize(std::size_t{65535} * 400, 0);
  h.files.PutFile(h.paths.users, users);
  const FileMap before = h.Snapshot();
  const platform::RunOutcome outcome = h.Run();
  EXPECT_EQ(65, outcome.exit_code);
  EXPECT_EQ("talvorn: /bbs/PCB/MAIN/USERS: the transfer file would take it past 65535 users",
            outcome.diagnostic);
  // Row 17 and not row 8: the refusal comes while records are applied, with the heading and the
  // bar already on the screen.
  EXPECT_EQ("ERROR: USERS can hold no more than 65535 users; nothing was changed", h.Row(17));
  EXPECT_EQ(0x0C, h.Attr(1, 17));
  FileMap after = h.Snapshot();
  after.erase("/bbs/PCB/MAIN/TALVORN.LCK");
  EXPECT_EQ(before, after);
}

// Ten live users (the sysop's own record among them) and one deleted. The transfer file removes
// the first `removals` of ANNA..IRIS, moving the odd ones to basic security and marking the
// others for deletion; besides, records that remove nobody more: ANNA moved and then marked
// (one user), the deleted user marked again, the sysop marked (kept), a refresh.
Installation LimitBoard(int removals) {
  // The removals argument must not be above 8. IRIS is the ninth name, and the refresh added for
  // her at the end is harmless only while she is not among the removed.
  Installation board;
  board.users = {{.name = "SYSOP", .security = 110}};
  const char* names[] = {"ANNA", "BERT", "CARL", "DORA", "EMIL", "FAYE", "GUS", "HANS", "IRIS"};
  for (const char* name : names) board.users.push_back({.name = name, .security = 20});
  board.users.push_back({.name = "GONE", .security = 20, .delete_flag = 'Y'});
  std::int32_t number = 1000001;
  auto add = [&](const char* name, std::uint8_t status, const char* expiry) {
    board.transfer.push_back({.name = name,
                              .number = number++,
                              .security = 20,
                              .expiry = Date(expiry),
                              .status = status});
  };
  for (int i = 0; i < removals; ++i) {
    // For two removals, ANNA (i = 0) gets status 1 with a past expiry and is moved, and BERT (i =
    // 1) gets status 5 and is marked for deletion.
    add(names[i], i % 2 == 0 ? 1 : 5, i % 2 == 0 ? "01-01-2026" : "12-31-2027");
  }
  // Left out when nobody is to be removed, as this record would itself remove ANNA.
  if (removals > 0) add("ANNA", 5, "12-31-2027");
  add("GONE", 5, "12-31-2027");
  add("SYSOP", 5, "01-01-2026");
  add("IRIS", 1, "12-31-2027");
  return board;
}

// Each case runs the same board twice, without and with the limit. Within the limit both runs must
// leave the same files and output; over it the board must stay as it was, and a dry run must still
// print the plan of the run without a limit.
TEST(ImportDriver, RemovalLimitRefusesARunOverItAndLeavesOneWithinItAsWithout) {
  struct LimitCase {
    const char* limit;
    int removals;
    bool refused;
    const char* shown;  // the limit as the refusal shows it
  };
  // Percentages are taken from the ten live users: 30% allows 3, so 3 removals pass and 4 are
  // refused. A removal count equal to the limit is still allowed.
  const LimitCase cases[] = {
      {"3", 2, false, ""},         {"3", 3, false, ""},         {"3", 4, true, "3"},
      {"30%", 3, false, ""},       {"30%", 4, true, "3 (30%)"}, {"25%", 2, false, ""},
      {"25%", 3, true, "2 (25%)"},  // 2.5 rounds down
      {"0", 0, false, ""},         {"0", 1, true, "0"},         {"0%", 1, true, "0 (0%)"},
      {"100%", 8, false, ""},
  };
  for (const LimitCase& c : cases) {
    for (const bool dry : {false, true}) {
      SCOPED_TRACE(std::string(c.limit) + ", " + std::to_string(c.removals) +
                   (dry ? " removals, dry run" : " removals"));
      ImportOptions options;
      options.mode = dry ? ModeDryRun : ModeImport;
      options.max_removals = ParseRemovalLimit(c.limit);
      // The refusal names the setting that gave the limit, so this text has to come back in the
      // diagnostic below.
      options.max_removals_setting = "--max-removals";
      ImportOptions without = options;
      without.max_removals.reset();
      Harness plain;
      plain.Install(LimitBoard(c.removals));
      const platform::RunOutcome unlimited = plain.Run(without);
      Harness h;
      h.Install(LimitBoard(c.removals));
      const FileMap before = h.Snapshot();
      const platform::RunOutcome outcome = h.Run(options);
      FileMap after = h.Snapshot();
      after.erase("/bbs/PCB/MAIN/TALVORN.LCK");
      if (!c.refused) {
        EXPECT_EQ(0, outcome.exit_code) << outcome.diagnostic;
        FileMap unlimited_files = plain.Snapshot();
        unlimited_files.erase("/bbs/PCB/MAIN/TALVORN.LCK");
        EXPECT_EQ(unlimited_files, after);
        EXPECT_EQ(unlimited.standard_output, outcome.standard_output);
        EXPECT_EQ(plain.Row(20), h.Row(20));
        continue;
      }
      // Ten and not eleven: GONE was already marked before the run and is not counted as live.
      const std::string of = std::to_string(c.removals) + " of 10";
      EXPECT_EQ(65, outcome.exit_code);
      EXPECT_EQ("talvorn: /bbs/USERS.KVA: would mark for deletion or move to basic security " + of +
                    " live users, more than --max-removals " + c.shown +
                    " allows; nothing was changed",
                outcome.diagnostic);
      // The line is 95 characters or longer and goes over the 80 columns, so its end stands on row
      // 18 and the two rows are joined before comparing.
      EXPECT_EQ("ERROR: The transfer file would remove " + of + " users, more than the limit " +
                    c.shown + "; nothing was changed",
                (h.Row(17) + h.Row(18)));
      EXPECT_EQ(0x0C, h.Attr(1, 17));
      EXPECT_EQ("", h.Row(19));
      EXPECT_EQ(before, after);  // no log, no journal, no user file touched
      // A dry run shows who would go: the plan of the run without a limit.
      EXPECT_EQ(dry ? unlimited.standard_output : "", outcome.standard_output);
      if (dry) {
        EXPECT_NE(std::string::npos, outcome.standard_output.find("marked for deletion"));
      }
    }
  }
}

// A dry run over the limit with --report writes its plan there, not on standard output; a real
// run over it writes no report at all, as it did nothing.
TEST(ImportDriver, RemovalLimitRefusalWritesTheDryRunsPlanToTheReportOnly) {
  // Two removals against a limit of one. The report path is set only inside the loop, so the run
  // without a limit prints the plan to standard output, where it can be taken as the expected
  // text.
  ImportOptions options;
  options.mode = ModeDryRun;
  options.max_removals = RemovalLimit{1, false};
  options.max_removals_setting = "TALVORN_MAX_REMOVALS";
  Harness plain;
  plain.Install(LimitBoard(2));
  ImportOptions without = options;
  without.max_removals.reset();
  const std::string plan = plain.Run(without).standard_output;
  ASSERT_NE("", plan);
  for (const bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    Harness h;
    h.Install(LimitBoard(2));
    options.mode = dry ? ModeDryRun : ModeImport;
    options.report_path = "/bbs/plan.txt";
    const platform::RunOutcome outcome = h.Run(options);
    EXPECT_EQ(65, outcome.exit_code);
    EXPECT_EQ("", outcome.standard_output);
    // A dry run opens the report inside WithinRemovalLimit before it refuses. A real run returns
    // from there before MayCommit, where its report would have been opened, so the file must not
    // exist.
    EXPECT_EQ(dry, h.files.Exists("/bbs/plan.txt"));
    if (dry) {
      const std::vector<std::uint8_t> report = h.Bytes("/bbs/plan.txt");
      EXPECT_EQ(plan, std::string(report.begin(), report.end()));
    }
  }
}

// The sysop's own record found by a transfer record: left as it is, one line on standard error,
// the plan saying why; the screen's counters do not count it.
TEST(ImportDriver, SysopsOwnRecordIsKeptAndNamedOnStandardError) {
  Harness h;
  Installation board = SmallBoard();
  // The fourth transfer record, hence "transfer record 4" in the line below. Its status 5 and its
  // past expiry would mark any other user for deletion and move them to basic security.
  board.transfer.push_back({.name = "Sysop",
                            .number = 1000009,
                            .security = 10,
                            .expiry = Date("12-31-2020"),
                            .status = 5});
  h.Install(board);
  const std::vector<std::uint8_t> users = h.Bytes(h.paths.users);
  ImportOptions options;
  options.mode = ModeDryRun;
  const platform::RunOutcome dry = h.Run(options);
  EXPECT_EQ(0, dry.exit_code);
  const std::string line =
      "talvorn: /bbs/PCB/MAIN/USERS: record 1 (SYSOP) is the sysop's own record: transfer record 4 "
      "(status 5) left it as it is";
  // Compared as a whole: one kept record gives exactly one line, and the exit status stays 0.
  EXPECT_EQ(line, dry.diagnostic);
  EXPECT_NE(std::string::npos,
            dry.standard_output.find("     4  SYSOP                        5      1  unchanged" +
                                     std::string(19, ' ') +
                                     "110 → 110  991231 → 991231  kept: record 1 is the sysop's "
                                     "own record\n"))
      << dry.standard_output;
  Harness real;
  real.Install(board);
  EXPECT_EQ(line, real.Run().diagnostic);
  // Still just Adam Able; the record for the sysop adds nothing to the counter.
  EXPECT_EQ("1 Users were deleted.", real.Row(20));
  const std::vector<std::uint8_t> after = real.Bytes(real.paths.users);
  EXPECT_TRUE(std::equal(users.begin(), users.begin() + 400, after.begin()));
}

TEST(ImportDriver, WindowsNoticeShowsTheVersionWithoutLeadingZeros) {
  // The low byte is the major version and the high byte the minor one: 0x0A03 is 3 and 10, shown
  // as 3.10, and 0x0003 is shown as 3.0.
  const std::pair<int, const char*> cases[] = {{0x0A03, "Running under MS-Windows 3.10"},
                                               {0x0003, "Running under MS-Windows 3.0"},
                                               {0x0B00, ""}};  // major version 0: no notice
  for (const auto& [version, line] : cases) {
    SCOPED_TRACE(line);
    platform::testing::MemoryDisplay display;
    platform::Console console(display);
    // The cursor is placed by hand because no title or site line is drawn here; the notice is then
    // looked for on this row.
    console.GotoXY(1, 8);
    DrawWindowsNotice(console, version);
    EXPECT_EQ(line, platform::RowText(console.memory(), 8));
  }
}

// Lets the run fail at one file operation after another, as on a full disk, and then starts the
// program once more without faults. After that the board must be wholly the old one or wholly the
// new one, and no journal or temporary file may be left.
TEST(ImportDriver, FailureAtAnyFileOperationLeavesOldOrNewFilesWhole) {
  Harness clean;
  clean.Install(SmallBoard());
  const FileMap old_files = clean.Snapshot();
  ASSERT_EQ(0, clean.Run().exit_code);
  const std::vector<std::string> board = {"/bbs/PCB/MAIN/USERS", "/bbs/PCB/MAIN/USERS.INF",
                                          "/bbs/PCB/MAIN/PCBNDX.N", "/bbs/PCB/MAIN/PCBNDX.A"};
  auto board_of = [&](const platform::testing::MemoryFileSystem& files) {
    FileMap all;
    for (const std::string& path : board) all[path] = files.FileBytes(path);
    return all;
  };
  const FileMap new_board = board_of(clean.files);
  FileMap old_board;
  for (const std::string& path : board) old_board[path] = old_files.at(path);
  // If the run changed nothing in these files, the comparison with old or new below would hold for
  // a broken commit as well.
  ASSERT_NE(old_board, new_board);

  int failed_runs = 0;
  platform::testing::ForEachFault({.error = ENOSPC}, [&](const platform::testing::Fault& fault) {
    SCOPED_TRACE(fault.at);
    Harness h;
    h.Install(SmallBoard());
    // Wraps the files only after Install, so the faults hit the operations of the run and not
    // those that set up the board.
    platform::testing::FaultyFileSystem faulty(h.files);
    fault.Arm(faulty);
    const platform::RunOutcome outcome = h.Run({}, &faulty);
    if (outcome.exit_code != 0) ++failed_runs;
    // The next start, without a transfer file, only finishes or clears what was left.
    h.files.Remove("/bbs/USERS.KVA");
    // The restart works on a copy of what the failed run left, with the same environment and clock
    // but with no faults.
    Harness next;
    next.files = h.files;
    next.system = h.system;
    next.Run();
    const FileMap now = board_of(next.files);
    // Either state is fine, as the fault may come before or after the point where the commit
    // counts. A mixture, such as a new USERS with an old index, matches neither.
    EXPECT_TRUE(now == old_board || now == new_board);
    for (const std::string& path : next.files.AllFiles()) {
      EXPECT_FALSE(path.ends_with("~") || path.ends_with(".JNL")) << path;
    }
    return faulty.counted();
  });
  // Guards the test itself: if the faults did not reach the run, it would pass without having
  // tried anything.
  EXPECT_GT(failed_runs, 20);
}

}  // namespace
}  // namespace talvorn

namespace talvorn {
namespace {

using platform::testing::OpenLog;

// Collects file opens and questions to the system in one list, in the order they happen. The
// change of account must come after the configuration has been read and before the first open of a
// file of the board; modes that need no site addend must not open TALVORN.ADD either.
TEST(ImportDriver, StartedAsRootEveryModeTakesTheOwnersAccountBeforeItOpensAnythingOfTheBoard) {
  const struct {
    ImportMode mode;
    std::vector<std::string> before;  // every open before the change of account
  } cases[] = {
      {ModeImport, {"open /bbs/TALVORN.CFG", "open /bbs/TALVORN.ADD"}},
      {ModeDryRun, {"open /bbs/TALVORN.CFG", "open /bbs/TALVORN.ADD"}},
      {ModeCheck, {"open /bbs/TALVORN.CFG"}},
      {ModeUndo, {"open /bbs/TALVORN.CFG"}},
      {ModeRecover, {"open /bbs/TALVORN.CFG"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Harness h;
    h.Install(SmallBoard());
    std::string addends;
    // Eighty lines, one for each site, and mode 0600 below, so that TALVORN.ADD passes its checks
    // and the import and dry run get as far as the change of account.
    for (int site = 1; site <= 80; ++site) addends += std::to_string(site) + "\n";
    h.files.PutFile("/bbs/TALVORN.ADD", addends);
    int handle = -1;
    ASSERT_EQ(0, h.files.Open("/bbs/TALVORN.ADD", platform::OpenReadWrite, &handle));
    platform::FileInfo owner_only;
    owner_only.mode = 0600;
    ASSERT_EQ(0, h.files.CopyMetadata(handle, owner_only));
    ASSERT_EQ(0, h.files.Close(handle));
    h.system.effective_user = 0;
    // Without TALVORN_USER the run takes the account that owns PCBOARD.DAT, so this owner and
    // group must come back in the "take" event.
    h.system.name_owners["/bbs/PCB/PCBOARD.DAT"] = {500, 600};
    std::vector<std::string> events;
    h.system.on_ask = [&events](const std::string& what) { events.push_back(what); };
    OpenLog files(h.files, events);
    ImportOptions options;
    options.mode = c.mode;
    h.Run(options, &files);
    const auto taken = std::find(events.begin(), events.end(), "take 500:600 600");
    ASSERT_NE(events.end(), taken);
    std::vector<std::string> before(events.begin(), taken);
    // Questions to the system are allowed before the change; only the opens are compared.
    std::erase_if(before, [](const std::string& e) { return !e.starts_with("open "); });
    EXPECT_EQ(c.before, before);
    // The change must be followed by another event before that event can be looked at. It has to
    // be the one that makes the process not dumpable, before anything else is done under the new
    // account.
    ASSERT_NE(events.end(), taken + 1);
    EXPECT_EQ("not dumpable", *(taken + 1));
    EXPECT_NE(events.end(), std::find(taken, events.end(), "open /bbs/PCB/PCBOARD.DAT"));
  }
}

TEST(ImportDriver, AnAccountThatCannotBeTakenEndsTheRunBeforeTheBoardIsRead) {
  const struct {
    const char* what;
    // Null leaves TALVORN_USER unset, and the owner of PCBOARD.DAT is then the account to take.
    const char* run_user;
    int take_error;
    const char* line;
    int status;
  } cases[] = {
      {"TALVORN_USER names none", "nosuchuser", 0,
       "ERROR: TALVORN_USER names no account; nothing was changed", 78},
      {"the change refused", nullptr, EPERM,
       "ERROR: Can not take the account of the board's owner; nothing was changed", 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    h.Install(SmallBoard());
    h.system.effective_user = 0;
    h.system.name_owners["/bbs/PCB/PCBOARD.DAT"] = {500, 600};
    h.system.take_error = c.take_error;
    if (c.run_user) h.system.environment["TALVORN_USER"] = c.run_user;
    const FileMap before = h.Snapshot();
    const platform::RunOutcome outcome = h.Run();
    EXPECT_EQ(c.status, outcome.exit_code);
    bool shown = false;
    // Looks through all 25 rows, as the test is about the line being shown and not about its
    // place.
    for (int y = 1; y <= 25; ++y) shown = shown || h.Row(y) == c.line;
    EXPECT_TRUE(shown);
    // The lock file is not taken out of this comparison: the account comes before the lock, so the
    // run must not have created anything yet.
    EXPECT_EQ(before, h.Snapshot());
  }
}

}  // namespace
}  // namespace talvorn
