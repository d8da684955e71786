// The export run, step by step in the order the operator sees it.
#include "export/export_driver.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/banner.h"
#include "common/codec.h"
#include "common/dates.h"
#include "common/refusal.h"
#include "common/run_account.h"
#include "common/screen.h"
#include "common/startup.h"
#include "common/title_and_bar.h"
#include "export/board_lock.h"
#include "export/export_entries.h"
#include "export/export_screen.h"
#include "export/kova_record.h"
#include "export/memory_budget.h"
#include "export/parallel_jobs.h"
#include "export/pcboard_entry.h"
#include "export/record_reader.h"
#include "export/user_list.h"
#include "export/user_numbers.h"
#include "platform/dos_files.h"
#include "platform/exit_status.h"
#include "platform/replace_file.h"

namespace quentrix {
namespace {

// A file bar kept up as the records are read. Its cells are worked out only at the positions
// where their number grows, not for every record.
class FileBarProgress {
 public:
  FileBarProgress(platform::Console& console, int row, std::uint64_t records)
      : bar_(console, row), records_(records) {}
  // Before the record at `position` (counted from 0) is read.
  void Before(std::uint64_t position) {
    if (position < next_) return;
    const int cells =
        common::BarCells(static_cast<std::int64_t>(position), static_cast<std::int64_t>(records_));
    bar_.Show(cells);
    // The first position with more cells: ceil((cells + 1) x (records - 1) / 50).
    next_ =
        records_ <= 1 || cells >= common::kBarCells
            ? std::numeric_limits<std::uint64_t>::max()
            : ((static_cast<std::uint64_t>(cells) + 1) * (records_ - 1) + common::kBarCells - 1) /
                  common::kBarCells;
  }

 private:
  common::Bar bar_;
  std::uint64_t records_;
  std::uint64_t next_ = 0;
};

// Every record of USERS.KDB into the list, its user number held; a file that does not open is
// an empty database. Gives the file's record count (0 when it did not open). The file stays
// open: the merge reads its records again where they lie.
std::uint64_t LoadKovaDatabase(platform::Services& services, platform::ByteFile& file,
                               UserList& list, ExportEntries& entries, UserNumbers& numbers,
                               MemoryGauge& gauge) {
  if (!file.Open(kKovaDatabaseName, platform::OpenRead)) return 0;
  RecordReader reader(file, common::kKovaRecordSize);
  const std::uint64_t records = reader.records();
  // When the KOVA records alone exceed the budget, the check after the load must fail: they
  // are then read (for the bar, and a partial record's report) but not held, so that a database
  // too large for memory ends with the budget's message, not with the heap exhausted.
  const bool hold = BudgetFits(records, 0, gauge.free_at_start());
  if (hold && services.system.AddressSpaceRoom() == std::numeric_limits<std::int64_t>::max()) {
    reader.UseMapping(entries.MapKovaEarly(file, records));
  }
  FileBarProgress bar(services.console, kKovaBarRow, records);
  while (!reader.AtEnd()) {
    const std::uint64_t position = reader.position();
    bar.Before(position);
    const auto bytes = reader.Next();
    gauge.AfterAllocation(position + 1 == records);
    if (!hold) continue;
    list.Add(KovaRecordName(bytes));
    numbers.Hold(static_cast<std::int32_t>(
        common::UnscrambleNumber<4>(bytes.subspan<common::kova_offset::UserNumber, 4>())));
  }
  return records;
}

// Every USERS record as a new entry, with a user number no other entry holds.
void LoadPcbUsers(platform::Services& services, RecordReader& reader, UserList& list,
                  ExportEntries& entries, UserNumbers& numbers, MemoryGauge& gauge,
                  common::Random& random) {
  const std::uint64_t records = reader.records();
  FileBarProgress bar(services.console, kPcbBarRow, records);
  common::DayCache today;
  while (!reader.AtEnd()) {
    const std::uint64_t position = reader.position();
    bar.Before(position);
    const auto bytes = reader.Next();
    list.Add(PcbUserName(bytes.first<common::kUsersRecordSize>()));
    gauge.AfterAllocation(position + 1 == records);
    // The clock is read for every user, so that a run past midnight dates the later ones anew.
    entries.AddPcbUser(numbers.DrawNew(random), today.For(services.system.Now()));
  }
}

// What the merge allocates from here on, with room to spare: the list while it settles every
// user and a new user number for each PCBoard user (4 bytes), with 8 MiB for the allocator's
// rounding.
std::int64_t HeapStillToHold(std::uint64_t kova_records, std::uint64_t pcb_records) {
  const double bytes = UserList::SettleBytes(static_cast<double>(kova_records + pcb_records)) +
                       4 * static_cast<double>(pcb_records) + (8 << 20);
  return bytes > 1e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(bytes);
}

// Address space a thread takes for its stack, at most, with room to spare.
constexpr std::int64_t kThreadRoom = std::int64_t{16} << 20;

// Threads for settling the list: one for each core the run may use, as far as an address-space
// limit leaves each its stack beside what the list still allocates.
int MergeThreads(platform::System& system, std::size_t users) {
  const int cores = std::max(1, system.Processors());
  const std::int64_t room = system.AddressSpaceRoom();
  if (room == std::numeric_limits<std::int64_t>::max()) return cores;
  const double spare =
      static_cast<double>(room) - UserList::SettleBytes(static_cast<double>(users)) - (8 << 20);
  if (spare < static_cast<double>(kThreadRoom)) return 1;
  return static_cast<int>(std::min<double>(cores, 1 + spare / static_cast<double>(kThreadRoom)));
}

// "USERS.KDB and USERS: not enough memory: 1000 users need 45000 bytes, 40000 are free"
std::string MemoryShortDiagnostic(std::uint64_t kova_records, std::uint64_t pcb_records,
                                  std::int64_t free_at_start) {
  const std::uint64_t users = kova_records + pcb_records;
  return std::string(kova_records > 0 ? std::string(kKovaDatabaseName) + " and " : "") +
         kPcbUsersName + ": not enough memory: " + std::to_string(users) + " users need " +
         std::to_string(users * static_cast<std::uint64_t>(kBytesPerUser)) + " bytes, " +
         std::to_string(std::max<std::int64_t>(0, free_at_start)) + " are free";
}

// USERS.NEW is only ever replaced by renaming a new file over the name: never emptied or
// written in place, so a link or a second hard link found there (of USERS.KDB, of a file
// outside the directory) is replaced as a name and what it leads to keeps its data.
void ReplaceNewDatabase(platform::FileSystem& files, const platform::ContentProducer& produce) {
  // A copy under our temporary name can only be left by a run cut off before its rename; it
  // would block the exclusive create of every run after it.
  files.Remove(std::string(kNewDatabaseName) + kNewDatabaseTempSuffix);
  platform::ReplaceFile(files, kNewDatabaseName, produce, kNewDatabaseTempSuffix,
                        platform::ReplaceName);
}

// Records a thread makes of a piece at the least: fewer are not worth its wake-up. A piece of
// 256 KiB holds about 5,000.
constexpr std::size_t kRecordsPerThread = 1024;
constexpr int kWriteThreads = 4;

// The list in key order as KOVA user records, put in place of the empty USERS.NEW at once; each
// piece is made on up to `threads` threads where the inputs are mapped.
void WriteNewDatabase(platform::FileSystem& files, const UserList& list, ExportEntries& entries,
                      int threads) {
  JobPool pool(entries.SharedByThreads() && list.size() >= 16 * kRecordsPerThread
                   ? std::min(threads, kWriteThreads)
                   : 1);
  std::size_t written = 0;
  ReplaceNewDatabase(files, [&list, &entries, &written, &pool](std::span<std::uint8_t> chunk) {
    const std::size_t records =
        std::min(list.size() - written, chunk.size() / common::kKovaRecordSize);
    const std::size_t jobs = std::clamp<std::size_t>(records / kRecordsPerThread, 1,
                                                     static_cast<std::size_t>(pool.threads()));
    pool.Run(jobs, [&](std::size_t job) {
      const std::size_t first = records * job / jobs;
      const std::size_t end = records * (job + 1) / jobs;
      entries.WriteRecords(
          list, written + first,
          chunk.subspan(first * common::kKovaRecordSize, (end - first) * common::kKovaRecordSize));
    });
    // Before the chunk goes out: a cut input is never renamed into place as USERS.NEW.
    entries.CheckMappings();
    written += records;
    return records * common::kKovaRecordSize;
  });
}

// One export as an ordered list of steps (Run). Each step that can end the run returns whether
// it goes on; one that ends it has shown its line on the message row through Refuse.
class ExportRun {
 public:
  explicit ExportRun(platform::Services& services)
      : services_(services),
        console_(services.console),
        shared_(common::SharedStartup(services.system)),
        memory_bar_(console_, kMemoryBarRow),
        gauge_(services.system, [this](int cells) { memory_bar_.Show(cells); }),
        kova_(services.files),
        users_(services.files) {}
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;

  void Run();
  const platform::RunOutcome& outcome() const { return outcome_; }

 private:
  // Ends the run as a failure it found itself, its line on the message row. Always false.
  bool Refuse(const common::Refusal& refusal);

  void ShowTitle();
  // Started as root, the run acts as the owner of USERS (or the account TALVORN_USER names)
  // before it opens any of its three files.
  bool TakeBoardAccount();
  // The run lock, held shared until the run's files are closed.
  bool LockBoard();
  void LoadKova();
  void EmptyNewDatabase();
  bool OpenUsers();
  // Merges and writes USERS.NEW when the budget allows, and says how it went.
  void ConvertUsers();
  // The users converted from USERS.KDB.
  std::int64_t MergeAndWrite(RecordReader& reader);
  void ShowConverted(bool memory_fits, std::int64_t converted);

  platform::Services& services_;
  platform::Console& console_;
  common::SharedState shared_;
  common::Bar memory_bar_;
  // Its free memory at start is read before the title is drawn or the account is taken.
  MemoryGauge gauge_;
  UserList list_;
  UserNumbers numbers_;
  // Held until the run's files are closed: declared before them.
  std::optional<change::BoardGuard> guard_;
  platform::ByteFile kova_;
  // Before the entries, which may hold views of both files until they go.
  platform::ByteFile users_;
  ExportEntries entries_;
  std::uint64_t kova_records_ = 0;
  platform::RunOutcome outcome_;
};

void ExportRun::Run() {
  ShowTitle();
  // The account first: the lock and the journal's look are the first files the run opens.
  if (!TakeBoardAccount()) return;
  if (!LockBoard()) return;
  LoadKova();
  EmptyNewDatabase();
  if (!OpenUsers()) return;
  ConvertUsers();
}

bool ExportRun::Refuse(const common::Refusal& refusal) {
  console_.GotoXY(1, kMessageRow);
  refusal.Show(console_);
  outcome_ = refusal.Outcome();
  return false;
}

void ExportRun::ShowTitle() {
  console_.SetCheckBreak(false);
  console_.ClearScreen();
  const common::Banner banner =
      common::UnscrambleBanner(common::BuiltInBannerBlock(), shared_.day_first, shared_.random);
  DrawExportScreen(console_,
                   {"QUENTRIX-Converts PCBoard users database into KOVA - " + banner.version,
                    "Last Compiled: " + common::UnscrambleText(banner.build_date),
                    common::UnscrambleText(banner.third_line)});
}

bool ExportRun::TakeBoardAccount() {
  const common::RunAccount account = common::ActAsBoardOwner(services_.system, kPcbUsersName);
  const std::string diagnostic = common::RunAccountDiagnostic(account, kPcbUsersName);
  switch (account.result) {
    case common::RunAccountUnknown:
      return Refuse({platform::kExitConfig,
                     "ERROR: TALVORN_USER names no account; nothing was changed", diagnostic});
    case common::RunAccountNoOwner:
      return Refuse({platform::kExitNoPermission,
                     "ERROR: Can not find the owner of USERS; nothing was changed", diagnostic});
    case common::RunAccountFailed:
      return Refuse({platform::kExitNoPermission,
                     "ERROR: Can not take the account of the owner of USERS; nothing was changed",
                     diagnostic});
    default:
      return true;
  }
}

bool ExportRun::LockBoard() {
  if (const std::optional<common::Refusal> refusal = GuardBoard(services_, guard_)) {
    return Refuse(*refusal);
  }
  return true;
}

void ExportRun::LoadKova() {
  kova_records_ = LoadKovaDatabase(services_, kova_, list_, entries_, numbers_, gauge_);
  entries_.CheckMappings();
}

void ExportRun::EmptyNewDatabase() {
  console_.GotoXY(1, kMessageRow);
  ReplaceNewDatabase(services_.files, [](std::span<std::uint8_t>) { return std::size_t{0}; });
}

bool ExportRun::OpenUsers() {
  if (users_.Open(kPcbUsersName, platform::OpenRead)) return true;
  return Refuse({platform::kExitNoInput, "ERROR: Can not find the file USERS .",
                 std::string(kPcbUsersName) + ": " + platform::FileErrorText(users_.open_error())});
}

void ExportRun::ConvertUsers() {
  RecordReader reader(users_, common::kUsersRecordSize);
  std::int64_t converted = 0;
  const bool memory_fits = BudgetFits(kova_records_, reader.records(), gauge_.free_at_start());
  if (memory_fits) {
    converted = MergeAndWrite(reader);
  } else {
    list_.Free();
    outcome_ = {platform::kExitUnavailable,
                MemoryShortDiagnostic(kova_records_, reader.records(), gauge_.free_at_start()),
                {}};
  }
  ShowConverted(memory_fits, converted);
  users_.Close();
}

std::int64_t ExportRun::MergeAndWrite(RecordReader& reader) {
  const std::uint64_t users_records = reader.records();
  reader.UseMapping(entries_.Begin(kova_.is_open() ? &kova_ : nullptr, kova_records_, users_,
                                   users_records, services_.system.AddressSpaceRoom(),
                                   HeapStillToHold(kova_records_, users_records)));
  LoadPcbUsers(services_, reader, list_, entries_, numbers_, gauge_, shared_.random);
  entries_.CheckMappings();
  const int threads = MergeThreads(services_.system, list_.added());
  list_.Settle(entries_, threads);
  const auto converted =
      static_cast<std::int64_t>(list_.KeptFrom(static_cast<std::uint32_t>(kova_records_)));
  WriteNewDatabase(services_.files, list_, entries_, threads);
  list_.Free();
  return converted;
}

void ExportRun::ShowConverted(bool memory_fits, std::int64_t converted) {
  console_.GotoXY(1, kMessageRow);
  if (memory_fits) {
    console_.WriteLine("Done!");
  } else {
    common::ErrorLine(console_, "Sorry, not enough memory memory");
  }
  console_.Write(std::to_string(converted) + " users were converted.");
  console_.WriteLine();
}

}  // namespace

platform::RunOutcome RunExport(platform::Services& services) {
  ExportRun run(services);
  run.Run();
  common::SetCursorShape(services.console, 8, 9);
  return run.outcome();
}

}  // namespace quentrix
