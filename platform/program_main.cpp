// A program's main. --help and --version answer on standard output; the program's own options
// go to its parser, and anything it does not take is refused with the usage on standard error
// and exit code 64 before any file is touched. The back end follows standard output: a terminal
// (with a usable TERM) gets the terminal back end, anything else the headless one.
#include "platform/program_main.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/headless_display.h"
#include "platform/host_file_system.h"
#include "platform/host_system.h"
#include "platform/key_reader.h"
#include "platform/run_guarded.h"
#include "platform/terminal_display.h"

namespace platform {
namespace {

bool UseTerminal() {
  const char* term = std::getenv("TERM");
  return ::isatty(STDOUT_FILENO) && term != nullptr && *term != '\0' &&
         std::strcmp(term, "dumb") != 0;
}

}  // namespace

int RunProgram(int argc, char** argv, const ProgramInfo& info, const ProgramBody& body) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(info.help.c_str(), stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", info.version_line.c_str());
      return 0;
    }
    args.emplace_back(argv[i]);
  }
  std::string error;
  if (!args.empty() && !info.parse_options) error = "unexpected argument '" + args[0] + "'";
  if (info.parse_options && !info.parse_options(args, &error) && error.empty()) {
    error = "unexpected arguments";
  }
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", info.name.c_str(), error.c_str(), info.help.c_str());
    return kExitUsage;
  }
  // A closed pipe on standard output must not stop the file work half way.
  std::signal(SIGPIPE, SIG_IGN);

  const int escape_delay = EscapeDelayFromEnvironment();
  std::unique_ptr<Display> display;
  if (UseTerminal()) {
    display = std::make_unique<TerminalDisplay>(info.interactive, escape_delay);
  } else {
    display = std::make_unique<HeadlessDisplay>(escape_delay);
  }
  HostFileSystem files;
  HostSystem system;
  Console console(*display);
  Services services{console, files, system};
  const RunOutcome outcome = RunGuarded(services, info.name, body);
  console.Finish();
  display.reset();
  if (!outcome.standard_output.empty()) {
    std::fwrite(outcome.standard_output.data(), 1, outcome.standard_output.size(), stdout);
    std::fflush(stdout);
  }
  if (!outcome.diagnostic.empty()) std::fprintf(stderr, "%s\n", outcome.diagnostic.c_str());
  return outcome.exit_code;
}

}  // namespace platform
