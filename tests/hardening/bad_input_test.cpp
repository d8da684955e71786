// The real talvorn on damaged input that the other end-to-end tests do not cover: each case shows
// its message and leaves every file as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/hardening/import_board.h"

namespace hardening {
namespace {
namespace fs = std::filesystem;

// Each table row gets a fresh board, which is spoiled either by its site number or by its damage
// function, and a copy of the program is then run in the board's root. AllFiles maps relative
// names to bytes before and after the run, so a regular file that appears, vanishes or changes
// makes the two maps differ. The program copy and the lock file are left out of the comparison.
FileMap AllFiles(const std::string& root) {
  FileMap files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (!entry.is_regular_file() || name == "talvorn" || name.ends_with("TALVORN.LCK")) continue;
    files[name] = platform::testing::ReadFileBytes(entry.path().string());
  }
  return files;
}

// by must not exceed the file's size, or the unsigned subtraction wraps. Taking 1 byte is enough
// to leave the last fixed-size record incomplete.
void Shorten(const std::string& path, std::size_t by) {
  std::vector<unsigned char> bytes = platform::testing::ReadFileBytes(path);
  bytes.resize(bytes.size() - by);
  platform::testing::WriteFileBytes(path, bytes);
}

struct BadInput {
  const char* what;
  int site;  // TALVORN.CFG's site number
  // Runs on the finished board. The site number rows pass an empty function, as their fault is
  // already in the configuration.
  void (*damage)(const ImportBoard&);
  int exit_code;
  // Sought in standard output with the line breaks removed; a part is enough, so "Runtime error
  // 100 at read " stops before the path, which differs per run.
  const char* line;
  const char* diagnostic;  // how the line on standard error begins
};

const BadInput kBadInputs[] = {
    {"USERS ends in a partial record", 7,
     [](const ImportBoard& b) { Shorten(b.users_target(), 1); }, 65,
     "ERROR: USERS ends in a partial user record; nothing was changed", "talvorn: /"},
    {"user information file shorter than USERS needs", 7,
     [](const ImportBoard& b) { Shorten(b.paths().info, 1); }, 65,
     "ERROR: The user information file is too short for USERS; nothing was changed", "talvorn: /"},
    {"index file ends in a partial entry", 7,
     [](const ImportBoard& b) { Shorten(b.paths().index_directory + "PCBNDX.D", 1); }, 65,
     "ERROR: PCBNDX.D ends in a partial entry; nothing was changed", "talvorn: /"},
    {"TALVORN.CFG shorter than its record", 7,
     [](const ImportBoard& b) { Shorten(b.paths().config, 1); }, 100, "Runtime error 100 at read ",
     "talvorn: read /"},
    {"site number never set", 0, [](const ImportBoard&) {}, 78,
     "ERROR: The site number is not set in TALVORN.CFG; set it with TALVCFG", "talvorn: /"},
    {"site number above the table", 81, [](const ImportBoard&) {}, 78,
     "ERROR: The site number is not set in TALVORN.CFG; set it with TALVCFG", "talvorn: /"},
};

TEST(BadInput, TheRealProgramShowsTheMessageAndChangesNothing) {
  for (const BadInput& c : kBadInputs) {
    SCOPED_TRACE(c.what);
    talvkit::Installation installation = EnumerationBoard();
    installation.config.site = static_cast<std::int16_t>(c.site);
    const ImportBoard board(installation);
    fs::copy_file(TALVORN_PATH, board.root() + "/talvorn");
    c.damage(board);
    // Taken after the damage, so the run must leave the shortened file as it is, neither repaired
    // nor cut further.
    const FileMap before = AllFiles(board.root());
    platform::testing::RunOptions options;
    options.cwd = board.root();
    options.env = board.paths().env;
    const platform::testing::RunResult result =
        platform::testing::RunExecutable(board.root() + "/talvorn", options);
    EXPECT_EQ(c.exit_code, result.exit_code);
    EXPECT_TRUE(result.err.starts_with(c.diagnostic)) << result.err;
    // One line break means the diagnostic is a single line.
    EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
    std::string out = result.out;
    // A message broken across screen lines is joined again before the search.
    std::erase(out, '\n');
    EXPECT_NE(std::string::npos, out.find(c.line)) << result.out;
    EXPECT_EQ(before, AllFiles(board.root()));
  }
}

}  // namespace
}  // namespace hardening
