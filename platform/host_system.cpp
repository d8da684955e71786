// The host System: local time with weekday and hundredths, getenv, /proc/self/exe, and free
// memory as the kernel, the control group limits and the address-space limit leave it.
#include "platform/host_system.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>

namespace platform {
namespace {

constexpr auto kMemoryCacheTime = std::chrono::milliseconds(10);
constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();

// The first number in a file ("max" or unreadable: nullopt).
std::optional<std::int64_t> ReadNumber(const std::string& path) {
  std::ifstream in(path);
  std::int64_t value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

// The kB figure of the line "name value kB" of a /proc style file, in bytes.
std::optional<std::int64_t> ReadKilobytes(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name, 0) != 0) continue;
    const std::int64_t kilobytes = std::strtoll(line.c_str() + name.size(), nullptr, 10);
    return kilobytes > kUnlimited / 1024 ? kUnlimited : kilobytes * 1024;
  }
  return std::nullopt;
}

// This process's groups, from /proc/self/cgroup: the v2 path ("0::/path") and the v1 path of
// the memory controller ("4:memory:/path", possibly "4:cpu,memory:/path").
struct CgroupPaths {
  std::optional<std::string> v2;
  std::optional<std::string> v1_memory;
};

CgroupPaths ReadCgroupPaths(const std::string& self_cgroup) {
  CgroupPaths paths;
  std::ifstream in(self_cgroup);
  for (std::string line; std::getline(in, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    const std::string path = line.substr(second + 1);
    if (line.rfind("0::", 0) == 0) {
      paths.v2 = path;
    } else if (controllers.find(",memory,") != std::string::npos) {
      paths.v1_memory = path;
    }
  }
  return paths;
}

// The least room left under a limit (limit file minus usage file) in the group at `path` under
// `mount` and every group above it, the mount's own root included: inside a container the mount
// is often the container's own group, whatever path the process is shown under.
std::int64_t RoomUpFrom(const std::string& mount, std::string path, const char* limit_name,
                        const char* usage_name) {
  std::int64_t room = kUnlimited;
  while (true) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    const std::string dir = mount + path;
    const std::optional<std::int64_t> limit = ReadNumber(dir + "/" + limit_name);
    const std::optional<std::int64_t> usage = ReadNumber(dir + "/" + usage_name);
    if (limit && usage) room = std::min(room, std::max<std::int64_t>(0, *limit - *usage));
    if (path.empty()) break;
    path.erase(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
  }
  return room;
}

std::int64_t CgroupRoom(const MemorySources& sources) {
  const CgroupPaths paths = ReadCgroupPaths(sources.self_cgroup);
  std::int64_t room = kUnlimited;
  if (paths.v2) {
    // The unified hierarchy is the mount itself, or unified/ beside the v1 controllers.
    for (const char* sub : {"", "/unified"}) {
      room = std::min(
          room, RoomUpFrom(sources.cgroup_root + sub, *paths.v2, "memory.max", "memory.current"));
    }
  }
  if (paths.v1_memory) {
    room = std::min(room, RoomUpFrom(sources.cgroup_root + "/memory", *paths.v1_memory,
                                     "memory.limit_in_bytes", "memory.usage_in_bytes"));
  }
  return room;
}

// What the address-space limit leaves: RLIMIT_AS less the address space already mapped.
std::int64_t AddressSpaceRoomOf(const MemorySources& sources) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > static_cast<rlim_t>(kUnlimited)) {
    return kUnlimited;
  }
  const std::int64_t mapped = ReadKilobytes(sources.self_status, "VmSize:").value_or(0);
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(limit.rlim_cur) - mapped);
}

}  // namespace

DateTime HostSystem::Now() {
  timespec ts{};
  // The coarse clock (a few ms) is finer than DOS's 55 ms tick, and cheap enough for every record.
  ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  if (ts.tv_sec != converted_second_) {
    ::localtime_r(&ts.tv_sec, &local_);
    converted_second_ = ts.tv_sec;
  }
  const std::tm& tm = local_;
  DateTime now;
  now.year = tm.tm_year + 1900;
  now.month = tm.tm_mon + 1;
  now.day = tm.tm_mday;
  now.day_of_week = tm.tm_wday;
  now.hour = tm.tm_hour;
  now.minute = tm.tm_min;
  now.second = std::min(tm.tm_sec, 59);  // a leap second reads as :59
  now.hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
  return now;
}

std::optional<std::string> HostSystem::Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string HostSystem::ExecutablePath() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return {};
  path.resize(static_cast<std::size_t>(n));
  return path;
}

std::int64_t HostSystem::AddressSpaceRoom() { return AddressSpaceRoomOf(sources_); }

int HostSystem::Processors() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return std::max(1, CPU_COUNT(&cores));
}

void HostSystem::Sleep(int milliseconds) {
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::int64_t HostSystem::FreeMemory() {
  const auto now = std::chrono::steady_clock::now();
  if (!measured_once_ || now - measured_ >= kMemoryCacheTime) {
    free_memory_ = std::min({ReadKilobytes(sources_.meminfo, "MemAvailable:").value_or(kUnlimited),
                             CgroupRoom(sources_), AddressSpaceRoomOf(sources_)});
    measured_ = now;
    measured_once_ = true;
  }
  return free_memory_;
}

// A process that is not dumpable writes no core and its /proc files belong to root, so neither
// a crash nor another account can read the key out of its memory.
void HostSystem::KeepOutOfCoreDumps() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

}  // namespace platform
