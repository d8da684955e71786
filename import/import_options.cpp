// TALVORN's command line.
#include "import/import_options.h"

namespace talvorn {
namespace {

// ModeImport doubles as "no mode given yet", so the first mode option passes and the same one may
// be repeated. A second, different one fails: --check then --undo finds ModeCheck already set and
// leaves it there.
bool SetMode(ImportMode mode, ImportOptions* options, std::string* error) {
  if (options->mode != ModeImport && options->mode != mode) {
    *error = "--dry-run, --check, --undo and --recover exclude each other";
    return false;
  }
  options->mode = mode;
  return true;
}

// setting names the source of the text, the option or the variable; it opens the error line and is
// kept for a later refusal.
bool TakeLimit(const std::string& setting, std::string_view text, ImportOptions* options,
               std::string* error) {
  // Assigned before the test, so a repeated --max-removals replaces the earlier limit, and a bad
  // text leaves none.
  options->max_removals = ParseRemovalLimit(text);
  if (!options->max_removals) {
    *error = setting + ": '" + std::string(text) +
             "' is neither a number of users (0 to 65535) nor a percentage of the live users "
             "(0% to 100%)";
    return false;
  }
  options->max_removals_setting = setting;
  return true;
}

bool RemovesUsers(ImportMode mode) { return mode == ModeImport || mode == ModeDryRun; }

}  // namespace

// Starts from default options, so nothing carries over from an earlier call. After false, *options
// may hold whatever was taken before the failure.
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
    } else if (arg == "--recover") {
      taken = SetMode(ModeRecover, options, error);
    } else if (arg == "--report") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *error = "--report needs a file name";
        return false;
      }
      // ++i steps over the value, so the loop does not read it as an option; even a value that
      // starts with dashes is taken as the file name.
      options->report_path = args[++i];
    } else if (arg == "--max-removals") {
      if (i + 1 >= args.size()) {
        *error = "--max-removals needs a number of users or a percentage (10 or 10%)";
        return false;
      }
      taken = TakeLimit(arg, args[++i], options, error);
    } else {
      *error = "unexpected argument '" + arg + "'";
      return false;
    }
    if (!taken) return false;
  }
  // Checked after the loop because the mode may follow --report: "--report r.txt --check" fails
  // just as the reverse order does.
  if (options->report_path && options->mode != ModeImport && options->mode != ModeDryRun) {
    *error = "--report goes with a run or --dry-run only";
    return false;
  }
  if (options->max_removals && !RemovesUsers(options->mode)) {
    *error = "--max-removals goes with a run or --dry-run only";
    return false;
  }
  return true;
}

// Call it after ParseImportOptions has succeeded: the mode and any limit from the command line
// decide whether the variable is read at all.
bool TakeMaxRemovalsVariable(const char* value, ImportOptions* options, std::string* error) {
  if (value == nullptr || *value == '\0' || options->max_removals || !RemovesUsers(options->mode)) {
    return true;
  }
  return TakeLimit(kMaxRemovalsVariable, value, options, error);
}

}  // namespace talvorn
