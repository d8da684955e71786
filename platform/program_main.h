// A program's main: --help and --version, the host services, the back end chosen by the
// standard output (terminal or headless), the guarded run, the diagnostic on standard error.
#pragma once

#include <functional>
#include <string>

#include "platform/services.h"

namespace platform {

struct ProgramInfo {
  std::string name;          // "talvorn"
  std::string help;          // the --help text
  std::string version_line;  // "talvorn 1.00, built 01-12-2026"
  bool interactive = false;  // alternate screen and everything given back (TALVCFG)
};

int RunProgram(int argc, char** argv, const ProgramInfo& info,
               const std::function<void(Services&)>& body);

}  // namespace platform
