// TALVCFG from start to end: start-up, TALVORN.CFG opened or made, the configuration screen and
// form, the save question when a byte changed, and the screen given back as it was found.
#pragma once

#include "platform/run_guarded.h"
#include "platform/services.h"

namespace talvcfg {

// Works on TALVORN.CFG in the current directory. File failures other than a missing file end
// it with the run-time error report (thrown by the platform layer).
platform::RunOutcome RunConfig(platform::Services& services);

}  // namespace talvcfg
