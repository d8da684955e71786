// Taking the run lock.
#include "change/run_lock.h"

#include <cerrno>

namespace change {

RunLock::~RunLock() {
  if (handle_ >= 0) files_.Close(handle_);
}

LockResult RunLock::Acquire(const std::string& directory, int* error, bool may_create,
                            platform::LockKind kind) {
  path_ = directory + "/" + kLockName;
  platform::FileInfo info;
  *error = 0;
  if (!may_create && files_.LinkStat(path_, &info) == ENOENT) return LockAbsent;
  *error = files_.Open(path_, platform::OpenLockFile, &handle_);
  if (*error != 0) {
    handle_ = -1;
    return LockRefused;
  }
  *error = files_.Lock(handle_, kind);
  if (*error == 0) return LockHeld;
  files_.Close(handle_);
  handle_ = -1;
  return *error == EAGAIN ? LockBusy : LockRefused;
}

}  // namespace change
