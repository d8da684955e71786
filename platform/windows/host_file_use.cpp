// Looking for other holders of PCBoard's files on Windows: an open that shares reading only is
// refused with a sharing violation while any other handle of the file can write it, or was
// opened without sharing reads (PCBoard's nodes under NTVDM hold USERS and the index files so,
// through the DOS share modes). The run's own handle is reopened so, which asks about the very
// file it holds (its own handle reads only meanwhile); a file the run holds no handle of is
// opened by name. Such a look leaves nothing open and changes nothing.
#include "platform/host_file_use.h"

#include <windows.h>

#include "platform/windows/handle_table.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

constexpr DWORD kShareReading = FILE_SHARE_READ | FILE_SHARE_DELETE;

enum UseAnswer { UseFree, UseHeld, UseUnknown };

UseAnswer AskFile(const UsedFile& file) {
  HANDLE look = INVALID_HANDLE_VALUE;
  if (file.handle >= 0) {
    const HANDLE own = ProbingHandle(file.handle);
    if (own == INVALID_HANDLE_VALUE) return UseUnknown;
    look = ReOpenFile(own, GENERIC_READ, kShareReading, 0);
  } else {
    const std::wstring name = Utf8ToWide(file.path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return UseFree;  // a file that is not there is held by nobody
    }
    look = CreateFileW(name.c_str(), GENERIC_READ, kShareReading, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (look != INVALID_HANDLE_VALUE) {
    CloseHandle(look);
    return UseFree;
  }
  const DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? UseHeld : UseUnknown;
}

}  // namespace

std::optional<std::string> HostFileUseProbe::FirstHeldElsewhere(
    const std::vector<UsedFile>& files) {
  complete_ = true;
  for (const UsedFile& file : files) {
    const UseAnswer answer = AskFile(file);
    if (answer == UseHeld) return file.path;
    // Without the right to read it, the open tells nothing: the look is then a guess.
    if (answer == UseUnknown) complete_ = false;
  }
  return std::nullopt;
}

}  // namespace platform
