// TALVORN's run from start to end: title, configuration, PCBoard's paths, the opening checks,
// the transfer file's header, every user record applied in memory with the progress bar, one
// commit of PCBoard's files, the summary and the run log.
#pragma once

#include "import/import_options.h"
#include "platform/file_use.h"
#include "platform/run_guarded.h"
#include "platform/services.h"

namespace talvorn {

// A run in the mode the options name, as the program makes it: before its first change and
// again before the commit it refuses while the probe finds another program holding one of
// PCBoard's user files open.
platform::RunOutcome RunImport(platform::Services& services, platform::FileUseProbe& probe,
                               const ImportOptions& options = {});
// The same run without asking whether another program holds PCBoard's files, for in-memory
// file systems, where no other program can.
platform::RunOutcome RunImportWithoutUseCheck(platform::Services& services,
                                              const ImportOptions& options = {});

}  // namespace talvorn
