// Choosing the configuration directory.
#include "common/config_place.h"

#include <optional>

namespace common {

// The result's named flag tells the two outcomes apart: true for the variable's directory, left at
// its default of false for the fallback.
ConfigPlace FindConfigPlace(platform::System& system, const std::string& default_directory,
                            const std::string& default_description) {
  std::optional<std::string> named = system.Environment(kConfigDirectoryVariable);
  // An empty value counts as unset. Trailing slashes go because ConfigFileDiagnostic adds its own:
  // "/etc/t//" becomes "/etc/t", while a lone "/" stays.
  if (named && !named->empty()) {
    while (named->size() > 1 && named->back() == '/') named->pop_back();
    return {*named, "named by " + std::string(kConfigDirectoryVariable), true};
  }
  return {default_directory,
          default_description + "; " + std::string(kConfigDirectoryVariable) + " is not set"};
}

std::string ConfigFileDiagnostic(const ConfigPlace& place, const std::string& name,
                                 const std::string& text) {
  return place.directory + "/" + name + ": " + text + " (looked in " + place.directory + ", " +
         place.chosen_by + ")";
}

}  // namespace common
