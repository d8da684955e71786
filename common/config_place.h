// Where TALVORN.CFG and TALVORN.ADD live: the directory the environment variable TALVORN_DIR
// names, else the program's own default (talvorn: the directory of its program file; talvcfg:
// the current directory). An installed system keeps them with its other configuration.
#pragma once

#include <string>

#include "platform/system.h"

namespace common {

inline constexpr const char* kConfigDirectoryVariable = "TALVORN_DIR";

struct ConfigPlace {
  std::string directory;  // host path, without a trailing slash
  // How it was chosen, for the line on standard error: "named by TALVORN_DIR", or the default's
  // description followed by "; TALVORN_DIR is not set".
  std::string chosen_by;
  bool named = false;  // by TALVORN_DIR
};

// TALVORN_DIR when it is set and not empty (taken as written, a host path); otherwise
// default_directory, described by default_description ("the directory of this program").
ConfigPlace FindConfigPlace(platform::System& system, const std::string& default_directory,
                            const std::string& default_description);

// "path: text (looked in DIRECTORY, chosen_by)", the stderr line of a refusal about a file there.
std::string ConfigFileDiagnostic(const ConfigPlace& place, const std::string& name,
                                 const std::string& text);

}  // namespace common
