// A program run in memory: the services made over the run's own parts or the test's.
#include "platform/testing/memory_run.h"

#include "platform/screen_text.h"

namespace platform::testing {

RunOutcome MemoryRun::Run(const std::string& program, const ProgramBody& body, FileSystem* on,
                          System* with) {
  Services services{console, on != nullptr ? *on : files, with != nullptr ? *with : system};
  RunOutcome outcome = RunGuarded(services, program, body);
  console.Finish();
  return outcome;
}

std::string MemoryRun::Row(int y) const { return RowText(console.memory(), y); }

std::uint8_t MemoryRun::Attr(int x, int y) const { return AttrAt(console.memory(), x, y); }

FileMap MemoryRun::Snapshot() const {
  FileMap all;
  for (const std::string& path : files.AllFiles()) all[path] = files.FileBytes(path);
  return all;
}

}  // namespace platform::testing
