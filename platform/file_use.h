// Whether another program holds one of PCBoard's user files open (PCBoard itself, under an
// emulator or not): replacing a file under a running board would lose what the board writes
// back. The driver asks before its first change and again just before the commit.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// A file asked about: its path, and the run's own open handle of it (-1: none), through which
// the host's probe looks at the very file the run holds, not at whatever the name now leads to.
struct UsedFile {
  std::string path;
  int handle = -1;
};

class FileUseProbe {
 public:
  virtual ~FileUseProbe() = default;
  // The path of the first file that a process other than this one has open, or nullopt. A
  // file that does not exist is never held.
  virtual std::optional<std::string> FirstHeldElsewhere(const std::vector<UsedFile>& files) = 0;
  // False when the last FirstHeldElsewhere could not look everywhere (no lease, and processes
  // of other accounts hidden from it): its "nobody" is then a guess.
  virtual bool LastLookWasComplete() const { return true; }
};

}  // namespace platform
