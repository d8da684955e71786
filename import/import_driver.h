// TALVORN's run from start to end: title, configuration, PCBoard's paths, the opening checks,
// the transfer file's header, every user record applied in memory with the progress bar, one
// commit of PCBoard's files, the summary and the run log.
#pragma once

#include "platform/services.h"

namespace talvorn {

void RunImport(platform::Services& services);

}  // namespace talvorn
