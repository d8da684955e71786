// The import driver: the steps of one run in the order they happen. A failure the run finds
// itself ends it with one line on the screen (Refuse), before any of PCBoard's files has
// changed; every change reaches the disk in the one commit at the end.
#include "import/import_driver.h"

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "change/commit.h"
#include "common/codec.h"
#include "common/kova_layout.h"
#include "common/screen.h"
#include "import/import_run.h"
#include "import/import_screen.h"
#include "import/run_log.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/exit_status.h"

namespace talvorn {
namespace {

// A damaged user file's refusal, naming the file; nullopt for a load that found no such damage.
std::optional<common::Refusal> LoadRefusal(pcboard::LoadResult result,
                                           const pcboard::UserFilePaths& paths) {
  const auto damaged = [](const char* line, const std::string& file, const char* problem) {
    return common::Refusal{platform::kExitDataError, line, file + ": " + problem};
  };
  switch (result) {
    case pcboard::LoadUsersPartial:
      return damaged("ERROR: USERS ends in a partial user record; nothing was changed",
                     *paths.users, "ends in a partial 400-byte user record");
    case pcboard::LoadInfoDamaged:
      return damaged("ERROR: The user information file has a damaged header; nothing was changed",
                     *paths.info, "has a damaged header");
    case pcboard::LoadInfoTooShort:
      return damaged("ERROR: The user information file is too short for USERS; nothing was changed",
                     *paths.info, "is too short for the information block numbers in USERS");
    default:
      return std::nullopt;
  }
}

}  // namespace

ImportRun::ImportRun(platform::Services& services, const ImportOptions& options,
                     platform::FileUseProbe* probe)
    : services_(services),
      console_(services.console),
      files_(services.files),
      system_(services.system),
      options_(options),
      probe_(probe),
      dry_run_(options.mode == ModeDryRun),
      transfer_file_(services.files),
      user_files_(services.files) {
  if (dry_run_ || options.report_path) plan_.emplace();
}

void ImportRun::Run() {
  ShowTitle();
  if (!ReadConfiguration()) return;
  // The check, the undo and the recovery need no site addend, so they never read them.
  const bool uses_addend = options_.mode == ModeImport || options_.mode == ModeDryRun;
  if (uses_addend && !TakeSiteAddend()) return;
  // Everything from here on is opened with the rights of the account the run acts as.
  if (!TakeBoardAccount()) return;
  if (!FindBoard()) return;
  if (options_.mode == ModeCheck) return CheckBoardOnly();
  // The recovery writes no log: it only puts back what the journal holds.
  if (options_.mode != ModeRecover && !CheckLogPlace()) return;
  if (!PrepareBoard()) return;
  if (options_.mode == ModeRecover) return ShowRecovered();
  if (options_.mode == ModeUndo) return Undo();
  if (!OpenFiles()) return;
  if (!CheckHeader()) return;
  if (!LoadBoard()) return;
  if (!ApplyRecords()) return;
  if (!WithinRemovalLimit()) return;
  if (!MayCommit()) return;
  CommitChanges();
  ShowEnd();
}

bool ImportRun::Refuse(common::Refusal refusal) {
  refusal.Show(console_);
  outcome_.exit_code = refusal.status;
  outcome_.diagnostic = std::move(refusal.diagnostic);
  return false;
}

void ImportRun::AddDiagnostic(const std::string& line) {
  if (!outcome_.diagnostic.empty()) outcome_.diagnostic += '\n';
  outcome_.diagnostic += line;
}

std::optional<std::string> ImportRun::Resolve(const std::string& dos_path) {
  return platform::ResolveDosPath(dos_path, system_, files_);
}

void ImportRun::ShowTitle() {
  state_ = common::SharedStartup(system_);
  banner_ = common::UnscrambleBanner(common::BuiltInBannerBlock(), state_.day_first, state_.random);
  console_.SetCheckBreak(false);
  // Ctrl-C does not end a run half way; SIGTERM and SIGHUP still do, and the journal takes such a
  // run back at the next start.
  std::signal(SIGINT, SIG_IGN);
#ifdef SIGBREAK  // Windows's Ctrl-Break, the same for a run
  std::signal(SIGBREAK, SIG_IGN);
#endif
  console_.ClearScreen();
  DrawTitle(console_, banner_.version, common::UnscrambleText(banner_.build_date),
            common::UnscrambleText(banner_.third_line));
  StartMessages(console_);
  config_place_ = common::FindConfigPlace(system_, platform::DirectoryOf(system_.ExecutablePath()),
                                          "the directory of this program");
}

// PCBOARD.DAT, the site line, and where the transfer file and PCBoard's user files are.
bool ImportRun::FindBoard() {
  dat_ = pcboard::ReadPcboardDat(system_, files_, &dat_place_);
  if (!dat_) return RefusePcboardDat();
  if (dat_->users_encrypted) {
    return Refuse({platform::kExitDataError,
                   "ERROR: USERS is encrypted (PCBOARD.DAT line 219); TALVORN can not update it",
                   *dat_place_.path + ": line 219 says USERS is encrypted"});
  }
  DrawSiteLine(console_, config_.SiteNumber());
  DrawWindowsNotice(console_, common::WindowsCheck(system_));
  const std::string kova_path = config_.KovaPath();
  transfer_path_ = Resolve(kova_path.empty() ? "USERS.KVA" : kova_path + "\\USERS.KVA");
  paths_ = pcboard::ResolveUserFiles(*dat_, system_, files_);
  if (options_.mode == ModeCheck) return true;
  const std::string log_setting = config_.LogPath();
  log_path_ = Resolve(log_setting.empty() ? "TALVORN.LOG" : log_setting + "\\TALVORN.LOG");
  return true;
}

bool ImportRun::OpenFiles() {
  // The user files were opened before the lock was taken, once for the whole run.
  if (!transfer_path_ || !transfer_file_.Open(*transfer_path_, platform::OpenRead) ||
      !user_files_.all_open()) {
    return RefuseUnopenable();
  }
  return true;
}

bool ImportRun::CheckHeader() {
  source_.emplace(transfer_file_);
  header_ =
      CheckTransferHeader(*source_, config_.IdentString(), banner_.build_date, state_.day_first);
  if (header_.accepted) return true;
  return Refuse({platform::kExitDataError, "Incorrect TALVORN database file",
                 *transfer_path_ + ": not a transfer file for this installation and build" +
                     InCurrentDirectory(*transfer_path_),
                 true});
}

bool ImportRun::LoadBoard() {
  pcboard::BoardHead head;
  // The files stay open to the commit: the image reads USERS's records from it, and the journal
  // and the writes go through the same handles.
  const pcboard::LoadProblem problem = user_files_.Load(&head);
  if (problem.result == pcboard::LoadIndexPartial) {
    const std::string name = std::string("PCBNDX.") + problem.index_letter;
    return Refuse({platform::kExitDataError,
                   "ERROR: " + name + " ends in a partial entry; nothing was changed",
                   *paths_.index[static_cast<std::size_t>(problem.index_letter - 'A')] +
                       ": ends in a partial 27-byte entry"});
  }
  if (problem.result == pcboard::LoadUsersTooMany) {
    return Refuse({platform::kExitDataError,
                   "ERROR: USERS holds more than 65535 users; nothing was changed",
                   *paths_.users + ": more than 65535 records"});
  }
  if (std::optional<common::Refusal> refusal = LoadRefusal(problem.result, paths_)) {
    return Refuse(std::move(*refusal));
  }
  live_before_ = head.live_users;
  image_.emplace(std::move(head));
  users_before_ = image_->user_count();
  removals_ = RemovalCount(users_before_);
  // The smallest user record takes 12 bytes: no more users than that can be added.
  if (header_.announced > 0) {
    image_->ReserveForAdds(std::min<std::uint64_t>(static_cast<std::uint64_t>(header_.announced),
                                                   source_->remaining() / 12));
  }
  return true;
}

// Every user record through the merge rules into the image, with the bar.
bool ImportRun::ApplyRecords() {
  DrawProgressHeading(console_);
  ProgressBar bar(console_, header_.announced);
  bar.DrawEmpty();
  const MergeContext context{config_, site_addend_, system_};
  TransferRecord record;
  FixedBlock fixed{};
  RecordOutcome outcome;
  while (!source_->AtEnd()) {
    bar.Draw(counters_.read);
    if (!source_->ReadTransferRecord(common::kFixedBlockSize, &record, fixed)) {
      cut_ = true;
      break;
    }
    ++counters_.read;
    const ApplyResult applied = ApplyTransferRecord(context, *image_, TransferFieldText(record, 1),
                                                    fixed, counters_, &outcome);
    if (plan_) plan_->Add(outcome);
    removals_.Add(outcome);
    if (outcome.action == OutcomeKept) {
      AddDiagnostic(*paths_.users + ": record 1 (" + platform::Cp437TextToUtf8(outcome.name) +
                    ") is the sysop's own record: transfer record " +
                    std::to_string(counters_.read) + " (status " + std::to_string(outcome.status) +
                    ") left it as it is");
    }
    if (applied == ApplyUsersFull) {
      GoToSummaryRow(console_);
      return Refuse({platform::kExitDataError,
                     "ERROR: USERS can hold no more than 65535 users; nothing was changed",
                     *paths_.users + ": the transfer file would take it past 65535 users"});
    }
  }
  return true;
}

// Every decision is made and nothing is written yet: a run over its limit ends here, having
// changed nothing; a dry run still gives its plan, so that the sysop sees who would go.
bool ImportRun::WithinRemovalLimit() {
  // A cut transfer file changes nothing anyway, and says so in its own words.
  if (!options_.max_removals || cut_) return true;
  const RemovalLimit& limit = *options_.max_removals;
  const std::uint32_t removed = removals_.count();
  if (removed <= AllowedRemovals(limit, live_before_)) return true;
  GoToSummaryRow(console_);
  // The plan goes where a dry run puts it; a --report file that can not take it is refused.
  if (dry_run_ && !OpenReport()) return false;
  const std::string of = std::to_string(removed) + " of " + std::to_string(live_before_);
  const std::string limit_text = LimitText(limit, live_before_);
  Refuse({platform::kExitDataError,
          "ERROR: The transfer file would remove " + of + " users, more than the limit " +
              limit_text + "; nothing was changed",
          *transfer_path_ + ": would mark for deletion or move to basic security " + of +
              " live users, more than " + options_.max_removals_setting + " " + limit_text +
              " allows; nothing was changed"});
  if (dry_run_) {
    const std::string plan_text = plan_->Text(MakePlanHead(), counters_);
    if (report_) {
      report_->Append(plan_text);
    } else {
      outcome_.standard_output = plan_text;
    }
  }
  return false;
}

// The report file opens, and no board started while the records were applied: nothing is
// replaced under it.
bool ImportRun::MayCommit() {
  const CursorPlace place = SaveCursor(console_);
  GoToSummaryRow(console_);
  if (!OpenReport()) return false;
  if (BoardInUse()) return false;
  RestoreCursor(console_, place);
  return true;
}

void ImportRun::CommitChanges() {
  // A transfer file cut inside a record is still being written, or was cut by a full disk:
  // half of it is not the day's changes, so nothing is written.
  if (cut_) source_->ReportCutRecord();
  // Nothing read from an index file that was cut short meanwhile reaches the board or the plan;
  // the index files are written, and may be cut back by a rollback, with no mapping of them left.
  if (dry_run_) {
    user_files_.ReleaseIndexViews();
  } else {
    const change::ChangeSet changes = image_->Changes();
    user_files_.ReleaseIndexViews();
    change::CommitInPlace(files_, journal_directory_, changes, Roles(),
                          change::RecordLike(UsersInfo()));
  }
  user_files_.Close();
}

// The summary, the short-file warning, the log and the plan.
void ImportRun::ShowEnd() {
  DrawSummary(console_, counters_);
  std::string plan_text;
  if (plan_) plan_text = plan_->Text(MakePlanHead(), counters_);
  // The count drives only the bar, but a file that holds fewer records than it announced may
  // have lost some on the way: the sysop hears of it on the screen, in the log and on stderr.
  std::vector<std::string> notes;
  if (header_.announced > 0 && counters_.read < header_.announced) {
    const std::string note = "WARNING: USERS.KVA announced " + std::to_string(header_.announced) +
                             " users but held " + std::to_string(counters_.read);
    WarningLine(console_, note);
    notes.push_back("      " + note);
    platform::Warn(services_, "warning: " + *transfer_path_ + ": announced " +
                                  std::to_string(header_.announced) + " user records, held " +
                                  std::to_string(counters_.read));
  }
  // A dry run leaves the log out; its place was checked before the run went on.
  if (!dry_run_ && !AppendRunLog(files_, system_, log_path_, counters_, notes)) {
    Refuse({platform::kExitCantCreate, "ERROR: LOG path does not exist",
            log_path_.value_or(config_.LogPath()) +
                ": can not be opened or created; the board was updated, this run is not logged"});
  }
  if (dry_run_) DrawDryRunNotice(console_);
  // The board has changed by now: the report says how, also when the log could not be written.
  if (report_) {
    report_->Append(plan_text);
  } else if (dry_run_) {
    outcome_.standard_output = plan_text;
  }
}

platform::RunOutcome RunImport(platform::Services& services, platform::FileUseProbe& probe,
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
