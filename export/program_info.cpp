// The --help text and the version line, the latter from this build's banner block.
#include "export/program_info.h"

#include "common/startup.h"

namespace quentrix {

platform::ProgramInfo QuentrixProgramInfo() {
  // The adjacent literals join into one string, so each line of the help needs its own \n or it
  // runs into the next. Scripts may rely on the exit statuses promised here, so this text has to
  // change together with what RunExport returns.
  return common::ProgramHelp(
      "quentrix",
      "Usage: quentrix\n"
      "Builds a new KOVA user database USERS.NEW in the current directory from the existing one,\n"
      "USERS.KDB (optional), and PCBoard's user file USERS: every KOVA record is kept, and every\n"
      "PCBoard user whose name is not there yet is added. The result is sorted by name.\n"
      "USERS and USERS.KDB are only read. USERS.NEW is replaced whole, never left half-written.\n"
      "In a terminal the progress screen stays visible; with output redirected (cron) the final\n"
      "screen is printed as text.\n"
      "Exit status: 0 when the run ends by itself (also for a missing USERS or too little\n"
      "memory); otherwise the number of the run-time error reported.\n");
}

}  // namespace quentrix
