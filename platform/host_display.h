// The console back end a program's run gets from the host, and how the host's standard streams
// are set up for it.
#pragma once

#include <memory>

#include "platform/display.h"

namespace platform {

// A terminal (with a usable TERM) or a Windows console gets the back end that draws on it,
// anything else the headless one.
std::unique_ptr<Display> MakeHostDisplay(bool interactive);
// Before the run: a closed pipe on standard output must not stop the file work half way, and
// the standard streams carry bytes unchanged.
void PrepareHostStreams();

}  // namespace platform
