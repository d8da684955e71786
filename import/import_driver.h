// TALVORN's run from start to end: title, configuration, PCBoard's paths, the opening checks,
// the transfer file's header, every user record applied in memory with the progress bar, one
// commit of PCBoard's files, the summary and the run log.
#pragma once

#include "import/file_use.h"
#include "platform/services.h"

namespace talvorn {

// A run that does not ask whether another program holds PCBoard's files (in-memory file systems).
void RunImport(platform::Services& services);
// A run that refuses, before its first change and again before the commit, while another program
// holds one of PCBoard's user files open.
void RunImportWithUseCheck(platform::Services& services, FileUseProbe& probe);

}  // namespace talvorn
