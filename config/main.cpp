// TALVCFG, the configuration program: edits TALVORN.CFG in the current directory, or in the
// folder TALVORN_DIR or the build names.
#include <string>

#include "common/config_place.h"
#include "common/startup.h"
#include "config/config_driver.h"
#include "platform/program_main.h"

namespace {

// The --help text around the folder edited without TALVORN_DIR, which the build decides.
constexpr char kHelpHead[] =
    "Usage: talvcfg\n"
    "Edits TALVORN.CFG in the directory TALVORN_DIR names, else in ";
constexpr char kHelpTail[] =
    ",\n"
    "in a full-screen form (made with the defaults when it is missing; its folder must be\n"
    "there). Tab/Down and Up move between fields, F2 opens the user attributes, Esc ends and\n"
    "asks \"Save Changes [Y/N]\" when something changed.\n"
    "Without a terminal on standard output, keys are read from standard input as terminal\n"
    "bytes (Esc once it runs out) and the form as it ended is printed.\n"
    "Exit status (a failure also writes one line naming the file to standard error):\n"
    "  0    the form ended (saved or not)\n"
    "  64   an argument talvcfg does not take\n"
    "  78   the folder of TALVORN.CFG is missing or not a folder\n"
    "  2, 3, 4, 5, 6, 100, 101, 103, 203  the DOS error number of a run-time error report\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string settings(common::BuildSettingsDirectory());
  platform::ProgramInfo info = common::ProgramHelp(
      "talvcfg", kHelpHead + (settings.empty() ? "the current directory" : settings) + kHelpTail);
  info.interactive = true;
  return platform::RunProgram(argc, argv, info, talvcfg::RunConfig);
}
