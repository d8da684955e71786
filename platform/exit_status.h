// The exit statuses of the programs. A run that ends well is 0; a failure a program finds and
// reports in its own words gets a status from the BSD sysexits set, so that cron and systemd see
// it; the run-time error report keeps its DOS error number (2, 3, 5, 100, 101, 103, 203).
#pragma once

namespace platform {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBoardUnsound = 1;   // talvorn --check found faults in the board
inline constexpr int kExitUsage = 64;         // EX_USAGE: an argument the program does not take
inline constexpr int kExitDataError = 65;     // EX_DATAERR: a foreign or damaged data file
inline constexpr int kExitNoInput = 66;       // EX_NOINPUT: an input file missing or unreadable
inline constexpr int kExitUnavailable = 69;   // EX_UNAVAILABLE: not enough memory for the run
inline constexpr int kExitCantCreate = 73;    // EX_CANTCREAT: an output (the log) can't be made
inline constexpr int kExitIoError = 74;       // EX_IOERR
inline constexpr int kExitTempFail = 75;      // EX_TEMPFAIL: board in use, another run: retry later
inline constexpr int kExitNoPermission = 77;  // EX_NOPERM: a file the account may not use
inline constexpr int kExitConfig = 78;        // EX_CONFIG: TALVORN.CFG, PCB, TALVORN.ADD

}  // namespace platform
