// The real talvcfg run headless in a scratch directory, keys as terminal bytes on standard input
// (Esc once they run out), TALVORN.CFG compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/codec.h"
#include "config/config_record.h"
#include "platform/testing/run_program.h"

namespace {

using talvcfg::ConfigRecord;
using talvcfg::kConfigRecordSize;
namespace offset = talvcfg::config_offset;
using Bytes = std::vector<unsigned char>;

// Runs talvcfg as a child process on a scratch directory and checks the TALVORN.CFG it leaves
// behind. A test usually puts a file there or leaves it out, joins the key strings below into one
// input, and hands both to RunTalvcfg, which waits for the exit status and output. The expected
// bytes come from SampleFile for an existing file or Defaults for a new one, patched at the config
// offsets the keys should have reached. Tests that expect no write also set the file's time back
// first and compare it afterwards.
const std::string kEsc = "\x1b";
// These are the byte sequences a terminal sends for the keys, and they begin with the same byte as
// a lone Esc. In kEsc + kDown the input is 1B 1B 5B 42, which talvcfg must take as Esc and then
// Down.
const std::string kDown = "\x1b[B";
const std::string kHome = "\x1b[H";
const std::string kF2 = "\x1bOQ";
const std::string kBackspace = "\x7f";

// The scratch directory becomes the working directory, so with an empty env the file is looked for
// there. With empty keys the run gets nothing but the Escs that follow the end of input.
platform::testing::RunResult RunTalvcfg(const platform::testing::TempDir& dir,
                                        const std::string& keys,
                                        std::map<std::string, std::string> env = {}) {
  platform::testing::RunOptions options;
  options.cwd = dir.path();
  options.env = std::move(env);
  options.stdin_bytes = keys;
  options.timeout_seconds = 30;
  return platform::testing::RunExecutable(TALVCFG_PATH, options);
}

// A configuration with every field set and a counting pattern in the bytes no field names,
// followed by a tail that must never change.
Bytes SampleFile() {
  ConfigRecord::Bytes bytes{};
  // Byte i starts as i + 1, and the setters below overwrite just their own fields. A save that
  // clears or shifts a byte no field names then fails the byte compare.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  ConfigRecord record(bytes);
  record.SetLogPath("C:\\LOG");
  record.SetKovaPath("C:\\KOVA");
  record.SetBasicSecurity(10);
  record.SetSiteNumber(5);
  record.SetPageLength(23);
  record.SetExpertMode('N');
  record.SetDeleteFlag('N');
  record.SetProtocol('Z');
  // 129 has bits 0 and 7 set, and 254 has all bits but bit 0. This gives the popup test a flag to
  // turn off, flags to turn on, and neighbours that must survive.
  record.SetUserFlags(129);
  record.SetUserFlags2(254);
  Bytes file(record.bytes().begin(), record.bytes().end());
  // The tail runs F0 to FF and then F0 to F3, so a lost or moved byte shows.
  for (int i = 0; i < 20; ++i) file.push_back(static_cast<unsigned char>(0xF0 + i % 16));
  return file;
}

// Builds the record of a new file with site number 0. The identification string is passed in
// because its scrambled form differs between runs; callers take it from the file under test, so
// comparing with this result checks the bytes around the string, not the string itself.
Bytes Defaults(const std::string& ident) {
  Bytes bytes(kConfigRecordSize, 0);
  bytes[offset::Protocol] = '@';
  bytes[offset::SiteEditable] = 1;
  // Texts in the record are a length byte followed by the characters, so a four-character string
  // is stored as 4 and then its text.
  bytes[offset::IdentString] = static_cast<unsigned char>(ident.size());
  std::copy(ident.begin(), ident.end(), bytes.begin() + offset::IdentString + 1);
  return bytes;
}

// Reads the length byte and then that many characters. Nothing is bounds-checked here, so the file
// must reach past the end of the string.
std::string IdentOf(const Bytes& file) {
  return std::string(file.begin() + offset::IdentString + 1,
                     file.begin() + offset::IdentString + 1 + file[offset::IdentString]);
}

TEST(TalvcfgRun, NewFileHoldsTheDefaultsAndAFreshIdentificationString) {
  std::set<std::string> idents;
  for (int run = 0; run < 5; ++run) {
    // The key is seeded from the clock's hundredths: runs quicker than that would share it.
    if (run > 0) std::this_thread::sleep_for(std::chrono::milliseconds(15));
    // A new directory for each pass means each run finds no file and has to make one.
    platform::testing::TempDir dir;
    const platform::testing::RunResult result = RunTalvcfg(dir, "");  // Esc, then Esc answers No
    ASSERT_EQ(0, result.exit_code) << result.err;
    const Bytes file = platform::testing::ReadFileBytes(dir / "TALVORN.CFG");
    // This has to stop the test on a short file, since IdentOf indexes into it.
    ASSERT_EQ(kConfigRecordSize, file.size());
    const std::string ident = IdentOf(file);
    EXPECT_EQ(4u, ident.size());
    // Unscrambling takes the stored text alone, so strings scrambled with different keys must all
    // come back to the same word.
    EXPECT_EQ(SUITE_IDENT_WORD, common::UnscrambleText(ident));
    EXPECT_EQ(Defaults(ident), file);  // site number 0: the question was answered No
    idents.insert(ident);
  }
  // Two different strings among the five are enough, because separate runs may still draw the same
  // key.
  EXPECT_GT(idents.size(), 1u);  // a new scramble key each time
}

TEST(TalvcfgRun, EscAtOnceOnANewFileAsksAndYesStoresSiteOne) {
  platform::testing::TempDir dir;
  // Esc ends the form and Enter takes the answer the question opens on, which is Yes. With no keys
  // at all, as in the test above, the second Esc answers No and the site number stays 0.
  const platform::testing::RunResult result = RunTalvcfg(dir, kEsc + "\r");
  ASSERT_EQ(0, result.exit_code) << result.err;
  const Bytes file = platform::testing::ReadFileBytes(dir / "TALVORN.CFG");
  Bytes expected = Defaults(IdentOf(file));
  expected[offset::SiteNumber] = 1;
  EXPECT_EQ(expected, file);
}

TEST(TalvcfgRun, EveryFieldLandsInItsBytesAndTheTailStays) {
  platform::testing::TempDir dir;
  const Bytes before = SampleFile();
  platform::testing::WriteFileBytes(dir / "TALVORN.CFG", before);
  // Tab moves to the next field, so these lines must stay in the form's order. A field is entered
  // with the cursor behind its text: X turns C:\LOG into C:\LOGX, while D needs Home first to land
  // in front.
  std::string keys = "X\t";                  // Log Path C:\LOGX
  keys += kHome + "D\t";                     // KOVA Database DC:\KOVA
  // Typing inserts and does not replace, so the old value is rubbed out first: two Backspaces for
  // 10, one for 5.
  keys += kBackspace + kBackspace + "42\t";  // Basic Security 42
  keys += kBackspace + "7\t";                // Site Number 7
  keys += kBackspace + kBackspace + "30\t";  // Page Length 30
  keys += kBackspace + "y\t";                // Expert Mode Y
  keys += kBackspace + "y\t";                // Delete Flag Y
  // No Tab follows, because F2 opens the flags popup from this last field.
  keys += kBackspace + "x";                  // Protocol X
  keys += kF2 + "\r";                        // line 1 on
  for (int i = 0; i < 6; ++i) keys += kDown;
  keys += "\r" + kDown + "\r";  // line 7 off, line 8 on
  keys += kEsc + kEsc + "\r";   // close, end the form, Yes
  const platform::testing::RunResult result = RunTalvcfg(dir, keys);
  ASSERT_EQ(0, result.exit_code) << result.err;

  Bytes expected = before;
  // The length byte is a literal of its own because a hex escape takes in every hex digit after
  // it: written together, \x07C would be the single byte 7C. The same goes for the D after \x08
  // below.
  const std::string log =
      "\x07"
      "C:\\LOGX";
  const std::string kova =
      "\x08"
      "DC:\\KOVA";
  // Just the length and text are replaced. What SampleFile left behind the text stays in the
  // expected bytes, so a save that blanks the rest of the field fails.
  std::copy(log.begin(), log.end(), expected.begin() + offset::LogPath);
  std::copy(kova.begin(), kova.end(), expected.begin() + offset::KovaPath);
  expected[offset::BasicSecurity] = 42;
  expected[offset::SiteNumber] = 7;
  // The site number takes two bytes, low byte first, so 7 is stored as 07 00.
  expected[offset::SiteNumber + 1] = 0;
  expected[offset::PageLength] = 30;
  expected[offset::ExpertMode] = 'Y';
  expected[offset::DeleteFlag] = 'Y';
  expected[offset::Protocol] = 'X';
  expected[offset::UserFlags] = 3;     // bit 0 kept, line 1 on, line 7 off
  expected[offset::UserFlags2] = 255;  // bits 1..7 kept, line 8 on
  EXPECT_EQ(expected, platform::testing::ReadFileBytes(dir / "TALVORN.CFG"));
}

// The file's time is set far back, so a write of the same bytes would still show.
void AgeFile(const std::string& path) {
  const struct utimbuf old_times { 946684800, 946684800 };  // 2000-01-01
  // A failed ASSERT returns from this helper alone; the calling test goes on and its compare of
  // the time fails too.
  ASSERT_EQ(0, utime(path.c_str(), &old_times));
}
long ModifiedAt(const std::string& path) {
  struct stat info {};
  // ASSERT can't be used in a function that returns a value. If stat fails, info is still zeroed
  // and the result is 0, which does not match the time AgeFile sets.
  EXPECT_EQ(0, stat(path.c_str(), &info));
  return static_cast<long>(info.st_mtime);
}

// Seven Tabs step through the eight fields. The file's time is compared as well as its bytes,
// since a needless save would write identical bytes.
TEST(TalvcfgRun, NothingEditedAsksNothingAndWritesNothing) {
  platform::testing::TempDir dir;
  const std::string path = dir / "TALVORN.CFG";
  const Bytes before = SampleFile();
  platform::testing::WriteFileBytes(path, before);
  AgeFile(path);
  // Moving through every field changes nothing; the Enter after Esc would answer Yes to a
  // question.
  const platform::testing::RunResult result = RunTalvcfg(dir, "\t\t\t\t\t\t\t\r" + kEsc + "\r");
  ASSERT_EQ(0, result.exit_code) << result.err;
  EXPECT_EQ(before, platform::testing::ReadFileBytes(path));
  EXPECT_EQ(946684800, ModifiedAt(path));
}

TEST(TalvcfgRun, AnEditAnsweredNoLeavesTheFileAsItWas) {
  platform::testing::TempDir dir;
  const std::string path = dir / "TALVORN.CFG";
  const Bytes before = SampleFile();
  platform::testing::WriteFileBytes(path, before);
  AgeFile(path);
  // X makes the form differ from the file, so Esc brings up the question. Down moves from Yes to
  // No before Enter.
  const platform::testing::RunResult result = RunTalvcfg(dir, "X" + kEsc + kDown + "\r");
  ASSERT_EQ(0, result.exit_code) << result.err;
  EXPECT_EQ(before, platform::testing::ReadFileBytes(path));
  EXPECT_EQ(946684800, ModifiedAt(path));
}

TEST(TalvcfgRun, AFileNamedInOtherLettersInTheCurrentDirectoryIsTheOneEdited) {
  platform::testing::TempDir dir;
  Bytes expected = SampleFile();
  platform::testing::WriteFileBytes(dir / "talvorn.cfg", expected);
  const platform::testing::RunResult result = RunTalvcfg(dir, "X" + kEsc + "\r");
  ASSERT_EQ(0, result.exit_code) << result.err;
  const std::string log =
      "\x07"
      "C:\\LOGX";
  std::copy(log.begin(), log.end(), expected.begin() + offset::LogPath);
  EXPECT_EQ(expected, platform::testing::ReadFileBytes(dir / "talvorn.cfg"));
  // A file under the usual spelling would mean talvcfg missed the existing one and made a second.
  EXPECT_FALSE(platform::testing::FileExists(dir / "TALVORN.CFG"));
}

// Without a terminal the screen is given back blank; what is printed is the form as it ended.
TEST(TalvcfgRun, WithoutATerminalTheFormAsItEndedIsPrinted) {
  platform::testing::TempDir dir;
  platform::testing::WriteFileBytes(dir / "TALVORN.CFG", SampleFile());
  const platform::testing::RunResult result = RunTalvcfg(dir, kEsc);
  ASSERT_EQ(0, result.exit_code) << result.err;
  for (const char* row : {"TALVORN Configuration program", "Log Path: C:\\LOG",
                          "KOVA Database: C:\\KOVA", "Site Number: 5"}) {
    EXPECT_NE(std::string::npos, result.out.find(row)) << row << "\n" << result.out;
  }
}

TEST(TalvcfgRun, TalvornDirNamesWhereTheFileIsEdited) {
  platform::testing::TempDir dir;
  // The folder has to exist beforehand: talvcfg makes the file but not its folder, as the failure
  // cases below show.
  std::filesystem::create_directory(dir / "etc");
  const platform::testing::RunResult result =
      RunTalvcfg(dir, kEsc + "\r", {{"TALVORN_DIR", dir / "etc"}});
  ASSERT_EQ(0, result.exit_code) << result.err;
  EXPECT_EQ(kConfigRecordSize, platform::testing::ReadFileBytes(dir / "etc/TALVORN.CFG").size());
  EXPECT_FALSE(platform::testing::FileExists(dir / "TALVORN.CFG"));
}

// Each failure: its screen line, its status, one line on standard error naming the file, and
// nothing made or changed.
TEST(TalvcfgRun, FailuresEndWithTheirStatusAndALineOnStandardError) {
  struct FailureCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table can't capture and get the directory
    // and environment as arguments.
    void (*prepare)(const platform::testing::TempDir&, std::map<std::string, std::string>& env);
    const char* line;
    int status;
    const char* diagnostic;  // "@" stands for the scratch directory
  };
  const FailureCase cases[] = {
      {"TALVORN_DIR names a missing folder",
       [](const platform::testing::TempDir& d, auto& env) { env["TALVORN_DIR"] = d / "etc"; },
       "ERROR: The folder of TALVORN.CFG is missing; make it first", 78,
       "talvcfg: @/etc: No such file or directory (the folder of TALVORN.CFG, named by "
       "TALVORN_DIR)"},
      {"TALVORN_DIR names a file",
       [](const platform::testing::TempDir& d, auto& env) {
         platform::testing::WriteFileText(d / "etc", "");
         env["TALVORN_DIR"] = d / "etc";
       },
       "ERROR: The folder of TALVORN.CFG is not a folder", 78,
       "talvcfg: @/etc: Not a directory (the folder of TALVORN.CFG, named by TALVORN_DIR)"},
      {"a file shorter than a record",
       [](const platform::testing::TempDir& d, auto&) {
         platform::testing::WriteFileBytes(d / "TALVORN.CFG", Bytes(50, 0x41));
       },
       "Runtime error 100 at read TALVORN.CFG at byte 0.", 100,
       "talvcfg: read TALVORN.CFG at byte 0: "},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::testing::TempDir dir;
    std::map<std::string, std::string> env;
    c.prepare(dir, env);
    // The listing pairs each path with its size, or with "d" if it is not a regular file. It shows
    // things made, removed or resized, but not a rewrite of the same length.
    std::set<std::string> before;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      before.insert(entry.path().string() + ":" +
                    (entry.is_regular_file()
                         ? std::to_string(std::filesystem::file_size(entry.path()))
                         : "d"));
    }
    const platform::testing::RunResult result = RunTalvcfg(dir, "", env);
    EXPECT_EQ(c.status, result.exit_code);
    std::string out = result.out;
    // Removing the line breaks lets a message be found even where the screen splits it over two
    // rows.
    std::erase(out, '\n');
    EXPECT_NE(std::string::npos, out.find(c.line)) << result.out;
    std::string diagnostic = c.diagnostic;
    // The search resumes behind the inserted path, so an @ inside the directory's own name is not
    // replaced again.
    for (std::size_t at = diagnostic.find('@'); at != std::string::npos;
         at = diagnostic.find('@', at + dir.path().size())) {
      diagnostic.replace(at, 1, dir.path());
    }
    // Comparing just the start leaves open the reason that follows "at byte 0: " in the last case.
    EXPECT_TRUE(result.err.starts_with(diagnostic)) << result.err;
    EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
    std::set<std::string> after;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      after.insert(entry.path().string() + ":" +
                   (entry.is_regular_file()
                        ? std::to_string(std::filesystem::file_size(entry.path()))
                        : "d"));
    }
    EXPECT_EQ(before, after);
  }
}

}  // namespace
