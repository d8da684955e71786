// The import driver: the steps of one run in the order they happen. A failure the run finds
// itself ends it with one line on the screen (Refuse), before any of PCBoard's files has
// changed; every change reaches the disk in the one commit at the end.
#include "import/import_driver.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "common/banner.h"
#include "common/codec.h"
#include "common/colours_and_glyphs.h"
#include "common/screen.h"
#include "common/site_addends.h"
#include "common/startup.h"
#include "config/config_record.h"
#include "import/commit.h"
#include "import/import_screen.h"
#include "import/merge_rules.h"
#include "import/pcboard_dat.h"
#include "import/pcboard_files.h"
#include "import/run_lock.h"
#include "import/run_log.h"
#include "import/transfer_file.h"
#include "import/user_file_set.h"
#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "platform/exit_status.h"

namespace talvorn {
namespace {

constexpr const char* kOpenFailure =
    "ERROR: While trying opening one of PCBoard files, or TALVORN database file";

const char* AddendRefusal(common::SiteAddendSource source) {
  switch (source) {
    case common::AddendsMalformed:
      return "ERROR: TALVORN.ADD must hold exactly 80 site addends, one a line";
    case common::AddendsExposed:
      return "ERROR: TALVORN.ADD can be read by other users; allow its owner only (chmod 600)";
    case common::AddendsUnreadable:
      return "ERROR: TALVORN.ADD can not be read";
    default:
      return nullptr;
  }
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
        probe_(probe) {}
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
  bool ReadConfiguration(const std::string& directory);
  bool TakeSiteAddend(const std::string& directory);
  bool PrepareBoard(const UserFilePaths& paths);
  bool BoardInUse(const UserFilePaths& paths);
  void Commit(const PcboardImage& image);

  platform::Console& console_;
  platform::FileSystem& files_;
  platform::System& system_;
  const ImportOptions& options_;
  FileUseProbe* probe_;
  platform::RunOutcome outcome_;
  talvcfg::ConfigRecord config_;
  std::uint32_t site_addend_ = 0;
  std::string journal_directory_;
  UserFilePaths targets_;  // the real files behind the paths, resolved once
  std::optional<RunLock> lock_;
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

bool ImportRun::ReadConfiguration(const std::string& directory) {
  platform::RecordFile file(files_, talvcfg::kConfigRecordSize);
  if (!file.Open(directory + "/TALVORN.CFG", platform::OpenRead)) {
    return Refuse(platform::kExitOk, "ERROR: Can not find TALVORN.CFG", {}, true);
  }
  file.Read(config_.bytes());
  file.Close();
  return true;
}

bool ImportRun::TakeSiteAddend(const std::string& directory) {
  const int site = config_.SiteNumber();
  if (site < 1 || site > common::kSiteCount) {
    return Refuse(platform::kExitOk,
                  "ERROR: The site number is not set in TALVORN.CFG; set it with TALVCFG");
  }
  const common::SiteAddends addends = common::LoadSiteAddends(files_, directory + "/TALVORN.ADD");
  if (const char* refusal = AddendRefusal(addends.source)) {
    return Refuse(platform::kExitOk, refusal);
  }
  site_addend_ = addends.table.Addend(site).value_or(0);
  return true;
}

// The run lock, then whatever an interrupted run left, before anything reads the user files.
bool ImportRun::PrepareBoard(const UserFilePaths& paths) {
  if (!paths.users) return true;  // it cannot be opened either: the opening check says so
  std::string unresolved;
  const std::optional<UserFilePaths> targets = RealTargets(files_, paths, &unresolved);
  if (!targets) {
    return Refuse(platform::kExitOk,
                  "ERROR: Can not follow " + unresolved + " to its file; nothing was changed");
  }
  targets_ = *targets;
  journal_directory_ = platform::DirectoryOf(*targets_.users);
  lock_.emplace(files_);
  if (lock_->Acquire(journal_directory_) == LockBusy) {
    return Refuse(platform::kExitOk, "ERROR: Another TALVORN is working on these PCBoard files");
  }
  // Even finishing an interrupted commit would replace files under the running board.
  if (BoardInUse(paths)) return false;
  if (RecoverInterruptedCommit(files_, journal_directory_, StaleCopyNames(targets_)) ==
      RecoveryJournalDamaged) {
    return Refuse(platform::kExitOk,
                  "ERROR: TALVORN.JNL is damaged; check the user files, then remove it");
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
  if (!held) return false;
  const std::size_t at =
      static_cast<std::size_t>(std::find(targets.begin(), targets.end(), *held) - targets.begin());
  const std::string& path = at < named.size() ? named[at] : *held;
  Refuse(platform::kExitOk, "ERROR: " + path.substr(path.find_last_of('/') + 1) +
                                " is in use (PCBoard running?); nothing was changed");
  return true;
}

void ImportRun::Commit(const PcboardImage& image) {
  std::vector<FileChange> changes;
  if (image.info_changed()) {
    const std::string& target = *targets_.info;
    changes.push_back({target, InfoCopyName(target), image.info()});
  }
  if (image.users_changed()) {
    const std::string& target = *targets_.users;
    changes.push_back({target, UsersCopyName(target), image.users()});
  }
  std::array<std::vector<std::uint8_t>, kIndexFileCount> index;
  for (int i = 0; i < kIndexFileCount; ++i) {
    if (!image.index_changed(i)) continue;
    const std::string& target = *targets_.index[static_cast<std::size_t>(i)];
    index[static_cast<std::size_t>(i)] = image.IndexBytes(i);
    changes.push_back({target, IndexCopyName(target), index[static_cast<std::size_t>(i)]});
  }
  CommitChanges(files_, journal_directory_, changes);
}

void ImportRun::Run() {
  common::SharedState state = common::SharedStartup(system_);
  const common::Banner banner =
      common::UnscrambleBanner(common::BuiltInBannerBlock(), state.day_first, state.random);

  console_.SetCheckBreak(false);
  console_.ClearScreen();
  DrawTitle(console_, banner.version, common::UnscrambleText(banner.build_date),
            common::UnscrambleText(banner.third_line));
  console_.TextColor(common::kLightGrey);
  console_.TextBackground(common::kBlack);
  console_.GotoXY(1, 7);

  const std::string program_directory = platform::DirectoryOf(system_.ExecutablePath());
  if (!ReadConfiguration(program_directory)) return;
  if (!TakeSiteAddend(program_directory)) return;

  const std::optional<PcboardDat> dat = ReadPcboardDat(system_, files_);
  if (!dat) {
    Refuse(platform::kExitOk, "ERROR: SET PCB is not defined in your AUTOEXEC.BAT");
    return;
  }
  if (dat->users_encrypted) {
    Refuse(platform::kExitOk,
           "ERROR: USERS is encrypted (PCBOARD.DAT line 219); TALVORN can not update it");
    return;
  }

  DrawSiteLine(console_, config_.SiteNumber());
  DrawWindowsNotice(console_, common::WindowsCheck());

  const std::string kova_path = config_.KovaPath();
  const std::optional<std::string> transfer_path =
      Resolve(kova_path.empty() ? "USERS.KVA" : kova_path + "\\USERS.KVA");
  const UserFilePaths paths = ResolveUserFiles(*dat, system_, files_);
  if (!PrepareBoard(paths)) return;

  platform::ByteFile transfer_file(files_);
  OpenedUserFiles user_files(files_);
  if (!transfer_path || !transfer_file.Open(*transfer_path, platform::OpenRead) ||
      !user_files.Open(paths)) {
    Refuse(platform::kExitOk, kOpenFailure);
    return;
  }

  TransferSource source(transfer_file);
  const HeaderCheck header =
      CheckTransferHeader(source, config_.IdentString(), banner.build_date, state.day_first);
  if (!header.accepted) {
    Refuse(platform::kExitOk, "Incorrect TALVORN database file", {}, true);
    return;
  }

  if (const std::optional<std::string> linked = HardLinkedFile(files_, paths)) {
    Refuse(platform::kExitOk, "ERROR: " + *linked + " has a second hard link; nothing was changed");
    return;
  }
  PcboardBytes bytes = user_files.ReadAll();
  // Held open no longer: the run works on the image, and a probe must not see these as holders.
  user_files.Close();
  const LoadProblem problem = PcboardImage::Check(bytes);
  if (problem.result == LoadIndexPartial) {
    Refuse(platform::kExitOk, std::string("ERROR: PCBNDX.") + problem.index_letter +
                                  " ends in a partial entry; nothing was changed");
    return;
  }
  if (const char* refusal = LoadRefusal(problem.result)) {
    Refuse(platform::kExitOk, refusal);
    return;
  }
  PcboardImage image(std::move(bytes));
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
  while (!source.AtEnd()) {
    bar.Draw(counters.read);
    if (!source.ReadTransferRecord(kFixedBlockSize, &record, fixed)) {
      cut = true;
      break;
    }
    ++counters.read;
    if (ApplyTransferRecord(context, image, TransferFieldText(record, 1), fixed, counters) ==
        ApplyUsersFull) {
      console_.GotoXY(1, 17);
      Refuse(platform::kExitOk,
             "ERROR: USERS can hold no more than 65535 users; nothing was changed");
      return;
    }
  }

  // A board started while the records were applied: nothing is replaced under it.
  const int x = console_.WhereX();
  const int y = console_.WhereY();
  console_.GotoXY(1, 17);
  if (BoardInUse(paths)) return;
  console_.GotoXY(x, y);
  // What was applied stays applied, also when the transfer file ends inside a record.
  Commit(image);
  if (cut) source.ReportCutRecord();

  DrawSummary(console_, counters);
  const std::string log_path = config_.LogPath();
  if (!AppendRunLog(files_, system_,
                    Resolve(log_path.empty() ? "TALVORN.LOG" : log_path + "\\TALVORN.LOG"),
                    counters)) {
    Refuse(platform::kExitOk, "ERROR: LOG path does not exist");
  }
}

}  // namespace

platform::RunOutcome RunImport(platform::Services& services, const ImportOptions& options,
                               FileUseProbe* probe) {
  if (options.mode != ModeImport || options.report_path) {
    return platform::RunOutcome{platform::kExitUsage, "this option is not built yet", {}};
  }
  ImportRun run(services, options, probe);
  run.Run();
  return run.outcome();
}

platform::RunOutcome RunImportWithUseCheck(platform::Services& services, FileUseProbe& probe,
                                           const ImportOptions& options) {
  return RunImport(services, options, &probe);
}

}  // namespace talvorn
