// The host's clock, environment, executable path and free memory, and its accounts.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

#include "platform/system.h"

namespace platform {

// Where free memory is read from: the system's files, or a stand-in folder in tests.
struct MemorySources {
  std::string meminfo = "/proc/meminfo";
  std::string self_status = "/proc/self/status";  // VmSize: the address space in use
  std::string self_cgroup = "/proc/self/cgroup";
  std::string cgroup_root = "/sys/fs/cgroup";  // v2 here or in unified/, v1 in memory/
};

class HostSystem : public System {
 public:
  explicit HostSystem(MemorySources sources = {}) : sources_(std::move(sources)) {}
  // Local time; the calendar conversion is made once a second, so a caller may ask per record.
  DateTime Now() override;
  std::optional<std::string> Environment(const std::string& name) override;
  std::string ExecutablePath() override;  // /proc/self/exe
  // The least of: MemAvailable of /proc/meminfo; the room under each memory limit of this
  // process's control group and every group above it (cgroup v2 memory.max - memory.current,
  // cgroup v1 memory.limit_in_bytes - memory.usage_in_bytes); the address-space limit
  // (RLIMIT_AS) less the address space mapped. Read again at most every 10 ms, so a caller may
  // ask for every record.
  std::int64_t FreeMemory() override;
  void KeepOutOfCoreDumps() override;        // prctl(PR_SET_DUMPABLE, 0)
  std::int64_t AddressSpaceRoom() override;  // measured afresh each time
  int Processors() override;                 // the cores of its CPU affinity
  void Sleep(int milliseconds) override;     // nanosleep, resumed after a signal
#ifndef _WIN32  // Windows has no POSIX accounts: the System defaults answer for them
  std::uint32_t EffectiveUser() override;  // geteuid
  // Walks the path name by name with lstat, following only the links root made.
  int OwnerOfName(const std::string& path, NameOwner* owner) override;
  // getpwnam, or getpwuid for a number; the groups from getgrouplist.
  std::optional<Account> FindAccount(const std::string& name_or_number) override;
  Account AccountOf(std::uint32_t uid, std::uint32_t gid) override;
  // setgroups, setresgid, setresuid; then getresuid/getresgid must show the account everywhere
  // and setuid(0) must fail.
  int TakeAccount(const Account& account) override;
#else
  int WindowsVersion() override;
#endif

 private:
  MemorySources sources_;
  std::time_t converted_second_ = -1;
  std::tm local_{};
  std::int64_t free_memory_ = 0;
  std::chrono::steady_clock::time_point measured_{};
  bool measured_once_ = false;
};

}  // namespace platform
