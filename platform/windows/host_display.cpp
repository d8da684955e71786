// The Windows host's back ends: the console one when standard output is a console that takes
// virtual-terminal output, else the headless one.
#include "platform/host_display.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/headless_display.h"
#include "platform/key_reader.h"
#include "platform/windows/console_display.h"

namespace platform {

std::unique_ptr<Display> MakeHostDisplay(bool interactive) {
  if (ConsoleDisplay::Available()) return std::make_unique<ConsoleDisplay>(interactive);
  return std::make_unique<HeadlessDisplay>(EscapeDelayFromEnvironment());
}

// Text mode would make every LF a CR LF and end input at a Ctrl-Z: the final screen, the plan
// and key scripts are the same bytes as on any other host.
void PrepareHostStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace platform
