// A program's main in a child process: --help and --version answered first, arguments refused
// with the usage before anything runs, the body's outcome printed after its screen.
#include "platform/program_main.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/testing/run_program.h"
#include "platform/testing/scratch_dir.h"

namespace platform {
namespace {

using testing::RunResult;
using testing::TempDir;

std::string FileText(const std::string& path) {
  const std::vector<unsigned char> bytes = testing::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// RunProgram as "prog" with args, its standard output and error into files in dir. With options
// it takes "--dry", refuses "--bad" with a reason and "--mute" without one.
RunResult RunProgramInChild(const TempDir& dir, std::vector<std::string> args, bool options) {
  ProgramInfo info{"prog", "usage: prog\n", "prog 1.00", false, nullptr};
  if (options) {
    info.parse_options = [](const std::vector<std::string>& given, std::string* error) {
      for (const std::string& arg : given) {
        if (arg == "--bad") *error = "no option --bad";
        if (arg != "--dry") return false;
      }
      return true;
    };
  }
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  std::fflush(nullptr);  // the child must not write this process's buffered output again
  const pid_t pid = testing::StartChild([&] {
    ::dup2(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
    ::dup2(::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    const int code = RunProgram(static_cast<int>(argv.size()), argv.data(), info, [](Services&) {
      return RunOutcome{5, "ran", "done\n"};
    });
    std::fflush(nullptr);
    return code;
  });
  RunResult result;
  result.exit_code = testing::WaitChild(pid).code;
  result.out = FileText(dir / "out");
  result.err = FileText(dir / "err");
  return result;
}

TEST(ProgramMain, HelpAndVersionComeFirstAndArgumentsAreRefusedBeforeTheRun) {
  struct ArgumentsCase {
    std::vector<std::string> args;
    bool options;     // the program takes options
    int exit_code;    // 5: the body ran
    const char* out;  // standard output; after the screen when the body ran
    const char* err;  // standard error
  };
  const ArgumentsCase kCases[] = {
      {{}, false, 5, "done\n", "prog: ran\n"},
      {{"--dry"}, true, 5, "done\n", "prog: ran\n"},
      {{"x", "y"}, false, 64, "", "prog: unexpected argument 'x'\nusage: prog\n"},
      {{"--bad"}, true, 64, "", "prog: no option --bad\nusage: prog\n"},
      {{"--mute"}, true, 64, "", "prog: unexpected arguments\nusage: prog\n"},
      {{"x", "--version", "--help"}, false, 0, "prog 1.00\n", ""},
      {{"--bad", "--help", "--version"}, true, 0, "usage: prog\n", ""},
  };
  for (const ArgumentsCase& c : kCases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
    TempDir dir;
    const RunResult result = RunProgramInChild(dir, c.args, c.options);
    EXPECT_EQ(c.exit_code, result.exit_code);
    EXPECT_EQ(c.err, result.err);
    if (c.exit_code == 5) {
      EXPECT_TRUE(result.out.ends_with(c.out)) << result.out;
    } else {
      EXPECT_EQ(c.out, result.out);
    }
  }
}

}  // namespace
}  // namespace platform
