// TALVORN: imports the KOVA transfer file USERS.KVA into PCBoard's user files.
#include <cstdlib>
#include <string>

#include "common/config_place.h"
#include "common/startup.h"
#include "import/import_driver.h"
#include "import/import_options.h"
#include "platform/host_file_use.h"
#include "platform/program_main.h"

namespace {

// The --help text around the folder TALVORN.CFG is read from without TALVORN_DIR, which the
// build decides.
constexpr char kHelpHead[] =
    "Usage: talvorn [--dry-run | -n] [--report FILE] [--max-removals N|P%]\n"
    "       talvorn --check\n"
    "       talvorn --undo\n"
    "       talvorn --recover\n"
    "Imports the KOVA transfer file USERS.KVA into PCBoard's user files (USERS, the user\n"
    "information file, PCBNDX.A-Z) and appends a summary to TALVORN.LOG.\n"
    "  -n, --dry-run    make the whole run, change and create no file, and print its\n"
    "                   per-user plan after the final screen\n"
    "  --report FILE    append the per-user report of the run (or of the dry run, instead\n"
    "                   of printing it) to FILE; made no more readable than USERS\n"
    "  --max-removals N, --max-removals P%\n"
    "                   refuse the run, changing nothing, when it would remove (mark for\n"
    "                   deletion or move to basic security) more than N users, or more than\n"
    "                   P% of the users not marked deleted before it (rounded down: 10% of\n"
    "                   25 users is 2); 0 or 0% allows no removal. A dry run prints its plan,\n"
    "                   then refuses the same way. A wrong KOVA export could otherwise\n"
    "                   remove most of the board in one unattended run. TALVORN_MAX_REMOVALS\n"
    "                   gives the same setting when the option is not given\n"
    "  --check          check the board read-only (no lock, nothing changed; it may be in\n"
    "                   use) and print every fault found; exit status 1 when there are any\n"
    "  --undo           put the board back as it was before the last completed run, from\n"
    "                   its undo record TALVORN.UND beside USERS; refused, changing nothing,\n"
    "                   when the board changed since that run; one level only\n"
    "  --recover        settle what an interrupted run left (TALVORN.JNL beside USERS: the\n"
    "                   board rolled back to before that run) and do nothing else; exit\n"
    "                   status 0 when there was nothing to settle or it was rolled back. Run\n"
    "                   it before PCBoard starts after a crash or a power cut\n"
    "Reads TALVORN.CFG (and TALVORN.ADD, when present) from the directory TALVORN_DIR names,\n"
    "else from ";
constexpr char kHelpTail[] =
    ",\n"
    "and PCBoard's directory from the PCB environment variable; DOS drive letters in PCB and\n"
    "PCBOARD.DAT name host directories through DOS_DRIVE_C and the like. Started as root it\n"
    "takes the account of the owner of PCBOARD.DAT (or the one TALVORN_USER names) before it\n"
    "opens anything of the board.\n"
    "Exit status (a refusal also writes one line naming the file to standard error):\n"
    "  0    the run ended well (--recover: nothing to settle, or rolled back)\n"
    "  1    --check found faults in the board\n"
    "  64   an argument talvorn does not take, a wrong --max-removals or\n"
    "       TALVORN_MAX_REMOVALS\n"
    "  65   a foreign transfer file, damaged or encrypted user files, more than 65535 users,\n"
    "       a journal or undo record that is not TALVORN's own or does not match the board,\n"
    "       more removals than --max-removals allows\n"
    "  66   PCBOARD.DAT, USERS.KVA or a PCBoard user file missing or unopenable; --undo\n"
    "       with no undo record\n"
    "  73   the log can not be written (LOG path does not exist), or the --report file\n"
    "  75   the board is in use, or another TALVORN holds the lock: try again later; a dry\n"
    "       run that finds an interrupted run's TALVORN.JNL\n"
    "  77   a file the account may not open or change as needed (the run lock TALVORN.LCK\n"
    "       in a folder it may not write, a PCBoard user file), or the look for programs\n"
    "       holding the board's files can not see other accounts' processes; started as\n"
    "       root, the board owner's account could not be taken\n"
    "  78   TALVORN.CFG or its folder missing, TALVORN.CFG another account may change, PCB\n"
    "       not set or naming no directory, site number not set, TALVORN.ADD refused,\n"
    "       TALVORN_USER naming no account\n"
    "  2, 3, 4, 5, 6, 100, 101, 103, 203  the DOS error number of a run-time error report\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string settings(common::BuildSettingsDirectory());
  platform::ProgramInfo info = common::ProgramHelp(
      "talvorn",
      kHelpHead + (settings.empty() ? "the directory of this program" : settings) + kHelpTail);
  talvorn::ImportOptions options;
  info.parse_options = [&options](const std::vector<std::string>& args, std::string* error) {
    return talvorn::ParseImportOptions(args, &options, error) &&
           talvorn::TakeMaxRemovalsVariable(std::getenv(talvorn::kMaxRemovalsVariable), &options,
                                            error);
  };
  platform::HostFileUseProbe probe;
  return platform::RunProgram(argc, argv, info, [&](platform::Services& services) {
    return talvorn::RunImport(services, probe, options);
  });
}
