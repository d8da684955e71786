// The run log: the six lines, byte for byte, and appending to an existing log.
#include "import/run_log.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_system.h"
#include "platform/testing/memory_file_system.h"

namespace talvorn {
namespace {

// Checks the run log at two levels: RunLogLines for the text of its six lines, AppendRunLog for
// the bytes that reach the file, where each line gains "\r\n". A fake clock and an in-memory file
// system make both results exact. The last test covers the paths on which nothing can be written.
TEST(RunLog, LinesWithTheCalendarNamesAsStored) {
  struct LogCase {
    platform::DateTime now;
    const char* first;
  };
  // The weekday is the fourth number and is taken as given, not worked out from the date: 5 gives
  // "Fridey" for 1 September 2026. The spellings and the "th" after every day are part of the
  // expected bytes.
  const LogCase cases[] = {
      {{1997, 3, 3, 1, 9, 5, 0, 0},
       "\xC0\xC4\xC4> TALVORN started at Monday, March 3th 1997, 09:05"},
      {{2026, 9, 1, 5, 0, 0, 0, 0},
       "\xC0\xC4\xC4> TALVORN started at Fridey, Septembe 1th 2026, 00:00"},
      {{2026, 12, 21, 0, 23, 59, 0, 0},
       "\xC0\xC4\xC4> TALVORN started at Sunday, December 21th 2026, 23:59"},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(c.first, RunLogLines(c.now, {})[0]);
  }
  // 70000 does not fit 16 bits, so a counter cut to that size would show 4464. The fifth value,
  // 99, appears in no line.
  const std::vector<std::string> lines = RunLogLines(cases[0].now, {3, 0, 70000, 12, 99});
  ASSERT_EQ(6u, lines.size());
  EXPECT_EQ("      \xC3\xC4\xC4> 3 New users were added to database.", lines[1]);
  EXPECT_EQ("      \xC3\xC4\xC4> 0 Users were updated.", lines[2]);
  EXPECT_EQ("      \xC3\xC4\xC4> 70000 Users were moved to Basic Security.", lines[3]);
  EXPECT_EQ("      \xC0\xC4\xC4> 12 Users were deleted.", lines[4]);
  EXPECT_EQ("", lines[5]);
}

TEST(RunLog, CreatedWhenMissingAppendedOtherwise) {
  platform::testing::MemoryFileSystem files;
  platform::testing::FakeSystem system;
  system.now = {1997, 3, 3, 1, 9, 5, 0, 0};
  // Puts something in /logs so that the directory exists; without it the append is refused, as in
  // the last test.
  files.PutFile("/logs/.keep", std::string_view{});
  ASSERT_TRUE(AppendRunLog(files, system, std::string("/logs/TALVORN.LOG"), {1, 2, 3, 4, 0}));
  const std::string one =
      "\xC0\xC4\xC4> TALVORN started at Monday, March 3th 1997, 09:05\r\n"
      "      \xC3\xC4\xC4> 1 New users were added to database.\r\n"
      "      \xC3\xC4\xC4> 2 Users were updated.\r\n"
      "      \xC3\xC4\xC4> 3 Users were moved to Basic Security.\r\n"
      "      \xC0\xC4\xC4> 4 Users were deleted.\r\n"
      "\r\n";
  auto text = [&] {
    const std::vector<std::uint8_t> bytes = files.FileBytes("/logs/TALVORN.LOG");
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(one, text());
  // The clock has not moved, so a second append must give the same block twice; a log written anew
  // would hold it once.
  ASSERT_TRUE(AppendRunLog(files, system, std::string("/logs/TALVORN.LOG"), {1, 2, 3, 4, 0}));
  EXPECT_EQ(one + one, text());
}

TEST(RunLog, MissingDirectoryWritesNothing) {
  platform::testing::MemoryFileSystem files;
  platform::testing::FakeSystem system;
  EXPECT_FALSE(AppendRunLog(files, system, std::string("/no/such/TALVORN.LOG"), {}));
  EXPECT_FALSE(AppendRunLog(files, system, std::nullopt, {}));
  EXPECT_FALSE(files.Exists("/no/such/TALVORN.LOG"));
}

}  // namespace
}  // namespace talvorn
