// The fault loop: one try a fault point.
#include "platform/testing/fault_loop.h"

namespace platform::testing {

void Fault::Arm(FaultyFileSystem& files) const {
  files.fail_at = at;
  files.error = error;
  files.persistent = persistent;
  files.only_writes = only_writes;
}

int ForEachFault(const Fault& fault, const std::function<std::uint64_t(const Fault&)>& try_once,
                 std::uint64_t limit) {
  int met = 0;
  for (Fault each = fault; each.at <= limit; ++each.at) {
    // With four operations, tries 1 to 4 each count at least their own number; try 5 counts 4,
    // which is less than 5, and ends the loop with met at 4.
    if (try_once(each) < each.at) break;
    ++met;
  }
  return met;
}

}  // namespace platform::testing
