// A System for tests: a clock set to any date, an environment, an executable path, a
// free-memory figure and a pause that only counts, all plain members.
#pragma once

#include <functional>
#include <map>

#include "platform/system.h"

namespace platform::testing {

class FakeSystem : public System {
 public:
  DateTime now;
  std::map<std::string, std::string> environment;
  std::string executable_path = "/opt/talvorn/talvorn";
  std::int64_t free_memory = 64 * 1024 * 1024;
  bool kept_out_of_core_dumps = false;  // set by KeepOutOfCoreDumps
  std::int64_t address_space_room = std::numeric_limits<std::int64_t>::max();
  int processors = 1;

  DateTime Now() override { return now; }
  std::optional<std::string> Environment(const std::string& name) override;
  std::string ExecutablePath() override { return executable_path; }
  std::int64_t FreeMemory() override { return free_memory; }
  void KeepOutOfCoreDumps() override { kept_out_of_core_dumps = true; }
  std::int64_t AddressSpaceRoom() override { return address_space_room; }
  int Processors() override { return processors; }
  // Returns at once: adds to slept_ms, then calls on_sleep when set (a test's other process).
  void Sleep(int milliseconds) override;
  std::int64_t slept_ms = 0;
  std::function<void()> on_sleep;
};

}  // namespace platform::testing
