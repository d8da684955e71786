// The host's clock, environment, executable path and free memory.
#pragma once

#include <chrono>
#include <ctime>

#include "platform/system.h"

namespace platform {

class HostSystem : public System {
 public:
  // Local time; the calendar conversion is made once a second, so a caller may ask per record.
  DateTime Now() override;
  std::optional<std::string> Environment(const std::string& name) override;
  std::string ExecutablePath() override;  // /proc/self/exe
  // MemAvailable of /proc/meminfo, within memory.max - memory.current of this process's
  // control group and each one above it (cgroup v2) where a limit is set. Read again at most
  // every 10 ms, so a caller may ask for every record.
  std::int64_t FreeMemory() override;

 private:
  std::time_t converted_second_ = -1;
  std::tm local_{};
  std::int64_t free_memory_ = 0;
  std::chrono::steady_clock::time_point measured_{};
  bool measured_once_ = false;
};

}  // namespace platform
