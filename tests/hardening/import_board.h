// A kit installation on the host's disk and TALVORN run on it, with a fault at a chosen file
// operation: an errno once or from then on (in this process), or SIGKILL or a hook there (in a
// child process); and the checks
// of what a run may leave behind: whole, consistent user files and no copies or journal.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/installation_kit.h"
#include "platform/testing/run_program.h"

namespace hardening {

using platform::testing::FileMap;

struct Fault {
  std::uint64_t at = 0;  // the file operation (from 1); 0: none
  int error = 5;         // errno returned there (EIO); ignored when kill is set
  bool persistent = false;
  bool kill = false;             // SIGKILL at that operation instead of an error
  std::function<void()> hook{};  // run in the child at that operation instead of an error
  // Count only the operations that change the disk (create, write, flush, rename, remove...).
  bool only_writes = false;
  bool undo = false;     // talvorn --undo instead of the import
  bool recover = false;  // talvorn --recover instead of the import
};

struct ChildRun {
  bool killed = false;
  int exit_code = -1;
  std::uint64_t operations = 0;  // file operations the run made (as the fault counts them)
  std::string screen;            // the final screen as text
};

// The installation that every enumeration runs: additions, refreshes, a reset, a demotion, a
// delete mark, and records that change nothing; its USERS is reached through a symbolic link.
talvkit::Installation EnumerationBoard();

// The enumerations keep their scratch directories in memory, since they flush hundreds of files.
using platform::testing::TempDir;
constexpr TempDir::Place kScratchPlace = TempDir::kInMemory;

class ImportBoard {
 public:
  // The installation under root (made when missing), or under a fresh scratch directory.
  explicit ImportBoard(const talvkit::Installation& installation, bool users_behind_link = true,
                       const std::string& root = "");

  // One TALVORN run working in the installation's directory (in a child process when it is to be
  // killed or held at a hook). Without the transfer file the run only takes the lock and finishes
  // or clears what an earlier one left.
  ChildRun Run(const Fault& fault = {}, bool with_transfer = true) const;
  // The run in a child process, started, and waited for.
  pid_t Start(const Fault& fault = {}) const;
  ChildRun Wait(pid_t pid) const;
  // Where the runs work; the installation's root unless set.
  void set_working_directory(const std::string& directory) { working_directory_ = directory; }

  // USERS, the user information file and PCBNDX.A..Z by name (through links); a missing file is
  // absent from the map.
  FileMap UserFiles() const;
  // What is wrong with the user files as a board: missing files, partial records, unsorted or
  // stale index entries, blocks that do not exist. Empty when consistent.
  std::vector<std::string> Problems() const;
  // Files under the installation that were not there before and are not TALVORN.LCK or
  // TALVORN.LOG: copies, a journal.
  std::vector<std::string> Leftovers() const;

  const talvkit::Installation& installation() const { return installation_; }
  const talvkit::InstalledPaths& paths() const { return paths_; }
  std::string users_target() const { return users_target_; }
  const std::string& root() const { return paths_.root; }

 private:
  TempDir dir_{kScratchPlace};
  talvkit::Installation installation_;
  talvkit::InstalledPaths paths_;
  std::string users_target_;  // the real USERS
  std::string working_directory_;
  std::vector<std::string> initial_names_;
};

// "old", "new" or the names of the files that are neither (per file), against two states.
std::string WhichState(const FileMap& now, const FileMap& old_files, const FileMap& new_files);

// The upper-cased, blank-trimmed names of USERS, and how often each occurs in USERS and in the
// index.
std::map<std::string, int> UsersNameCounts(const FileMap& files);
std::map<std::string, int> IndexNameCounts(const FileMap& files);

// Line 2 of a CRLF text file (PCBOARD.DAT) made a gigabyte long, a hole on disk: a run that reads
// the file is still reading it well after it began.
void StretchLineTwo(const std::string& path);

}  // namespace hardening
