// The run lock: a lock on TALVORN.LCK beside USERS, held for the whole run, so that a second
// TALVORN on the same board is refused instead of committing over the first one's work.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace talvorn {

inline constexpr const char* kLockName = "TALVORN.LCK";

enum LockResult {
  LockHeld,
  LockBusy,         // another run holds it
  LockUnsupported,  // no lock file could be made or locked here: the run goes on without one
};

class RunLock {
 public:
  explicit RunLock(platform::FileSystem& files) : files_(files) {}
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // may_create false: a lock file that is not there is left so (LockUnsupported), for a run that
  // must create no file.
  LockResult Acquire(const std::string& directory, bool may_create = true);

 private:
  platform::FileSystem& files_;
  int handle_ = -1;
};

}  // namespace talvorn
