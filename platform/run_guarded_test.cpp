// The guarded run: the run-time error line on the screen, the exit code, the diagnostic.
#include "platform/run_guarded.h"

#include <gtest/gtest.h>

#include <new>

#include "platform/runtime_error.h"
#include "platform/screen_text.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/memory_display.h"
#include "platform/testing/memory_file_system.h"

namespace platform {
namespace {

using testing::FakeSystem;
using testing::MemoryDisplay;
using testing::MemoryFileSystem;

// Each test builds one of these, passes its services to RunGuarded with a lambda as the program
// body, and then checks the returned RunOutcome and, for some errors, the text left in the
// console's memory. Member order matters: console is built on display, and services holds
// references to console, files and system, so those must be constructed first.
struct GuardedRun {
  MemoryDisplay display;
  Console console{display};
  MemoryFileSystem files;
  FakeSystem system;
  // The warnings pointer stays null here; RunGuarded gives the body a separate Services with its
  // own list.
  Services services{console, files, system};
};

TEST(RunGuarded, RuntimeErrorIsWrittenAtTheCursorAndGivesItsNumber) {
  GuardedRun run;
  const RunOutcome outcome = RunGuarded(run.services, "talvorn", [](Services& s) -> RunOutcome {
    s.console.GotoXY(1, 3);
    // No line break follows, so the cursor is still on row 3 when the error is caught and the
    // report continues that row.
    s.console.Write("Processing...");
    ThrowRuntimeError(100, "read /x/USERS.KVA at byte 77", "read beyond end of file");
  });
  EXPECT_EQ(100, outcome.exit_code);
  EXPECT_EQ("Processing...Runtime error 100 at read /x/USERS.KVA at byte 77.",
            RowText(run.console.memory(), 3));
  EXPECT_EQ(4, run.console.WhereY());
  EXPECT_EQ(1, run.console.WhereX());
  EXPECT_EQ("talvorn: read /x/USERS.KVA at byte 77: read beyond end of file", outcome.diagnostic);
}

TEST(RunGuarded, HeapExhaustionIsError203AndSuccessIsZero) {
  GuardedRun run;
  const RunOutcome heap =
      RunGuarded(run.services, "quentrix", [](Services&) -> RunOutcome { throw std::bad_alloc(); });
  EXPECT_EQ(203, heap.exit_code);
  EXPECT_EQ("Runtime error 203 at heap.", RowText(run.console.memory(), 1));
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // reason's wording open.
  EXPECT_EQ(0u, heap.diagnostic.rfind("quentrix: heap: ", 0));

  const RunOutcome fine =
      RunGuarded(run.services, "quentrix", [](Services&) { return RunOutcome{}; });
  EXPECT_EQ(0, fine.exit_code);
  // LeadLines adds the name per line found, so an empty diagnostic stays empty.
  EXPECT_EQ("", fine.diagnostic);
}

TEST(RunGuarded, ADriversOwnFailureKeepsItsStatusAndEachDiagnosticLineIsNamed) {
  GuardedRun run;
  const RunOutcome outcome = RunGuarded(run.services, "talvorn", [](Services&) {
    return RunOutcome{75, "USERS is in use\n/srv/bbs/USERS: held by process 7", "plan\n"};
  });
  EXPECT_EQ(75, outcome.exit_code);
  EXPECT_EQ("talvorn: USERS is in use\ntalvorn: /srv/bbs/USERS: held by process 7",
            outcome.diagnostic);
  EXPECT_EQ("plan\n", outcome.standard_output);
}

// A warning kept before the run ends reaches standard error however it ends: well, by the
// driver's own failure or by a run-time error.
TEST(RunGuarded, KeptWarningsComeFirstWhateverWayTheRunEnds) {
  struct EndCase {
    const char* what;
    int status;
    const char* diagnostic;
  };
  const EndCase cases[] = {
      {"well", 0, "talvorn: warning: unsure"},
      {"refused", 78, "talvorn: warning: unsure\ntalvorn: TALVORN.CFG: refused"},
      {"run-time error", 101, "talvorn: warning: unsure\ntalvorn: write USERS: disk full"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    GuardedRun run;
    const RunOutcome outcome = RunGuarded(run.services, "talvorn", [&](Services& s) {
      Warn(s, "warning: unsure");
      // The throw skips the return below, yet the warning survives because its list lives in
      // RunGuarded, outside the try block.
      if (c.status == 101) ThrowRuntimeError(101, "write USERS", "disk full");
      // With status 0 the text to lead is "warning: unsure\n" plus nothing; the final line feed
      // starts no further line, so no bare "talvorn: " follows.
      return RunOutcome{c.status, c.status == 0 ? "" : "TALVORN.CFG: refused", {}};
    });
    EXPECT_EQ(c.status, outcome.exit_code);
    EXPECT_EQ(c.diagnostic, outcome.diagnostic);
  }
}

}  // namespace
}  // namespace platform
