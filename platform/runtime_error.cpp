// The run-time error report and the mapping of the host's error numbers to DOS ones.
#include "platform/runtime_error.h"

#include <cerrno>
#include <utility>

#include "platform/file_system.h"

namespace platform {

// RuntimeError has no base class, so a handler for std::exception does not catch it; RunGuarded
// names the type itself.
void ThrowRuntimeError(int code, std::string place, std::string reason) {
  throw RuntimeError{code, std::move(place), std::move(reason)};
}

int DosErrorFromErrno(int err, bool writing) {
  // The kError constants share this switch with errno values, so each must differ from every errno
  // listed or the duplicate label fails to compile.
  switch (err) {
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case kErrorNotRegular:
    case kErrorForeignLink:
    case kErrorHeldElsewhere:
      return dos_error::kAccessDenied;
    case EBADF:
      return dos_error::kInvalidHandle;
    case ENOSPC:
    case EDQUOT:
      return dos_error::kDiskWrite;
    default:
      // Only unlisted numbers depend on writing: EIO gives 101 or 100, while ENOSPC gives 101
      // either way.
      return writing ? dos_error::kDiskWrite : dos_error::kDiskRead;
  }
}

std::string RuntimeErrorLine(const RuntimeError& error) {
  return "Runtime error " + std::to_string(error.code) + " at " + error.place + ".";
}

}  // namespace platform
