// The host System: local time with weekday and hundredths, getenv, /proc/self/exe, and free
// memory as the kernel and the control group limit see it.
#include "platform/host_system.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>

namespace platform {
namespace {

constexpr auto kMemoryCacheTime = std::chrono::milliseconds(10);
constexpr const char* kCgroupRoot = "/sys/fs/cgroup";

// The first number in a file ("max" or unreadable: nullopt).
std::optional<std::int64_t> ReadNumber(const std::string& path) {
  std::ifstream in(path);
  std::int64_t value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

std::int64_t MemAvailable() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::int64_t kilobytes = 0;
  std::string unit;
  while (in >> key >> kilobytes) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return kilobytes * 1024;
  }
  return std::numeric_limits<std::int64_t>::max();
}

// This process's cgroup v2 directory, from the "0::/path" line of /proc/self/cgroup.
std::optional<std::string> CgroupPath() {
  std::ifstream in("/proc/self/cgroup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  }
  return std::nullopt;
}

// The least room left under any memory limit from this cgroup up to the root.
std::int64_t CgroupRoom() {
  std::int64_t room = std::numeric_limits<std::int64_t>::max();
  const std::optional<std::string> path = CgroupPath();
  if (!path) return room;
  for (std::string dir = *path; !dir.empty() && dir != "/";
       dir = dir.substr(0, dir.find_last_of('/'))) {
    const std::string base = std::string(kCgroupRoot) + dir;
    const std::optional<std::int64_t> max = ReadNumber(base + "/memory.max");
    const std::optional<std::int64_t> current = ReadNumber(base + "/memory.current");
    if (max && current) room = std::min(room, std::max<std::int64_t>(0, *max - *current));
  }
  return room;
}

}  // namespace

DateTime HostSystem::Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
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

std::int64_t HostSystem::FreeMemory() {
  const auto now = std::chrono::steady_clock::now();
  if (!measured_once_ || now - measured_ >= kMemoryCacheTime) {
    free_memory_ = std::min(MemAvailable(), CgroupRoom());
    measured_ = now;
    measured_once_ = true;
  }
  return free_memory_;
}

}  // namespace platform
