// Giving the terminal back on every way out: the bytes and the terminal settings to restore are
// kept where a signal handler, std::terminate and exit can reach them.
#pragma once

#include <termios.h>

#include <string_view>

namespace platform {

// Keeps bytes (reset colours, show the cursor, leave the alternate screen...) and, when saved is
// not null, the settings of fd; installs the handlers of SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
// SIGSEGV, SIGINT, std::terminate and exit, and of SIGTSTP (Ctrl-Z gives the terminal back
// before the stop) and SIGCONT.
void ArmTerminalRestore(std::string_view bytes, int fd, const termios* saved);
// Writes the bytes and puts the settings back, once; safe inside a signal handler.
void RestoreTerminalNow();
// A SIGWINCH since the last call.
bool TakeResize();
// A SIGCONT since the last call: the program was stopped and the terminal is the shell's.
bool TakeContinued();

}  // namespace platform
