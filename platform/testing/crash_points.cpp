// Crash points: one run of the step, a snapshot of the disk taken before each operation that
// changes it.
#include "platform/testing/crash_points.h"

#include "platform/testing/faulty_file_system.h"

namespace platform::testing {

const char* CrashKindName(CrashKind kind) { return kind == CrashKill ? "killed" : "power cut"; }

std::vector<MemoryFileSystem> CrashDisks(MemoryFileSystem& disk, CrashKind kind,
                                         const std::function<void(FileSystem&)>& step) {
  std::vector<MemoryFileSystem> disks;
  auto crash_now = [&] {
    disks.push_back(disk);
    if (kind == CrashPowerCut) {
      disks.back().PowerCut();
    } else {
      disks.back().EndProcess();
    }
  };
  FaultyFileSystem counting(disk);
  counting.only_writes = true;
  counting.on_operation = [&](std::uint64_t) { crash_now(); };
  step(counting);
  crash_now();
  return disks;
}

}  // namespace platform::testing
