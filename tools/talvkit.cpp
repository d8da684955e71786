// talvkit: writes TALVORN test and demo installations and prints PCBoard's, TALVORN's and
// KOVA's files as readable text.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/kit.h"
#include "tools/kit_demo.h"
#include "tools/kit_description.h"
#include "tools/kit_dump.h"

namespace {

constexpr char kUsage[] =
    "Usage:\n"
    "  talvkit make DIR DESCRIPTION   write the installation a description file gives\n"
    "  talvkit demo DIR               write the demo installation (a board and a USERS.KVA)\n"
    "  talvkit dump FILE [KIND]       print a file as text; KIND is users, info, index, cfg,\n"
    "                                 dat, kva or kdb when the name does not tell\n";

void PrintRunHelp(const talvkit::InstalledPaths& paths) {
  std::printf("Installation written to %s\n", paths.root.c_str());
  std::printf(
      "TALVORN reads TALVORN.CFG beside its own program file: copy talvorn there,\n"
      "then run it in that directory:\n");
  std::printf("  cp talvorn %s/ && cd %s &&", paths.root.c_str(), paths.root.c_str());
  // The variables stand before ./talvorn in the same command, so the shell sets them for that one
  // run only; the single quotes keep blanks in a value.
  for (const auto& [name, value] : paths.env) std::printf(" %s='%s'", name.c_str(), value.c_str());
  std::printf(" ./talvorn\n");
}

// Parses the whole description before anything is written, so a bad statement leaves the directory
// as it was. Returns the exit status; what WriteInstallation throws is caught in main.
int Make(const std::string& dir, const std::string& description_path) {
  std::ifstream in(description_path);
  if (!in) {
    std::fprintf(stderr, "talvkit: cannot read %s\n", description_path.c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  talvkit::Installation installation;
  std::string error;
  if (!talvkit::ParseDescription(text.str(), &installation, &error)) {
    std::fprintf(stderr, "talvkit: %s: %s\n", description_path.c_str(), error.c_str());
    return 1;
  }
  PrintRunHelp(talvkit::WriteInstallation(installation, dir));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status: 0 for success, 1 for a failure while working, 2 for wrong usage. A known command
  // with the wrong number of arguments matches no branch and falls through to the usage text.
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "make" && argc == 4) return Make(argv[2], argv[3]);
    if (command == "demo" && argc == 3) {
      PrintRunHelp(talvkit::WriteInstallation(talvkit::DemoInstallation(), argv[2]));
      return 0;
    }
    if (command == "dump" && (argc == 3 || argc == 4)) {
      const auto kind = talvkit::DumpKindOf(argv[2], argc == 4 ? argv[3] : "");
      // Only a given kind word can fail here, so argv[3] exists when it is printed.
      if (!kind) {
        std::fprintf(stderr, "talvkit: unknown kind %s\n%s", argv[3], kUsage);
        return 2;
      }
      std::fputs(talvkit::DumpFile(argv[2], *kind).c_str(), stdout);
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "talvkit: %s\n", e.what());
    return 1;
  }
  // Help that was asked for goes to stdout with status 0; after wrong usage the same text goes to
  // stderr.
  std::fputs(kUsage, command == "--help" ? stdout : stderr);
  return command == "--help" ? 0 : 2;
}
