// A program's main. --help and --version answer on standard output; the program's own options
// go to its parser, and anything it does not take is refused with the usage on standard error
// and exit code 64 before any file is touched. The back end follows standard output
// (platform/host_display.h).
#include "platform/program_main.h"

#include <cstdio>
#include <memory>

#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/host_display.h"
#include "platform/host_file_system.h"
#include "platform/host_system.h"
#include "platform/run_guarded.h"

namespace platform {
namespace {

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

// --help or --version on standard output.
int Answer(const std::string& question, const ProgramInfo& info) {
  if (question == "--help") {
    std::fputs(info.help.c_str(), stdout);
  } else {
    std::printf("%s\n", info.version_line.c_str());
  }
  return 0;
}

// Why the program refuses its arguments; empty when it takes them.
std::string ArgumentError(const std::vector<std::string>& args, const ProgramInfo& info) {
  std::string error;
  if (!args.empty() && !info.parse_options) error = "unexpected argument '" + args[0] + "'";
  if (info.parse_options && !info.parse_options(args, &error) && error.empty()) {
    error = "unexpected arguments";
  }
  return error;
}

// The body run on the host's files and system and the display standard output calls for; the
// screen is finished and given back before the outcome is printed.
RunOutcome RunOnHost(const ProgramInfo& info, const ProgramBody& body) {
  std::unique_ptr<Display> display = MakeHostDisplay(info.interactive);
  HostFileSystem files;
  HostSystem system;
  Console console(*display);
  Services services{console, files, system};
  RunOutcome outcome = RunGuarded(services, info.name, body);
  console.Finish();
  display.reset();
  return outcome;
}

// What the run leaves after its final screen: its standard output, then its diagnostic.
void PrintOutcome(const RunOutcome& outcome) {
  if (!outcome.standard_output.empty()) {
    std::fwrite(outcome.standard_output.data(), 1, outcome.standard_output.size(), stdout);
    std::fflush(stdout);
  }
  if (!outcome.diagnostic.empty()) std::fprintf(stderr, "%s\n", outcome.diagnostic.c_str());
}

}  // namespace

int RunProgram(int argc, char** argv, const ProgramInfo& info, const ProgramBody& body) {
  const std::vector<std::string> args = Arguments(argc, argv);
  // The first --help or --version is answered wherever it stands, whatever else is given.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "--version") return Answer(arg, info);
  }
  const std::string error = ArgumentError(args, info);
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", info.name.c_str(), error.c_str(), info.help.c_str());
    return kExitUsage;
  }
  PrepareHostStreams();
  const RunOutcome outcome = RunOnHost(info, body);
  PrintOutcome(outcome);
  return outcome.exit_code;
}

}  // namespace platform
