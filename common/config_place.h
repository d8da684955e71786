// Where TALVORN.CFG and TALVORN.ADD live: the directory the environment variable TALVORN_DIR
// names, else the settings folder the build was given (an installed system: /etc/talvorn), else
// the program's own default (talvorn: the directory of its program file; talvcfg: the current
// directory).
#pragma once

#include <string>
#include <string_view>

#include "platform/system.h"

namespace common {

inline constexpr const char* kConfigDirectoryVariable = "TALVORN_DIR";

// The build's settings folder (CMake setting SUITE_SETTINGS_DIR); empty when it has none.
std::string_view BuildSettingsDirectory();

struct ConfigPlace {
  std::string directory;  // host path, without a trailing slash
  // How it was chosen, for the line on standard error: "named by TALVORN_DIR", "the settings
  // folder of this build; TALVORN_DIR is not set", or the default's description followed by
  // "; TALVORN_DIR is not set".
  std::string chosen_by;
  bool named = false;  // by TALVORN_DIR or by the build: taken exactly as written
};

// TALVORN_DIR when it is set and not empty (taken as written, a host path); otherwise
// settings_directory when it is not empty; otherwise default_directory, described by
// default_description ("the directory of this program").
ConfigPlace FindConfigPlace(platform::System& system, const std::string& default_directory,
                            const std::string& default_description,
                            std::string_view settings_directory = BuildSettingsDirectory());

// "path: text (looked in DIRECTORY, chosen_by)", the stderr line of a refusal about a file there.
std::string ConfigFileDiagnostic(const ConfigPlace& place, const std::string& name,
                                 const std::string& text);
// "DIRECTORY: text (the folder of TALVORN.CFG, chosen_by)", the stderr line when the folder
// itself is missing or not a folder.
std::string ConfigFolderDiagnostic(const ConfigPlace& place, const std::string& text);

}  // namespace common
