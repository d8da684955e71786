// TALVORN's command line.
#include "import/import_options.h"

#include <gtest/gtest.h>

namespace talvorn {
namespace {

// Runs a table of command lines through ParseImportOptions. For an accepted row the mode and the
// report path must match; for a refused row only the false result and some error text are asked
// for, so its mode and report are never compared.
struct OptionCase {
  std::vector<std::string> args;
  bool accepted;
  ImportMode mode;
  const char* report;  // nullptr: none
};

TEST(ImportOptions, ModesAndReportParseAndConflictsAreRefused) {
  const OptionCase cases[] = {
      {{}, true, ModeImport, nullptr},
      {{"-n"}, true, ModeDryRun, nullptr},
      {{"--dry-run", "--report", "plan.txt"}, true, ModeDryRun, "plan.txt"},
      {{"--report", "r.txt"}, true, ModeImport, "r.txt"},
      {{"--check"}, true, ModeCheck, nullptr},
      {{"--undo"}, true, ModeUndo, nullptr},
      {{"--undo", "--undo"}, true, ModeUndo, nullptr},
      {{"--check", "--undo"}, false, ModeImport, nullptr},
      {{"--report"}, false, ModeImport, nullptr},
      {{"--report", "r.txt", "--check"}, false, ModeImport, nullptr},
      {{"--force"}, false, ModeImport, nullptr},
  };
  for (const OptionCase& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    // All rows share the same assertions, so a failure is told apart by its joined arguments.
    SCOPED_TRACE(joined);
    ImportOptions options;
    std::string error;
    // A wrong verdict ends the whole test here, and the rows after it do not run.
    ASSERT_EQ(c.accepted, ParseImportOptions(c.args, &options, &error));
    if (!c.accepted) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(c.mode, options.mode);
    EXPECT_EQ(c.report != nullptr, options.report_path.has_value());
    // With a std::string on one side the characters are compared, not the pointers.
    if (c.report != nullptr) {
      EXPECT_EQ(c.report, *options.report_path);
    }
  }
}

}  // namespace
}  // namespace talvorn
