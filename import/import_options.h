// TALVORN's command line: no option is the import as it always ran; --dry-run (-n) shows the run
// and its plan without changing any file; --report FILE appends the per-user report of the run to
// FILE; --check checks the board read-only; --undo puts back what the last run changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace talvorn {

enum ImportMode {
  ModeImport,  // the run
  ModeDryRun,  // the run with every change left out, its plan printed
  ModeCheck,   // a read-only check of the board
  ModeUndo,    // the last run's changes taken back
};

struct ImportOptions {
  ImportMode mode = ModeImport;
  std::optional<std::string> report_path;  // host path as given; with ModeImport or ModeDryRun
  bool operator==(const ImportOptions&) const = default;
};

// false, with *error, for an unknown option, a missing FILE, or options that do not go together
// ("--check --undo", "--report F --check").
bool ParseImportOptions(const std::vector<std::string>& args, ImportOptions* options,
                        std::string* error);

}  // namespace talvorn
