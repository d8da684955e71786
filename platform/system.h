// Clock, environment, the program's own path, free memory and a pause: the rest of what DOS gave a
// program, behind one interface that tests replace (platform/testing/fake_system.h).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace platform {

struct DateTime {
  int year = 1980;
  int month = 1;        // 1..12
  int day = 1;          // 1..31
  int day_of_week = 2;  // 0 = Sunday, as DOS reports it
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class System {
 public:
  virtual ~System() = default;
  virtual DateTime Now() = 0;
  virtual std::optional<std::string> Environment(const std::string& name) = 0;
  // Host path of the running executable, symbolic links resolved.
  virtual std::string ExecutablePath() = 0;
  // Bytes this process can still allocate: what the system reports as available, within the
  // memory limit of its control group when one is set.
  virtual std::int64_t FreeMemory() = 0;
  // From now on no core dump of this process is written (and no other account may inspect its
  // memory): called once a secret such as the site addends is in memory.
  virtual void KeepOutOfCoreDumps() {}
  // Bytes of address space this process can still map (its address-space limit less what it has
  // mapped), for deciding whether a file may be mapped; unlimited where there is no limit.
  virtual std::int64_t AddressSpaceRoom() { return std::numeric_limits<std::int64_t>::max(); }
  // The cores this process may run on (at least 1), for work that can be spread over threads.
  virtual int Processors() { return 1; }
  // Waits about that long, for a run that polls something another process holds.
  virtual void Sleep(int milliseconds) = 0;
};

}  // namespace platform
