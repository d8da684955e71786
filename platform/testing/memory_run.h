// One program run in memory, as its main runs it: files in memory, a fake clock and
// environment, a screen in memory with its console, the services a driver gets. The one harness
// of the drivers' tests, the hardening tests and the fuzz targets.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/run_guarded.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/memory_display.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/scratch_dir.h"

namespace platform::testing {

class MemoryRun {
 public:
  MemoryRun() = default;
  MemoryRun(const MemoryRun&) = delete;
  MemoryRun& operator=(const MemoryRun&) = delete;

  // body as the program's main runs it (RunGuarded), then the screen finished; on `files` and
  // `system`, or on a file system or System of the test's own instead (a FaultyFileSystem over
  // files, the host's, a system with other memory figures).
  RunOutcome Run(const std::string& program, const ProgramBody& body, FileSystem* on = nullptr,
                 System* with = nullptr);
  std::string Row(int y) const;           // the text of screen row y
  std::uint8_t Attr(int x, int y) const;  // the attribute at (x, y)
  FileMap Snapshot() const;               // every file of `files`, by path

  MemoryFileSystem files;
  FakeSystem system;
  MemoryDisplay display;
  Console console{display};
};

}  // namespace platform::testing
