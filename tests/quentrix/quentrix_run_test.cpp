// The real quentrix on small fixture files, headless: USERS.NEW byte for byte (new user numbers
// by range), the final screen as text on standard output, the exit code, the inputs untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/codec.h"
#include "common/dates.h"
#include "export/testing/quentrix_fixtures.h"
#include "platform/cp437.h"
#include "platform/testing/run_program.h"
#include "quentrix_title_settings.h"

namespace {

using namespace quentrix::testing;
using platform::testing::FileExists;
using platform::testing::ReadFileBytes;
using platform::testing::RunResult;
using platform::testing::TempDir;
using platform::testing::WriteFileBytes;

// The program gets no arguments: it finds USERS.KDB and USERS by name in its working folder and
// leaves USERS.NEW there, so each test lays out its case as files in dir. Entries in env are how a
// test reaches the program's settings, such as the lock wait.
RunResult RunQuentrix(const TempDir& dir, std::map<std::string, std::string> env = {}) {
  platform::testing::RunOptions options;
  options.cwd = dir.path();
  options.env = std::move(env);
  return platform::testing::RunExecutable(QUENTRIX_PATH, options);
}

// Splits at each newline without making an empty last line for a closing one: "a\n\nb\n" gives
// "a", "" and "b". A last line with no newline is kept, since end then falls back to the text's
// size and start moves past it, which ends the loop.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The printed screen against the expected rows; the memory bar row is checked for its form only,
// because free memory on a shared machine moves with everything else that runs.
void ExpectScreen(const std::string& out, const ScreenRows& expected) {
  std::vector<std::string> lines = Lines(out);
  // Fills up missing rows with empty strings, so that every index up to 24 below is valid even
  // when the printed screen is shorter than 25 rows.
  lines.resize(25);
  for (int y = 1; y <= 25; ++y) {
    // Expected rows are in code page 437 and the program prints UTF-8, so they are converted
    // before the comparison.
    const std::string want = platform::Cp437TextToUtf8(expected.Row(y));
    const std::string& got = lines[static_cast<std::size_t>(y - 1)];
    if (y == 8) {
      const std::string block = platform::Cp437TextToUtf8("\xDB");
      const std::string shade = platform::Cp437TextToUtf8("\xB0");
      // Counted in bytes, not columns: both bar characters take 3 bytes in UTF-8, so a good row
      // has 14 blanks and 50 cells and ends at byte 14 + 150 = 164. Full blocks are stepped over
      // first and shaded cells after them, so a block to the right of a shaded cell stops the
      // count early and fails the checks.
      std::size_t at = 14;
      int cells = 0;
      while (got.compare(at, block.size(), block) == 0) at += block.size(), ++cells;
      while (got.compare(at, shade.size(), shade) == 0) at += shade.size(), ++cells;
      EXPECT_EQ(std::string(14, ' '), got.substr(0, 14));
      EXPECT_EQ(50, cells) << got;
      // Reaching the row's end proves that nothing follows the bar.
      EXPECT_EQ(got.size(), at) << got;
      continue;
    }
    EXPECT_EQ(want, got) << "row " << y;
  }
}

// kova and pcb are the filled cells of the two progress bars, from 0 for an empty bar to 50 for a
// full one; lines are the messages below them. Version, build date and banner come from the
// build's own settings, so a new release needs no change here.
ScreenRows Expected(int kova, int pcb, const std::vector<std::string>& lines) {
  return ExpectedScreen(SUITE_VERSION_TEXT, DayFirst(SUITE_BUILD_DATE), SUITE_BANNER_LINE, 0, kova,
                        pcb, lines);
}

// Today in local time, in the packed form that converted users carry as their date added. The tm
// fields count years from 1900 and months from 0, hence the two corrections.
std::int32_t TodayPacked() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  platform::DateTime date;
  date.year = local.tm_year + 1900;
  date.month = local.tm_mon + 1;
  date.day = local.tm_mday;
  return common::PackedFromDate(date);
}

// The user number of a record made from a PCBoard user: in range, then blanked for comparing.
Bytes WithNumberChecked(Bytes record) {
  // The number is stored scrambled in bytes 44 to 47 and differs from run to run, so only its
  // range can be checked. Zeroing those bytes afterwards lets the whole record be compared with
  // one built with an empty .number.
  const std::uint32_t number =
      common::UnscrambleNumber<4>(std::span<const std::uint8_t, 4>(record.data() + 44, 4));
  EXPECT_GE(number, 1000000u);
  EXPECT_LE(number, 1999999u);
  std::fill_n(record.begin() + 44, 4, 0);
  return record;
}

// i counts from 0 in records of 51 bytes: record 2 is bytes 102 to 152. The file must hold at
// least i + 1 records, so callers check its size first.
Bytes RecordAt(const Bytes& file, int i) {
  return Bytes(file.begin() + i * 51, file.begin() + (i + 1) * 51);
}

// Of four KOVA records three stay, and of four PCBoard users two are added, the others repeating a
// name already present in some letter case. That makes the five records written, while the closing
// message counts just the two added users.
TEST(QuentrixRun, MergesKovaDatabaseAndPcboardUsersSortedByName) {
  TempDir dir;
  const Bytes kova = Join(
      {KovaRecord({.name = "Webster",
                   .tail = 0x33,
                   .date_added = 59915110,
                   .expiry = 21001,
                   .number = {9, 8, 7, 6},
                   .level = 300,
                   .status = 3}),
       KovaRecord({.name = "Baker", .date_added = 7}),
       KovaRecord({.name = "BAKER", .status = 4}),  // same key: dropped
       KovaRecord(
           {.name = "Quincy Adams Longfellow-Smythe Jo", .name_length = 40, .date_added = 8})});
  const Bytes users = Join(
      {PcbUserRecord({.name = "WEBSTER"}),  // a KOVA user
       PcbUserRecord({.name = "JOHN  SMITH", .expiry = "601231", .level = 40, .expired_level = 20}),
       PcbUserRecord({.name = "", .delete_flag = 'n'}),
       PcbUserRecord({.name = "John  Smith"})});  // an earlier name
  WriteFileBytes(dir / "USERS.KDB", kova);
  WriteFileBytes(dir / "USERS", users);

  const RunResult result = RunQuentrix(dir);
  ASSERT_EQ(0, result.exit_code) << result.err;
  ExpectScreen(result.out, Expected(50, 50, {"Processing...", "Done!", "2 users were converted."}));

  const Bytes out = ReadFileBytes(dir / "USERS.NEW");
  ASSERT_EQ(5u * 51, out.size());
  const std::int32_t today = TodayPacked();
  // The empty name is a valid key: it is kept and sorts before all others.
  EXPECT_EQ(KovaRecord({.name = "", .date_added = today, .number = {}, .level = 10, .status = 5}),
            WithNumberChecked(RecordAt(out, 0)));
  EXPECT_EQ(KovaRecord({.name = "Baker", .date_added = 7}), RecordAt(out, 1));
  // Packed dates are the digits of MMDDYYYY read backwards: 12-31-1960 is 12311960, reversed
  // 06911321, stored as 6911321. That day has passed, so the user gets the expired level 20 and
  // not 40. In the name, only the first character after a space run's first blank could be raised,
  // so with two blanks "smith" stays in lower case.
  EXPECT_EQ(KovaRecord({.name = "John  smith",
                        .date_added = today,
                        .expiry = 6911321,
                        .number = {},
                        .level = 20,
                        .status = 1}),
            WithNumberChecked(RecordAt(out, 2)));
  // Stored with length 40: written back with its first 25 characters and zeros after them.
  EXPECT_EQ(KovaRecord({.name = "Quincy Adams Longfellow-S", .date_added = 8}), RecordAt(out, 3));
  // The KOVA record wins over the PCBoard user WEBSTER: its own date, number bytes, level and
  // status come through. The tail byte 0x33 does not, as the expected record leaves .tail at its
  // default.
  EXPECT_EQ(KovaRecord({.name = "Webster",
                        .date_added = 59915110,
                        .expiry = 21001,
                        .number = {9, 8, 7, 6},
                        .level = 300,
                        .status = 3}),
            RecordAt(out, 4));

  EXPECT_EQ(kova, ReadFileBytes(dir / "USERS.KDB"));
  EXPECT_EQ(users, ReadFileBytes(dir / "USERS"));
}

// A missing USERS.KDB is no error, unlike a missing USERS: the run ends with 0 and converts the
// one user.
TEST(QuentrixRun, WithoutKovaDatabaseOneRecordPassesAndLeavesBothBarsEmpty) {
  TempDir dir;
  WriteFileBytes(dir / "USERS", PcbUserRecord({.name = "ANN LEE", .expiry = "991231"}));
  const RunResult result = RunQuentrix(dir);
  ASSERT_EQ(0, result.exit_code) << result.err;
  ExpectScreen(result.out, Expected(0, 0, {"Processing...", "Done!", "1 users were converted."}));
  const Bytes out = ReadFileBytes(dir / "USERS.NEW");
  ASSERT_EQ(51u, out.size());
  EXPECT_EQ(KovaRecord({.name = "Ann Lee",
                        .date_added = TodayPacked(),
                        .expiry = 99911321,
                        .number = {},
                        .level = 5,
                        .status = 1}),
            WithNumberChecked(out));
}

TEST(QuentrixRun, MissingUsersReportsItAndLeavesAnEmptyDatabase) {
  TempDir dir;
  WriteFileBytes(dir / "USERS.KDB", Join({KovaRecord({.name = "A"}), KovaRecord({.name = "B"})}));
  // Old content that must be gone afterwards: USERS.NEW is emptied before the missing USERS ends
  // the run.
  WriteFileBytes(dir / "USERS.NEW", Bytes{1, 2, 3});
  const RunResult result = RunQuentrix(dir);
  EXPECT_EQ(66, result.exit_code);
  EXPECT_EQ("quentrix: USERS: No such file or directory\n", result.err);
  ExpectScreen(result.out,
               Expected(50, 0, {"Processing...", "ERROR: Can not find the file USERS ."}));
  EXPECT_TRUE(FileExists(dir / "USERS.NEW"));
  EXPECT_TRUE(ReadFileBytes(dir / "USERS.NEW").empty());
}

TEST(QuentrixRun, PartialKovaRecordIsARunTimeErrorThatLeavesUsersNewAlone) {
  TempDir dir;
  Bytes kova = KovaRecord({.name = "A"});
  // One stray byte after a whole record makes the file 52 bytes long, no multiple of 51. The
  // failure comes while USERS.KDB is read, before USERS.NEW is touched, so its three old bytes
  // survive.
  kova.push_back(0);
  WriteFileBytes(dir / "USERS.KDB", kova);
  WriteFileBytes(dir / "USERS", PcbUserRecord({.name = "B"}));
  WriteFileBytes(dir / "USERS.NEW", Bytes{1, 2, 3});
  const RunResult result = RunQuentrix(dir);
  EXPECT_EQ(100, result.exit_code);
  EXPECT_NE(std::string::npos, result.out.find("Runtime error 100 at ")) << result.out;
  EXPECT_FALSE(result.err.empty());
  EXPECT_EQ((Bytes{1, 2, 3}), ReadFileBytes(dir / "USERS.NEW"));
  EXPECT_EQ(kova, ReadFileBytes(dir / "USERS.KDB"));
}

TEST(QuentrixRun, PartialUsersRecordIsARunTimeErrorAfterUsersNewWasEmptied) {
  TempDir dir;
  Bytes users = PcbUserRecord({.name = "B"});
  // One whole record of 400 bytes and 100 bytes of a second. USERS is read after USERS.NEW was
  // emptied, so the old bytes are lost, and the whole first record is not written either.
  users.resize(500);
  WriteFileBytes(dir / "USERS", users);
  WriteFileBytes(dir / "USERS.NEW", Bytes{1, 2, 3});
  const RunResult result = RunQuentrix(dir);
  EXPECT_EQ(100, result.exit_code);
  EXPECT_NE(std::string::npos, result.out.find("Runtime error 100 at ")) << result.out;
  EXPECT_TRUE(ReadFileBytes(dir / "USERS.NEW").empty());
  EXPECT_EQ(users, ReadFileBytes(dir / "USERS"));
}

TEST(QuentrixRun, UsersNewThatCannotBeCreatedIsARunTimeError) {
  TempDir dir;
  WriteFileBytes(dir / "USERS", PcbUserRecord({.name = "B"}));
  // A folder of that name cannot be opened as a file for writing, even by root, whom permission
  // bits would not stop.
  ASSERT_EQ(0, ::mkdir((dir / "USERS.NEW").c_str(), 0755));
  const RunResult result = RunQuentrix(dir);
  EXPECT_NE(0, result.exit_code);
  EXPECT_NE(std::string::npos, result.out.find("Runtime error ")) << result.out;
  EXPECT_FALSE(result.err.empty());
}

// TALVORN's run lock held as TALVORN holds it during a run, or a journal an interrupted run left:
// QUENTRIX reads nothing of the board, leaves USERS.NEW as it was, and says why on both sides.
TEST(QuentrixRun, BesideAHeldRunLockOrAPendingJournalItChangesNothingAndEndsWith75) {
  for (const bool journal : {false, true}) {
    SCOPED_TRACE(journal ? "pending journal" : "held lock");
    // Wine keeps LockFileEx locks in its own server: a Linux flock is not seen.
    if (!journal && platform::testing::ProgramsRunUnderWine()) continue;
    TempDir dir;
    WriteFileBytes(dir / "USERS", PcbUserRecord({.name = "B"}));
    // The messages name the resolved path, which differs from dir.path() where the temporary
    // folder is reached through a symbolic link.
    const std::string real = std::filesystem::canonical(dir.path()).string();
    int lock = -1;
    if (journal) {
      WriteFileBytes(dir / "TALVORN.JNL", Bytes{1, 2, 3});
    } else {
      // Close-on-exec keeps the started program from inheriting this descriptor, so the lock stays
      // with the test until it closes it. The program's own open of the file is separate, and its
      // flock conflicts with this one.
      lock = ::open((dir / "TALVORN.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_EQ(0, ::flock(lock, LOCK_EX | LOCK_NB));
    }
    // Waits one second for the lock, which keeps the test short and gives the "after 1 seconds" in
    // the expected message.
    const RunResult result = RunQuentrix(dir, {{"QUENTRIX_LOCK_WAIT", "1"}});
    if (lock >= 0) ::close(lock);
    EXPECT_EQ(75, result.exit_code);
    EXPECT_EQ(journal ? "quentrix: " + real +
                            "/TALVORN.JNL: an interrupted TALVORN run must be settled first: run "
                            "talvorn --recover\n"
                      : "quentrix: " + real +
                            "/TALVORN.LCK: still locked by a TALVORN run after 1 seconds; nothing "
                            "was changed\n",
              result.err);
    // Both bars stay at 0 because the run stops before reading either input.
    ExpectScreen(
        result.out,
        Expected(0, 0,
                 {"Processing...",
                  journal ? "an interrupted TALVORN run must be settled first: run "
                            "talvorn --recover"
                          : "ERROR: TALVORN is still updating USERS; nothing was changed"}));
    EXPECT_FALSE(FileExists(dir / "USERS.NEW"));
  }
}

}  // namespace
