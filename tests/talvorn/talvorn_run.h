// Running the real talvorn on a kit installation in a scratch directory: the program copied
// beside TALVORN.CFG, the expected files computed by the plain per-user procedure, and the
// expected final screen.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "import/merge_rules.h"
#include "kit/installation_kit.h"
#include "pcboard/pcboard_files.h"
#include "platform/testing/run_program.h"

namespace talvorn::testing {

using platform::testing::FileMap;

struct Board {
  platform::testing::TempDir dir;
  talvkit::Installation installation;
  talvkit::InstalledPaths paths;
  std::string program;  // the copy of talvorn beside TALVORN.CFG

  explicit Board(const talvkit::Installation& setup);
  platform::testing::RunResult Run(std::map<std::string, std::string> extra_env = {},
                                   std::vector<std::string> args = {}) const;
  // Every file under the directory, by path relative to it.
  FileMap Files() const;
  // The board's user files (USERS, USERS.INF, PCBNDX.A..Z) by name.
  FileMap UserFiles() const;
};

// USERS, USERS.INF and the index files after the per-user procedure has applied every transfer
// record with today's date, and the counters.
FileMap ExpectedUserFiles(const talvkit::Installation& installation, RunCounters* counters);

// The final screen of a completed run as the headless program prints it.
std::string CompletedScreen(int site, std::int32_t announced, std::int64_t records,
                            const RunCounters& counters);

}  // namespace talvorn::testing
