// TALVORN's command line.
#include "import/import_options.h"

namespace talvorn {
namespace {

// Turns the argument list into one mode and an optional report path, reading left to right and
// stopping at the first error. SetMode refuses a second, different mode as soon as it is met,
// while a repeated one passes. The clash between report and mode is judged after the loop, because
// the mode may follow --report.
bool SetMode(ImportMode mode, ImportOptions* options, std::string* error) {
  if (options->mode != ModeImport && options->mode != mode) {
    *error = "--dry-run, --check and --undo exclude each other";
    return false;
  }
  options->mode = mode;
  return true;
}

}  // namespace

bool ParseImportOptions(const std::vector<std::string>& args, ImportOptions* options,
                        std::string* error) {
  *options = ImportOptions{};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool taken = true;
    if (arg == "--dry-run" || arg == "-n") {
      taken = SetMode(ModeDryRun, options, error);
    } else if (arg == "--check") {
      taken = SetMode(ModeCheck, options, error);
    } else if (arg == "--undo") {
      taken = SetMode(ModeUndo, options, error);
    } else if (arg == "--report") {
      // An empty name counts as missing. The next argument is taken whatever it looks like, so
      // "--report --check" names a file "--check".
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *error = "--report needs a file name";
        return false;
      }
      options->report_path = args[++i];
    } else {
      *error = "unexpected argument '" + arg + "'";
      return false;
    }
    if (!taken) return false;
  }
  if (options->report_path && (options->mode == ModeCheck || options->mode == ModeUndo)) {
    *error = "--report goes with a run or --dry-run only";
    return false;
  }
  return true;
}

}  // namespace talvorn
