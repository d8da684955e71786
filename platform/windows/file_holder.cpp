// A test's stand-in for a PCBoard node under NTVDM: holds one file open with the access and
// share mode asked, and ends when the test says so. Tests only; never shipped.
//   file_holder PATH ACCESS SHARE MARKER
// ACCESS is "r" or "rw"; SHARE the letters of what others may do ("r", "w", "d"), "-" for
// nothing. Once the file is held, MARKER is made; the holder lets go when MARKER is removed, or
// after two minutes, so that no holder outlives a failed test for long.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/windows/wide_text.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: file_holder PATH r|rw SHARE|- MARKER\n");
    return 64;
  }
  const std::string access_text = argv[2];
  const DWORD access = access_text == "rw" ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  DWORD share = 0;
  for (const char c : std::string(argv[3])) {
    if (c == 'r') share |= FILE_SHARE_READ;
    if (c == 'w') share |= FILE_SHARE_WRITE;
    if (c == 'd') share |= FILE_SHARE_DELETE;
  }
  const HANDLE held = CreateFileW(platform::Utf8ToWide(argv[1]).c_str(), access, share, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "file_holder: %s: error %lu\n", argv[1], GetLastError());
    return 66;
  }
  const std::wstring marker = platform::Utf8ToWide(argv[4]);
  const HANDLE made = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (made == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "file_holder: %s: error %lu\n", argv[4], GetLastError());
    return 73;
  }
  CloseHandle(made);
  for (int waited = 0; waited < 120000; waited += 10) {
    if (GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES) break;
    Sleep(10);
  }
  CloseHandle(held);
  return 0;
}
