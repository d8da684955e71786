// The test System's environment lookup and its pause.
#include "platform/testing/fake_system.h"

namespace platform::testing {

std::optional<std::string> FakeSystem::Environment(const std::string& name) {
  const auto it = environment.find(name);
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

void FakeSystem::Sleep(int milliseconds) {
  slept_ms += milliseconds;
  if (on_sleep) on_sleep();
}

}  // namespace platform::testing
