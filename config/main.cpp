// TALVCFG, the configuration program: edits TALVORN.CFG in the current directory.
#include <string>

#include "common/startup.h"
#include "config/config_driver.h"
#include "platform/program_main.h"

int main(int argc, char** argv) {
  platform::ProgramInfo info;
  info.name = "talvcfg";
  info.version_line = common::VersionLine("talvcfg");
  info.help =
      "Usage: talvcfg\n"
      "Edits TALVORN.CFG in the current directory in a full-screen form (made with the\n"
      "defaults when it is missing). Tab/Down and Up move between fields, F2 opens the user\n"
      "attributes, Esc ends and asks \"Save Changes [Y/N]\" when something changed.\n"
      "Without a terminal on standard output, keys are read from standard input as terminal\n"
      "bytes (Esc once it runs out) and the final screen is printed.\n";
  info.interactive = true;
  return platform::RunProgram(argc, argv, info, talvcfg::RunConfig);
}
