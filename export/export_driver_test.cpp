// Whole export runs in memory: the screen rows and colours, USERS.NEW byte for byte, the budget,
// the bars and every failure path, with the files, the clock and free memory as fakes.
#include "export/export_driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <random>
#include <set>

#include "common/accounts.h"
#include "common/codec.h"
#include "export/export_screen.h"
#include "export/testing/quentrix_fixtures.h"
#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/run_guarded.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/fault_loop.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_display.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/memory_run.h"
#include "platform/testing/open_log.h"
#include "platform/testing/screen_text.h"
#include "quentrix_title_settings.h"

namespace quentrix {
namespace {

using namespace quentrix::testing;

// The scripted clock's day as the database stores it: year and month-day are each written
// backwards, so 2005 gives 5002 and 0102 gives 2010. It must match the `now` set in ExportRun
// below, because the driver dates each new user from that clock.
constexpr std::int32_t kToday = 50022010;  // 01-02-2005

// Free memory as a script of figures, the last one repeated.
class ScriptedSystem : public platform::testing::FakeSystem {
 public:
  // Must hold at least one figure when FreeMemory is called: front() of an empty deque is
  // undefined. The ExportRun constructor supplies a default.
  std::deque<std::int64_t> figures;
  std::int64_t FreeMemory() override {
    // The first figure goes to the gauge, which the driver builds before it draws the title, so it
    // serves as the free memory at start. Later figures answer the readings made during the loads.
    const std::int64_t figure = figures.front();
    if (figures.size() > 1) figures.pop_front();
    return figure;
  }
};

// QUENTRIX in memory, on `memory` or another file system, with free memory as a script.
struct ExportRun : platform::testing::MemoryRun {
  // With no argument the run works on its own in-memory files. With another file system given,
  // `memory` is not what the run writes to, so such a test must check the store it passed in. `on`
  // is not owned and must outlive the run.
  explicit ExportRun(platform::FileSystem* use_files = nullptr) : memory(files), on(use_files) {
    // A fixed time matters beyond the dates: the random draws are seeded from the clock, so two
    // runs over the same input give the same new user numbers.
    scripted.now = {2005, 1, 2, 0, 10, 30, 15, 42};
    // 64 MiB in a single repeated figure: the budget passes for the small fixtures, and the memory
    // bar stays at 0 because nothing ever seems to be in use.
    scripted.figures = {64 << 20};
  }
  platform::RunOutcome Go() { return Run("quentrix", RunExport, on, &scripted); }

  platform::testing::MemoryFileSystem& memory;
  platform::FileSystem* on;
  ScriptedSystem scripted;
};

// These come from the build's own title settings, so the expected title follows a new version or
// date without an edit here.
const std::string kVersion = SUITE_VERSION_TEXT;
const std::string kShownDate = DayFirst(SUITE_BUILD_DATE);
const std::string kThirdLine = SUITE_BANNER_LINE;

// The three numbers are the filled cells of the memory, KOVA and PCBoard bars, from 0 to 50. Of
// `lines`, the second lands on row 17, the message row, and the third on row 18.
ScreenRows Expected(int memory, int kova, int pcb, const std::vector<std::string>& lines) {
  return ExpectedScreen(kVersion, kShownDate, kThirdLine, memory, kova, pcb, lines);
}

// Compares the whole 25-row screen, so stray text on a row no test names also fails. EXPECT rather
// than ASSERT lets one run report each row that differs.
void ExpectRows(const ExportRun& run, const ScreenRows& expected) {
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(expected.Row(y), run.Row(y)) << "row " << y;
}

// Two KOVA records (one with a long stored name and a dirty tail) and four PCBoard users, of
// which one is a KOVA user in other letter case and one repeats an earlier PCBoard name.
void PutMergeFixture(platform::testing::MemoryFileSystem& files) {
  // Stored out of key order, Zoe before adams, so a database that was merely copied would not
  // pass. The stated name length of 40 exceeds what the record keeps: the name comes out cut to 25
  // characters.
  files.PutFile(kKovaDatabaseName,
                Join({KovaRecord({.name = "Zoe Long Name Of Thirty Two Chars",
                                  .name_length = 40,
                                  .tail = 0x5A,
                                  .date_added = 59915110,
                                  .expiry = 21001,
                                  .number = {1, 2, 3, 4},
                                  .level = 0x1234,
                                  .status = 9}),
                      KovaRecord({.name = "adams", .tail = 0x77, .date_added = -1, .status = 2})}));
  // The order matters: numbers are drawn in USERS order, so JOHN gets the first draw, and of the
  // two spellings of his name the first one's fields are kept.
  files.PutFile(
      kPcbUsersName,
      Join({PcbUserRecord(
                {.name = "JOHN  SMITH", .expiry = "050101", .level = 40, .expired_level = 20}),
            PcbUserRecord({.name = "ADAMS"}),
            PcbUserRecord({.name = "MARY-ANN O'NEIL", .expiry = "991231", .delete_flag = 'Y'}),
            PcbUserRecord({.name = "john  smith"})}));
}

// Follows one normal run from the screen to the bytes. Six records go in and four come out: ADAMS
// yields to the KOVA record and the second john to the first, which leaves 2 converted users.
TEST(ExportDriver, MergeRunShowsItsScreenAndWritesTheSortedDatabase) {
  ExportRun run;
  PutMergeFixture(run.memory);
  const Bytes users_before = run.memory.FileBytes(kPcbUsersName);
  const Bytes kova_before = run.memory.FileBytes(kKovaDatabaseName);
  ASSERT_EQ(0, run.Go().exit_code);

  // Both file bars reach 50 because the last record's position counts as full. With two KOVA
  // records, position 0 shows 0 cells and position 1 shows 50.
  ExpectRows(run, Expected(0, 50, 50, {"Processing...", "Done!", "2 users were converted."}));
  EXPECT_EQ(0x19, run.Attr(5, 1));  // box: light blue on blue
  EXPECT_EQ(0x19, run.Attr(75, 5));
  EXPECT_EQ(0x1F, run.Attr(Centred(kThirdLine), 4));  // title: white on blue
  EXPECT_EQ(0x07, run.Attr(15, 7));
  EXPECT_EQ(0x07, run.Attr(15, 11));
  EXPECT_EQ(0x07, run.Attr(1, 17));
  // RunExport sets this shape after Run returns, whether the export succeeded or was refused.
  EXPECT_EQ(8, run.console.cursor().shape_start);
  EXPECT_EQ(9, run.console.cursor().shape_end);

  const Bytes out = run.memory.FileBytes(kNewDatabaseName);
  ASSERT_EQ(4u * 51, out.size());
  // Records are 51 bytes with no header or separator, so record i starts at i * 51.
  auto record = [&out](int i) { return Bytes(out.begin() + i * 51, out.begin() + (i + 1) * 51); };
  // The KOVA side wins the clash with ADAMS: its odd date of -1 and status 2 survive. The filler
  // 0x77 after the name does not, since records are written afresh.
  EXPECT_EQ(KovaRecord({.name = "adams", .date_added = -1, .status = 2}), record(0));
  // Made from PCBoard: the number is new, so it is checked apart.
  Bytes john = record(1);
  Bytes mary = record(2);
  for (Bytes* made : {&john, &mary}) {
    // The user number is the four bytes at offset 44 and is stored scrambled, so it must be
    // unscrambled before its range can be checked.
    const std::uint32_t number =
        common::UnscrambleNumber<4>(std::span<const std::uint8_t, 4>(made->data() + 44, 4));
    EXPECT_GE(number, 1000000u);
    EXPECT_LE(number, 1999999u);
    // Blanked so that the remaining bytes can be compared with an expected record whose number is
    // empty.
    std::fill_n(made->begin() + 44, 4, 0);
  }
  // His expiry, 2005-01-01, is one day before the scripted clock, so the expired level 20 is
  // expected and not the regular 40.
  EXPECT_EQ(KovaRecord({.name = "John  smith",
                        .date_added = kToday,
                        .expiry = 50021010,
                        .number = {},
                        .level = 20,
                        .status = 1}),
            john);
  EXPECT_EQ(KovaRecord({.name = "Mary-Ann O'Neil",
                        .date_added = kToday,
                        .expiry = 99911321,
                        .number = {},
                        .level = 5,
                        .status = 5}),
            mary);
  EXPECT_EQ(KovaRecord({.name = "Zoe Long Name Of Thirty T",
                        .date_added = 59915110,
                        .expiry = 21001,
                        .number = {1, 2, 3, 4},
                        .level = 0x1234,
                        .status = 9}),
            record(3));

  EXPECT_EQ(users_before, run.memory.FileBytes(kPcbUsersName));
  EXPECT_EQ(kova_before, run.memory.FileBytes(kKovaDatabaseName));
  EXPECT_EQ((std::vector<std::string>{"/TALVORN.LCK", "/USERS", "/USERS.KDB", "/USERS.NEW"}),
            run.memory.AllFiles());
}

// The seeded generator draws for the first PCBoard user the number a KOVA record holds (as its
// 2,000,000 twin, which folds to it): that user is given another, and no two records of USERS.NEW
// share a folded number.
TEST(ExportDriver, NewUserNumbersAreNeverHeldByAnotherRecordFolded) {
  auto number_of = [](const Bytes& out, int i) {
    return static_cast<std::int32_t>(
        common::UnscrambleNumber<4>(std::span<const std::uint8_t, 4>(out.data() + i * 51 + 44, 4)));
  };
  // This trial run finds out which number John is given. It works because the second run has the
  // same clock, hence the same seed, and John is still the first user to draw.
  ExportRun first;
  PutMergeFixture(first.memory);
  ASSERT_EQ(0, first.Go().exit_code);
  const std::int32_t johns = number_of(first.memory.FileBytes(kNewDatabaseName), 1);

  ExportRun run;
  PutMergeFixture(run.memory);
  Bytes kova = run.memory.FileBytes(kKovaDatabaseName);
  // Drawn numbers lie from 1,000,000 to 1,999,999, so the twin of 1,234,567 would be 2,234,567.
  // The two differ as plain numbers and clash only once folded, which a check on raw values would
  // miss.
  const auto twin = common::ScrambleNumber<4>(static_cast<std::uint32_t>(johns + 1'000'000));
  const Bytes holder = KovaRecord({.name = "Holder", .number = twin});
  kova.insert(kova.end(), holder.begin(), holder.end());
  run.memory.PutFile(kKovaDatabaseName, kova);
  ASSERT_EQ(0, run.Go().exit_code);
  const Bytes out = run.memory.FileBytes(kNewDatabaseName);
  ASSERT_EQ(5u * 51, out.size());
  // The name begins at byte 1 of a record. Holder sorts between adams and John, which moves John
  // from index 1 to index 2.
  EXPECT_EQ("Holder", std::string(out.begin() + 51 + 1, out.begin() + 51 + 7));
  const std::int32_t johns_now = number_of(out, 2);
  EXPECT_NE(johns, johns_now);
  EXPECT_GE(johns_now, 1'000'000);
  EXPECT_LE(johns_now, 1'999'999);
  std::set<std::int32_t> folded;
  // A set drops repeats, so five folded numbers remain only if no two records share one.
  for (int i = 0; i < 5; ++i) folded.insert(common::FoldUserNumber(number_of(out, i)));
  EXPECT_EQ(5u, folded.size());
}

// The in-memory files are read, never mapped. Settled on eight threads, many names of a long
// stem in every letter case give the database of one thread, new user numbers and all: the
// clock seeds the same draws, made in the order of USERS.
TEST(ExportDriver, ReadInputsOnManyThreadsGiveTheDatabaseOfOne) {
  // A fixed seed keeps the input the same from run to run, so a failure can be repeated.
  std::mt19937 random(77);
  const auto name = [&random] {
    // Both stems agree on their first 14 letters apart from case, so comparisons have to look well
    // into the name. With at most five letters added, many names also collide.
    std::string n = random() % 2 ? "Jonathan Smitherson " : "JONATHAN smith";
    for (std::size_t i = random() % 6; i > 0; --i) {
      n += static_cast<char>((random() % 2 ? 'a' : 'A') + random() % 26);
    }
    return n;
  };
  std::vector<Bytes> kova, users;
  for (int i = 0; i < 150'000; ++i) kova.push_back(KovaRecord({.name = name()}));
  // The longest name is 20 letters of stem plus 5 added, exactly 25, so this cut is a bound that
  // removes nothing.
  for (int i = 0; i < 5'000; ++i) users.push_back(PcbUserRecord({.name = name().substr(0, 25)}));
  std::vector<Bytes> written;
  for (const int processors : {1, 8}) {
    ExportRun run;
    // MergeThreads takes its count from the processors, which makes this the switch between
    // settling on one thread and on several.
    run.scripted.processors = processors;
    run.memory.PutFile(kKovaDatabaseName, Join(kova));
    run.memory.PutFile(kPcbUsersName, Join(users));
    ASSERT_EQ(0, run.Go().exit_code);
    written.push_back(run.memory.FileBytes(kNewDatabaseName));
  }
  // Keeps the comparison below from passing on two empty or tiny databases.
  EXPECT_GT(written[0].size(), 1000u * 51);
  // A plain true/false check, since EXPECT_EQ would print both large databases on a mismatch.
  EXPECT_TRUE(written[0] == written[1]);
}

// USERS.NEW is emptied before USERS is opened, so the earlier run's content is gone even though
// this run converts nothing.
TEST(ExportDriver, MissingUsersGivesTheLightRedLineAndAnEmptyDatabase) {
  ExportRun run;
  run.memory.PutFile(kKovaDatabaseName, KovaRecord({.name = "Ann"}));
  run.memory.PutFile(kNewDatabaseName, std::string_view("an earlier run"));
  const platform::RunOutcome outcome = run.Go();
  EXPECT_EQ(platform::kExitNoInput, outcome.exit_code);
  EXPECT_EQ("quentrix: USERS: No such file or directory", outcome.diagnostic);
  // The KOVA bar is expected at 0 although Ann was read: a file of one record never moves its bar.
  ExpectRows(run, Expected(0, 0, 0, {"Processing...", "ERROR: Can not find the file USERS ."}));
  EXPECT_EQ(0x0C, run.Attr(1, 17));
  EXPECT_TRUE(run.memory.Exists(kNewDatabaseName));
  EXPECT_TRUE(run.memory.FileBytes(kNewDatabaseName).empty());
}

TEST(ExportDriver, BudgetPassesAtExactlyTheFreeMemoryAndFailsOneByteBelow) {
  for (const std::int64_t spare : {0, -1}) {
    SCOPED_TRACE(spare);
    ExportRun run;
    PutMergeFixture(run.memory);
    // A budget of 45 bytes a user makes 6 users need 270. A single figure is repeated, so the free
    // memory at start is 270 in the first pass and 269 in the second.
    run.scripted.figures = {6 * 45 + spare};  // 2 KOVA + 4 PCBoard records
    const platform::RunOutcome outcome = run.Go();
    if (spare == 0) {
      EXPECT_EQ(0, outcome.exit_code);
      EXPECT_EQ("", outcome.diagnostic);
      EXPECT_EQ("Done!", run.Row(17));
      EXPECT_EQ(4u * 51, run.memory.FileBytes(kNewDatabaseName).size());
    } else {
      EXPECT_EQ(platform::kExitUnavailable, outcome.exit_code);
      EXPECT_EQ(
          "quentrix: USERS.KDB and USERS: not enough memory: 6 users need 270 bytes, 269 are free",
          outcome.diagnostic);
      // The KOVA bar is full because those two records alone need 90 bytes and were loaded. The
      // PCBoard bar is 0 because the check on both files together fails before USERS is read.
      ExpectRows(run, Expected(0, 50, 0,
                               {"Processing...", "Sorry, not enough memory memory",
                                "0 users were converted."}));
      EXPECT_EQ(0x0C, run.Attr(1, 17));
      // The error colour must end with its line: the count below it is back in the normal colour.
      EXPECT_EQ(0x07, run.Attr(1, 18));
      EXPECT_TRUE(run.memory.FileBytes(kNewDatabaseName).empty());
    }
  }
}

// With 2000 records the bar is next redrawn at position 40, as (1 x 1999 + 49) / 50 = 40, and
// shows 50 cells at position 1999. With one record there is no later position, so it stays at 0.
TEST(ExportDriver, FileBarsFillToTheLastRecordAndStayEmptyForOneRecord) {
  ExportRun run;
  run.memory.PutFile(kKovaDatabaseName, KovaRecord({.name = "Ann"}));
  std::vector<Bytes> users;
  for (int i = 0; i < 2000; ++i) users.push_back(PcbUserRecord({.name = "U" + std::to_string(i)}));
  run.memory.PutFile(kPcbUsersName, Join(users));
  ASSERT_EQ(0, run.Go().exit_code);
  // The bars start in column 15, which is index 14 of the row's text.
  EXPECT_EQ(Bar(0), run.Row(11).substr(14));
  EXPECT_EQ(Bar(50), run.Row(14).substr(14));
  EXPECT_EQ("2000 users were converted.", run.Row(18));
  EXPECT_EQ(2001u * 51, run.memory.FileBytes(kNewDatabaseName).size());
}

// With no record to read, the loop that draws the PCBoard bar is never entered. The merge still
// runs, so the two KOVA records come out sorted.
TEST(ExportDriver, EmptyUsersFileDrawsNoPcbBarAndKeepsTheKovaRecords) {
  ExportRun run;
  const Bytes kova = Join({KovaRecord({.name = "Bob"}), KovaRecord({.name = "Al"})});
  run.memory.PutFile(kKovaDatabaseName, kova);
  run.memory.PutFile(kPcbUsersName, Bytes{});
  ASSERT_EQ(0, run.Go().exit_code);
  ExpectRows(run, Expected(0, 50, 0, {"Processing...", "Done!", "0 users were converted."}));
  EXPECT_EQ(Join({KovaRecord({.name = "Al"}), KovaRecord({.name = "Bob"})}),
            run.memory.FileBytes(kNewDatabaseName));
}

TEST(ExportDriver, MemoryBarShowsTheLargestShareInUseAndNeverShrinks) {
  ExportRun run;
  PutMergeFixture(run.memory);
  // At start 1000; after the first allocation 500 (25 cells), later 900 (5 cells).
  run.scripted.figures = {1000, 500, 900};
  ASSERT_EQ(0, run.Go().exit_code);
  EXPECT_EQ(Bar(25), run.Row(8).substr(14));
}

TEST(ExportDriver, PartialKovaRecordStopsTheRunBeforeUsersNewIsTouched) {
  ExportRun run;
  Bytes kova = KovaRecord({.name = "Ann"});
  // One whole record and 20 bytes of a second. The load meets the short one before the step that
  // empties USERS.NEW, which is why the earlier database survives.
  kova.resize(51 + 20);
  run.memory.PutFile(kKovaDatabaseName, kova);
  run.memory.PutFile(kPcbUsersName, PcbUserRecord({.name = "BOB"}));
  run.memory.PutFile(kNewDatabaseName, std::string_view("an earlier run"));
  const platform::RunOutcome outcome = run.Go();
  EXPECT_EQ(100, outcome.exit_code);
  EXPECT_FALSE(outcome.diagnostic.empty());
  // Compares just the first 20 characters, leaving out what follows "at".
  EXPECT_EQ("Runtime error 100 at", run.Row(17).substr(0, 20));
  EXPECT_EQ(
      Bytes(std::string_view("an earlier run").begin(), std::string_view("an earlier run").end()),
      run.memory.FileBytes(kNewDatabaseName));
}

TEST(ExportDriver, PartialUsersRecordStopsTheRunAfterUsersNewWasEmptied) {
  ExportRun run;
  run.memory.PutFile(kKovaDatabaseName, KovaRecord({.name = "Ann"}));
  Bytes users = PcbUserRecord({.name = "BOB"});
  // The second 400-byte record is one byte short. It is met while USERS is loaded, after USERS.NEW
  // was emptied and before the sorted write, so the file is left empty and not partial.
  users.resize(400 + 399);
  run.memory.PutFile(kPcbUsersName, users);
  run.memory.PutFile(kNewDatabaseName, std::string_view("an earlier run"));
  EXPECT_EQ(100, run.Go().exit_code);
  EXPECT_TRUE(run.memory.Exists(kNewDatabaseName));
  EXPECT_TRUE(run.memory.FileBytes(kNewDatabaseName).empty());
  EXPECT_EQ(users, run.memory.FileBytes(kPcbUsersName));
}

// The temporary copy is created exclusively, so a leftover USERS.NEW.~ would block this run if the
// driver did not remove it first.
TEST(ExportDriver, LeftoverCopyOfAnInterruptedRunDoesNotStopTheNext) {
  ExportRun run;
  PutMergeFixture(run.memory);
  run.memory.PutFile(std::string(kNewDatabaseName) + kNewDatabaseTempSuffix,
                     std::string_view("half"));
  ASSERT_EQ(0, run.Go().exit_code);
  EXPECT_EQ(4u * 51, run.memory.FileBytes(kNewDatabaseName).size());
}

// Whatever file operation fails, USERS.NEW is the earlier run's file, empty or complete, never
// partial, and the inputs are untouched. (USERS.KDB failing to open is a run without it.)
struct GuardCase {
  const char* name;
  const char* setting;  // QUENTRIX_LOCK_WAIT; nullptr: not set
  // Each sleep is one poll of a second, so letting go after 3 sleeps goes with a `slept_ms` of
  // 3000.
  int held_for;         // sleeps until TALVORN lets go of the lock; 0: not held, -1: never
  bool journal;         // a TALVORN.JNL beside USERS
  int status;
  std::int64_t slept_ms;
  const char* message;          // row 17
  // nullptr leaves the diagnostic unchecked for that case.
  const char* diagnostic;       // standard error
  bool lock_is_folder = false;  // a folder at TALVORN.LCK: the lock can not be opened
};

TEST(ExportDriver, TheRunLockIsWaitedForABoundedTimeAndAPendingJournalRefused) {
  // The table below keeps pointers into this string, so it must live as long as `cases`.
  const std::string settle =
      "an interrupted TALVORN run must be settled first: run talvorn --recover";
  // Some cases pin down the order of steps. A bad setting ends the run with no sleep although the
  // lock is held, so it is read before the lock is tried. A journal beside a held lock is reported
  // after 2000 ms, so it is looked for once the lock is taken. With a wait of 0 the lock is tried
  // once and the run does not sleep.
  const GuardCase cases[] = {
      {"free", nullptr, 0, false, 0, 0, "Done!", ""},
      {"let go while waiting", nullptr, 3, false, 0, 3000, "Done!", ""},
      {"let go at the last poll", "5", 5, false, 0, 5000, "Done!", ""},
      {"held past the default", nullptr, -1, false, 75, 600000,
       "ERROR: TALVORN is still updating USERS; nothing was changed",
       "quentrix: /TALVORN.LCK: still locked by a TALVORN run after 600 seconds; nothing was "
       "changed"},
      {"held past the setting", "2", -1, false, 75, 2000,
       "ERROR: TALVORN is still updating USERS; nothing was changed",
       "quentrix: /TALVORN.LCK: still locked by a TALVORN run after 2 seconds; nothing was "
       "changed"},
      {"no wait", "0", -1, false, 75, 0,
       "ERROR: TALVORN is still updating USERS; nothing was changed",
       "quentrix: /TALVORN.LCK: still locked by a TALVORN run after 0 seconds; nothing was "
       "changed"},
      {"pending journal", nullptr, 0, true, 75, 0, settle.c_str(),
       "quentrix: /TALVORN.JNL: an interrupted TALVORN run must be settled first: run talvorn "
       "--recover"},
      {"journal left once TALVORN let go", nullptr, 2, true, 75, 2000, settle.c_str(), nullptr},
      {"a setting that is no number", "ten", -1, false, 78, 0,
       "ERROR: QUENTRIX_LOCK_WAIT is not a number of seconds",
       "quentrix: QUENTRIX_LOCK_WAIT=ten: not a whole number of seconds from 0 to 86400"},
      {"a setting past a day", "86401", -1, false, 78, 0,
       "ERROR: QUENTRIX_LOCK_WAIT is not a number of seconds", nullptr},
      {"a lock that can not be opened", nullptr, 0, false, 77, 0,
       "ERROR: Can not take the run lock TALVORN.LCK; nothing was changed",
       "quentrix: /TALVORN.LCK: Is a directory", true},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExportRun run;
    PutMergeFixture(run.memory);
    // Three marker bytes show whether the run touched the database at all.
    run.memory.PutFile(kNewDatabaseName, Bytes{1, 2, 3});
    if (c.journal) run.memory.PutFile("/TALVORN.JNL", "journal");
    if (c.lock_is_folder) run.memory.MakeDirectory("/TALVORN.LCK");
    if (c.setting) run.scripted.environment["QUENTRIX_LOCK_WAIT"] = c.setting;
    int talvorn = -1;
    if (c.held_for != 0) {
      // The test plays the TALVORN run: it locks the same file through a handle of its own, and
      // closing that handle lets the lock go.
      ASSERT_EQ(0, run.memory.Open("/TALVORN.LCK", platform::OpenLockFile, &talvorn));
      ASSERT_EQ(0, run.memory.Lock(talvorn));
    }
    int sleeps = 0;
    run.scripted.on_sleep = [&] {
      // The count starts at 1, so a `held_for` of 0 or -1 never matches and nothing is closed.
      if (++sleeps == c.held_for) run.memory.Close(talvorn);
    };
    const platform::RunOutcome outcome = run.Go();
    EXPECT_EQ(c.status, outcome.exit_code);
    EXPECT_EQ(c.slept_ms, run.scripted.slept_ms);
    EXPECT_EQ(c.message, run.Row(17));
    if (c.diagnostic) {
      EXPECT_EQ(c.diagnostic, outcome.diagnostic);
    }
    if (c.status != 0) {
      // The refusals come before USERS.NEW is emptied, so the marker bytes must still be there.
      EXPECT_EQ((Bytes{1, 2, 3}), run.memory.FileBytes(kNewDatabaseName));
      EXPECT_EQ(0x0C, run.Attr(1, 17));  // light red
    } else {
      EXPECT_EQ(4u * 51, run.memory.FileBytes(kNewDatabaseName).size());
    }
  }
}

// First records the two finished databases a run can give, then repeats the run with a fault at
// one file operation after another and checks what is left behind.
TEST(ExportDriver, NoFailingFileOperationLeavesAPartialDatabase) {
  Bytes complete;
  Bytes without_kova;
  // Later runs can be compared byte for byte with these because the fixed clock gives them the
  // same user numbers.
  for (Bytes* result : {&complete, &without_kova}) {
    ExportRun clean;
    PutMergeFixture(clean.memory);
    if (result == &without_kova) clean.memory.Remove(kKovaDatabaseName);
    ASSERT_EQ(0, clean.Go().exit_code);
    *result = clean.memory.FileBytes(kNewDatabaseName);
  }
  const Bytes earlier = {'o', 'l', 'd'};
  const int failed = platform::testing::ForEachFault(
      {.error = EIO},
      [&](const platform::testing::Fault& fault) {
        SCOPED_TRACE(fault.at);
        // A fresh store for each fault, so that one failure's leftovers can not affect the next
        // run.
        platform::testing::MemoryFileSystem memory;
        PutMergeFixture(memory);
        memory.PutFile(kNewDatabaseName, earlier);
        const Bytes users = memory.FileBytes(kPcbUsersName);
        const Bytes kova = memory.FileBytes(kKovaDatabaseName);
        platform::testing::FaultyFileSystem faulty(memory);
        fault.Arm(faulty);
        ExportRun run(&faulty);
        // The outcome is ignored on purpose: which status a fault gives is not at issue here, only
        // the files it leaves.
        run.Go();
        const Bytes now = memory.FileBytes(kNewDatabaseName);
        // `without_kova` is allowed because a USERS.KDB that does not open counts as an empty
        // database and the run goes on to finish.
        EXPECT_TRUE(now == earlier || now.empty() || now == complete || now == without_kova)
            << now.size();
        EXPECT_EQ(users, memory.FileBytes(kPcbUsersName));
        EXPECT_EQ(kova, memory.FileBytes(kKovaDatabaseName));
        return faulty.counted();
      },
      500);
  EXPECT_LT(failed, 500);  // the loop ended on a run that got through
}

}  // namespace
}  // namespace quentrix

namespace quentrix {
namespace {

using platform::testing::OpenLog;

TEST(ExportDriver, StartedAsRootItTakesTheAccountOfUsersOwnerBeforeItOpensAnyFile) {
  platform::testing::MemoryFileSystem memory;
  PutMergeFixture(memory);
  // Account questions and file opens go into this one list, which is what lets the test compare
  // their order.
  std::vector<std::string> events;
  OpenLog files(memory, events);
  ExportRun run(&files);
  run.scripted.effective_user = 0;
  run.scripted.name_owners[kPcbUsersName] = {500, 600};
  run.scripted.on_ask = [&events](const std::string& what) { events.push_back(what); };
  EXPECT_EQ(0, run.Go().exit_code);
  // An ASSERT, since the lines below index up to the fifth event and would read past the end of a
  // shorter list.
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ((std::vector<std::string>{"owner of USERS", "account of 500", "take 500:600 600",
                                      "not dumpable"}),
            std::vector<std::string>(events.begin(), events.begin() + 4));
  // The fifth event is the first file opened, and it comes after the four account steps. Opening
  // the lock file any earlier would still happen as root.
  EXPECT_TRUE(events[4].starts_with("open ")) << events[4];
}

TEST(ExportDriver, AnAccountThatCannotBeTakenEndsTheRunWithNoFileMadeOrOpened) {
  ExportRun run;
  PutMergeFixture(run.memory);
  // The account step matters for a run started as root, so the test sets that before naming an
  // account that does not exist.
  run.scripted.effective_user = 0;
  run.scripted.environment["TALVORN_USER"] = "nosuchuser";
  const platform::RunOutcome outcome = run.Go();
  EXPECT_EQ(platform::kExitConfig, outcome.exit_code);
  EXPECT_EQ("quentrix: TALVORN_USER=nosuchuser: names no account", outcome.diagnostic);
  EXPECT_EQ("ERROR: TALVORN_USER names no account; nothing was changed", run.Row(kMessageRow));
  // The fixture holds no USERS.NEW, so its absence shows that the run ended before the emptying
  // step, which would have created it.
  EXPECT_FALSE(run.memory.Exists(kNewDatabaseName));
}

}  // namespace
}  // namespace quentrix
