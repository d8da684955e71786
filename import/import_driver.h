// TALVORN's run from start to end: title, configuration, PCBoard's paths, the opening checks,
// the transfer file's header, every user record applied in memory with the progress bar, one
// commit of PCBoard's files, the summary and the run log.
#pragma once

#include "import/file_use.h"
#include "import/import_options.h"
#include "platform/run_guarded.h"
#include "platform/services.h"

namespace talvorn {

// A run in the mode the options name. Without a probe it does not ask whether another program
// holds PCBoard's files (in-memory file systems); with one it refuses, before its first change
// and again before the commit, while another program holds one of PCBoard's user files open.
platform::RunOutcome RunImport(platform::Services& services, const ImportOptions& options = {},
                               FileUseProbe* probe = nullptr);
platform::RunOutcome RunImportWithUseCheck(platform::Services& services, FileUseProbe& probe,
                                           const ImportOptions& options = {});

}  // namespace talvorn
