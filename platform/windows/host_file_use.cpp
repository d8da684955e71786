// Looking for other holders of PCBoard's files on Windows: an open that asks for write access and
// shares reading only is refused with a sharing violation while any other handle of the file can
// write it, or was opened without sharing (PCBoard's nodes under NTVDM open USERS and the index
// files so, through the DOS share modes). Such a look leaves nothing open and changes nothing.
#include "platform/host_file_use.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace platform {

std::optional<std::string> HostFileUseProbe::FirstHeldElsewhere(
    const std::vector<std::string>& paths) {
  complete_ = true;
  for (const std::string& path : paths) {
    const std::wstring name = Utf8ToWide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      continue;  // a path that is not there is held by nobody
    }
    HANDLE h =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      continue;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return path;
    // Without the right to write it (a read-only file, another account's), the open tells
    // nothing: the look is then a guess.
    complete_ = false;
  }
  return std::nullopt;
}

}  // namespace platform
