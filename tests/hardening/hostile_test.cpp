// The real programs on a board whose directories other accounts may write, tried as an attacker
// or a careless co-sysop would: the run lock, FIFOs and device nodes in place of files, links and
// hard links planted at USERS.NEW, the board's group, TALVORN.ADD and TALVORN.CFG that others may
// use, long PCBOARD.DAT lines, the key in a core dump, and a "board in use" look that cannot see
// everything. Each run must end within seconds; every file involved is checked afterwards.
// Accounts are numbers no account of the system uses; device nodes are private stand-ins made in
// the scratch directory.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "export/testing/quentrix_fixtures.h"
#include "tests/hardening/file_entry.h"
#include "tests/hardening/import_board.h"

namespace hardening {
namespace {
namespace fs = std::filesystem;
using platform::testing::RunOptions;
using platform::testing::RunResult;

using Tree = std::map<std::string, Entry>;

// Every name under root (links not followed), but the run lock and the run log.
Tree TreeOf(const std::string& root) {
  Tree tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    // Lexically: a link's own name, never where it leads.
    const std::string name = item.path().lexically_relative(root).string();
    if (name.ends_with("TALVORN.LCK") || name.ends_with("TALVORN.LOG")) continue;
    tree[name] = EntryOf(item.path().string());
  }
  return tree;
}

// The board's owner A and group G, and a co-sysop M who is a member of G.
struct Accounts {
  unsigned owner = FreeId(42100, false);
  unsigned member = FreeId(owner + 1, false);
  unsigned group = FreeId(42200, true);
  unsigned member_group = FreeId(group + 1, true);  // M's own group
  platform::testing::Account Member() const {
    return {member, member_group, {member_group, group}};
  }
  platform::testing::Account Stranger() const { return {member, member_group, {member_group}}; }
};

void Own(const std::string& path, unsigned uid, unsigned gid) {
  ASSERT_EQ(0, ::lchown(path.c_str(), uid, gid)) << path;
}

// Gives everything under root to uid:gid, group-writable, others may read what is not secret.
void GiveTree(const std::string& root, unsigned uid, unsigned gid) {
  Own(root, uid, gid);
  ::chmod(root.c_str(), 0775);
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string path = item.path().string();
    Own(path, uid, gid);
    if (item.is_symlink()) continue;
    const bool program =
        (fs::status(item.path()).permissions() & fs::perms::owner_exec) != fs::perms::none;
    ::chmod(path.c_str(), item.is_directory() || program ? 0775 : 0664);
  }
}

// A TALVORN installation under a scratch directory, with the program copied beside TALVORN.CFG.
class Board {
 public:
  Board() {
    ::chmod(dir_.path().c_str(), 0755);
    paths_ = talvkit::WriteInstallation(EnumerationBoard(), dir_ / "b");
    program_ = paths_.root + "/talvorn";
    fs::copy_file(TALVORN_PATH, program_);
  }
  const talvkit::InstalledPaths& paths() const { return paths_; }
  const std::string& root() const { return paths_.root; }
  std::string scratch(const std::string& name) const { return dir_ / name; }
  std::string main_dir() const { return paths_.pcb + "/MAIN"; }

  // TALVORN.CFG moved to a folder of root's own (TALVORN_DIR), as the settings of a board whose
  // folders other accounts may write must be.
  void KeepSettingsApart() {
    settings_ = dir_ / "etc";
    fs::create_directory(settings_);
    ::chmod(settings_.c_str(), 0755);
    fs::rename(paths_.config, settings_ + "/TALVORN.CFG");
    ::chmod((settings_ + "/TALVORN.CFG").c_str(), 0644);
  }
  RunResult Run(RunOptions options = {}, const std::string& program = "") const {
    options.cwd = paths_.root;
    for (const auto& [name, value] : paths_.env) options.env[name] = value;
    if (!settings_.empty()) options.env["TALVORN_DIR"] = settings_;
    if (options.timeout_seconds == 60) options.timeout_seconds = 10;
    const auto start = std::chrono::steady_clock::now();
    RunResult result =
        platform::testing::RunExecutable(program.empty() ? program_ : program, options);
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
  }
  double seconds() const { return seconds_; }

 private:
  TempDir dir_{kScratchPlace};
  talvkit::InstalledPaths paths_;
  std::string program_;
  std::string settings_;
  mutable double seconds_ = 0;
};

std::string Flat(std::string text) {
  std::erase(text, '\n');
  return text;
}

bool Has(const std::string& text, const std::string& part) {
  return Flat(text).find(part) != std::string::npos;
}

// The run ended by itself, within a few seconds.
void EndedQuickly(const Board& board, const RunResult& result) {
  EXPECT_FALSE(result.timed_out) << "still running after " << board.seconds() << " s";
  EXPECT_LT(board.seconds(), 5.0);
}

// Giving files to other accounts, running the programs as them and making device nodes take
// root; a test run as any other account skips those tests, saying why.
bool AsRoot() { return ::geteuid() == 0; }
constexpr const char* kNeedsRoot =
    "needs root: it gives files to other accounts, runs programs as them or makes device nodes";

constexpr const char* kAddedLine = "New users were added to database.";
constexpr const char* kLockLine =
    "ERROR: Can not take the run lock TALVORN.LCK; nothing was changed";

// 1. The run lock.
TEST(Hostile, ARunLockHeldByAWrapperStopsTalvornEvenWhenTheLockFileIsReadOnlyForIt) {
  if (!AsRoot()) GTEST_SKIP() << kNeedsRoot;
  const Accounts accounts;
  Board board;
  board.KeepSettingsApart();
  GiveTree(board.root(), accounts.owner, accounts.group);
  const std::string lock = board.main_dir() + "/TALVORN.LCK";
  // Left by an earlier run as root: the co-sysop may not open it for writing.
  platform::testing::WriteFileText(lock, "");
  ASSERT_EQ(0, ::chmod(lock.c_str(), 0644));
  const Tree before = TreeOf(board.root());
  const int wrapper = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);  // as `flock TALVORN.LCK ...`
  ASSERT_EQ(0, ::flock(wrapper, LOCK_EX | LOCK_NB));
  for (const bool as_member : {false, true}) {
    SCOPED_TRACE(as_member ? "co-sysop" : "root");
    RunOptions options;
    if (as_member) options.run_as = accounts.Member();
    const RunResult result = board.Run(options);
    EndedQuickly(board, result);
    EXPECT_EQ(75, result.exit_code);
    EXPECT_TRUE(Has(result.out, "ERROR: Another TALVORN is working on these PCBoard files"))
        << result.out;
    EXPECT_EQ(before, TreeOf(board.root()));
  }
  ::close(wrapper);
  // Free again, the co-sysop's run takes the lock through a read-only open and goes ahead.
  RunOptions options;
  options.run_as = accounts.Member();
  options.env["TALVORN_ALLOW_UNSURE_IN_USE"] = "1";
  const RunResult result = board.Run(options);
  EXPECT_EQ(0, result.exit_code) << result.out << result.err;
  EXPECT_TRUE(Has(result.out, kAddedLine)) << result.out;
  EXPECT_EQ(0u, EntryOf(lock).uid);
}

TEST(Hostile, ALockNameThatIsALinkOrAFifoIsRefusedAndNothingIsMadeOrChanged) {
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "dangling link");
    Board board;
    const std::string lock = board.main_dir() + "/TALVORN.LCK";
    const std::string target = board.scratch("planted");
    if (fifo) {
      ASSERT_EQ(0, ::mkfifo(lock.c_str(), 0666));
    } else {
      fs::create_symlink(target, lock);
    }
    const Tree before = TreeOf(board.root());
    const RunResult result = board.Run();
    EndedQuickly(board, result);
    EXPECT_EQ(77, result.exit_code);  // it stays so until someone removes it
    EXPECT_TRUE(Has(result.out, kLockLine)) << result.out;
    EXPECT_TRUE(Has(result.err, "TALVORN.LCK: ")) << result.err;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(before, TreeOf(board.root()));
    EXPECT_EQ(fifo ? 'p' : 'l', EntryOf(lock).type);
  }
}

TEST(Hostile, ALogNameThatIsALinkToNothingIsRefusedBeforeAnyChange) {
  Board board;
  const std::string log = board.root() + "/TALVORN.LOG";
  const std::string target = board.scratch("planted-log");
  fs::create_symlink(target, log);
  const Tree before = TreeOf(board.root());
  const RunResult result = board.Run();
  EndedQuickly(board, result);
  EXPECT_EQ(73, result.exit_code);
  EXPECT_TRUE(Has(result.out, "ERROR: LOG path does not exist")) << result.out;
  EXPECT_TRUE(Has(result.err, "TALVORN.LOG: a symbolic link that leads nowhere")) << result.err;
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(before, TreeOf(board.root()));
  EXPECT_TRUE(fs::is_symlink(log));
}

// 2. Non-regular files: never read as empty, never replaced.
TEST(Hostile, AFifoOrDeviceTakenForAUserFileEndsTheRunAndStaysWhatItIs) {
  if (!AsRoot()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    const char* what;
    // Puts the node in place and gives the path the report names.
    std::string (*plant)(const Board&);
  };
  const Case cases[] = {
      {"USERS a FIFO",
       [](const Board& b) {
         fs::remove(b.paths().users);
         EXPECT_EQ(0, ::mkfifo(b.paths().users.c_str(), 0660));
         return b.paths().users;
       }},
      {"PCBOARD.DAT naming a device as USERS",
       [](const Board& b) {
         const std::string node = b.scratch("users-device");
         EXPECT_EQ(0, ::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)));
         platform::testing::WriteFileText(
             b.paths().pcb + "/PCBOARD.DAT",
             talvkit::MakePcboardDat(b.paths().index_directory, node, b.paths().info, false));
         return node;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    const std::string node = c.plant(board);
    const Tree before = TreeOf(board.root());
    const Entry node_before = EntryOf(node);
    const RunResult result = board.Run();
    EndedQuickly(board, result);
    EXPECT_EQ(5, result.exit_code);
    EXPECT_TRUE(Has(result.out, "Runtime error 5 at open " + node + ".")) << result.out;
    EXPECT_TRUE(Has(result.err, node + ": not a regular file")) << result.err;
    EXPECT_EQ(node_before, EntryOf(node));
    EXPECT_EQ(before, TreeOf(board.root()));
  }
}

// QUENTRIX's three files in a scratch directory.
class ExportDir {
 public:
  ExportDir() {
    ::chmod(dir_.path().c_str(), 0755);
    fs::create_directory(dir_ / "q");
    Bytes users;
    for (const char* name : {"ZED ZULU", "ADAM ABLE", "MARY MOON"}) {
      const Bytes record = quentrix::testing::PcbUserRecord({.name = name});
      users.insert(users.end(), record.begin(), record.end());
    }
    platform::testing::WriteFileBytes(path("USERS"), users);
    Bytes kova;
    for (const char* name : {"Carl Cole", "Nina Nash"}) {
      const Bytes record = quentrix::testing::KovaRecord({.name = name, .level = 10, .status = 1});
      kova.insert(kova.end(), record.begin(), record.end());
    }
    platform::testing::WriteFileBytes(path("USERS.KDB"), kova);
    // A copy the other accounts can reach: the build folder may lie under a 0700 directory.
    program_ = dir_ / "quentrix";
    fs::copy_file(QUENTRIX_PATH, program_);
  }
  std::string path(const std::string& name) const { return dir_ / ("q/" + name); }
  std::string root() const { return dir_ / "q"; }
  std::string scratch(const std::string& name) const { return dir_ / name; }
  RunResult Run(RunOptions options = {}) const {
    options.cwd = root();
    options.timeout_seconds = 10;
    const auto start = std::chrono::steady_clock::now();
    RunResult result = platform::testing::RunExecutable(program_, options);
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
  }
  void EndedQuickly(const RunResult& result) const {
    EXPECT_FALSE(result.timed_out);
    EXPECT_LT(seconds_, 5.0);
  }

 private:
  using Bytes = quentrix::testing::Bytes;
  TempDir dir_{kScratchPlace};
  std::string program_;
  mutable double seconds_ = 0;
};

constexpr std::size_t kExported = 5 * 51;  // two KOVA users and three new ones

TEST(Hostile, UsersNewLinkedToADeviceIsRefusedAndTheDeviceStays) {
  if (!AsRoot()) GTEST_SKIP() << kNeedsRoot;
  ExportDir dir;
  const std::string node = dir.scratch("new-device");
  ASSERT_EQ(0, ::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)));
  fs::create_symlink(node, dir.path("USERS.NEW"));
  const Tree before = TreeOf(dir.root());
  const RunResult result = dir.Run();
  dir.EndedQuickly(result);
  EXPECT_EQ(5, result.exit_code);
  EXPECT_TRUE(Has(result.err, "USERS.NEW: not a regular file")) << result.err;
  EXPECT_EQ('c', EntryOf(node).type);
  EXPECT_EQ(before, TreeOf(dir.root()));
}

// 3. USERS.NEW is replaced as a name, never written through what is found there.
TEST(Hostile, UsersNewIsReplacedByRenameSoWhatALinkThereLeadsToKeepsItsData) {
  struct Case {
    const char* what;
    bool hard_link;      // of USERS.KDB; else a symbolic link to a root-only file elsewhere
    bool users_missing;  // the run that leaves USERS.NEW empty
  };
  constexpr Case kCases[] = {
      {"symbolic link", false, false},
      {"symbolic link, USERS missing", false, true},
      {"hard link of USERS.KDB", true, false},
      {"hard link of USERS.KDB, USERS missing", true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ExportDir dir;
    const std::string outside = dir.scratch("root-only");
    platform::testing::WriteFileText(outside, "root's own file");
    ASSERT_EQ(0, ::chmod(outside.c_str(), 0600));
    if (c.users_missing) fs::remove(dir.path("USERS"));
    if (c.hard_link) {
      fs::create_hard_link(dir.path("USERS.KDB"), dir.path("USERS.NEW"));
    } else {
      fs::create_symlink(outside, dir.path("USERS.NEW"));
    }
    const Entry kdb = EntryOf(dir.path("USERS.KDB"));
    const Entry users = EntryOf(dir.path("USERS"));
    const RunResult result = dir.Run();
    dir.EndedQuickly(result);
    EXPECT_EQ(c.users_missing ? 66 : 0, result.exit_code) << result.out;
    EXPECT_EQ(kdb, EntryOf(dir.path("USERS.KDB")));
    EXPECT_EQ(users, EntryOf(dir.path("USERS")));
    EXPECT_EQ("root's own file", EntryOf(outside).content);
    const Entry made = EntryOf(dir.path("USERS.NEW"));
    EXPECT_EQ('f', made.type);
    EXPECT_EQ(c.users_missing ? 0u : kExported, made.content.size());
    struct stat st {};
    ASSERT_EQ(0, ::stat(dir.path("USERS.KDB").c_str(), &st));
    EXPECT_EQ(1u, st.st_nlink);
    EXPECT_FALSE(fs::exists(dir.path("USERS.NEW.~")));
  }
}

// 4. A replaced file keeps its group (and, for root, its owner).
TEST(Hostile, ReplacedFilesKeepTheBoardsGroupWhenACoSysopRunsThem) {
  if (!AsRoot()) GTEST_SKIP() << kNeedsRoot;
  const Accounts accounts;
  {
    SCOPED_TRACE("quentrix");
    for (const bool as_member : {true, false}) {
      SCOPED_TRACE(as_member ? "co-sysop" : "root");
      ExportDir dir;
      platform::testing::WriteFileText(dir.path("USERS.NEW"), "an earlier export");
      GiveTree(dir.root(), accounts.owner, accounts.group);
      ASSERT_EQ(0, ::chmod(dir.path("USERS.NEW").c_str(), 0640));
      RunOptions options;
      if (as_member) options.run_as = accounts.Member();
      const RunResult result = dir.Run(options);
      EXPECT_EQ(0, result.exit_code) << result.out << result.err;
      const Entry made = EntryOf(dir.path("USERS.NEW"));
      EXPECT_EQ(kExported, made.content.size());
      EXPECT_EQ(as_member ? accounts.member : accounts.owner, made.uid);
      EXPECT_EQ(accounts.group, made.gid);
      EXPECT_EQ(0640u, made.mode);
    }
  }
  {
    SCOPED_TRACE("talvorn");
    Board board;
    board.KeepSettingsApart();
    GiveTree(board.root(), accounts.owner, accounts.group);
    const Tree before = TreeOf(board.root());
    RunOptions options;
    options.run_as = accounts.Member();
    options.env["TALVORN_ALLOW_UNSURE_IN_USE"] = "1";
    const RunResult result = board.Run(options);
    EXPECT_EQ(0, result.exit_code) << result.out << result.err;
    EXPECT_TRUE(Has(result.out, kAddedLine)) << result.out;
    const Tree after = TreeOf(board.root());
    for (const char* name : {"PCB/MAIN/USERS", "PCB/MAIN/USERS.INF", "PCB/MAIN/PCBNDX.N"}) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(before.at(name).content != after.at(name).content) << "unchanged";
      EXPECT_EQ(accounts.group, after.at(name).gid);
      EXPECT_EQ(before.at(name).mode, after.at(name).mode);
    }
  }
}

// 80 addends, readable and writable by the owner only.
void WriteAddends(const std::string& path) {
  std::string text;
  for (int i = 1; i <= 80; ++i) text += std::to_string(4000000000u + i) + "\n";
  platform::testing::WriteFileText(path, text);
  ::chmod(path.c_str(), 0600);
}

// 5. TALVORN.ADD and TALVORN.CFG that others may use or own.
TEST(Hostile, AnAddendFileOthersMayUseOrALinkToNothingIsRefused) {
  struct Case {
    const char* what;
    unsigned mode;  // 0: a dangling link
    const char* line;
  };
  constexpr Case kCases[] = {
      {"dangling link", 0, "ERROR: TALVORN.ADD is a link that leads nowhere; nothing was changed"},
      {"others may write", 0602,
       "ERROR: TALVORN.ADD is open to other users; allow its owner only (chmod 600)"},
      {"group and others may write", 0622,
       "ERROR: TALVORN.ADD is open to other users; allow its owner only (chmod 600)"},
      {"group may read", 0640,
       "ERROR: TALVORN.ADD is open to other users; allow its owner only (chmod 600)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Board board;
    const std::string add = board.root() + "/TALVORN.ADD";
    if (c.mode == 0) {
      fs::create_symlink(board.scratch("no-such-file"), add);
    } else {
      WriteAddends(add);
      ASSERT_EQ(0, ::chmod(add.c_str(), c.mode));
    }
    const Tree before = TreeOf(board.root());
    const RunResult result = board.Run();
    EndedQuickly(board, result);
    EXPECT_EQ(78, result.exit_code);
    EXPECT_TRUE(Has(result.out, c.line)) << result.out;
    EXPECT_EQ(before, TreeOf(board.root()));
    EXPECT_FALSE(fs::exists(board.root() + "/TALVORN.LOG"));
  }
}

TEST(Hostile, SettingsAnotherAccountOwnsOrMayChangeAreRefusedAndTalvcfgStillOpensThem) {
  const Accounts accounts;
  struct Case {
    const char* what;
    void (*plant)(const Board&, const Accounts&);
    const char* line;
  };
  const Case cases[] = {
      {"TALVORN.CFG others may write",
       [](const Board& b, const Accounts&) { ::chmod(b.paths().config.c_str(), 0666); },
       "ERROR: TALVORN.CFG can be written by other users; refused (chmod go-w)"},
      {"TALVORN.CFG its group may write",
       [](const Board& b, const Accounts&) { ::chmod(b.paths().config.c_str(), 0664); },
       "ERROR: TALVORN.CFG can be written by other users; refused (chmod go-w)"},
      {"TALVORN.CFG of another account",
       [](const Board& b, const Accounts& a) { Own(b.paths().config, a.member, a.group); },
       "ERROR: TALVORN.CFG is not owned by root or by this account; refused"},
      {"TALVORN.CFG in a folder the group may write",
       [](const Board& b, const Accounts&) { ::chmod(b.root().c_str(), 0775); },
       "ERROR: TALVORN.CFG lies in a folder other users can change; refused"},
      {"TALVORN.CFG in a folder of another account",
       [](const Board& b, const Accounts& a) { Own(b.root(), a.member, a.group); },
       "ERROR: TALVORN.CFG lies in a folder other users can change; refused"},
      {"TALVORN.ADD of another account",
       [](const Board& b, const Accounts& a) {
         const std::string add = b.root() + "/TALVORN.ADD";
         WriteAddends(add);
         Own(add, a.member, a.group);
       },
       "ERROR: TALVORN.ADD is not owned by root or by this account; nothing was changed"},
      {"TALVORN.ADD a link into a folder others may write",
       [](const Board& b, const Accounts&) {
         const std::string open = b.scratch("open");
         fs::create_directory(open);
         ::chmod(open.c_str(), 0777);
         WriteAddends(open + "/TALVORN.ADD");
         fs::create_symlink(open + "/TALVORN.ADD", b.root() + "/TALVORN.ADD");
       },
       "ERROR: TALVORN.ADD lies in a folder other users can change; nothing was changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    c.plant(board, accounts);
    const Tree before = TreeOf(board.root());
    const RunResult result = board.Run();
    EndedQuickly(board, result);
    EXPECT_EQ(78, result.exit_code);
    EXPECT_TRUE(Has(result.out, c.line)) << result.out;
    EXPECT_EQ(before, TreeOf(board.root()));
    EXPECT_FALSE(fs::exists(board.root() + "/TALVORN.LOG"));
  }

  // Root's own file, written by its owner only, is taken.
  Board board;
  ASSERT_EQ(0, ::chmod(board.paths().config.c_str(), 0644));
  EXPECT_EQ(0, board.Run().exit_code);

  ASSERT_EQ(0, ::chmod(board.paths().config.c_str(), 0664));
  const Entry config = EntryOf(board.paths().config);
  RunOptions options;
  options.stdin_bytes = "\x1b";
  const RunResult edited = board.Run(options, TALVCFG_PATH);
  EXPECT_EQ(0, edited.exit_code) << edited.err;
  EXPECT_TRUE(Has(edited.err, "TALVORN.CFG can be written by other users; talvorn refuses it"))
      << edited.err;
  EXPECT_EQ(config, EntryOf(board.paths().config));
}

// 6. Nothing hangs.
TEST(Hostile, AFifoWithNoWriterInPlaceOfAnyFileNeverHoldsAProgram) {
  struct Case {
    const char* name;   // under the installation's root
    const char* shown;  // in the report or the line
    int status;
  };
  constexpr Case kCases[] = {
      {"USERS.KVA", "Runtime error 5 at open ", 5},
      {"TALVORN.CFG", "Runtime error 5 at open ", 5},
      {"PCB/PCBOARD.DAT", "Runtime error 5 at open ", 5},
      {"TALVORN.ADD", "ERROR: TALVORN.ADD is not a regular file; nothing was changed", 78},
      {"PCB/MAIN/TALVORN.JNL", "ERROR: TALVORN.JNL is not TALVORN's own; check the board", 65},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Board board;
    const std::string fifo = board.root() + "/" + c.name;
    fs::remove(fifo);
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const Tree before = TreeOf(board.root());
    const RunResult result = board.Run();
    EndedQuickly(board, result);
    EXPECT_EQ(c.status, result.exit_code);
    EXPECT_TRUE(Has(result.out, c.shown)) << result.out;
    EXPECT_EQ(before, TreeOf(board.root()));
  }
  for (const char* name : {"USERS", "USERS.KDB"}) {
    SCOPED_TRACE(std::string("quentrix ") + name);
    ExportDir dir;
    fs::remove(dir.path(name));
    ASSERT_EQ(0, ::mkfifo(dir.path(name).c_str(), 0600));
    const RunResult result = dir.Run();
    dir.EndedQuickly(result);
    EXPECT_EQ(5, result.exit_code);
    EXPECT_TRUE(Has(result.err, std::string(name) + ": not a regular file")) << result.err;
    EXPECT_EQ('p', EntryOf(dir.path(name)).type);
  }
}

TEST(Hostile, AVeryLongUnusedPcboardDatLineIsPassedOver) {
  Board board;
  const std::string dat_path = board.paths().pcb + "/PCBOARD.DAT";
  const auto dat = platform::testing::ReadFileBytes(dat_path);
  std::string text(dat.begin(), dat.end());
  const std::size_t line_two = text.find("\r\n") + 2;
  text.insert(line_two, std::string(50u << 20, 'x'));  // 50 MB on line 2
  platform::testing::WriteFileText(dat_path, text);
  RunOptions options;
  options.timeout_seconds = 120;  // not a speed test: the figures are in bench/
  const RunResult result = board.Run(options);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(0, result.exit_code) << result.out;
  EXPECT_TRUE(Has(result.out, kAddedLine)) << result.out;
}

// 7. The key never reaches a core dump.
TEST(Hostile, OnceTheAddendsAreLoadedTheProcessIsNotDumpable) {
  if (!AsRoot()) GTEST_SKIP() << kNeedsRoot;
  const Accounts accounts;
  Board board;
  const std::string add = board.root() + "/TALVORN.ADD";
  WriteAddends(add);
  Own(board.root(), accounts.member, accounts.member_group);
  Own(add, accounts.member, accounts.member_group);
  // Line 2 a gigabyte long (a hole): the run is still reading it well after the addends.
  const std::string dat_path = board.paths().pcb + "/PCBOARD.DAT";
  StretchLineTwo(dat_path);
  const pid_t pid = platform::testing::StartChild([&] {
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CORE, &unlimited);
    const gid_t group = accounts.member_group;
    if (::chdir(board.root().c_str()) != 0 || ::setgroups(1, &group) != 0 || ::setgid(group) != 0 ||
        ::setuid(accounts.member) != 0) {
      return 120;
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    const std::string pcb = "PCB=" + board.paths().pcb;
    char* const argv[] = {const_cast<char*>("talvorn"), nullptr};
    char* const envp[] = {const_cast<char*>(pcb.c_str()), nullptr};
    ::execve((board.root() + "/talvorn").c_str(), argv, envp);
    return 127;
  });
  // Wait until it reads PCBOARD.DAT, which it opens only after the addends.
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  bool reading = false;
  for (int i = 0; i < 500 && !reading; ++i) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator(fds, error)) {
      if (fs::read_symlink(fd.path(), error).string() == dat_path) reading = true;
    }
    if (!reading) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  struct stat status {};
  const int stat_error = ::stat(("/proc/" + std::to_string(pid) + "/status").c_str(), &status);
  ::kill(pid, SIGQUIT);
  const platform::testing::ChildExit end = platform::testing::WaitChild(pid);
  ASSERT_TRUE(reading) << "the run never reached PCBOARD.DAT";
  ASSERT_EQ(0, stat_error);
  // A process that is not dumpable has its /proc files owned by root, whoever runs it.
  EXPECT_EQ(0u, status.st_uid);
  EXPECT_NE(0, end.signal);
  EXPECT_FALSE(end.core_dumped);
  for (const auto& item : fs::directory_iterator(board.root())) {
    EXPECT_FALSE(item.path().filename().string().starts_with("core")) << item.path();
  }
}

// 8. A "board in use" look that cannot see everything.
TEST(Hostile, ALookThatCannotSeeOtherAccountsRefusesUnlessTheSettingAsksToGoOn) {
  if (!AsRoot()) GTEST_SKIP() << kNeedsRoot;
  const Accounts accounts;
  Board board;
  board.KeepSettingsApart();
  GiveTree(board.root(), accounts.owner, accounts.group);
  // PCBoard, as root, holds USERS open; the co-sysop may not see root's open files.
  const int held = ::open(board.paths().users.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const Tree before = TreeOf(board.root());
  RunOptions options;
  options.run_as = accounts.Member();
  const RunResult refused = board.Run(options);
  EndedQuickly(board, refused);
  EXPECT_EQ(77, refused.exit_code);  // the account may not see root's processes
  EXPECT_TRUE(Has(refused.out,
                  "ERROR: Can not tell whether PCBoard has its files open; nothing was changed"))
      << refused.out;
  EXPECT_TRUE(Has(refused.err, "TALVORN_ALLOW_UNSURE_IN_USE=1")) << refused.err;
  EXPECT_EQ(before, TreeOf(board.root()));
  EXPECT_FALSE(fs::exists(board.root() + "/TALVORN.LOG"));

  // Root sees the holder through the lease.
  const RunResult as_root = board.Run();
  EXPECT_EQ(75, as_root.exit_code);
  EXPECT_TRUE(Has(as_root.out, "ERROR: USERS is in use (PCBoard running?)")) << as_root.out;
  EXPECT_EQ(before, TreeOf(board.root()));
  ::close(held);

  // The sysop's setting: a warning on the screen and on standard error, and the run goes on.
  options.env["TALVORN_ALLOW_UNSURE_IN_USE"] = "1";
  const RunResult allowed = board.Run(options);
  EXPECT_EQ(0, allowed.exit_code) << allowed.out << allowed.err;
  EXPECT_TRUE(
      Has(allowed.out, "WARNING: Can not tell whether PCBoard has its files open; going on"))
      << allowed.out;
  EXPECT_TRUE(Has(allowed.err, "warning: can not tell whether another program")) << allowed.err;
  EXPECT_TRUE(Has(allowed.out, kAddedLine)) << allowed.out;
}

// 9. One open per board file.

// A link another account put in place of a board file leads to a root-only file: the import and
// the undo refuse before the lock or a journal is looked at, and the file it leads to keeps every
// byte. (A link of the acting account's own is followed: USERS behind a link, elsewhere.)
TEST(Hostile, ABoardFileLinkAnotherAccountMadeIsNeverFollowed) {
  if (!AsRoot()) GTEST_SKIP() << kNeedsRoot;
  for (const char* mode : {"", "--undo"}) {
    SCOPED_TRACE(*mode ? mode : "import");
    Board board;
    const std::string victim = board.scratch("root-only");
    { std::ofstream(victim) << std::string(270, 'R'); }
    ::chmod(victim.c_str(), 0600);
    const std::string index = board.paths().index_directory + "/PCBNDX.Z";
    fs::remove(index);
    fs::create_symlink(victim, index);
    ASSERT_EQ(0, ::lchown(index.c_str(), 4242, 4242));
    const auto before = platform::testing::ReadFileBytes(victim);
    RunOptions options;
    if (*mode) options.args = {mode};
    const RunResult result = board.Run(options);
    EndedQuickly(board, result);
    EXPECT_EQ(77, result.exit_code) << result.out << result.err;
    EXPECT_TRUE(Has(result.out,
                    "ERROR: PCBNDX.Z is a link another account made; nothing was "
                    "changed"))
        << result.out;
    EXPECT_TRUE(Has(result.err, "/PCBNDX.Z: a symbolic link owned by another account"))
        << result.err;
    EXPECT_EQ(before, platform::testing::ReadFileBytes(victim));
    EXPECT_FALSE(fs::exists(board.main_dir() + "/TALVORN.JNL"));
  }
}

// Files renamed over the information file and every index file once the board is loaded, just
// as the commit begins: the run writes, journals and keeps in its undo record only the files it
// loaded, through the handles it opened; the files now at those names keep every byte.
TEST(Hostile, FilesRenamedOverTheBoardAfterTheLoadAreNeitherWrittenNorCopied) {
  ImportBoard board(EnumerationBoard());
  const std::string key(27 * 10, 'K');  // a root-only key, whole index entries long
  std::vector<std::string> swapped = {board.paths().info};
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    swapped.push_back(board.paths().index_directory + "/PCBNDX." + letter);
  }
  Fault fault;
  fault.only_writes = true;
  fault.at = 2;  // the lock's open is the first; the journal's creation, the commit's start
  fault.hook = [&] {
    for (std::size_t i = 0; i < swapped.size(); ++i) {
      const std::string made = swapped[i] + ".key";
      std::ofstream(made) << key;
      ::chmod(made.c_str(), 0600);
      fs::rename(made, swapped[i]);
    }
  };
  const ChildRun run = board.Run(fault);
  EXPECT_EQ(0, run.exit_code) << run.screen;
  for (const std::string& path : swapped) {
    SCOPED_TRACE(path);
    const auto bytes = platform::testing::ReadFileBytes(path);
    EXPECT_EQ(key, std::string(bytes.begin(), bytes.end()));
  }
  std::string undo;
  for (const auto& entry : fs::recursive_directory_iterator(board.root())) {
    if (entry.path().filename() != "TALVORN.UND") continue;
    const auto bytes = platform::testing::ReadFileBytes(entry.path().string());
    undo.assign(bytes.begin(), bytes.end());
  }
  ASSERT_FALSE(undo.empty());
  EXPECT_EQ(std::string::npos, undo.find(std::string(64, 'K')));
}

// 10. Rights the account lacks: the run names the file and the system's reason, and ends with 77
// (the account may not), never 75 (try again later): it does not pass by itself.
TEST(Hostile, ABoardTheAccountMayNotUseEndsWith77AndTheSystemsReason) {
  if (!AsRoot()) GTEST_SKIP() << kNeedsRoot;
  struct RightsCase {
    const char* what;
    void (*prepare)(const Board&);
    const char* line;    // on the screen
    const char* reason;  // on standard error
  };
  const RightsCase cases[] = {
      {"a root-owned board folder",
       [](const Board& b) {
         Own(b.main_dir(), 0, 0);
         ::chmod(b.main_dir().c_str(), 0755);
       },
       kLockLine, "MAIN/TALVORN.LCK: Permission denied"},
      {"USERS the account may not write",
       [](const Board& b) {
         Own(b.paths().users, 0, 0);
         ::chmod(b.paths().users.c_str(), 0644);
       },
       "ERROR: While trying opening one of PCBoard files", "USERS: Permission denied"},
      {"USERS the account may not read",
       [](const Board& b) {
         Own(b.paths().users, 0, 0);
         ::chmod(b.paths().users.c_str(), 0600);
       },
       "ERROR: While trying opening one of PCBoard files", "USERS: Permission denied"},
  };
  const Accounts accounts;
  for (const RightsCase& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.KeepSettingsApart();
    GiveTree(board.root(), accounts.owner, accounts.group);
    c.prepare(board);
    const Tree before = TreeOf(board.root());
    RunOptions options;
    options.run_as = accounts.Member();
    options.env["TALVORN_ALLOW_UNSURE_IN_USE"] = "1";
    const RunResult result = board.Run(options);
    EndedQuickly(board, result);
    EXPECT_EQ(77, result.exit_code);
    EXPECT_TRUE(Has(result.out, c.line)) << result.out;
    EXPECT_TRUE(Has(result.err, c.reason)) << result.err;
    EXPECT_EQ(before, TreeOf(board.root()));
    EXPECT_FALSE(fs::exists(board.main_dir() + "/TALVORN.JNL"));
  }
}

// A commit killed just before its commit point, then the information file replaced by a copy of
// itself (another file, the same bytes): the next start rolls nothing back into the copy or any
// other file, and keeps the journal.
TEST(Hostile, AJournalIsNeverRolledBackIntoAnotherFileThanTheOneItNames) {
  auto journal_there = [](const ImportBoard& b) {
    for (const auto& entry : fs::recursive_directory_iterator(b.root())) {
      if (entry.path().filename() == "TALVORN.JNL") return true;
    }
    return false;
  };
  // The first kill point with the journal on disk and the information file written after it.
  std::optional<ImportBoard> killed;
  for (std::uint64_t at = 1; at < 200 && !killed; ++at) {
    killed.emplace(EnumerationBoard());
    const auto old_info = platform::testing::ReadFileBytes(killed->paths().info);
    ASSERT_TRUE(killed->Run({.at = at, .kill = true, .only_writes = true}).killed);
    if (!journal_there(*killed) ||
        platform::testing::ReadFileBytes(killed->paths().info) == old_info) {
      killed.reset();
    }
  }
  ASSERT_TRUE(killed);
  ImportBoard& board = *killed;
  const std::string info = board.paths().info;
  fs::copy_file(info, info + ".copy");
  fs::rename(info + ".copy", info);
  const FileMap crashed = board.UserFiles();
  const ChildRun restart = board.Run({}, false);
  EXPECT_EQ(65, restart.exit_code) << restart.screen;
  EXPECT_TRUE(Has(restart.screen, "is not the file the interrupted run changed")) << restart.screen;
  EXPECT_EQ(crashed, board.UserFiles());
  EXPECT_TRUE(journal_there(board));
}

}  // namespace
}  // namespace hardening
