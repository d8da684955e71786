// TALVORN's command line: no option is the import as it always ran; --dry-run (-n) shows the run
// and its plan without changing any file; --report FILE appends the per-user report of the run to
// FILE; --check checks the board read-only; --undo puts back what the last run changed; --recover
// only settles what an interrupted run left.
// --max-removals N|P% (or TALVORN_MAX_REMOVALS) refuses a run that would remove more users.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "import/removal_limit.h"

namespace talvorn {

enum ImportMode {
  ModeImport,   // the run
  ModeDryRun,   // the run with every change left out, its plan printed
  ModeCheck,    // a read-only check of the board
  ModeUndo,     // the last run's changes taken back
  ModeRecover,  // an interrupted run's journal settled, and nothing else
};

struct ImportOptions {
  ImportMode mode = ModeImport;
  std::optional<std::string> report_path;    // host path as given; with ModeImport or ModeDryRun
  std::optional<RemovalLimit> max_removals;  // with ModeImport or ModeDryRun
  std::string max_removals_setting;          // where it was given, for the refusal's line
  bool operator==(const ImportOptions&) const = default;
};

// false, with *error, for an unknown option, a missing FILE, a removal limit that is neither
// form, or options that do not go together ("--check --undo", "--report F --recover").
bool ParseImportOptions(const std::vector<std::string>& args, ImportOptions* options,
                        std::string* error);

inline constexpr const char* kMaxRemovalsVariable = "TALVORN_MAX_REMOVALS";

// The value of TALVORN_MAX_REMOVALS (nullptr or empty: not set), for a run or dry run that has
// no --max-removals of its own; the other modes remove nobody and pass it over. false, with
// *error, for a value that is neither form.
bool TakeMaxRemovalsVariable(const char* value, ImportOptions* options, std::string* error);

}  // namespace talvorn
