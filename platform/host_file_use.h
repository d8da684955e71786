// The host's answer to "does another process hold this file open": a write lease, which the
// kernel grants only while no other descriptor of the file is open anywhere; where no lease can
// be had (not the owner, a file system without leases), every other process's descriptors under
// /proc compared by device and inode.
#pragma once

#include "platform/file_use.h"

namespace platform {

class HostFileUseProbe : public FileUseProbe {
 public:
  // A handle must be a descriptor of the host file system; the lease is asked through it.
  std::optional<std::string> FirstHeldElsewhere(const std::vector<UsedFile>& files) override;
  bool LastLookWasComplete() const override { return complete_; }

 private:
  bool complete_ = true;
};

}  // namespace platform
