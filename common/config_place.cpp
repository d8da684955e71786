// Choosing the configuration directory.
#include "common/config_place.h"

#include <optional>

#ifndef SUITE_SETTINGS_DIR
#define SUITE_SETTINGS_DIR ""
#endif

namespace common {

std::string_view BuildSettingsDirectory() { return SUITE_SETTINGS_DIR; }

ConfigPlace FindConfigPlace(platform::System& system, const std::string& default_directory,
                            const std::string& default_description,
                            std::string_view settings_directory) {
  const std::string not_set = "; " + std::string(kConfigDirectoryVariable) + " is not set";
  std::optional<std::string> named = system.Environment(kConfigDirectoryVariable);
  if (named && !named->empty()) {
    while (named->size() > 1 && named->back() == '/') named->pop_back();
    return {*named, "named by " + std::string(kConfigDirectoryVariable), true};
  }
  if (!settings_directory.empty()) {
    return {std::string(settings_directory), "the settings folder of this build" + not_set, true};
  }
  return {default_directory, default_description + not_set};
}

std::string ConfigFileDiagnostic(const ConfigPlace& place, const std::string& name,
                                 const std::string& text) {
  return place.directory + "/" + name + ": " + text + " (looked in " + place.directory + ", " +
         place.chosen_by + ")";
}

std::string ConfigFolderDiagnostic(const ConfigPlace& place, const std::string& text) {
  return place.directory + ": " + text + " (the folder of TALVORN.CFG, " + place.chosen_by + ")";
}

}  // namespace common
