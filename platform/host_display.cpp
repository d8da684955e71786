// The POSIX host's back ends: the terminal one when standard output is a terminal with a usable
// TERM, else the headless one.
#include "platform/host_display.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/headless_display.h"
#include "platform/key_reader.h"
#include "platform/terminal_display.h"

namespace platform {
namespace {

bool UseTerminal() {
  const char* term = std::getenv("TERM");
  return ::isatty(STDOUT_FILENO) && term != nullptr && *term != '\0' &&
         std::strcmp(term, "dumb") != 0;
}

}  // namespace

std::unique_ptr<Display> MakeHostDisplay(bool interactive) {
  const int escape_delay = EscapeDelayFromEnvironment();
  if (UseTerminal()) return std::make_unique<TerminalDisplay>(interactive, escape_delay);
  return std::make_unique<HeadlessDisplay>(escape_delay);
}

void PrepareHostStreams() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
