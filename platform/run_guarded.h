// The one place that catches the run-time error report (and heap exhaustion, 203): writes
// "Runtime error N at PLACE." on the console at the cursor, as DOS did, and gives the exit code
// and the one-line diagnostic for standard error.
#pragma once

#include <functional>
#include <string>

#include "platform/services.h"

namespace platform {

struct RunOutcome {
  int exit_code = 0;
  std::string diagnostic;  // empty on success: "talvorn: write /srv/USERS.~: No space left..."
};

RunOutcome RunGuarded(Services& services, const std::string& program_name,
                      const std::function<void(Services&)>& body);

}  // namespace platform
