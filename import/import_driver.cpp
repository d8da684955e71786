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
      opened_(services.files) {
  output_.dry_run = options.mode == ModeDryRun;
  if (output_.dry_run || options.report_path) output_.plan.emplace();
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
  settings_.state = common::SharedStartup(system_);
  settings_.banner = common::UnscrambleBanner(common::BuiltInBannerBlock(),
                                              settings_.state.day_first, settings_.state.random);
  console_.SetCheckBreak(false);
  // Ctrl-C does not end a run half way; SIGTERM and SIGHUP still do, and the journal takes such a
  // run back at the next start.
  std::signal(SIGINT, SIG_IGN);
#ifdef SIGBREAK  // Windows's Ctrl-Break, the same for a run
  std::signal(SIGBREAK, SIG_IGN);
#endif
  console_.ClearScreen();
  DrawTitle(console_, settings_.banner.version, common::UnscrambleText(settings_.banner.build_date),
            common::UnscrambleText(settings_.banner.third_line));
  StartMessages(console_);
  settings_.config_place = common::FindConfigPlace(
      system_, platform::DirectoryOf(system_.ExecutablePath()), "the directory of this program");
}

// PCBOARD.DAT, the site line, and where the transfer file and PCBoard's user files are.
bool ImportRun::FindBoard() {
  place_.dat = pcboard::ReadPcboardDat(system_, files_, &place_.dat_place);
  if (!place_.dat) return RefusePcboardDat();
  if (place_.dat->users_encrypted) {
    return Refuse({platform::kExitDataError,
                   "ERROR: USERS is encrypted (PCBOARD.DAT line 219); TALVORN can not update it",
                   *place_.dat_place.path + ": line 219 says USERS is encrypted"});
  }
  DrawSiteLine(console_, settings_.config.SiteNumber());
  DrawWindowsNotice(console_, common::WindowsCheck(system_));
  const std::string kova_path = settings_.config.KovaPath();
  place_.transfer_path = Resolve(kova_path.empty() ? "USERS.KVA" : kova_path + "\\USERS.KVA");
  place_.paths = pcboard::ResolveUserFiles(*place_.dat, system_, files_);
  if (options_.mode == ModeCheck) return true;
  const std::string log_setting = settings_.config.LogPath();
  place_.log_path = Resolve(log_setting.empty() ? "TALVORN.LOG" : log_setting + "\\TALVORN.LOG");
  return true;
}

bool ImportRun::OpenFiles() {
  // The user files were opened before the lock was taken, once for the whole run.
  if (!place_.transfer_path ||
      !opened_.transfer_file.Open(*place_.transfer_path, platform::OpenRead) ||
      !opened_.user_files.all_open()) {
    return RefuseUnopenable();
  }
  return true;
}

bool ImportRun::CheckHeader() {
  opened_.source.emplace(opened_.transfer_file);
  tally_.header = CheckTransferHeader(*opened_.source, settings_.config.IdentString(),
                                      settings_.banner.build_date, settings_.state.day_first);
  if (tally_.header.accepted) return true;
  return Refuse({platform::kExitDataError, "Incorrect TALVORN database file",
                 *place_.transfer_path + ": not a transfer file for this installation and build" +
                     InCurrentDirectory(*place_.transfer_path),
                 true});
}

bool ImportRun::LoadBoard() {
  pcboard::BoardHead head;
  // The files stay open to the commit: the image reads USERS's records from it, and the journal
  // and the writes go through the same handles.
  const pcboard::LoadProblem problem = opened_.user_files.Load(&head);
  if (problem.result == pcboard::LoadIndexPartial) {
    const std::string name = std::string("PCBNDX.") + problem.index_letter;
    return Refuse({platform::kExitDataError,
                   "ERROR: " + name + " ends in a partial entry; nothing was changed",
                   *place_.paths.index[static_cast<std::size_t>(problem.index_letter - 'A')] +
                       ": ends in a partial 27-byte entry"});
  }
  if (problem.result == pcboard::LoadUsersTooMany) {
    return Refuse({platform::kExitDataError,
                   "ERROR: USERS holds more than 65535 users; nothing was changed",
                   *place_.paths.users + ": more than 65535 records"});
  }
  if (std::optional<common::Refusal> refusal = LoadRefusal(problem.result, place_.paths)) {
    return Refuse(std::move(*refusal));
  }
  tally_.live_before = head.live_users;
  tally_.image.emplace(std::move(head));
  tally_.users_before = tally_.image->user_count();
  tally_.removals = RemovalCount(tally_.users_before);
  // The smallest user record takes 12 bytes: no more users than that can be added.
  if (tally_.header.announced > 0) {
    tally_.image->ReserveForAdds(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(tally_.header.announced), opened_.source->remaining() / 12));
  }
  return true;
}

// Every user record through the merge rules into the image, with the bar.
bool ImportRun::ApplyRecords() {
  DrawProgressHeading(console_);
  ProgressBar bar(console_, tally_.header.announced);
  bar.DrawEmpty();
  const MergeContext context{settings_.config, settings_.site_addend, system_};
  TransferRecord record;
  FixedBlock fixed{};
  RecordOutcome outcome;
  while (!opened_.source->AtEnd()) {
    bar.Draw(tally_.counters.read);
    if (!opened_.source->ReadTransferRecord(common::kFixedBlockSize, &record, fixed)) {
      tally_.cut = true;
      break;
    }
    ++tally_.counters.read;
    const ApplyResult applied = ApplyTransferRecord(
        context, *tally_.image, TransferFieldText(record, 1), fixed, tally_.counters, &outcome);
    if (output_.plan) output_.plan->Add(outcome);
    tally_.removals.Add(outcome);
    if (outcome.action == OutcomeKept) {
      AddDiagnostic(*place_.paths.users + ": record 1 (" + platform::Cp437TextToUtf8(outcome.name) +
                    ") is the sysop's own record: transfer record " +
                    std::to_string(tally_.counters.read) + " (status " +
                    std::to_string(outcome.status) + ") left it as it is");
    }
    if (applied == ApplyUsersFull) {
      GoToSummaryRow(console_);
      return Refuse({platform::kExitDataError,
                     "ERROR: USERS can hold no more than 65535 users; nothing was changed",
                     *place_.paths.users + ": the transfer file would take it past 65535 users"});
    }
  }
  return true;
}

// Every decision is made and nothing is written yet: a run over its limit ends here, having
// changed nothing; a dry run still gives its plan, so that the sysop sees who would go.
bool ImportRun::WithinRemovalLimit() {
  // A cut transfer file changes nothing anyway, and says so in its own words.
  if (!options_.max_removals || tally_.cut) return true;
  const RemovalLimit& limit = *options_.max_removals;
  const std::uint32_t removed = tally_.removals.count();
  if (removed <= AllowedRemovals(limit, tally_.live_before)) return true;
  GoToSummaryRow(console_);
  // The plan goes where a dry run puts it; a --report file that can not take it is refused.
  if (output_.dry_run && !OpenReport()) return false;
  const std::string of = std::to_string(removed) + " of " + std::to_string(tally_.live_before);
  const std::string limit_text = LimitText(limit, tally_.live_before);
  Refuse({platform::kExitDataError,
          "ERROR: The transfer file would remove " + of + " users, more than the limit " +
              limit_text + "; nothing was changed",
          *place_.transfer_path + ": would mark for deletion or move to basic security " + of +
              " live users, more than " + options_.max_removals_setting + " " + limit_text +
              " allows; nothing was changed"});
  if (output_.dry_run) {
    const std::string plan_text = output_.plan->Text(
        MakePlanHead(files_, system_, settings_.config_place, place_, tally_), tally_.counters);
    if (output_.report) {
      output_.report->Append(plan_text);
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
  if (tally_.cut) opened_.source->ReportCutRecord();
  // Nothing read from an index file that was cut short meanwhile reaches the board or the plan;
  // the index files are written, and may be cut back by a rollback, with no mapping of them left.
  if (output_.dry_run) {
    opened_.user_files.ReleaseIndexViews();
  } else {
    const change::ChangeSet changes = tally_.image->Changes();
    opened_.user_files.ReleaseIndexViews();
    change::CommitInPlace(files_, place_.journal_directory, changes, Roles(),
                          change::RecordLike(UsersInfo()));
  }
  opened_.user_files.Close();
}

// The summary, the short-file warning, the log and the plan.
void ImportRun::ShowEnd() {
  DrawSummary(console_, tally_.counters);
  std::string plan_text;
  if (output_.plan)
    plan_text = output_.plan->Text(
        MakePlanHead(files_, system_, settings_.config_place, place_, tally_), tally_.counters);
  // The count drives only the bar, but a file that holds fewer records than it announced may
  // have lost some on the way: the sysop hears of it on the screen, in the log and on stderr.
  std::vector<std::string> notes;
  if (tally_.header.announced > 0 && tally_.counters.read < tally_.header.announced) {
    const std::string note = "WARNING: USERS.KVA announced " +
                             std::to_string(tally_.header.announced) + " users but held " +
                             std::to_string(tally_.counters.read);
    WarningLine(console_, note);
    notes.push_back("      " + note);
    platform::Warn(services_, "warning: " + *place_.transfer_path + ": announced " +
                                  std::to_string(tally_.header.announced) + " user records, held " +
                                  std::to_string(tally_.counters.read));
  }
  // A dry run leaves the log out; its place was checked before the run went on.
  if (!output_.dry_run && !AppendRunLog(files_, system_, place_.log_path, tally_.counters, notes)) {
    Refuse({platform::kExitCantCreate, "ERROR: LOG path does not exist",
            place_.log_path.value_or(settings_.config.LogPath()) +
                ": can not be opened or created; the board was updated, this run is not logged"});
  }
  if (output_.dry_run) DrawDryRunNotice(console_);
  // The board has changed by now: the report says how, also when the log could not be written.
  if (output_.report) {
    output_.report->Append(plan_text);
  } else if (output_.dry_run) {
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
