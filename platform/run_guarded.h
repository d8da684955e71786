// The one place that catches the run-time error report (and heap exhaustion, 203): writes
// "Runtime error N at PLACE." on the console at the cursor, as DOS did, and gives the exit code
// and the one-line diagnostic for standard error.
#pragma once

#include <functional>
#include <string>

#include "platform/services.h"

namespace platform {

// How a run ended. A driver returns one for the failures it reports itself (exit_code from
// exit_status.h, diagnostic naming what failed); a run-time error makes one here.
struct RunOutcome {
  int exit_code = 0;
  // Lines for standard error, without the program name (RunGuarded puts it in front of each):
  // "/srv/bbs/PCB/PCBOARD.DAT: No such file or directory".
  std::string diagnostic;
  // Text for standard output once the final screen is out (a plan, a check report).
  std::string standard_output;
};

using ProgramBody = std::function<RunOutcome(Services&)>;

// The outcome the body returns, the warnings it kept (Services::warnings) and its diagnostic
// lines each led by "program_name: ".
RunOutcome RunGuarded(Services& services, const std::string& program_name, const ProgramBody& body);

}  // namespace platform
