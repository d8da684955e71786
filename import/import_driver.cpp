// The import driver: the steps of one run in the order they happen. A failure the run finds
// itself ends it with one line on the screen (Refuse), before any of PCBoard's files has
// changed; every change reaches the disk in the one commit at the end.
#include "import/import_driver.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "common/banner.h"
#include "common/codec.h"
#include "common/colours_and_glyphs.h"
#include "common/config_place.h"
#include "common/dates.h"
#include "common/screen.h"
#include "common/site_addends.h"
#include "common/startup.h"
#include "config/config_record.h"
#include "import/board_check.h"
#include "import/commit.h"
#include "import/import_screen.h"
#include "import/merge_rules.h"
#include "import/pcboard_dat.h"
#include "import/pcboard_files.h"
#include "import/report_file.h"
#include "import/run_lock.h"
#include "import/run_log.h"
#include "import/run_plan.h"
#include "import/transfer_file.h"
#include "import/user_file_set.h"
#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "platform/exit_status.h"

namespace talvorn {
namespace {

// The sysop's setting that lets a run go on when the "board in use" look could not be made
// completely; without it such a run is refused.
constexpr const char* kUnsureUseSetting = "TALVORN_ALLOW_UNSURE_IN_USE";

constexpr const char* kOpenFailure =
    "ERROR: While trying opening one of PCBoard files, or TALVORN database file";

const char* AddendRefusal(common::SiteAddendSource source) {
  switch (source) {
    case common::AddendsMalformed:
      return "ERROR: TALVORN.ADD must hold exactly 80 site addends, one a line";
    case common::AddendsExposed:
      return "ERROR: TALVORN.ADD is open to other users; allow its owner only (chmod 600)";
    case common::AddendsUnreadable:
      return "ERROR: TALVORN.ADD can not be read";
    case common::AddendsDangling:
      return "ERROR: TALVORN.ADD is a link that leads nowhere; nothing was changed";
    case common::AddendsNotRegular:
      return "ERROR: TALVORN.ADD is not a regular file; nothing was changed";
    default:
      return nullptr;
  }
}

// What the stderr line says of an addend file that was refused.
std::string AddendProblem(const common::SiteAddends& addends) {
  switch (addends.source) {
    case common::AddendsMalformed:
      return "does not hold exactly 80 site addends, one a line";
    case common::AddendsExposed:
      return "can be read or written by group or others";
    case common::AddendsDangling:
      return "is a symbolic link that leads nowhere";
    case common::AddendsNotRegular:
      return "is not a regular file";
    default:
      return std::strerror(addends.error);
  }
}

// What the stderr line says of a damaged user file.
const char* LoadProblemText(LoadResult result) {
  switch (result) {
    case LoadUsersPartial:
      return "ends in a partial 400-byte user record";
    case LoadInfoDamaged:
      return "has a damaged header";
    default:
      return "is too short for the information block numbers in USERS";
  }
}

// A file that cannot be opened: missing input, unless the account may not open it.
int OpenStatus(int error) {
  return error == EACCES || error == EPERM ? platform::kExitNoPermission : platform::kExitNoInput;
}

// For a relative path in a line on standard error: where it was looked for.
std::string InCurrentDirectory(const std::string& path) {
  return path.starts_with('/') ? "" : " (in the current directory)";
}

// "Q:\PCB" -> "drive Q: is not set (DOS_DRIVE_Q)": why a DOS path text resolved to nothing.
std::string UnsetDrive(const std::string& dos_path) {
  const char letter = dos_path.empty() ? '?' : dos_path[0];
  return dos_path + ": drive " + letter + ": is not set (DOS_DRIVE_" + letter + ")";
}

const char* LoadRefusal(LoadResult result) {
  switch (result) {
    case LoadUsersPartial:
      return "ERROR: USERS ends in a partial user record; nothing was changed";
    case LoadInfoDamaged:
      return "ERROR: The user information file has a damaged header; nothing was changed";
    case LoadInfoTooShort:
      return "ERROR: The user information file is too short for USERS; nothing was changed";
    default:
      return nullptr;
  }
}

class ImportRun {
 public:
  ImportRun(platform::Services& services, const ImportOptions& options, FileUseProbe* probe)
      : console_(services.console),
        files_(services.files),
        system_(services.system),
        options_(options),
        probe_(probe),
        dry_run_(options.mode == ModeDryRun) {
    if (dry_run_ || options.report_path) plan_.emplace();
  }
  void Run();
  const platform::RunOutcome& outcome() const { return outcome_; }

 private:
  // A host path for a DOS-side path text; nullopt when its drive is not set.
  std::optional<std::string> Resolve(const std::string& dos_path) {
    return platform::ResolveDosPath(dos_path, system_, files_);
  }
  // Ends the run as a failure it found itself: the screen line (light red, or in the colours in
  // force when plain), the exit status and the line for standard error. Always false, so that a
  // step can end with "return Refuse(...)".
  bool Refuse(int status, const std::string& line, std::string diagnostic = {}, bool plain = false);
  bool ReadConfiguration();
  bool TakeSiteAddend();
  bool RefusePcboardDat(const PcboardDatMiss& miss);
  bool CheckLogPlace(const std::optional<std::string>& log_path);
  bool RefuseUnopenable(const std::optional<std::string>& transfer_path,
                        const platform::ByteFile& transfer_file, const PcboardDat& dat,
                        const UserFilePaths& paths);
  bool PrepareBoard(const UserFilePaths& paths);
  bool BoardInUse(const UserFilePaths& paths);
  // False (refused) when the look for other holders could not be made completely, unless the
  // sysop's setting asks to go on; then a warning, once.
  bool UnsureOfUseAllowed();
  void Commit(const PcboardImage& image);
  // The real file of each role, as the journal names them.
  RolePaths Roles() const;
  // The undo record and journal are made for USERS's owner, with no wider mode than USERS's.
  platform::FileInfo UsersInfo();
  void Undo(const UserFilePaths& paths, const std::optional<std::string>& log_path);
  void CheckBoardOnly(const UserFilePaths& paths);
  bool OpenReport(const std::optional<std::string>& transfer_path,
                  const std::optional<std::string>& log_path);
  PlanHead MakePlanHead(const PcboardImage& image, std::uint32_t users_before,
                        const std::optional<std::string>& transfer_path,
                        const std::optional<std::string>& log_path);

  platform::Console& console_;
  platform::FileSystem& files_;
  platform::System& system_;
  const ImportOptions& options_;
  FileUseProbe* probe_;
  platform::RunOutcome outcome_;
  common::ConfigPlace config_place_;
  talvcfg::ConfigRecord config_;
  std::uint32_t site_addend_ = 0;
  std::string journal_directory_;
  UserFilePaths targets_;  // the real files behind the paths, resolved once
  std::optional<RunLock> lock_;
  // A dry run makes every decision and writes nothing: no PCBoard file, no log, no journal.
  bool dry_run_ = false;
  std::optional<RunPlan> plan_;  // for --dry-run and --report
  std::optional<ReportFile> report_;
  bool warned_unsure_ = false;
};

bool ImportRun::Refuse(int status, const std::string& line, std::string diagnostic, bool plain) {
  if (plain) {
    console_.WriteLine(line);
  } else {
    ErrorLine(console_, line);
  }
  outcome_.exit_code = status;
  outcome_.diagnostic = std::move(diagnostic);
  return false;
}

bool ImportRun::ReadConfiguration() {
  platform::RecordFile file(files_, talvcfg::kConfigRecordSize);
  if (!file.Open(config_place_.directory + "/TALVORN.CFG", platform::OpenRead)) {
    const int error = file.open_error();
    return Refuse(error == ENOENT || error == ENOTDIR ? platform::kExitConfig : OpenStatus(error),
                  "ERROR: Can not find TALVORN.CFG",
                  common::ConfigFileDiagnostic(config_place_, "TALVORN.CFG", std::strerror(error)),
                  true);
  }
  // Whoever may write it chooses where the transfer file and the log are: only its owner and
  // the owner's group may.
  if ((file.Info().mode & 002) != 0) {
    return Refuse(
        platform::kExitConfig,
        "ERROR: TALVORN.CFG can be written by other users; refused (chmod o-w)",
        common::ConfigFileDiagnostic(config_place_, "TALVORN.CFG", "can be written by others"));
  }
  file.Read(config_.bytes());
  file.Close();
  return true;
}

bool ImportRun::TakeSiteAddend() {
  const int site = config_.SiteNumber();
  if (site < 1 || site > common::kSiteCount) {
    return Refuse(platform::kExitConfig,
                  "ERROR: The site number is not set in TALVORN.CFG; set it with TALVCFG",
                  common::ConfigFileDiagnostic(
                      config_place_, "TALVORN.CFG",
                      "site number " + std::to_string(site) + " is not one of 1..80"));
  }
  const common::SiteAddends addends =
      common::LoadSiteAddends(files_, config_place_.directory + "/TALVORN.ADD");
  // The key is in memory from here on: no core dump may hold it.
  system_.KeepOutOfCoreDumps();
  if (const char* refusal = AddendRefusal(addends.source)) {
    return Refuse(
        platform::kExitConfig, refusal,
        common::ConfigFileDiagnostic(config_place_, "TALVORN.ADD", AddendProblem(addends)));
  }
  site_addend_ = addends.table.Addend(site).value_or(0);
  return true;
}

// PCB not set, naming no PCBoard directory, or PCBOARD.DAT unopenable: one screen line for all,
// told apart on standard error.
bool ImportRun::RefusePcboardDat(const PcboardDatMiss& miss) {
  const char* line = "ERROR: SET PCB is not defined in your AUTOEXEC.BAT";
  if (!miss.path) {
    return Refuse(platform::kExitConfig, line, "PCB=" + UnsetDrive(miss.pcb.value_or("")));
  }
  const std::string failed = *miss.path + ": " + std::strerror(miss.error);
  if (!miss.pcb) {
    return Refuse(platform::kExitConfig, line,
                  "PCB is not set (it must name PCBoard's directory); tried " + failed);
  }
  platform::FileInfo directory;
  const bool directory_exists =
      files_.Stat(platform::DirectoryOf(*miss.path), &directory) == 0 && directory.is_directory;
  if (!directory_exists) {
    return Refuse(platform::kExitConfig, line,
                  failed + " (PCB=" + *miss.pcb + " names no directory)");
  }
  return Refuse(OpenStatus(miss.error), line, failed + " (PCB=" + *miss.pcb + ")");
}

// Before the first change: a log that could not be written at the end would leave the run's
// changes in no log. Its directory must exist, and a log that is there must open for writing.
bool ImportRun::CheckLogPlace(const std::optional<std::string>& log_path) {
  const char* line = "ERROR: LOG path does not exist";
  const std::string setting = " (LogPath in " + config_place_.directory + "/TALVORN.CFG)";
  if (!log_path) {
    return Refuse(platform::kExitCantCreate, line, UnsetDrive(config_.LogPath()) + setting);
  }
  const std::string directory = platform::DirectoryOf(*log_path);
  platform::FileInfo info;
  int error = files_.Stat(directory, &info);
  if (error == 0 && !info.is_directory) error = ENOTDIR;
  if (error != 0) {
    return Refuse(platform::kExitCantCreate, line,
                  directory + ": " + std::strerror(error) + setting);
  }
  if (files_.Stat(*log_path, &info) != 0) {
    // A link that leads nowhere is never followed to make the log somewhere else.
    if (files_.LinkStat(*log_path, &info) == 0 && info.is_link) {
      return Refuse(platform::kExitCantCreate, line,
                    *log_path + ": a symbolic link that leads nowhere");
    }
    return true;  // made at the end
  }
  platform::ByteFile log(files_);
  if (!log.Open(*log_path, platform::OpenReadWrite)) {
    return Refuse(platform::kExitCantCreate, line,
                  *log_path + ": " + std::strerror(log.open_error()));
  }
  log.Close();
  return true;
}

// The first of the transfer file and PCBoard's user files that did not open, and why.
bool ImportRun::RefuseUnopenable(const std::optional<std::string>& transfer_path,
                                 const platform::ByteFile& transfer_file, const PcboardDat& dat,
                                 const UserFilePaths& paths) {
  const std::string kova_path = config_.KovaPath();
  if (!transfer_path) {
    return Refuse(platform::kExitNoInput, kOpenFailure, UnsetDrive(kova_path) + " (KovaPath)");
  }
  if (!transfer_file.is_open()) {
    const int error = transfer_file.open_error();
    return Refuse(
        OpenStatus(error), kOpenFailure,
        *transfer_path + ": " + std::strerror(error) + InCurrentDirectory(*transfer_path));
  }
  struct Named {
    const std::optional<std::string>& path;
    std::string dos_text;
  };
  std::vector<Named> named = {{paths.users, dat.users_file}, {paths.info, dat.info_file}};
  for (std::size_t i = 0; i < paths.index.size(); ++i) {
    named.push_back({paths.index[i], dat.index_directory + "PCBNDX." + static_cast<char>('A' + i)});
  }
  for (const Named& file : named) {
    if (!file.path) {
      return Refuse(platform::kExitNoInput, kOpenFailure,
                    UnsetDrive(file.dos_text) + " (PCBOARD.DAT)");
    }
    platform::ByteFile probe(files_);
    if (!probe.Open(*file.path)) {
      const int error = probe.open_error();
      return Refuse(OpenStatus(error), kOpenFailure,
                    *file.path + ": " + std::strerror(error) + InCurrentDirectory(*file.path));
    }
  }
  return Refuse(platform::kExitNoInput, kOpenFailure,
                "one of PCBoard's user files could not be opened");
}

// The run lock, then whatever an interrupted run left, before anything reads the user files.
bool ImportRun::PrepareBoard(const UserFilePaths& paths) {
  if (!paths.users) return true;  // it cannot be opened either: the opening check says so
  std::string unresolved;
  const std::optional<UserFilePaths> targets = RealTargets(files_, paths, &unresolved);
  if (!targets) {
    std::string real;
    const int error = files_.RealPath(unresolved, &real);
    return Refuse(OpenStatus(error),
                  "ERROR: Can not follow " + unresolved + " to its file; nothing was changed",
                  unresolved + ": " + (error != 0 ? std::strerror(error) : "can not be followed"));
  }
  targets_ = *targets;
  journal_directory_ = platform::DirectoryOf(*targets_.users);
  lock_.emplace(files_);
  int lock_error = 0;
  // A dry run creates no lock file, but honours one that is there.
  const LockResult lock = lock_->Acquire(journal_directory_, &lock_error, !dry_run_);
  if (lock == LockBusy) {
    return Refuse(platform::kExitTempFail,
                  "ERROR: Another TALVORN is working on these PCBoard files",
                  journal_directory_ + "/" + kLockName + ": locked by another TALVORN run");
  }
  if (lock == LockRefused) {
    return Refuse(platform::kExitTempFail,
                  "ERROR: Can not take the run lock TALVORN.LCK; nothing was changed",
                  lock_->path() + ": " + platform::FileErrorText(lock_error));
  }
  // Even finishing an interrupted commit would replace files under the running board.
  if (BoardInUse(paths)) return false;
  if (dry_run_) {
    // Settling an interrupted run changes the board: only a real run does that.
    platform::FileInfo info;
    if (files_.Stat(journal_directory_ + "/" + kJournalName, &info) == 0) {
      return Refuse(platform::kExitTempFail,
                    "ERROR: TALVORN.JNL shows an interrupted run; run talvorn without --dry-run "
                    "to settle it first; nothing was changed");
    }
    return true;
  }
  const Recovery recovery =
      RecoverJournal(files_, journal_directory_, Roles(), ::geteuid(), UsersInfo().uid);
  const std::string journal = journal_directory_ + "/" + kJournalName;
  if (recovery.result == RecoveryUntrusted) {
    return Refuse(platform::kExitDataError,
                  "ERROR: TALVORN.JNL is not TALVORN's own; check the board, then remove it",
                  journal +
                      ": not a regular file owned by root, this account or USERS's owner, "
                      "or writable by others; nothing was changed");
  }
  if (recovery.result == RecoveryForeign) {
    const std::string names = RoleList(recovery.roles);
    return Refuse(platform::kExitDataError,
                  "ERROR: " + names + " changed after an interrupted run; check the board",
                  journal + ": " + names +
                      " hold changes the interrupted run did not make; nothing was rolled "
                      "back; check the board, then remove the journal");
  }
  return true;
}

// Shows the refusal when another program holds one of the board's user files open.
bool ImportRun::BoardInUse(const UserFilePaths& paths) {
  if (probe_ == nullptr) return false;
  std::vector<std::string> named;
  std::vector<std::string> targets;
  auto add = [&](const std::optional<std::string>& path, const std::optional<std::string>& real) {
    if (!path || !real) return;
    named.push_back(*path);
    targets.push_back(*real);
  };
  add(paths.users, targets_.users);
  add(paths.info, targets_.info);
  for (std::size_t i = 0; i < paths.index.size(); ++i) add(paths.index[i], targets_.index[i]);
  const std::optional<std::string> held = probe_->FirstHeldElsewhere(targets);
  if (!held) return !UnsureOfUseAllowed();
  const std::size_t at =
      static_cast<std::size_t>(std::find(targets.begin(), targets.end(), *held) - targets.begin());
  const std::string& path = at < named.size() ? named[at] : *held;
  Refuse(platform::kExitTempFail,
         "ERROR: " + path.substr(path.find_last_of('/') + 1) +
             " is in use (PCBoard running?); nothing was changed",
         path + ": open in another process");
  return true;
}

bool ImportRun::UnsureOfUseAllowed() {
  if (probe_->LastLookWasComplete()) return true;
  constexpr const char* kWhy =
      "can not tell whether another program has PCBoard's files open: no lease (not the files' "
      "owner) and the processes of other accounts are hidden";
  if (system_.Environment(kUnsureUseSetting).value_or("") != "1") {
    Refuse(platform::kExitTempFail,
           "ERROR: Can not tell whether PCBoard has its files open; nothing was changed",
           std::string(kWhy) + "; set " + kUnsureUseSetting + "=1 to go on regardless");
    return false;
  }
  if (!warned_unsure_) {
    warned_unsure_ = true;
    console_.TextColor(14);
    console_.WriteLine("WARNING: Can not tell whether PCBoard has its files open; going on");
    console_.TextColor(7);
    if (!outcome_.diagnostic.empty()) outcome_.diagnostic += '\n';
    outcome_.diagnostic +=
        std::string("warning: ") + kWhy + "; going on as " + kUnsureUseSetting + "=1 asks";
  }
  return true;
}

void ImportRun::Commit(const PcboardImage& image) {
  CommitInPlace(files_, journal_directory_, image.Changes(), Roles(), RecordLike(UsersInfo()));
}

RolePaths ImportRun::Roles() const {
  RolePaths roles;
  roles[RoleUsers] = targets_.users;
  roles[RoleInfo] = targets_.info;
  for (std::size_t i = 0; i < targets_.index.size(); ++i) roles[RoleIndexA + i] = targets_.index[i];
  return roles;
}

platform::FileInfo ImportRun::UsersInfo() {
  platform::FileInfo info;
  if (files_.Stat(*targets_.users, &info) != 0) info.mode = 0600;
  return info;
}

// Takes the last run back when the board is exactly as that run left it.
void ImportRun::Undo(const UserFilePaths& paths, const std::optional<std::string>& log_path) {
  if (!targets_.users) {
    Refuse(platform::kExitNoInput, kOpenFailure, "USERS: its drive has no host directory");
    return;
  }
  const std::string record = journal_directory_ + "/" + kUndoName;
  const UndoCheck check =
      CheckUndo(files_, journal_directory_, Roles(), ::geteuid(), UsersInfo().uid);
  switch (check.result) {
    case UndoMissing:
      Refuse(platform::kExitNoInput, "ERROR: There is no TALVORN run to undo; nothing was changed",
             record + ": No such file or directory");
      return;
    case UndoUntrusted:
      Refuse(platform::kExitDataError,
             "ERROR: TALVORN.UND is not TALVORN's own; nothing was changed",
             record +
                 ": not a regular file owned by root, this account or USERS's owner, or "
                 "writable by others");
      return;
    case UndoDamaged:
      Refuse(platform::kExitDataError, "ERROR: TALVORN.UND is damaged; nothing was changed",
             record + ": cut short or not an undo record");
      return;
    case UndoChanged: {
      const std::string names = RoleList(check.roles);
      Refuse(platform::kExitDataError,
             "ERROR: " + names + " changed since the last run; nothing was undone",
             record + ": " + names + " no longer hold what the last run wrote");
      return;
    }
    case UndoReady:
      break;
  }
  if (BoardInUse(paths)) return;
  CommitUndo(files_, journal_directory_, check.record, Roles(), RecordLike(UsersInfo()));
  console_.WriteLine("The last TALVORN run was undone.");
  if (!AppendUndoLog(files_, system_, log_path)) {
    Refuse(platform::kExitCantCreate, "ERROR: LOG path does not exist",
           log_path.value_or(config_.LogPath()) +
               ": can not be opened or created; the run was undone, the undo is not logged");
  }
}

void ImportRun::Run() {
  common::SharedState state = common::SharedStartup(system_);
  const common::Banner banner =
      common::UnscrambleBanner(common::BuiltInBannerBlock(), state.day_first, state.random);

  console_.SetCheckBreak(false);
  // Ctrl-C does not end a run half way; SIGTERM and SIGHUP still do, and the journal takes such a
  // run back at the next start.
  std::signal(SIGINT, SIG_IGN);
  console_.ClearScreen();
  DrawTitle(console_, banner.version, common::UnscrambleText(banner.build_date),
            common::UnscrambleText(banner.third_line));
  console_.TextColor(common::kLightGrey);
  console_.TextBackground(common::kBlack);
  console_.GotoXY(1, 7);

  config_place_ = common::FindConfigPlace(system_, platform::DirectoryOf(system_.ExecutablePath()),
                                          "the directory of this program");
  if (!ReadConfiguration()) return;
  // The check and the undo need no site addend, so they never read them.
  if (options_.mode != ModeCheck && options_.mode != ModeUndo && !TakeSiteAddend()) return;

  PcboardDatMiss dat_place;
  const std::optional<PcboardDat> dat = ReadPcboardDat(system_, files_, &dat_place);
  if (!dat) {
    RefusePcboardDat(dat_place);
    return;
  }
  if (dat->users_encrypted) {
    Refuse(platform::kExitDataError,
           "ERROR: USERS is encrypted (PCBOARD.DAT line 219); TALVORN can not update it",
           *dat_place.path + ": line 219 says USERS is encrypted");
    return;
  }

  DrawSiteLine(console_, config_.SiteNumber());
  DrawWindowsNotice(console_, common::WindowsCheck());

  const std::string kova_path = config_.KovaPath();
  const std::optional<std::string> transfer_path =
      Resolve(kova_path.empty() ? "USERS.KVA" : kova_path + "\\USERS.KVA");
  const UserFilePaths paths = ResolveUserFiles(*dat, system_, files_);
  if (options_.mode == ModeCheck) {
    CheckBoardOnly(paths);
    return;
  }
  const std::string log_setting = config_.LogPath();
  const std::optional<std::string> log_path =
      Resolve(log_setting.empty() ? "TALVORN.LOG" : log_setting + "\\TALVORN.LOG");
  if (!CheckLogPlace(log_path)) return;
  if (!PrepareBoard(paths)) return;
  if (options_.mode == ModeUndo) {
    Undo(paths, log_path);
    return;
  }

  platform::ByteFile transfer_file(files_);
  OpenedUserFiles user_files(files_);
  if (!transfer_path || !transfer_file.Open(*transfer_path, platform::OpenRead) ||
      !user_files.Open(paths)) {
    RefuseUnopenable(transfer_path, transfer_file, *dat, paths);
    return;
  }

  TransferSource source(transfer_file);
  const HeaderCheck header =
      CheckTransferHeader(source, config_.IdentString(), banner.build_date, state.day_first);
  if (!header.accepted) {
    Refuse(platform::kExitDataError, "Incorrect TALVORN database file",
           *transfer_path + ": not a transfer file for this installation and build" +
               InCurrentDirectory(*transfer_path),
           true);
    return;
  }

  BoardHead head;
  const LoadProblem problem = user_files.Load(&head);
  // Held open no longer: the run works on the image, and a probe must not see these as holders.
  user_files.Close();
  if (problem.result == LoadIndexPartial) {
    const std::string name = std::string("PCBNDX.") + problem.index_letter;
    Refuse(platform::kExitDataError,
           "ERROR: " + name + " ends in a partial entry; nothing was changed",
           *paths.index[static_cast<std::size_t>(problem.index_letter - 'A')] +
               ": ends in a partial 27-byte entry");
    return;
  }
  if (problem.result == LoadUsersTooMany) {
    Refuse(platform::kExitDataError,
           "ERROR: USERS holds more than 65535 users; nothing was changed",
           *paths.users + ": more than 65535 records");
    return;
  }
  if (const char* refusal = LoadRefusal(problem.result)) {
    const bool users = problem.result == LoadUsersPartial;
    Refuse(platform::kExitDataError, refusal,
           (users ? *paths.users : *paths.info) + ": " + LoadProblemText(problem.result));
    return;
  }
  PcboardImage image(std::move(head));
  const std::uint32_t users_before = image.user_count();
  // The smallest user record takes 12 bytes: no more users than that can be added.
  if (header.announced > 0) {
    image.ReserveForAdds(std::min<std::uint64_t>(static_cast<std::uint64_t>(header.announced),
                                                 source.remaining() / 12));
  }

  console_.GotoXY(15, 12);
  console_.Write("Convering KOVA into BBS users database:");
  ProgressBar bar(console_, header.announced);
  bar.DrawEmpty();

  const MergeContext context{config_, site_addend_, system_};
  RunCounters counters;
  TransferRecord record;
  FixedBlock fixed{};
  bool cut = false;
  RecordOutcome outcome;
  while (!source.AtEnd()) {
    bar.Draw(counters.read);
    if (!source.ReadTransferRecord(common::kFixedBlockSize, &record, fixed)) {
      cut = true;
      break;
    }
    ++counters.read;
    const ApplyResult applied = ApplyTransferRecord(context, image, TransferFieldText(record, 1),
                                                    fixed, counters, plan_ ? &outcome : nullptr);
    if (plan_) plan_->Add(outcome);
    if (applied == ApplyUsersFull) {
      console_.GotoXY(1, 17);
      Refuse(platform::kExitDataError,
             "ERROR: USERS can hold no more than 65535 users; nothing was changed",
             *paths.users + ": the transfer file would take it past 65535 users");
      return;
    }
  }

  // A board started while the records were applied: nothing is replaced under it.
  const int x = console_.WhereX();
  const int y = console_.WhereY();
  console_.GotoXY(1, 17);
  if (!OpenReport(transfer_path, log_path)) return;
  if (BoardInUse(paths)) return;
  console_.GotoXY(x, y);
  // A transfer file cut inside a record is still being written, or was cut by a full disk:
  // half of it is not the day's changes, so nothing is written.
  if (cut) source.ReportCutRecord();
  if (!dry_run_) Commit(image);

  DrawSummary(console_, counters);
  std::string plan_text;
  if (plan_)
    plan_text = plan_->Text(MakePlanHead(image, users_before, transfer_path, log_path), counters);
  // The count drives only the bar, but a file that holds fewer records than it announced may
  // have lost some on the way: the sysop hears of it on the screen, in the log and on stderr.
  std::vector<std::string> notes;
  if (header.announced > 0 && counters.read < header.announced) {
    const std::string note = "WARNING: USERS.KVA announced " + std::to_string(header.announced) +
                             " users but held " + std::to_string(counters.read);
    console_.TextColor(common::kYellow);
    console_.WriteLine(note);
    console_.TextColor(common::kLightGrey);
    notes.push_back("      " + note);
    outcome_.diagnostic = *transfer_path + ": announced " + std::to_string(header.announced) +
                          " user records, held " + std::to_string(counters.read);
  }
  // A dry run leaves the log out; its place was checked before the run went on.
  if (!dry_run_ && !AppendRunLog(files_, system_, log_path, counters, notes)) {
    Refuse(platform::kExitCantCreate, "ERROR: LOG path does not exist",
           log_path.value_or(log_setting) +
               ": can not be opened or created; the board was updated, this run is not logged");
  }
  if (dry_run_) {
    console_.TextColor(common::kYellow);
    console_.WriteLine("Dry run: nothing was changed.");
    console_.TextColor(common::kLightGrey);
  }
  // The board has changed by now: the report says how, also when the log could not be written.
  if (report_) {
    report_->Append(plan_text);
  } else if (dry_run_) {
    outcome_.standard_output = plan_text;
  }
}

bool ImportRun::OpenReport(const std::optional<std::string>& transfer_path,
                           const std::optional<std::string>& log_path) {
  if (!options_.report_path) return true;
  // Appending to a file the run reads or writes (USERS, say) would damage it.
  std::vector<std::string> run_files = {config_place_.directory + "/TALVORN.CFG",
                                        config_place_.directory + "/TALVORN.ADD", *targets_.users,
                                        *targets_.info};
  run_files.push_back(journal_directory_ + "/" + kJournalName);
  run_files.push_back(journal_directory_ + "/" + kUndoName);
  run_files.push_back(journal_directory_ + "/" + kLockName);
  if (transfer_path) run_files.push_back(*transfer_path);
  if (log_path) run_files.push_back(*log_path);
  if (const std::optional<std::string> dat =
          Resolve(system_.Environment("PCB").value_or("") + "\\PCBOARD.DAT")) {
    run_files.push_back(*dat);
  }
  for (const auto& index : targets_.index) run_files.push_back(*index);
  const std::string report = RealTarget(files_, *options_.report_path);
  for (const std::string& file : run_files) {
    if (RealTarget(files_, file) != report) continue;
    return Refuse(
        platform::kExitCantCreate,
        "ERROR: Can not write the report " + *options_.report_path + "; nothing was changed",
        *options_.report_path + ": is one of the files this run reads or writes");
  }
  platform::FileInfo users;
  const std::uint32_t users_mode = files_.Stat(*targets_.users, &users) == 0 ? users.mode : 0600;
  std::string why;
  report_.emplace(files_);
  if (report_->Open(*options_.report_path, users_mode, &why)) return true;
  report_.reset();
  return Refuse(
      platform::kExitCantCreate,
      "ERROR: Can not write the report " + *options_.report_path + "; nothing was changed",
      *options_.report_path + ": " + why);
}

PlanHead ImportRun::MakePlanHead(const PcboardImage& image, std::uint32_t users_before,
                                 const std::optional<std::string>& transfer_path,
                                 const std::optional<std::string>& log_path) {
  PlanHead head;
  head.today = common::PackedToDateText(common::TodayPacked(system_));
  const std::string& config_directory = config_place_.directory;
  auto real = [this](const std::string& path) { return RealTarget(files_, path); };
  head.reads.push_back(real(config_directory + "/TALVORN.CFG"));
  platform::FileInfo info;
  if (files_.Stat(config_directory + "/TALVORN.ADD", &info) == 0) {
    head.reads.push_back(real(config_directory + "/TALVORN.ADD"));
  }
  const std::optional<std::string> dat =
      Resolve(system_.Environment("PCB").value_or("") + "\\PCBOARD.DAT");
  if (dat) head.reads.push_back(real(*dat));
  if (transfer_path) head.reads.push_back(real(*transfer_path));
  head.reads.push_back(*targets_.users);
  head.reads.push_back(*targets_.info);
  // The 26 index files in one line when they lie together under their own names.
  const std::string index_directory = platform::DirectoryOf(*targets_.index[0]);
  bool together = true;
  for (int i = 0; i < kIndexFileCount; ++i) {
    together = together && *targets_.index[static_cast<std::size_t>(i)] ==
                               index_directory + "/PCBNDX." + static_cast<char>('A' + i);
  }
  if (together) {
    head.reads.push_back(index_directory + "/PCBNDX.A-Z");
  } else {
    for (const auto& index : targets_.index) head.reads.push_back(*index);
  }
  if (image.users_changed()) head.writes.push_back(*targets_.users);
  if (image.info_changed()) head.writes.push_back(*targets_.info);
  for (int i = 0; i < kIndexFileCount; ++i) {
    if (image.index_changed(i)) head.writes.push_back(*targets_.index[static_cast<std::size_t>(i)]);
  }
  if (log_path) {
    // A log that is not there yet: its directory resolved, its own name as it will be made.
    const std::string name = log_path->substr(log_path->find_last_of('/') + 1);
    head.writes.push_back(files_.Stat(*log_path, &info) == 0
                              ? real(*log_path)
                              : real(platform::DirectoryOf(*log_path)) + "/" + name);
  }
  head.users_before = users_before;
  head.users_after = image.user_count();
  return head;
}

// Reads each user file once, read only, takes no lock and settles no journal: a look at the
// board as it stands, even while PCBoard runs.
void ImportRun::CheckBoardOnly(const UserFilePaths& paths) {
  console_.WriteLine("Checking the board: read only, no lock taken; it may be in use.");
  // More than the index can number is no board: it is refused from its size, before it is read.
  platform::FileInfo users_info;
  if (paths.users && files_.Stat(*paths.users, &users_info) == 0 &&
      users_info.size > std::uint64_t{kMaxUsersRecords + 1} * common::kUsersRecordSize) {
    Refuse(platform::kExitDataError, "ERROR: USERS holds more than 65535 user records",
           *paths.users + ": " + std::to_string(users_info.size) + " bytes");
    return;
  }
  // The run's own loader, opening to read only; a missing index file is a fault of the board.
  OpenedUserFiles user_files(files_);
  user_files.Open(paths, platform::OpenRead);
  if (!user_files.users_open() || !user_files.info_open()) {
    const std::optional<std::string>& missing = user_files.users_open() ? paths.info : paths.users;
    Refuse(platform::kExitNoInput, kOpenFailure,
           missing.value_or(user_files.users_open() ? "user information file" : "USERS") +
               ": can not be opened");
    return;
  }
  BoardHead head;
  user_files.Read(&head);
  user_files.Close();

  BoardCheckInput input;
  std::uint64_t entries = 0;
  for (std::size_t i = 0; i < head.index.size(); ++i) {
    input.index_missing[i] = !user_files.index_open(static_cast<int>(i));
    input.index[i] = head.index[i];
    entries += head.index[i].size() / common::kIndexEntrySize;
  }
  input.users = head.users;
  input.info_header = head.info_header;
  input.info_size = head.info_size;
  platform::FileInfo journal;
  input.journal_pending =
      files_.Stat(platform::DirectoryOf(RealTarget(files_, *paths.users)) + "/" + kJournalName,
                  &journal) == 0;
  const std::vector<std::string> findings = CheckBoard(input);

  const std::string index_directory =
      platform::DirectoryOf(RealTarget(files_, paths.index[0].value_or("PCBNDX.A")));
  const std::vector<std::string> checked = {
      RealTarget(files_, *paths.users) + " (" +
          std::to_string(head.users.size() / common::kUsersRecordSize) + " records)",
      RealTarget(files_, *paths.info) + " (" + std::to_string(head.info_size) + " bytes)",
      index_directory + "/PCBNDX.A-Z (" + std::to_string(entries) + " entries)",
  };
  outcome_.standard_output = BoardCheckReport(checked, findings);
  if (findings.empty()) {
    console_.TextColor(common::kLightGreen);
    console_.WriteLine("The board is sound.");
    console_.TextColor(common::kLightGrey);
    return;
  }
  outcome_.exit_code = platform::kExitBoardUnsound;
  ErrorLine(console_, std::to_string(findings.size()) +
                          (findings.size() == 1 ? " fault" : " faults") +
                          " found: the board is not sound (the report follows the screen)");
}

}  // namespace

platform::RunOutcome RunImport(platform::Services& services, FileUseProbe& probe,
                               const ImportOptions& options) {
  ImportRun run(services, options, &probe);
  run.Run();
  return run.outcome();
}

platform::RunOutcome RunImportWithoutUseCheck(platform::Services& services,
                                              const ImportOptions& options) {
  ImportRun run(services, options, nullptr);
  run.Run();
  return run.outcome();
}

}  // namespace talvorn
