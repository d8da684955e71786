// The tests' one way to start a child process: a run of an executable with a working
// directory, an environment, bytes on standard input and a time limit (waited for, or started and
// left running), or a function of the test run in a forked child.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/scratch_dir.h"

namespace platform::testing {

struct RunResult {
  int exit_code = -1;  // the exit status, or 128 + signal
  std::string out;     // standard output
  std::string err;     // standard error
  bool timed_out = false;
};

// An account to run a program as (root only): user, group and supplementary groups by number.
struct Account {
  unsigned uid = 0;
  unsigned gid = 0;
  std::vector<unsigned> groups;
};

struct RunOptions {
  std::vector<std::string> args;
  std::string cwd;                         // empty: the test's own
  std::map<std::string, std::string> env;  // set on top of a clean PATH/HOME/TMPDIR/LANG
  bool whole_environment = false;          // env on top of this process's environment instead
  std::string stdin_bytes;                 // standard input is a pipe holding these bytes
  int timeout_seconds = 60;
  std::optional<Account> run_as;  // unset: this process's own account
};

// The run, waited for, with what it printed. With SUITE_RUN_UNDER set (the tests of a Windows
// build's programs), a Windows program at path is run by the program it names: "RUNNER path
// args...".
RunResult RunExecutable(const std::string& path, const RunOptions& options);
// Whether the programs under test are a Windows build's, run under Wine (SUITE_RUN_UNDER).
bool ProgramsRunUnderWine();
// The run started and left running, its standard streams on /dev/null (stdin_bytes and the time
// limit do not apply); WaitChild ends it.
pid_t StartExecutable(const std::string& path, const RunOptions& options);
// What sh -c makes of command, with this process's environment, as system() would run it.
RunResult RunShell(const std::string& command);

// body run in a forked child, which then ends with body's result as its exit status and without
// exit handlers (the test's state is not the child's to tear down).
pid_t StartChild(const std::function<int()>& body);

struct ChildExit {
  int code = -1;   // the exit status; -1 when a signal ended the child
  int signal = 0;  // the signal that ended it; 0 when it exited
  bool core_dumped = false;
};
ChildExit WaitChild(pid_t pid);

}  // namespace platform::testing
