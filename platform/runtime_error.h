// The run-time error report: the one failure that ends a program from inside the platform layer.
// "Runtime error 101 at write /srv/bbs/USERS.~ at byte 4000." and exit code 101.
#pragma once

#include <string>

namespace platform {

// DOS error numbers the programs report.
namespace dos_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kDiskRead = 100;  // a short read too
inline constexpr int kDiskWrite = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kHeapOverflow = 203;
}  // namespace dos_error

struct RuntimeError {
  int code = 0;        // DOS error number; also the exit code
  std::string place;   // what failed, e.g. "write /srv/bbs/USERS.~ at byte 4000"
  std::string reason;  // the operating system's reason, for the diagnostic on standard error
};

// Thrown only by the platform layer; caught only by each program's main.
[[noreturn]] void ThrowRuntimeError(int code, std::string place, std::string reason = {});

// errno -> DOS error number: ENOENT 2, ENOTDIR 3, EACCES/EPERM/EROFS (and a name that is not a
// regular file, a foreign link, a file another program holds) 5, EBADF 6, ENOSPC 101,
// anything else 100 when reading and 101 when writing.
int DosErrorFromErrno(int err, bool writing);

// "Runtime error 101 at write USERS at byte 4000."
std::string RuntimeErrorLine(const RuntimeError& error);

}  // namespace platform
