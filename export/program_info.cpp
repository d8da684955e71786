// The --help text and the version line, the latter from this build's banner block.
#include "export/program_info.h"

#include "common/startup.h"

namespace quentrix {

// Builds the program's description from its name and one fixed help text, which
// common::ProgramHelp turns into the ProgramInfo returned; nothing is read from the environment or
// from files here, so the text is the same on every call.
platform::ProgramInfo QuentrixProgramInfo() {
  // The adjacent literals join into a single second argument, so a comma between two of them would
  // split it, and each line needs its own \n. The numbers are typed in by hand: the 600 second
  // default, the 0 to 86400 range and the exit statuses don't follow a change made in the code
  // that applies them, and must be edited here as well. Status 75 stands for two cases, a wait
  // that ran out and a pending journal, which ends the run without waiting.
  return common::ProgramHelp(
      "quentrix",
      "Usage: quentrix\n"
      "Builds a new KOVA user database USERS.NEW in the current directory from the existing one,\n"
      "USERS.KDB (optional), and PCBoard's user file USERS: every KOVA record is kept, and every\n"
      "PCBoard user whose name is not there yet is added. The result is sorted by name.\n"
      "USERS and USERS.KDB are only read. USERS.NEW is replaced whole, never left half-written.\n"
      "It holds TALVORN's run lock TALVORN.LCK beside USERS shared for the whole run: while a\n"
      "TALVORN run holds it, it waits up to QUENTRIX_LOCK_WAIT seconds (default 600), then ends\n"
      "with status 75; a pending TALVORN.JNL (an interrupted run) ends it with 75 at once.\n"
      "In a terminal the progress screen stays visible; with output redirected (cron) the final\n"
      "screen is printed as text.\n"
      "Started as root it takes the account of the owner of USERS (or the one TALVORN_USER\n"
      "names) before it opens any file.\n"
      "Exit status (a failure also writes one line naming the file to standard error):\n"
      "  0    the export ended well\n"
      "  64   an argument quentrix does not take\n"
      "  66   USERS missing or unopenable (\"ERROR: Can not find the file USERS .\"); an\n"
      "       empty USERS.NEW is left\n"
      "  69   not enough memory for the export (\"Sorry, not enough memory memory\")\n"
      "  75   a TALVORN run held the lock past QUENTRIX_LOCK_WAIT, or a TALVORN.JNL is pending\n"
      "  77   the run lock TALVORN.LCK can not be opened or made; started as root, the\n"
      "       account of USERS's owner could not be taken\n"
      "  78   QUENTRIX_LOCK_WAIT is not a whole number of seconds from 0 to 86400, or\n"
      "       TALVORN_USER names no account\n"
      "  2, 3, 4, 5, 6, 100, 101, 103, 203  the DOS error number of a run-time error report\n");
}

}  // namespace quentrix
