// The host's clock, environment, executable path and free memory.
#pragma once

#include <chrono>

#include "platform/system.h"

namespace platform {

class HostSystem : public System {
 public:
  DateTime Now() override;  // local time
  std::optional<std::string> Environment(const std::string& name) override;
  std::string ExecutablePath() override;  // /proc/self/exe
  // MemAvailable of /proc/meminfo, within memory.max - memory.current of this process's
  // control group and each one above it (cgroup v2) where a limit is set. Read again at most
  // every 10 ms, so a caller may ask for every record.
  std::int64_t FreeMemory() override;

 private:
  std::int64_t free_memory_ = 0;
  std::chrono::steady_clock::time_point measured_{};
  bool measured_once_ = false;
};

}  // namespace platform
