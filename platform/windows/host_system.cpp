// The host System on Windows: local time from GetLocalTime, the environment and the program's
// path as UTF-8, free memory from GlobalMemoryStatusEx, the version from RtlGetVersion (the
// version calls of kernel32 report an older Windows to programs without a manifest).
#include "platform/host_system.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <limits>

#include "platform/windows/wide_text.h"

namespace platform {
namespace {

constexpr auto kMemoryCacheTime = std::chrono::milliseconds(10);

struct VersionInfo {  // the leading fields of the version record RtlGetVersion fills in
  ULONG size;
  ULONG major;
  ULONG minor;
  ULONG build;
  ULONG platform;
  WCHAR service_pack[128];
};
using RtlGetVersionCall = LONG(WINAPI*)(VersionInfo*);

}  // namespace

DateTime HostSystem::Now() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  DateTime now;
  now.year = t.wYear;
  now.month = t.wMonth;
  now.day = t.wDay;
  now.day_of_week = t.wDayOfWeek;  // 0 = Sunday, as DOS
  now.hour = t.wHour;
  now.minute = t.wMinute;
  now.second = std::min<int>(t.wSecond, 59);
  now.hundredths = t.wMilliseconds / 10;
  return now;
}

std::optional<std::string> HostSystem::Environment(const std::string& name) {
  const wchar_t* value = ::_wgetenv(Utf8ToWide(name).c_str());
  if (value == nullptr) return std::nullopt;
  return WideToUtf8(value);
}

// The program file's final path, links resolved, with "/" separators as every host path.
std::string HostSystem::ExecutablePath() {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    std::wstring final_path(32768, L'\0');
    n = GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(file);
    if (n > 0 && n < final_path.size()) {
      final_path.resize(n);
      if (final_path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        path = L"\\\\" + final_path.substr(8);
      } else if (final_path.rfind(L"\\\\?\\", 0) == 0) {
        path = final_path.substr(4);
      } else {
        path = final_path;
      }
    }
  }
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return WideToUtf8(path);
}

std::int64_t HostSystem::AddressSpaceRoom() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(
      std::min<DWORDLONG>(status.ullAvailVirtual, std::numeric_limits<std::int64_t>::max()));
}

// The physical memory still available, within the address space left to this process.
std::int64_t HostSystem::FreeMemory() {
  const auto now = std::chrono::steady_clock::now();
  if (!measured_once_ || now - measured_ >= kMemoryCacheTime) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    free_memory_ = std::numeric_limits<std::int64_t>::max();
    if (GlobalMemoryStatusEx(&status)) {
      free_memory_ = static_cast<std::int64_t>(
          std::min<DWORDLONG>({status.ullAvailPhys, status.ullAvailVirtual,
                               static_cast<DWORDLONG>(std::numeric_limits<std::int64_t>::max())}));
    }
    measured_ = now;
    measured_once_ = true;
  }
  return free_memory_;
}

// Another account opens no process of this one without the rights to debug it, and the error
// report that could save a dump is switched off for this process.
void HostSystem::KeepOutOfCoreDumps() { SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX); }

// The processors of this process's affinity mask.
int HostSystem::Processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

void HostSystem::Sleep(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

int HostSystem::WindowsVersion() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return 0;
  const auto call = reinterpret_cast<RtlGetVersionCall>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (call == nullptr) return 0;
  VersionInfo info{};
  info.size = sizeof info;
  if (call(&info) != 0) return 0;
  return static_cast<int>((info.major & 0xFF) | ((info.minor & 0xFF) << 8));
}

}  // namespace platform
