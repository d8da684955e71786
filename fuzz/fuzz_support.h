// What the fuzz targets share: splitting one input into the files it stands for, and in-memory
// runs of TALVORN, TALVCFG and QUENTRIX on a small board, so that outside bytes reach the
// readers exactly as the programs feed them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "kit/installation_kit.h"
#include "platform/testing/memory_run.h"

namespace fuzzing {

using Bytes = std::vector<std::uint8_t>;

// Parts of one input are joined by this marker: "users<PART>info" -> {"users", "info"}. A marker
// the mutations break simply joins two parts.
inline constexpr std::string_view kPartMarker = "<PART>";
std::vector<Bytes> SplitParts(std::span<const std::uint8_t> data);
Bytes JoinParts(const std::vector<Bytes>& parts);

// Users and transfer records that reach every merge rule: an addition, a refresh, a reset, a
// demotion and a delete mark (the clock of the runs is 03-15-2026).
talvkit::Installation SmallBoard();

// One program run in memory. The board's files lie under /bbs; TALVORN's own directory and
// current directory are /bbs too.
class Run : public platform::testing::MemoryRun {
 public:
  Run();
  // Puts every file of the installation; returns where they are.
  const talvkit::InstalledPaths& Install(const talvkit::Installation& installation);
  // The same for SmallBoard(), its files made once per process: most of a run's cost otherwise.
  const talvkit::InstalledPaths& InstallSmallBoard();
  void Put(const std::string& path, std::span<const std::uint8_t> bytes);
  platform::RunOutcome Import();
  platform::RunOutcome Config();
  platform::RunOutcome Export();

  talvkit::InstalledPaths paths;

 private:
  platform::RunOutcome Guarded(const std::string& program, const platform::ProgramBody& body);
};

// Stops the process with a message when a property of the code under test does not hold; the
// fuzzer and the replay test both see it as a crash.
void Require(bool holds, const char* what);

}  // namespace fuzzing
