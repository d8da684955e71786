// The run log TALVORN.LOG: six dated lines appended after every completed run, in code page
// 437 with CR LF line ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "import/merge_rules.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace talvorn {

// The six lines for a run ending at `now`; the last one is empty.
// "\xC0\xC4\xC4> TALVORN started at Monday, March 3th 1997, 09:05" first.
std::vector<std::string> RunLogLines(const platform::DateTime& now, const RunCounters& counters);

// Appends the lines to the log at path (created when missing), with each note as a line of its
// own before the empty last one. False when the log can be neither opened nor created (nullopt:
// its directory does not exist); nothing is written then.
bool AppendRunLog(platform::FileSystem& files, platform::System& system,
                  const std::optional<std::string>& path, const RunCounters& counters,
                  const std::vector<std::string>& notes = {});

// The dated line of an undo, and an empty one:
// "\xC0\xC4\xC4> TALVORN undid its last run on Monday, March 3th 1997, 09:05".
std::vector<std::string> UndoLogLines(const platform::DateTime& now);
bool AppendUndoLog(platform::FileSystem& files, platform::System& system,
                   const std::optional<std::string>& path);

}  // namespace talvorn
