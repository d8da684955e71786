// Taking the run lock.
#include "import/run_lock.h"

#include <cerrno>

namespace talvorn {

RunLock::~RunLock() {
  if (handle_ >= 0) files_.Close(handle_);
}

LockResult RunLock::Acquire(const std::string& directory, bool may_create) {
  const std::string path = directory + "/" + kLockName;
  // An existing lock file is tried first; creation is the fallback, and only when may_create
  // allows it.
  if (files_.Open(path, platform::OpenReadWrite, &handle_) != 0 &&
      (!may_create || files_.Open(path, platform::OpenCreate, &handle_) != 0)) {
    handle_ = -1;
    return LockUnsupported;
  }
  const int error = files_.Lock(handle_);
  if (error == 0) return LockHeld;
  files_.Close(handle_);
  handle_ = -1;
  // Both codes can mean that another process holds the lock; other errors mean that locking does
  // not work here.
  return error == EAGAIN || error == EACCES ? LockBusy : LockUnsupported;
}

}  // namespace talvorn
