// The run lock: a flock(2) lock on TALVORN.LCK beside USERS, held for the whole run: exclusive for
// TALVORN, so that a second TALVORN on the same board is refused instead of committing over the
// first one's work; shared for QUENTRIX, which reads the board and must never see a commit half
// done. A wrapper's `flock TALVORN.LCK ...` takes the same lock.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace change {

inline constexpr const char* kLockName = "TALVORN.LCK";

enum LockResult {
  LockHeld,
  LockBusy,     // another run (or a wrapper) holds it, or (shared) TALVORN does
  LockRefused,  // the lock file could not be opened or locked: the run must not go on
  LockAbsent,   // no lock file, and none was to be made
};

class RunLock {
 public:
  explicit RunLock(platform::FileSystem& files) : files_(files) {}
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // The lock file is opened without following a link found at its name, read only when it may
  // not be written; *error is the reason of a LockRefused. may_create false: a lock file that is
  // not there is left so (LockAbsent), for a run that must create no file.
  LockResult Acquire(const std::string& directory, int* error, bool may_create = true,
                     platform::LockKind kind = platform::LockExclusive);
  std::string path() const { return path_; }

 private:
  platform::FileSystem& files_;
  int handle_ = -1;
  std::string path_;
};

}  // namespace change
