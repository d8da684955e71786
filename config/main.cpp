// TALVCFG, the configuration program: edits TALVORN.CFG in the current directory.
#include <string>

#include "common/startup.h"
#include "config/config_driver.h"
#include "platform/program_main.h"

// Hands the whole run to platform::RunProgram, which gets the command line, the program's name and
// usage text, and talvcfg::RunConfig as the function that does the work. What RunProgram returns
// becomes the exit status of the process.
int main(int argc, char** argv) {
  platform::ProgramInfo info = common::ProgramHelp(
      "talvcfg",
      "Usage: talvcfg\n"
      "Edits TALVORN.CFG in the directory TALVORN_DIR names, else in the current directory, in a\n"
      "full-screen form (made with the defaults when it is missing). Tab/Down and Up move\n"
      "between fields, F2 opens the user attributes, Esc ends and asks \"Save Changes [Y/N]\"\n"
      "when something changed.\n"
      "Without a terminal on standard output, keys are read from standard input as terminal\n"
      "bytes (Esc once it runs out) and the final screen is printed.\n"
      "Exit status: 0 done; 64 an argument talvcfg does not take; 78 TALVORN_DIR names no\n"
      "directory; 2, 3, 5, 100, 101, 103, 203 the DOS error number of a run-time error report.\n"
      "Every failure also writes one line naming the file to standard error.\n");
  // RunProgram receives the flag as part of info, so it has to be set before the call below.
  info.interactive = true;
  return platform::RunProgram(argc, argv, info, talvcfg::RunConfig);
}
