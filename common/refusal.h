// A run that ends on a failure it found itself, the same way in every program: one line on the
// screen, an exit status and one line for standard error, and nothing it must not change changed.
#pragma once

#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/run_guarded.h"

namespace common {

struct Refusal {
  Refusal(int exit_status, std::string screen_line, std::string stderr_line = {},
          bool in_colours_in_force = false)
      : status(exit_status),
        line(std::move(screen_line)),
        diagnostic(std::move(stderr_line)),
        plain(in_colours_in_force) {}

  int status;
  std::string line;        // on the screen, at the cursor
  std::string diagnostic;  // for standard error, without the program's name
  bool plain;              // in the colours in force, not light red

  // The line and a line break, light red (unless plain), then light grey.
  void Show(platform::Console& console) const;
  // The status and the diagnostic as the run's outcome.
  platform::RunOutcome Outcome() const { return {status, diagnostic, {}}; }
};

}  // namespace common
