// The test System's environment lookup.
#include "platform/testing/fake_system.h"

namespace platform::testing {

std::optional<std::string> FakeSystem::Environment(const std::string& name) {
  const auto it = environment.find(name);
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform::testing
