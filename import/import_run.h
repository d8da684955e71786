// One TALVORN run as an ordered list of steps (Run). Each step returns whether the run goes on;
// a step that ends the run has shown its one line through Refuse. The steps live in files of one
// purpose: the import itself (import_driver.cpp), the opening checks (opening_checks.cpp), the
// board's lock, journal and in-use look, and --recover (board_guard.cpp), --undo (undo_mode.cpp),
// --check (check_mode.cpp) and the --report/--dry-run plan (run_report.cpp). What a run holds is
// a few objects of one purpose each, in the order the run fills them: the settings, the board's
// place, its guard, the plan and report, the import's tally, and the open files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "change/board_guard.h"
#include "change/journal.h"
#include "common/banner.h"
#include "common/config_place.h"
#include "common/refusal.h"
#include "common/startup.h"
#include "config/config_record.h"
#include "import/import_options.h"
#include "import/merge_rules.h"
#include "import/removal_limit.h"
#include "import/report_file.h"
#include "import/run_plan.h"
#include "import/transfer_file.h"
#include "pcboard/pcboard_dat.h"
#include "pcboard/pcboard_files.h"
#include "pcboard/user_file_set.h"
#include "platform/dos_files.h"
#include "platform/file_use.h"
#include "platform/run_guarded.h"
#include "platform/services.h"

namespace talvorn {

// The screen line of every file that could not be opened.
inline constexpr const char* kOpenFailure =
    "ERROR: While trying opening one of PCBoard files, or TALVORN database file";

// The exit status for a file that cannot be opened: missing input, unless the account may not
// open it, or another program holds it (try again later).
int OpenStatus(int error);
// For a relative path in a line on standard error: where it was looked for.
std::string InCurrentDirectory(const std::string& path);
// "Q:\PCB" -> "Q:\PCB: drive Q: is not set (DOS_DRIVE_Q)": why a DOS path text resolved to
// nothing.
std::string UnsetDrive(const std::string& dos_path);

// What the run read before it looked at the board: the start-up's state and banner, TALVORN.CFG
// and where it lies, and the site's addend.
struct RunSettings {
  common::SharedState state;
  common::Banner banner;
  common::ConfigPlace config_place;
  talvcfg::ConfigRecord config;
  std::uint32_t site_addend = 0;
};

// Where the board's files and the run's own lie, as PCBOARD.DAT and TALVORN.CFG name them.
struct BoardPlace {
  // The path PCBOARD.DAT gives a role's file; nullopt for none.
  std::optional<std::string> NamedPath(std::uint32_t role) const;

  pcboard::PcboardDatMiss dat_place;
  std::optional<pcboard::PcboardDat> dat;
  std::optional<std::string> transfer_path;
  std::optional<std::string> log_path;
  pcboard::UserFilePaths paths;    // as PCBOARD.DAT names them
  pcboard::UserFilePaths targets;  // where the opened files lie (for the plan's head only)
  std::string journal_directory;   // beside the real USERS: the lock, the journal, the undo record
};

// The board's guard: the run lock it holds, what settling the journal did, and whether the run
// has warned that it could not tell who else holds the board's files.
struct BoardHold {
  std::optional<change::BoardGuard> guard;
  change::RecoveryResult recovery = change::RecoveryNone;
  bool warned_unsure = false;
};

// What the run gives beside the board: a dry run's or --report's plan, and the report file.
struct RunOutput {
  // A dry run makes every decision and writes nothing: no PCBoard file, no log, no journal.
  bool dry_run = false;
  std::optional<RunPlan> plan;
  std::optional<ReportFile> report;
};

// The import's decisions: the transfer file's header, the board's image with its changes, and
// the counts the summary, the removal limit and the plan's head are made of.
struct RunTally {
  HeaderCheck header;
  std::optional<pcboard::PcboardImage> image;
  std::uint32_t users_before = 0;
  std::uint32_t live_before = 0;  // users whose delete flag is not set
  RemovalCount removals;
  RunCounters counters;
  bool cut = false;  // the transfer file ends inside a user record
};

// The run's own open files: the transfer file and its reader, and PCBoard's user files, each
// opened once for the whole run.
struct RunFiles {
  explicit RunFiles(platform::FileSystem& files) : transfer_file(files), user_files(files) {}

  platform::ByteFile transfer_file;
  pcboard::OpenedUserFiles user_files;
  std::optional<TransferSource> source;
};

// The plan's head: the day, the files the run reads and writes by their real paths, and the users
// before and after (run_report.cpp).
PlanHead MakePlanHead(platform::FileSystem& files, platform::System& system,
                      const common::ConfigPlace& config_place, const BoardPlace& place,
                      const RunTally& tally);

class ImportRun {
 public:
  // Without a probe the run does not ask whether another program holds PCBoard's files.
  ImportRun(platform::Services& services, const ImportOptions& options,
            platform::FileUseProbe* probe);
  void Run();
  const platform::RunOutcome& outcome() const { return outcome_; }

 private:
  // Ends the run as a failure it found itself: shows the refusal's line and takes its exit status
  // and its line for standard error. Always false, so that a step can end with
  // "return Refuse({...})".
  bool Refuse(common::Refusal refusal);
  // One more line for standard error from a run that goes on; a refusal's line replaces them.
  void AddDiagnostic(const std::string& line);
  // A host path for a DOS-side path text; nullopt when its drive is not set.
  std::optional<std::string> Resolve(const std::string& dos_path);

  // The import, in Run's order (import_driver.cpp).
  void ShowTitle();
  bool FindBoard();
  bool OpenFiles();
  bool CheckHeader();
  bool LoadBoard();
  bool ApplyRecords();
  // False (refused, nothing written) when the run would remove more users than its limit.
  bool WithinRemovalLimit();
  bool MayCommit();
  void CommitChanges();
  void ShowEnd();

  // The opening checks (opening_checks.cpp).
  bool ReadConfiguration();
  bool TakeSiteAddend();
  bool TakeBoardAccount();
  bool RefusePcboardDat();
  bool CheckLogPlace();
  bool RefuseUnopenable();

  // The board's lock, journal and holders (board_guard.cpp).
  // The run lock, then whatever an interrupted run left, before anything reads the user files.
  bool PrepareBoard();
  // PCBoard's user files, each opened once for the whole run (links followed only when root or
  // the acting account owns them), and the journal's directory beside the real USERS.
  bool OpenBoard();
  bool TakeLock();
  // An interrupted run's journal taken back; a dry run only refuses to go on beside one.
  bool SettleJournal();
  // --recover: the line that says what the settling did (board_guard.cpp).
  void ShowRecovered();
  // True, having refused, when another program holds one of the board's user files open.
  bool BoardInUse();
  // The refusal of a run while another program holds the file at path open: false.
  bool RefuseInUse(const std::string& path);
  // False (refused) when the look for other holders could not be made completely, unless the
  // sysop's setting asks to go on; then a warning, once.
  bool UnsureOfUseAllowed();
  // The run's open file of each role, as the journal names them.
  change::RoleFiles Roles() const;
  // The undo record and journal are made for USERS's owner, with no wider mode than USERS's.
  platform::FileInfo UsersInfo();

  void Undo();            // undo_mode.cpp
  void CheckBoardOnly();  // check_mode.cpp

  // The --report file (run_report.cpp).
  bool OpenReport();

  platform::Services services_;  // for the warnings kept for standard error
  platform::Console& console_;
  platform::FileSystem& files_;
  platform::System& system_;
  const ImportOptions& options_;
  platform::FileUseProbe* probe_;
  platform::RunOutcome outcome_;
  RunSettings settings_;
  BoardPlace place_;
  BoardHold hold_;  // holds the run lock
  RunOutput output_;
  RunTally tally_;
  // Last, so that they close before the lock and the report do, as the run's own files.
  RunFiles opened_;
};

}  // namespace talvorn
