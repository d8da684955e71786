// The fault loop of the tests: a step tried once for each file operation it makes, that one
// failing with an errno of <cerrno> (EIO, ENOSPC), until a try gets through without meeting it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>

#include "platform/testing/faulty_file_system.h"

namespace platform::testing {

// The fault of one try: the operation it hits (counting from 1) and how.
struct Fault {
  std::uint64_t at = 1;
  int error = EIO;           // an errno: EIO, ENOSPC
  bool persistent = false;   // every operation from `at` on fails (a full disk stays full)
  bool only_writes = false;  // count only the operations that change the disk
  // Sets the fault on the file system a try runs on.
  void Arm(FaultyFileSystem& files) const;
};

// Calls try_once with the fault at 1, 2, ... (the rest as in `fault`); each try makes its own
// disk and FaultyFileSystem, arms it and returns how many operations it counted. Stops after the
// first try that counted fewer than the fault's number (nothing failed); returns how many tries
// met their fault. Tries past `limit` stop the loop too, so a step that never ends cannot hang.
int ForEachFault(const Fault& fault, const std::function<std::uint64_t(const Fault&)>& try_once,
                 std::uint64_t limit = 100000);

}  // namespace platform::testing
