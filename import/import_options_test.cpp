// TALVORN's command line.
#include "import/import_options.h"

#include <gtest/gtest.h>

namespace talvorn {
namespace {

// For a refused row only args and accepted count; its mode and report are never compared.
struct OptionCase {
  std::vector<std::string> args;
  bool accepted;
  ImportMode mode;
  const char* report;  // nullptr: none
};

// Each row is parsed on its own; an accepted one must give the listed mode and report, a refused
// one must leave a message.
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
      {{"--recover"}, true, ModeRecover, nullptr},
      {{"--recover", "--undo"}, false, ModeImport, nullptr},
      {{"-n", "--recover"}, false, ModeImport, nullptr},
      {{"--recover", "--check"}, false, ModeImport, nullptr},
      {{"--recover", "--report", "r.txt"}, false, ModeImport, nullptr},
      {{"--report"}, false, ModeImport, nullptr},
      {{"--report", "r.txt", "--check"}, false, ModeImport, nullptr},
      {{"--force"}, false, ModeImport, nullptr},
  };
  for (const OptionCase& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    // Names the row's command line in a failure, since every row shares the same assertions.
    SCOPED_TRACE(joined);
    ImportOptions options;
    std::string error;
    // ASSERT ends the whole test at the first row whose acceptance is wrong, because the checks
    // below depend on it; the rows after it are then not run.
    ASSERT_EQ(c.accepted, ParseImportOptions(c.args, &options, &error));
    if (!c.accepted) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(c.mode, options.mode);
    EXPECT_EQ(c.report != nullptr, options.report_path.has_value());
    if (c.report != nullptr) {
      // One side is a std::string, so this compares the text and not the pointers.
      EXPECT_EQ(c.report, *options.report_path);
    }
  }
}

// The limit comes from --max-removals, else from TALVORN_MAX_REMOVALS, for a run or a dry run;
// a value that is neither form is refused, naming where it was given.
TEST(ImportOptions, RemovalLimitFromTheOptionOrTheVariable) {
  // limit is written as a user would type it and goes through the parser before it is compared;
  // setting is the source the options should record.
  struct LimitCase {
    std::vector<std::string> args;
    const char* variable;  // nullptr: not set
    bool accepted;
    const char* limit;  // nullptr: none
    const char* setting;
    const char* error;  // the start of the message
  };
  // "0" must come back as a limit, not as none, so presence is judged by the optional and not by
  // its number. The row with "--max-removals", "--dry-run" shows that the next argument is taken
  // as the value even when it is itself an option, and "--undo" with "junk" that a mode which
  // removes nobody never parses the variable.
  const LimitCase cases[] = {
      {{"--max-removals", "10%"}, nullptr, true, "10%", "--max-removals", ""},
      {{"-n", "--max-removals", "25"}, nullptr, true, "25", "--max-removals", ""},
      {{}, "5%", true, "5%", "TALVORN_MAX_REMOVALS", ""},
      {{"--dry-run"}, "0", true, "0", "TALVORN_MAX_REMOVALS", ""},
      {{"--max-removals", "3"}, "5%", true, "3", "--max-removals", ""},  // the option wins
      {{}, "", true, nullptr, "", ""},
      {{"--check"}, "5%", true, nullptr, "", ""},  // removes nobody
      {{"--undo"}, "junk", true, nullptr, "", ""},
      {{"--max-removals"}, nullptr, false, nullptr, "", "--max-removals needs"},
      {{"--max-removals", "ten"},
       nullptr,
       false,
       nullptr,
       "",
       "--max-removals: 'ten' is neither a number of users (0 to 65535) nor a percentage"},
      {{"--max-removals", "--dry-run"}, nullptr, false, nullptr, "", "--max-removals: '--dry-run'"},
      {{"--max-removals", "5", "--check"},
       nullptr,
       false,
       nullptr,
       "",
       "--max-removals goes with a run or --dry-run only"},
      {{}, "101%", false, nullptr, "", "TALVORN_MAX_REMOVALS: '101%' is neither"},
  };
  for (const LimitCase& c : cases) {
    std::string joined = c.variable ? std::string("TALVORN_MAX_REMOVALS=") + c.variable + " " : "";
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    ImportOptions options;
    std::string error;
    // The order matters: the variable is looked at only once the command line has parsed, so the
    // mode and the option's own limit are known. && also keeps a parse error from being followed
    // by the second call.
    const bool accepted = ParseImportOptions(c.args, &options, &error) &&
                          TakeMaxRemovalsVariable(c.variable, &options, &error);
    ASSERT_EQ(c.accepted, accepted);
    if (!accepted) {
      // Only the start is compared, as the rows leave out the tail of the longer messages; the
      // full text is printed on a failure.
      EXPECT_TRUE(error.starts_with(c.error)) << error;
      continue;
    }
    // The expected limit comes from the same ParseRemovalLimit, so this checks which text was
    // taken, not how it is parsed: with "3" on the command line and "5%" in the variable, it must
    // equal the limit for "3".
    EXPECT_EQ(c.limit ? ParseRemovalLimit(c.limit) : std::nullopt, options.max_removals);
    // With no limit taken the setting stays empty, as for --check with "5%" in the variable.
    EXPECT_EQ(c.setting, options.max_removals_setting);
  }
}

}  // namespace
}  // namespace talvorn
