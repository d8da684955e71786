// talvkit: writes TALVORN test and demo installations and prints PCBoard's, TALVORN's and
// KOVA's files as readable text. Every failure is one line on standard error and a non-zero
// exit status.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/startup.h"
#include "kit/installation_kit.h"
#include "kit/kit_demo.h"
#include "kit/kit_description.h"
#include "kit/kit_dump.h"
#include "platform/exit_status.h"

namespace {

// Goes to standard output for --help and to standard error after a wrong command. DumpFile returns
// 65 and 66 as plain numbers, so a change to this list must be made there too.
constexpr char kUsage[] =
    "Usage:\n"
    "  talvkit make DIR DESCRIPTION   write the installation a description file gives\n"
    "  talvkit demo DIR               write the demo installation (a board and a USERS.KVA)\n"
    "  talvkit dump FILE [KIND]       print a file as text; KIND is users, info, index, cfg,\n"
    "                                 dat, kva or kdb when the name does not tell\n"
    "  talvkit --help | --version\n"
    "Exit status (each failure also writes one line to standard error):\n"
    "  0    done\n"
    "  64   a command talvkit does not take\n"
    "  65   a description with an error, or a file whose size cannot be its kind\n"
    "  66   a file that can not be read\n"
    "  73   an installation that can not be written\n"
    "  74   standard output can not be written\n";

// Prints a command line ready to paste into a shell.
void PrintRunHelp(const talvkit::InstalledPaths& paths) {
  std::printf("Installation written to %s\n", paths.root.c_str());
  // TALVORN_DIR names the installation's TALVORN.CFG for an installed talvorn and for one in a
  // build tree alike.
  std::printf(
      "Import it with talvorn (the installed one, or build/release/import/talvorn of a build\n"
      "tree), TALVORN_DIR naming the folder of its TALVORN.CFG:\n");
  // The single quotes keep a path with blanks in one piece.
  std::printf("  cd '%s' && TALVORN_DIR='%s'", paths.root.c_str(), paths.root.c_str());
  // The settings stand before the command name, so the shell applies them to that one run of
  // talvorn only.
  for (const auto& [name, value] : paths.env) std::printf(" %s='%s'", name.c_str(), value.c_str());
  std::printf(" talvorn\n");
}

// Hands the status back so that a caller can report and leave in one return statement.
int Fail(int status, const std::string& line) {
  std::fprintf(stderr, "talvkit: %s\n", line.c_str());
  return status;
}

int Write(const talvkit::Installation& installation, const std::string& dir) {
  try {
    // WriteInstallation runs before PrintRunHelp is entered, so the help appears only for an
    // installation that was written. An exception is caught here to give the cannot-create status;
    // in main it would end as 1.
    PrintRunHelp(talvkit::WriteInstallation(installation, dir));
  } catch (const std::exception& e) {
    return Fail(platform::kExitCantCreate, e.what());
  }
  return platform::kExitOk;
}

int Make(const std::string& dir, const std::string& description_path) {
  std::ifstream in(description_path);
  if (!in) return Fail(platform::kExitNoInput, description_path + ": " + std::strerror(errno));
  std::stringstream text;
  // Read as a whole, since ParseDescription takes the full text and names the faulty line itself.
  text << in.rdbuf();
  talvkit::Installation installation;
  std::string error;
  // Parsing finishes before anything is written, so a faulty description leaves the target folder
  // untouched.
  if (!talvkit::ParseDescription(text.str(), &installation, &error)) {
    return Fail(platform::kExitDataError, description_path + ": " + error);
  }
  return Write(installation, dir);
}

int Dump(const std::string& path, const std::string& word) {
  const auto kind = talvkit::DumpKindOf(path, word);
  // An unknown word must stop here, because *kind below needs a value.
  if (!kind) {
    std::fprintf(stderr, "talvkit: unknown kind %s\n%s", word.c_str(), kUsage);
    return platform::kExitUsage;
  }
  const talvkit::Dump dump = talvkit::DumpFile(path, *kind);
  if (dump.status != 0) return Fail(dump.status, dump.error);
  std::fputs(dump.text.c_str(), stdout);
  // fputs may only fill a buffer. Flushing now brings out a failed write, such as on a full disk,
  // while the status can still report it.
  if (std::fflush(stdout) != 0) return Fail(platform::kExitIoError, std::strerror(errno));
  return platform::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    // argc counts the program name too, so 2 means the command stands alone and `make DIR
    // DESCRIPTION` is 4. A known command with the wrong number of arguments matches nothing and
    // falls through to the usage message.
    if (command == "--help" && argc == 2) {
      std::fputs(kUsage, stdout);
      return platform::kExitOk;
    }
    if (command == "--version" && argc == 2) {
      std::printf("%s\n", common::VersionLine("talvkit").c_str());
      return platform::kExitOk;
    }
    if (command == "make" && argc == 4) return Make(argv[2], argv[3]);
    if (command == "demo" && argc == 3) return Write(talvkit::DemoInstallation(), argv[2]);
    if (command == "dump" && (argc == 3 || argc == 4))
      return Dump(argv[2], argc == 4 ? argv[3] : "");
  } catch (const std::exception& e) {
    return Fail(1, e.what());
  }
  if (command.empty()) {
    std::fputs("talvkit: a command is needed\n", stderr);
  } else {
    // argc - 2 leaves out the program and the command: `talvkit make DIR` has argc 3 and is
    // reported with 1 argument.
    std::fprintf(stderr, "talvkit: '%s' with %d arguments is not a command it takes\n",
                 command.c_str(), argc - 2);
  }
  std::fputs(kUsage, stderr);
  return platform::kExitUsage;
}
