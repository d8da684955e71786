// Every point at which a step on the in-memory disk can crash, and the disk that crash leaves,
// for both kinds a board must come through whole: the process killed (the kernel keeps every
// write it took) and the power cut (only what was flushed stays).
#pragma once

#include <functional>
#include <vector>

#include "platform/testing/memory_file_system.h"

namespace platform::testing {

enum CrashKind { CrashKill, CrashPowerCut };
inline constexpr CrashKind kCrashKinds[] = {CrashKill, CrashPowerCut};

// "killed", "power cut": for a test's trace.
const char* CrashKindName(CrashKind kind);

// Runs step once on disk, counting the operations that change it, and gives the disk as a crash
// of `kind` leaves it just before each of them and once after the last: the first is the disk
// the step started from, the last the one it ended with. The step runs to its end; its process
// ends at each crash (MemoryFileSystem::EndProcess).
std::vector<MemoryFileSystem> CrashDisks(MemoryFileSystem& disk, CrashKind kind,
                                         const std::function<void(FileSystem&)>& step);

}  // namespace platform::testing
