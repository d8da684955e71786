// A program's main: --help and --version, the program's own options, the host services, the
// back end chosen by the standard output (terminal or headless), the guarded run, the
// diagnostic on standard error.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/run_guarded.h"
#include "platform/services.h"

namespace platform {

struct ProgramInfo {
  std::string name;          // "talvorn"
  std::string help;          // the --help text
  std::string version_line;  // "talvorn 1.00, built 01-12-2026"
  bool interactive = false;  // alternate screen and everything given back (TALVCFG)
  // Takes every argument but --help and --version; false, with *error set, refuses them (usage
  // on standard error, exit kExitUsage, no file touched). Empty: the program takes none.
  std::function<bool(const std::vector<std::string>& args, std::string* error)> parse_options;
};

int RunProgram(int argc, char** argv, const ProgramInfo& info, const ProgramBody& body);

}  // namespace platform
