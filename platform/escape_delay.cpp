// The escape delay both key readers wait for after a lone ESC: the curses convention of the
// ESCDELAY variable, which sysops already set for their terminals.
#include <cstdlib>

#include "platform/key_reader.h"

namespace platform {

int EscapeDelayFromEnvironment() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return 50;
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  if (*end != '\0' || ms < 0 || ms > 10000) return 50;
  return static_cast<int>(ms);
}

}  // namespace platform
