// The real talvorn's --dry-run, --report and --check, headless, on kit installations: a dry run
// changes no file (bytes, sizes, modification times, directory entries) and shows the real run's
// screen and decisions; a real run's report equals the dry run's plan; the check is quiet on
// sound boards and names each fault of a damaged one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "kit/kit_demo.h"
#include "tests/talvorn/talvorn_run.h"

namespace talvorn::testing {
namespace {
namespace fs = std::filesystem;

using talvkit::Installation;
using talvkit::PackedDateInDays;

// Each test builds a scratch Board, sometimes damages it, runs the program as a child process and
// compares exit code, output and bytes on disk. Snap covers the whole directory where nothing may
// change; UserFiles covers only the user files where a run may leave other files behind. PlanOf
// cuts the plan out of the output and PlanRows turns its table into PlanRow values, which are held
// against the raw 400-byte USERS records. On a shared board the dry run has to come before the
// real run, because the real run rewrites the files from which both must decide.
const std::string kDryLine = "Dry run: nothing was changed.\n";
// Marks where a plan begins, both to split it from the screen and to find a second plan appended
// to a report.
const std::string kPlanStart = "TALVORN per-user report, ";

// Every entry under the directory: kind, bytes, size and modification time in nanoseconds.
using Snapshot = std::map<std::string, std::string>;
Snapshot Snap(const Board& board) {
  Snapshot snap;
  for (const auto& entry : fs::recursive_directory_iterator(board.dir.path())) {
    // lstat describes a link itself, so a file replaced by a link to identical bytes still shows
    // up as a change.
    struct stat st {};
    // A failed lstat fails the test but lets the walk go on, so the other entries are still
    // compared.
    if (::lstat(entry.path().c_str(), &st) != 0) ADD_FAILURE() << entry.path();
    std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    // The program's own bytes are left out as bulk; its mode, size and time are still in the
    // state.
    if (S_ISREG(st.st_mode) && entry.path() != board.program) {
      const auto bytes = platform::testing::ReadFileBytes(entry.path().string());
      state += " " + std::string(bytes.begin(), bytes.end());
    }
    snap[entry.path().string()] = state;
  }
  // The recursive walk does not yield the top directory itself. Its modification time moves when
  // an entry is made or removed there, so this also catches a file that was created and deleted
  // again during the run.
  struct stat st {};
  ::stat(board.dir.path().c_str(), &st);
  snap["."] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  return snap;
}

// One decision of the plan, read back from its line.
struct PlanRow {
  std::string name, what;
  // Record number in USERS counted from 1; 0 means that the line names no record.
  std::uint32_t user = 0;
  // Stays -1 where the plan prints "-", a value that no stored security byte can equal.
  int security_after = -1;
  std::string expiry_after;
};

// Reads the table by fixed columns, from the heading line to the first blank line. A row shorter
// than 73 characters makes substr throw, so a changed layout stops the test instead of giving
// wrong rows.
std::vector<PlanRow> PlanRows(const std::string& plan) {
  std::vector<PlanRow> rows;
  std::istringstream lines(plan);
  std::string line;
  bool in_table = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("record  name")) {
      in_table = true;
      continue;
    }
    if (!in_table) continue;
    // The blank line closes the table; the counters after it must not be parsed as rows.
    if (line.empty()) break;
    PlanRow row;  // ASCII names only: byte columns are character columns
    row.name = line.substr(8, 25);
    while (!row.name.empty() && row.name.back() == ' ') row.name.pop_back();
    const std::string user = line.substr(40, 5);
    // A dash in the column means no record. Otherwise stoul skips the leading blanks of the
    // right-hand number, so "   16" gives 16.
    row.user = user.find('-') == std::string::npos ? std::stoul(user) : 0;
    row.what = line.substr(47, 26);
    while (!row.what.empty() && row.what.back() == ' ') row.what.pop_back();
    // From column 73 on the fields are split at blanks instead of by position: level before and
    // after, then expiry before and after. The two arrows are read only to step over them.
    std::istringstream rest(line.substr(73));
    std::string before, arrow, after, expiry_before;
    rest >> before >> arrow >> after >> expiry_before >> arrow >> row.expiry_after;
    row.security_after = after == "-" ? -1 : std::stoi(after);
    rows.push_back(row);
  }
  return rows;
}

// Every transfer record kind: each row of the decision table, site tags, an empty name, and an
// alias entry in the index (PCBNDX.A names ALIAS NAME at ALIAS OWNER's record).
Installation EveryDecision() {
  Installation board;
  // The order fixes the record numbers: STATUS ZERO is record 1 and ALIAS OWNER, the last, is
  // record 16. AddAliasEntry writes that 16 into the index, so a name added or removed here must
  // be matched there.
  for (const char* name : {"STATUS ZERO", "REFRESH NEW", "REFRESH SAME", "REFRESH OWN",
                           "REFRESH EXPIRED", "REFRESH BASIC", "RESET THREE", "RESET FOUR",
                           "RESET OWN", "RESET EXPIRED", "RESET FOUR EXPIRED", "DELETE ME",
                           "DELETE EXPIRED", "STATUS SIX", "STATUS MAX", "ALIAS OWNER"}) {
    board.users.push_back({.name = name, .security = 20});
  }
  // Index 5 is REFRESH BASIC. With its level at 5 already, an expired transfer record has nothing
  // left to lower, and the plan must say "unchanged".
  board.users[5].security = 5;  // already basic
  const std::int32_t past = PackedDateInDays(-1);
  // Today is the boundary: an expiry of today still counts as valid, as RESET FOUR is expected to
  // be reset and New Two to be added.
  const std::int32_t today = PackedDateInDays(0);
  const std::int32_t later = PackedDateInDays(300);
  std::int32_t number = 1000001;
  // Numbers follow the order of the calls, and a tagged record gets 1000000 more. The fourth call,
  // Refresh Own, therefore gets 1000004 + 1000000 = 2000004.
  auto add = [&](const char* name, int status, std::int32_t expiry, std::uint16_t security = 30,
                 bool tagged = false) {
    board.transfer.push_back({.name = name,
                              .number = number++ + (tagged ? 1000000 : 0),
                              .security = security,
                              .expiry = expiry,
                              .status = static_cast<std::uint8_t>(status)});
  };
  add("Status Zero", 0, past);
  add("Refresh New", 1, later);
  // Level 20 is what the user already has, so this refresh leaves the level as it was.
  add("Refresh Same", 2, later, 20);
  add("Refresh Own%007%", 1, later, 30, true);
  add("Refresh Expired", 1, past);
  add("Refresh Basic", 2, past);
  add("Reset Three", 3, later, 40);
  add("Reset Four", 4, today, 40);
  add("Reset Own%007%", 3, later, 40, true);
  add("Reset Expired", 3, past);
  add("Reset Four Expired", 4, past);
  add("Delete Me", 5, later);
  add("Delete Expired", 5, past);
  add("Status Six", 6, later);
  add("Status Max", 255, past);
  add("New One", 1, later);
  add("New Two", 2, today);
  add("New Three%007%", 3, later, 30, true);
  // The tag differs from the %007% used above, which gives the plan both of its reasons for
  // removing a tag: own site and another site.
  add("New Four%008%", 4, later, 30, true);
  add("New Expired", 3, past);
  add("Nobody", 5, later);
  add("Nobody Nine", 9, past);
  add("", 3, later);
  // The index knows this name only through the entry that AddAliasEntry plants. It must still be
  // added as a new user and must not change ALIAS OWNER.
  add("Alias Name", 1, later);
  return board;
}

void AddAliasEntry(const Board& board) {
  const std::string path = board.paths.index_directory + "PCBNDX.A";
  auto bytes = platform::testing::ReadFileBytes(path);
  // An index entry is 27 bytes: the record number in two bytes, low byte first, then the name
  // padded with blanks to 25. Here 16, 0 stands for record 16.
  std::vector<unsigned char> entry = {16, 0};
  const std::string name = "ALIAS NAME" + std::string(15, ' ');
  entry.insert(entry.end(), name.begin(), name.end());
  // The entry goes in front because ALIAS NAME sorts before ALIAS OWNER, and the file has to stay
  // in name order.
  bytes.insert(bytes.begin(), entry.begin(), entry.end());
  platform::testing::WriteFileBytes(path, bytes);
}

std::string ReadText(const std::string& path) {
  const auto bytes = platform::testing::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Returns everything from the plan's heading to the end of the output, or an empty string if there
// is none. Because the plan comes last, callers get the screen by cutting plan.size() characters
// off the end.
std::string PlanOf(const std::string& out) {
  const std::size_t at = out.find(kPlanStart);
  return at == std::string::npos ? "" : out.substr(at);
}

struct DryCase {
  const char* what;
  // Plain function pointers are enough because the lambdas in the table capture nothing.
  Installation (*setup)();
  // Runs after the board is on disk, for changes an Installation can not express; null when there
  // are none.
  void (*prepare)(const Board&);
  bool refused;  // the run is refused before its first change: the dry run's screen is the same
};

const DryCase kDryCases[] = {
    {"demo", talvkit::DemoInstallation, nullptr, false},
    {"every decision, site tags, an alias", EveryDecision, AddAliasEntry, false},
    {"log directory missing",
     [] {
       Installation board = EveryDecision();
       board.config.log_path = "/nonexistent/logs";
       return board;
     },
     nullptr, true},
    {"transfer file of another build",
     [] {
       Installation board = EveryDecision();
       board.build_date = "01-01-1999";
       return board;
     },
     nullptr, true},
    {"partial USERS record", talvkit::DemoInstallation,
     [](const Board& b) {
       // One extra byte makes the size no multiple of 400, which leaves a partial record at the
       // end.
       auto users = platform::testing::ReadFileBytes(b.paths.users);
       users.push_back(0);
       platform::testing::WriteFileBytes(b.paths.users, users);
     },
     true},
};

TEST(TalvornDryRun, ChangesNothingAndShowsTheRealRunsScreenAndDecisions) {
  for (const DryCase& c : kDryCases) {
    SCOPED_TRACE(c.what);
    Board board(c.setup());
    if (c.prepare) c.prepare(board);
    // Kept apart from the snapshot because the real run below may add other files, while the later
    // checks need only the old user files.
    const FileMap users_before = board.UserFiles();
    const Snapshot before = Snap(board);
    // The dry run goes first, on untouched files. After the real run it would plan from the
    // updated users and decide differently.
    const platform::testing::RunResult dry = board.Run({}, {"--dry-run"});
    EXPECT_EQ(before, Snap(board));
    const platform::testing::RunResult real = board.Run();
    EXPECT_EQ(real.exit_code, dry.exit_code);
    EXPECT_EQ(real.err, dry.err);
    const std::string plan = PlanOf(dry.out);
    if (c.refused) {
      // A refused run ends before the plan, so the dry run prints neither a plan nor its closing
      // line and the screens match exactly.
      EXPECT_EQ(real.out, dry.out);
      EXPECT_EQ("", plan);
      EXPECT_EQ(users_before, board.UserFiles());
      continue;
    }
    ASSERT_NE("", plan) << dry.out;
    // What stands before the plan must be the real screen plus the closing line and nothing else.
    EXPECT_EQ(real.out + kDryLine, dry.out.substr(0, dry.out.size() - plan.size()));

    // Each line against what the real run did to USERS; every record no line changes is as it
    // was, byte for byte.
    const FileMap users_after = board.UserFiles();
    const auto& users = users_after.at("USERS");
    const auto& old_users = users_before.at("USERS");
    // Whole 400-byte records before the run; a number above this belongs to a user the run added.
    const std::uint32_t old_count = static_cast<std::uint32_t>(old_users.size() / 400);
    std::set<std::uint32_t> changed;
    std::size_t rows = 0;
    for (const PlanRow& row : PlanRows(plan)) {
      SCOPED_TRACE(row.name + ": " + row.what);
      ++rows;
      // Without a record there are no bytes to compare, so only the wording is checked.
      if (row.user == 0) {
        EXPECT_TRUE(row.what == "ignored" || row.what == "not found");
        continue;
      }
      // Record n occupies bytes (n - 1) * 400 up to n * 400, so record 17 starts at 6400. The
      // assertion keeps the reads below inside the file.
      ASSERT_LE(row.user * 400, users.size());
      const auto at = users.begin() + (row.user - 1) * 400;
      // Byte 107 of a record holds the security level, and bytes 185 to 190 hold the expiry as six
      // characters. Both are read after the whole run, so a setup in which two transfer records
      // change the same user differently would fail here.
      EXPECT_EQ(row.security_after, at[107]);
      EXPECT_EQ(row.expiry_after, std::string(at + 185, at + 191));
      // PlanRows removed the padding, so only the length of the row's name is compared.
      EXPECT_EQ(row.name, std::string(at, at + 25).substr(0, row.name.size()));
      if (row.what == "added") {
        // New users must be appended, never written over a record that existed before.
        EXPECT_GT(row.user, old_count);
      } else if (row.what == "unchanged") {
        EXPECT_TRUE(std::equal(at, at + 400, old_users.begin() + (row.user - 1) * 400));
      } else if (row.what.ends_with("marked for deletion")) {
        // Byte 224 is the deletion flag. The suffix test covers both "marked for deletion" and
        // "moved, marked for deletion".
        EXPECT_EQ('Y', at[224]);
      }
      // Rows called unchanged stay out of the set, so their records are compared again below with
      // those that no row names.
      if (row.what != "unchanged") changed.insert(row.user);
    }
    // The plan has one row for each transfer record, ignored ones and empty names included.
    EXPECT_EQ(board.installation.transfer.size(), rows);
    for (std::uint32_t r = 1; r <= old_count; ++r) {
      if (changed.count(r) != 0) continue;
      EXPECT_TRUE(std::equal(users.begin() + (r - 1) * 400, users.begin() + r * 400,
                             old_users.begin() + (r - 1) * 400))
          << "record " << r;
    }
    // The counters at its foot are the screen's.
    const std::string foot = plan.substr(plan.rfind("\n\n") + 2);
    EXPECT_NE(std::string::npos, real.out.find(foot)) << foot;
  }
}

TEST(TalvornDryRun, PlanNamesEveryKindOfDecision) {
  Board board(EveryDecision());
  AddAliasEntry(board);
  // Uses the short form -n, so that both spellings of the option are exercised.
  const std::string plan = PlanOf(board.Run({}, {"-n"}).out);
  std::map<std::string, std::string> seen;
  // Rows are keyed by name, so the setup's names must differ. A name missing from the plan yields
  // an empty string and fails its comparison.
  for (const PlanRow& row : PlanRows(plan)) seen[row.name] = row.what;
  EXPECT_EQ("ignored", seen["STATUS ZERO"]);
  EXPECT_EQ("refreshed", seen["REFRESH OWN"]);
  EXPECT_EQ("moved to basic security", seen["REFRESH EXPIRED"]);
  EXPECT_EQ("unchanged", seen["REFRESH BASIC"]);
  EXPECT_EQ("reset", seen["RESET FOUR"]);
  // Status 4 keeps the level even when the record has expired, unlike status 3.
  EXPECT_EQ("unchanged", seen["RESET FOUR EXPIRED"]);
  EXPECT_EQ("marked for deletion", seen["DELETE ME"]);
  EXPECT_EQ("moved, marked for deletion", seen["DELETE EXPIRED"]);
  EXPECT_EQ("added", seen["NEW THREE"]);
  EXPECT_EQ("added", seen["NEW FOUR"]);
  EXPECT_EQ("not found", seen["NOBODY"]);
  EXPECT_EQ("ignored", seen[""]);
  EXPECT_EQ("added", seen["ALIAS NAME"]);  // an alias entry is no account of its own
  // These are the reasons printed beside the decisions, searched for in the whole plan since
  // PlanRow does not keep them.
  for (const char* why :
       {"status 0", "own-site tag: level and password kept", "expired; already at basic security",
        "expired; status 4 keeps the level", "own-site tag removed", "another site's tag removed",
        "nobody to delete", "status 9 has no action", "empty name"}) {
    EXPECT_NE(std::string::npos, plan.find(why)) << why;
  }
  EXPECT_EQ(std::string::npos, plan.find("SECRET"));  // the stored passwords
  // Five are added: New One to New Four and Alias Name. New Expired is not, so 16 becomes 21.
  EXPECT_NE(std::string::npos, plan.find("users:  16 before, 21 after\n")) << plan;
  // The plan prints resolved paths, so the expected ones are resolved too; the scratch directory
  // may itself lie behind a link.
  EXPECT_NE(std::string::npos, plan.find("reads:  " + fs::canonical(board.paths.config).string()));
  EXPECT_NE(std::string::npos, plan.find("writes: " + fs::canonical(board.paths.users).string()));
  // The dry run makes no log, and canonical fails on a missing file, so only the directory is
  // resolved and the name is appended.
  EXPECT_NE(std::string::npos,
            plan.find(fs::canonical(board.dir.path()).string() + "/TALVORN.LOG"));
}

// The plan's head names the real file behind each path: TALVORN.ADD only when there is one, the
// 26 index files in one line only while they lie together under their own names, the files the
// run changes, and the log as it will be made.
TEST(TalvornDryRun, PlanHeadNamesTheFilesReadAndWritten) {
  struct HeadCase {
    const char* what;
    bool addends;       // a TALVORN.ADD beside TALVORN.CFG
    bool linked_index;  // PCBNDX.Q a link to a file in another directory
  };
  constexpr HeadCase kCases[] = {
      {"the kit's board", false, false},
      {"TALVORN.ADD, and PCBNDX.Q kept elsewhere", true, true},
  };
  for (const HeadCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Installation setup;
    // One existing user and one new one: of the index files only PCBNDX.N needs writing, and the
    // user count goes from 1 to 2.
    setup.users = {{.name = "JOHN SMITH"}};
    setup.transfer = {{.name = "John Smith", .expiry = PackedDateInDays(300), .status = 2},
                      {.name = "New Person", .expiry = PackedDateInDays(300), .status = 2}};
    Board board(setup);
    const std::string root = fs::canonical(board.dir.path()).string();
    const std::string index = fs::canonical(board.paths.index_directory).string();
    if (c.addends) {
      std::string lines;
      // Eighty lines, each a zero.
      for (int i = 0; i < 80; ++i) lines += "0\n";
      platform::testing::WriteFileText(board.dir / "TALVORN.ADD", lines);
      ::chmod((board.dir / "TALVORN.ADD").c_str(), 0600);
    }
    if (c.linked_index) {
      fs::create_directory(board.dir / "elsewhere");
      // The file is moved first and then linked back under its old name, so the program still
      // finds it there while its real path differs. Neither user's name starts with Q, so it is
      // read but not written.
      fs::rename(index + "/PCBNDX.Q", root + "/elsewhere/Q.NDX");
      fs::create_symlink(root + "/elsewhere/Q.NDX", index + "/PCBNDX.Q");
    }
    // The order of this list is the order the plan must print.
    std::vector<std::string> reads = {fs::canonical(board.paths.config).string()};
    if (c.addends) reads.push_back(root + "/TALVORN.ADD");
    for (const std::string& path : {board.paths.pcb + "/PCBOARD.DAT", board.paths.transfer,
                                    board.paths.users, board.paths.info}) {
      reads.push_back(fs::canonical(path).string());
    }
    // The second half of the condition skips the loop when nothing is linked; the single A-Z line
    // below then takes its place.
    for (char letter = 'A'; letter <= 'Z' && c.linked_index; ++letter) {
      reads.push_back(letter == 'Q' ? root + "/elsewhere/Q.NDX" : index + "/PCBNDX." + letter);
    }
    if (!c.linked_index) reads.push_back(index + "/PCBNDX.A-Z");
    std::string head = "reads:  ";
    for (const std::string& path : reads) head += path + "\n        ";
    // Each path was followed by a newline and eight blanks to line up the next one. The last eight
    // are cut off because "writes: " starts there, itself eight characters wide.
    head.resize(head.size() - 8);
    head += "writes: " + fs::canonical(board.paths.users).string() + "\n        " +
            fs::canonical(board.paths.info).string() + "\n        " + index + "/PCBNDX.N\n" +
            "        " + root + "/TALVORN.LOG\n" + "users:  1 before, 2 after\n";

    const platform::testing::RunResult dry = board.Run({}, {"--dry-run"});
    EXPECT_EQ(0, dry.exit_code) << dry.err;
    const std::string plan = PlanOf(dry.out);
    // Skips the heading line. If the plan is empty, npos + 1 wraps to 0, so the comparison fails
    // with a message instead of substr throwing.
    const std::size_t start = plan.find('\n') + 1;
    EXPECT_EQ(head, plan.substr(start, head.size())) << plan;
  }
}

TEST(TalvornDryRun, PendingJournalIsRefusedNotRolledBack) {
  Board board(talvkit::DemoInstallation());
  // The content need not be a valid journal: its presence alone must stop the dry run, which may
  // neither apply nor remove it.
  platform::testing::WriteFileText(board.dir / "PCB/MAIN/TALVORN.JNL", "half a journal");
  const Snapshot before = Snap(board);
  const platform::testing::RunResult dry = board.Run({}, {"-n"});
  EXPECT_EQ(75, dry.exit_code);
  std::string out = dry.out;
  // Newlines are dropped so that the message matches even where the screen breaks it across lines.
  std::erase(out, '\n');
  EXPECT_NE(std::string::npos, out.find("ERROR: TALVORN.JNL shows an interrupted run")) << out;
  EXPECT_EQ(before, Snap(board));
}

// The demo removes more than a tenth of its 200 users: with that limit a dry run prints its plan
// and refuses, a real run refuses, and neither changes a file; a limit it keeps to changes
// nothing of the run; a limit that is no limit is a usage error.
TEST(TalvornDryRun, OverTheRemovalLimitThePlanIsShownAndNothingChanges) {
  const Installation demo = talvkit::DemoInstallation();
  Board board(demo);
  const Snapshot before = Snap(board);
  // Ten percent of 200 users is a limit of 20.
  const platform::testing::RunResult dry =
      board.Run({{"TALVORN_MAX_REMOVALS", "10%"}}, {"--dry-run"});
  EXPECT_EQ(before, Snap(board));
  EXPECT_EQ(65, dry.exit_code);
  const std::string plan = PlanOf(dry.out);
  std::size_t removed = 0;
  for (const PlanRow& row : PlanRows(plan)) {
    // "moved, marked for deletion" is one row and counts once, since the limit is about users and
    // not about changes.
    removed += row.what.starts_with("moved") || row.what == "marked for deletion" ? 1 : 0;
  }
  // With 20 or fewer removals the limit would not be exceeded and the refusal below would not be
  // tested.
  ASSERT_GT(removed, 20u) << plan;
  const std::string of = std::to_string(removed) + " of 200";
  // The plan is cut off by length, so this has to happen before the newlines are erased from the
  // screen.
  std::string screen = dry.out.substr(0, dry.out.size() - plan.size());
  EXPECT_EQ(std::string::npos, screen.find(kDryLine)) << screen;
  std::erase(screen, '\n');
  EXPECT_NE(std::string::npos, screen.find("ERROR: The transfer file would remove " + of +
                                           " users, more than the limit 20 (10%); nothing was "
                                           "changed"))
      << screen;
  EXPECT_EQ("talvorn: USERS.KVA: would mark for deletion or move to basic security " + of +
                " live users, more than TALVORN_MAX_REMOVALS 20 (10%) allows; nothing was "
                "changed\n",
            dry.err);

  const FileMap users_before = board.UserFiles();
  // The same limit as a plain number on the command line: the message must name the option instead
  // of the variable and show no percentage.
  const platform::testing::RunResult real = board.Run({}, {"--max-removals", "20"});
  EXPECT_EQ(65, real.exit_code);
  EXPECT_EQ("", PlanOf(real.out));
  EXPECT_NE(std::string::npos, real.err.find(" more than --max-removals 20 allows")) << real.err;
  EXPECT_EQ(users_before, board.UserFiles());
  // A refused run leaves neither a log nor an undo file, as it stops before its first change.
  EXPECT_FALSE(fs::exists(board.dir / "TALVORN.LOG"));
  EXPECT_FALSE(fs::exists(board.dir / "PCB/MAIN/TALVORN.UND"));

  const platform::testing::RunResult bad = board.Run({{"TALVORN_MAX_REMOVALS", "ten"}});
  EXPECT_EQ(64, bad.exit_code);
  EXPECT_TRUE(
      bad.err.starts_with("talvorn: TALVORN_MAX_REMOVALS: 'ten' is neither a number of "
                          "users (0 to 65535) nor a percentage of the live users"))
      << bad.err;
  EXPECT_EQ(users_before, board.UserFiles());

  RunCounters counters;
  const FileMap expected = ExpectedUserFiles(demo, &counters);
  // The limit equals the number of removals exactly and must still be allowed: only more than the
  // limit is refused.
  const platform::testing::RunResult within =
      board.Run({{"TALVORN_MAX_REMOVALS", std::to_string(removed)}});
  EXPECT_EQ(0, within.exit_code) << within.err;
  EXPECT_EQ(expected, board.UserFiles());
}

TEST(TalvornReport, RealRunWritesTheDryRunsPlanAndAppends) {
  if (platform::testing::ProgramsRunUnderWine()) {
    GTEST_SKIP() << "a report's mode bits are POSIX's, and Wine names its paths on drive Z:";
  }
  Board board(EveryDecision());
  AddAliasEntry(board);
  // Gives USERS a mode that differs from 0600, so the report's permissions can be checked against
  // it below.
  ASSERT_EQ(0, ::chmod(board.paths.users.c_str(), 0640));
  const std::string report = board.dir / "report.txt";
  const std::string plan = PlanOf(board.Run({}, {"--dry-run"}).out);
  // To the file instead of standard output, in a dry run too.
  const platform::testing::RunResult to_file = board.Run({}, {"-n", "--report", report});
  EXPECT_EQ("", PlanOf(to_file.out));
  EXPECT_EQ(plan, ReadText(report));
  // A report is appended to, so the file has to go before the real run's text can be compared as a
  // whole.
  fs::remove(report);

  const platform::testing::RunResult real = board.Run({}, {"--report", report});
  ASSERT_EQ(0, real.exit_code) << real.err;
  EXPECT_EQ("", PlanOf(real.out));
  EXPECT_EQ(plan, ReadText(report));
  struct stat st {};
  ASSERT_EQ(0, ::stat(report.c_str(), &st));
  // The mask 0177 covers every bit except the owner's read and write.
  EXPECT_EQ(0u, st.st_mode & 0177);  // no wider than USERS's 0640, and made 0600

  // The next run appends its own; a report file wider than USERS is narrowed.
  ASSERT_EQ(0, ::chmod(report.c_str(), 0666));
  ASSERT_EQ(0, board.Run({}, {"--report", report}).exit_code);
  // The second run starts from users already changed, so its plan may differ from the first. Only
  // the untouched first part and a second heading after it are checked.
  const std::string both = ReadText(report);
  EXPECT_TRUE(both.starts_with(plan));
  EXPECT_NE(std::string::npos, both.find(kPlanStart, plan.size()));
  ASSERT_EQ(0, ::stat(report.c_str(), &st));
  // The file was set to 0666; cut down to USERS's 0640 it loses writing for the group and
  // everything for others.
  EXPECT_EQ(0640u, st.st_mode & 0777);
}

TEST(TalvornReport, PlantedLinkOrPipeAtTheNameIsRefusedBeforeAnyChange) {
  if (platform::testing::ProgramsRunUnderWine()) {
    GTEST_SKIP() << "links made at will, FIFOs and hard links to a report are POSIX's";
  }
  for (const char* kind : {"symlink", "dangling", "fifo", "hardlink", "the board's USERS"}) {
    SCOPED_TRACE(kind);
    Board board(talvkit::DemoInstallation());
    const std::string k = kind;
    // The extra "." makes the path differ as text from the board's own, so comparing strings would
    // not recognise USERS.
    const std::string report =
        k == "the board's USERS" ? board.dir / "PCB/./MAIN/USERS" : board.dir / "report.txt";
    const std::string victim = board.dir / "victim";
    platform::testing::WriteFileText(victim, "keep");
    if (k == "symlink") fs::create_symlink(victim, report);
    // The target does not exist. Following the link would create it, which the last check of the
    // loop rules out.
    if (k == "dangling") fs::create_symlink(board.dir / "made-by-root", report);
    if (k == "fifo") {
      // Opening a FIFO for writing blocks until someone reads it, so a careless open would hang;
      // hence the check on timed_out.
      ASSERT_EQ(0, ::mkfifo(report.c_str(), 0600));
    }
    // Both names share one file, so anything written to the report would also appear in victim.
    if (k == "hardlink") fs::create_hard_link(victim, report);
    const FileMap users_before = board.UserFiles();
    const platform::testing::RunResult result = board.Run({}, {"--report", report});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(73, result.exit_code);
    std::string out = result.out;
    std::erase(out, '\n');
    EXPECT_NE(std::string::npos,
              out.find("ERROR: Can not write the report " + report + "; nothing was changed"))
        << out;
    EXPECT_NE(std::string::npos, result.err.find(report + ": ")) << result.err;
    EXPECT_EQ(users_before, board.UserFiles());
    EXPECT_EQ("keep", ReadText(victim));
    EXPECT_FALSE(fs::exists(board.dir / "TALVORN.LOG"));
    EXPECT_FALSE(fs::exists(board.dir / "made-by-root"));
  }
}

// The check's board: four users, one of them marked for deletion.
Installation CheckBoard() {
  Installation board;
  // The order gives records 1 to 4. PCBNDX.J holds two entries sorted by name: JANE DOE for record
  // 3, then JOHN SMITH for record 2.
  board.users = {{.name = "ADAM ABLE"},
                 {.name = "JOHN SMITH"},
                 {.name = "JANE DOE", .delete_flag = 'Y'},
                 {.name = "ZOE ZIMMER"}};
  board.info_block_size = 100;
  return board;
}

void Poke(const std::string& path, std::size_t offset, const std::string& bytes) {
  auto file = platform::testing::ReadFileBytes(path);
  // Writing past the end grows the file, and any gap is filled with zero bytes.
  if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
  platform::testing::WriteFileBytes(path, file);
}

std::string Entry(int record, const std::string& name) {
  // The braces make a string of two characters, the number's low byte and a zero; parentheses
  // would mean a repeat count. The high byte is fixed at zero, so records go up to 255, and a name
  // over 25 characters would wrap the padding count.
  return std::string{static_cast<char>(record), 0} + name + std::string(25 - name.size(), ' ');
}

TEST(TalvornCheck, SoundBoardsAreQuietAndStaySoundAfterARun) {
  Board board(talvkit::DemoInstallation());
  const std::string lock = board.dir / "PCB/MAIN/TALVORN.LCK";
  // The first round checks the board as the kit wrote it, the second as a real run left it.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Snapshot before = Snap(board);
    const platform::testing::RunResult result = board.Run({}, {"--check"});
    EXPECT_EQ(0, result.exit_code) << result.out;
    EXPECT_NE(std::string::npos, result.out.find("\nThe board is sound.\n")) << result.out;
    EXPECT_EQ(std::string::npos, result.out.find("FAULT")) << result.out;
    EXPECT_EQ(before, Snap(board));  // no lock file made, nothing touched
    ASSERT_EQ(0, board.Run().exit_code);
  }
  // It takes no lock: it runs while another TALVORN holds it.
  const int fd = ::open(lock.c_str(), O_RDWR);
  // Opened without O_CREAT: the lock file has to be there already, left by the real runs above.
  ASSERT_GE(fd, 0);
  // Start and length stay zero, which locks the whole file, and F_OFD_SETLK requires l_pid to be
  // zero.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // The lock belongs to this open file, so the child's own open would conflict with it until fd is
  // closed.
  ASSERT_EQ(0, ::fcntl(fd, F_OFD_SETLK, &whole));
  EXPECT_EQ(0, board.Run({}, {"--check"}).exit_code);
  ::close(fd);
}

struct DamageCase {
  const char* what;
  void (*damage)(const Board&);
  const char* finding;
};

// Each entry must cause exactly one fault. Offset 1600 is the end of the four records, 2 * 400 +
// 385 is the block number in record 3, and a size of 16 + 68 + 300 leaves three of the four
// 100-byte blocks. JANET DOE still sorts before JOHN SMITH, so only the name is wrong and not the
// order.
const DamageCase kDamages[] = {
    {"partial record", [](const Board& b) { Poke(b.paths.users, 1600, "x"); },
     "FAULT: USERS: 4 whole 400-byte records, then 1 bytes of a partial record 5"},
    {"short information file",
     [](const Board& b) { fs::resize_file(b.paths.info, 16 + 2 * 34 + 3 * 100); },
     "FAULT: USERS record 4 (ZOE ZIMMER) names information block 4, past the file's 3 whole "
     "blocks"},
    {"shared block", [](const Board& b) { Poke(b.paths.users, 2 * 400 + 385, "\x01"); },
     "FAULT: USERS record 1 (ADAM ABLE) and record 3 (JANE DOE) name the same information block 1"},
    {"stale entry",
     [](const Board& b) { Poke(b.paths.index_directory + "PCBNDX.J", 0, Entry(3, "JANET DOE")); },
     "FAULT: PCBNDX.J entry 1 (JANET DOE) points at record 3 (JANE DOE), likely a stale entry"},
    {"alias entry",
     [](const Board& b) { Poke(b.paths.index_directory + "PCBNDX.B", 0, Entry(2, "BIG JOHN")); },
     "FAULT: PCBNDX.B entry 1 (BIG JOHN) points at record 2 (JOHN SMITH), likely an alias"},
    {"missing index entry",
     [](const Board& b) { fs::resize_file(b.paths.index_directory + "PCBNDX.Z", 0); },
     "FAULT: USERS record 4 (ZOE ZIMMER) is not filed in PCBNDX.Z"},
    {"unsorted index file",
     [](const Board& b) {
       // Both entries still point at the right records; only their order is swapped.
       Poke(b.paths.index_directory + "PCBNDX.J", 0, Entry(2, "JOHN SMITH") + Entry(3, "JANE DOE"));
     },
     "FAULT: PCBNDX.J is out of order at entry 2 (JANE DOE), after entry 1 (JOHN SMITH)"},
    {"duplicate names",
     [](const Board& b) {
       // Renaming record 4 alone would also leave a stale entry under Z and none under J. The next
       // two steps move its entry, placing it third at byte 54, so the duplicate name is the only
       // fault.
       Poke(b.paths.users, 3 * 400, "JOHN SMITH" + std::string(15, ' '));
       fs::resize_file(b.paths.index_directory + "PCBNDX.Z", 0);
       Poke(b.paths.index_directory + "PCBNDX.J", 2 * 27, Entry(4, "JOHN SMITH"));
     },
     "FAULT: USERS records 2, 4 hold the same name JOHN SMITH"},
    {"pending journal",
     [](const Board& b) {
       platform::testing::WriteFileText(b.paths.pcb + "/MAIN/TALVORN.JNL", "x");
     },
     "FAULT: TALVORN.JNL is pending: a TALVORN run was interrupted"},
};

// A live user whose name is all blanks, missing from the index: both faults are named.
TEST(TalvornCheck, ALiveUserWithoutANameIsAFault) {
  Board board(CheckBoard());
  Poke(board.paths.users, 3 * 400, std::string(25, ' '));
  // The old entry for ZOE ZIMMER would point at a record without a name and add a fault of its
  // own.
  fs::resize_file(board.paths.index_directory + "PCBNDX.Z", 0);
  const platform::testing::RunResult result = board.Run({}, {"--check"});
  EXPECT_EQ(1, result.exit_code);
  // The two lines are matched as one string, which also fixes their order and shows that a blank
  // name is expected under PCBNDX.A.
  EXPECT_NE(std::string::npos,
            result.out.find("FAULT: USERS record 4 has no name: nobody can log in as it\n"
                            "FAULT: USERS record 4 (no name) is not filed in PCBNDX.A"))
      << result.out;
}

TEST(TalvornCheck, EachDamagedBoardIsNamedWithItsOneFault) {
  for (const DamageCase& c : kDamages) {
    SCOPED_TRACE(c.what);
    Board board(CheckBoard());
    c.damage(board);
    const Snapshot before = Snap(board);
    const platform::testing::RunResult result = board.Run({}, {"--check"});
    EXPECT_EQ(1, result.exit_code);
    EXPECT_NE(std::string::npos, result.out.find(c.finding)) << result.out;
    // The total of one proves that the damage is not reported a second time in another form.
    EXPECT_NE(std::string::npos, result.out.find("\n1 fault: the board is not sound.\n"))
        << result.out;
    // The check only reports: the damage must still be there, unrepaired.
    EXPECT_EQ(before, Snap(board));
  }
}

}  // namespace
}  // namespace talvorn::testing
