// QUENTRIX's run: the screen, the run lock, the KOVA load from USERS.KDB, USERS.NEW emptied,
// USERS opened, the budget check, the PCBoard load, the sorted write and the end report. All
// three files lie in the current directory; USERS and USERS.KDB are only ever read.
#pragma once

#include "platform/run_guarded.h"
#include "platform/services.h"

namespace quentrix {

inline constexpr const char* kKovaDatabaseName = "USERS.KDB";
inline constexpr const char* kPcbUsersName = "USERS";
inline constexpr const char* kNewDatabaseName = "USERS.NEW";
// USERS.NEW's full content is written here first, flushed, then renamed over it.
inline constexpr const char* kNewDatabaseTempSuffix = ".~";

platform::RunOutcome RunExport(platform::Services& services);

}  // namespace quentrix
