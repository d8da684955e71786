// A file system that writes the name of every open into a list of events, so that a test can
// show what a run opened before or after another event (such as a change of account) it logs
// into the same list.
#pragma once

#include <string>
#include <vector>

#include "platform/testing/faulty_file_system.h"

namespace platform::testing {

class OpenLog : public FaultyFileSystem {
 public:
  OpenLog(FileSystem& inner, std::vector<std::string>& events)
      : FaultyFileSystem(inner), events_(events) {}

 protected:
  int DoOpen(const std::string& path, OpenMode mode, int* handle) override {
    events_.push_back("open " + path);
    return FaultyFileSystem::DoOpen(path, mode, handle);
  }

 private:
  std::vector<std::string>& events_;
};

}  // namespace platform::testing
