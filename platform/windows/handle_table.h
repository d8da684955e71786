// The Windows file system's handles: slots of one process-wide table of Windows handles. A file
// opened to be written is held through a read handle until its first write, and again while
// its holders are looked for, so this run's own handle never stands in the way of the look
// (platform/windows/host_file_use.cpp); the write handle is reopened from the read one, never by
// name, so it is the same file.
#pragma once

#include <windows.h>

namespace platform {

struct HandleSlot {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool writable = false;    // opened to be written
  bool write_open = false;  // handle has write access now
};

// The slot number of h; a writable h is exchanged for a read handle of the same file.
int StoreHandle(HANDLE h, bool writable);
// The slot's state; handle INVALID_HANDLE_VALUE for a number that names none.
HandleSlot FindHandle(int handle);
// A handle with write access (reopened from the read one when needed), or INVALID_HANDLE_VALUE
// with *error set: EBADF for a file opened to read only, else the reopen's errno.
HANDLE WritingHandle(int handle, DWORD* error);
// The slot's handle without write access, for looking at other holders of the file.
HANDLE ProbingHandle(int handle);
void ForgetHandle(int handle);

}  // namespace platform
