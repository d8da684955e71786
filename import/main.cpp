// TALVORN: imports the KOVA transfer file USERS.KVA into PCBoard's user files.
#include "common/startup.h"
#include "import/host_file_use.h"
#include "import/import_driver.h"
#include "import/import_options.h"
#include "platform/program_main.h"

int main(int argc, char** argv) {
  platform::ProgramInfo info;
  info.name = "talvorn";
  info.help =
      "Usage: talvorn\n"
      "Imports the KOVA transfer file USERS.KVA into PCBoard's user files (USERS, the user\n"
      "information file, PCBNDX.A-Z) and appends a summary to TALVORN.LOG.\n"
      "Reads TALVORN.CFG (and TALVORN.ADD, when present) from the directory of this program,\n"
      "and PCBoard's directory from the PCB environment variable; DOS drive letters in PCB and\n"
      "PCBOARD.DAT name host directories through DOS_DRIVE_C and the like.\n"
      "Exit status 0, or the error number of a run-time error report.\n";
  info.version_line = common::VersionLine("talvorn");
  talvorn::ImportOptions options;
  info.parse_options = [&options](const std::vector<std::string>& args, std::string* error) {
    return talvorn::ParseImportOptions(args, &options, error);
  };
  talvorn::HostFileUseProbe probe;
  return platform::RunProgram(argc, argv, info, [&](platform::Services& services) {
    return talvorn::RunImportWithUseCheck(services, probe, options);
  });
}
