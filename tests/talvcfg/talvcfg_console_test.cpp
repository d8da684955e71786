// The Windows build's talvcfg on a Windows console under Wine: console_driver (a test program of
// that build) runs it in a pseudo console, types console key events and reports the console's
// modes and code pages before the run, as talvcfg took the console, and after its end.
//
// The screen is not read back: Wine 8's console accepts virtual-terminal output mode but keeps
// the escape sequences as text in its cells, so under Wine the cells hold talvcfg's output
// bytes, not the screen a Windows console shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_record.h"
#include "platform/testing/run_program.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The driver's report: "before", "taken", "after" (modes and code pages) and "exit".
std::map<std::string, std::string> ReadReport(const std::string& path) {
  const Bytes bytes = platform::testing::ReadFileBytes(path);
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::map<std::string, std::string> report;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) report[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return report;
}

talvcfg::ConfigRecord RecordOf(const Bytes& file) {
  talvcfg::ConfigRecord::Bytes bytes{};
  std::copy_n(file.begin(), std::min(file.size(), bytes.size()), bytes.begin());
  return talvcfg::ConfigRecord(bytes);
}

struct ConsoleCase {
  const char* what;
  std::size_t file_size;  // TALVORN.CFG of that many 'A's at the start; 0: none, talvcfg makes it
  std::vector<std::string> keys;
  const char* exit;  // the status; nullptr: the system's for Ctrl-C (Wine 8 gives 0)
  // TALVORN.CFG afterwards: Log Path, KOVA Database and the user flags; nullptr: as it was.
  const char* log_path;
  const char* kova_path;
  int user_flags;
};

const ConsoleCase kCases[] = {
    // The form, the attributes popup and the save dialog, through their keys.
    {"normal end, saved",
     0,
     {"=LOGS", "Tab", "=KV", "F2", "Down", "Enter", "Esc", "Esc", "=Y"},
     "0",
     "LOGS",
     "KV",
     4},  // the popup's second flag
    {"normal end, not saved", 0, {"=ab", "Esc", "=N"}, "0", "", "", 0},
    // A TALVORN.CFG too short to read ends the run with its report while it holds the console.
    {"run-time error", 50, {}, "100", nullptr, nullptr, 0},
    {"Ctrl-C typed", 0, {"=ab", "Ctrl-C"}, nullptr, "", "", 0},
    {"Ctrl-C sent to the console", 0, {"=ab", "CtrlCEvent"}, nullptr, "", "", 0},
};

TEST(TalvcfgConsole, KeyEventsEditTheFormAndEveryEndGivesTheConsoleItsModesBack) {
  for (const ConsoleCase& c : kCases) {
    SCOPED_TRACE(c.what);
    platform::testing::TempDir dir;
    const std::string config = dir / "TALVORN.CFG";
    if (c.file_size > 0) platform::testing::WriteFileBytes(config, Bytes(c.file_size, 'A'));
    platform::testing::RunOptions options;
    options.cwd = dir.path();
    options.args = {"console.txt", TALVCFG_PATH};
    options.args.insert(options.args.end(), c.keys.begin(), c.keys.end());
    const platform::testing::RunResult run =
        platform::testing::RunExecutable(CONSOLE_DRIVER_PATH, options);
    ASSERT_EQ(0, run.exit_code) << run.err;
    std::map<std::string, std::string> report = ReadReport(dir / "console.txt");
    ASSERT_FALSE(report["before"].empty());
    EXPECT_NE(report["before"], report["taken"]);  // talvcfg had the console in its own modes
    EXPECT_EQ(report["before"], report["after"]);
    EXPECT_NE("timeout", report["exit"]);
    if (c.exit) {
      EXPECT_EQ(c.exit, report["exit"]);
    }
    const Bytes file = platform::testing::ReadFileBytes(config);
    if (c.log_path) {
      ASSERT_EQ(talvcfg::kConfigRecordSize, file.size());
      const talvcfg::ConfigRecord record = RecordOf(file);
      EXPECT_EQ(c.log_path, record.LogPath());
      EXPECT_EQ(c.kova_path, record.KovaPath());
      EXPECT_EQ(c.user_flags, record.UserFlags());
    } else {
      EXPECT_EQ(Bytes(c.file_size, 'A'), file);
    }
  }
}

}  // namespace
