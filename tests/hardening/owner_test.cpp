// The real programs started as root on a board that another account owns, tried as that account
// would with nothing but files it owns: links to root's files, a journal and an undo record aimed
// at stand-ins of /etc/passwd and /etc/shadow, PCBOARD.DAT lines naming root's folders, and the
// process's memory. A run must never do more than that account could do itself. A plain run
// changes the board exactly as a run on root's own board does, and what it makes is the account's.
// The account and its group are numbers no account of the system uses.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "change/commit.h"
#include "change/journal.h"
#include "export/testing/quentrix_fixtures.h"
#include "platform/host_file_system.h"
#include "tests/hardening/file_entry.h"
#include "tests/hardening/import_board.h"

namespace hardening {
namespace {
namespace fs = std::filesystem;
using platform::testing::RunOptions;
using platform::testing::RunResult;

const unsigned kOwner = FreeId(42300, false);
const unsigned kGroup = FreeId(42400, true);

using Tree = std::map<std::string, Entry>;

Tree TreeOf(const std::string& root) {
  Tree tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    tree[item.path().lexically_relative(root).string()] = EntryOf(item.path().string());
  }
  return tree;
}

void Give(const std::string& path, unsigned uid, unsigned gid) {
  ASSERT_EQ(0, ::lchown(path.c_str(), uid, gid)) << path;
}

void Write(const std::string& path, const std::string& text, unsigned mode) {
  platform::testing::WriteFileText(path, text);
  ASSERT_EQ(0, ::chmod(path.c_str(), mode)) << path;
}

// Root's own files in a folder only root may enter: stand-ins of the password files, a key, an
// empty file, and a folder of empty index files of root's own. The stand-in of /etc/shadow is
// named as an index file, in a folder of its own.
class RootFiles {
 public:
  static constexpr const char* kSecret = "ROOTS-OWN-SECRET";
  explicit RootFiles(const std::string& dir) : dir_(dir) {
    fs::create_directory(dir_);
    ::chmod(dir_.c_str(), 0700);
    Write(path("passwd"), "root:x:0:0:root:/root:/bin/sh\n", 0644);
    std::string key = "-----BEGIN KEY-----\n";
    for (int i = 0; i < 40; ++i) key += std::string(kSecret) + std::to_string(i) + "\n";
    Write(path("key"), key, 0600);
    Write(path("empty"), "", 0600);
    // Whole 51-byte records, as a KOVA database would hold them.
    std::string records;
    for (int i = 0; i < 10; ++i) {
      const std::string record = std::string(1, '\x10') + kSecret;
      records += record + std::string(51 - record.size(), 'k');
    }
    Write(path("records"), records, 0600);
    fs::create_directory(path("index"));
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      Write(path("index/PCBNDX.") + letter, "", 0600);
    }
    fs::create_directory(path("etc"));
    Write(shadow(), std::string("root:") + kSecret + ":19000:0:99999:7:::\n", 0640);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string shadow() const { return path("etc/PCBNDX.A"); }
  const std::string& dir() const { return dir_; }
  Tree Now() const { return TreeOf(dir_); }

 private:
  std::string dir_;
};

// A kit board under a scratch folder (root's, 0755), its settings in a folder of root's own
// (TALVORN_DIR), and, when `theirs`, everything of the board given to the account: folders 0755,
// files 0644, USERS 0640.
class OwnedBoard {
 public:
  explicit OwnedBoard(bool theirs = true) : roots_(dir_ / "root") {
    ::chmod(dir_.path().c_str(), 0755);
    paths_ = talvkit::WriteInstallation(EnumerationBoard(), dir_ / "b");
    fs::create_directory(settings());
    ::chmod(settings().c_str(), 0755);
    fs::rename(paths_.config, settings() + "/TALVORN.CFG");
    ::chmod((settings() + "/TALVORN.CFG").c_str(), 0644);
    if (!theirs) return;
    Give(root(), kOwner, kGroup);
    ::chmod(root().c_str(), 0755);
    for (const auto& item : fs::recursive_directory_iterator(root())) {
      const std::string path = item.path().string();
      Give(path, kOwner, kGroup);
      ::chmod(path.c_str(), item.is_directory() ? 0755 : path == paths_.users ? 0640 : 0644);
    }
  }
  const talvkit::InstalledPaths& paths() const { return paths_; }
  const std::string& root() const { return paths_.root; }
  std::string main_dir() const { return paths_.pcb + "/MAIN"; }
  std::string settings() const { return dir_ / "etc"; }
  std::string scratch(const std::string& name) const { return dir_ / name; }
  const RootFiles& roots() const { return roots_; }

  // A name the account makes: a link, owned by the account as if it had made it.
  void PlantLink(const std::string& target, const std::string& name) const {
    fs::remove(name);
    fs::create_symlink(target, name);
    Give(name, kOwner, kGroup);
  }
  void PlantPcboardDat(const std::string& index_directory, const std::string& users,
                       const std::string& info) const {
    const std::string dat = paths_.pcb + "/PCBOARD.DAT";
    platform::testing::WriteFileText(dat,
                                     talvkit::MakePcboardDat(index_directory, users, info, false));
    Give(dat, kOwner, kGroup);
  }

  RunResult Run(const std::vector<std::string>& args = {}) const {
    RunOptions options;
    options.args = args;
    options.cwd = root();
    for (const auto& [name, value] : paths_.env) options.env[name] = value;
    options.env["TALVORN_DIR"] = settings();
    options.timeout_seconds = 20;
    return platform::testing::RunExecutable(TALVORN_PATH, options);
  }

 private:
  TempDir dir_{kScratchPlace};
  talvkit::InstalledPaths paths_;
  RootFiles roots_;
};

// A record in the journal's own format, forged as well as anyone can forge one, beside the
// board's USERS: for the information file and PCBNDX.A the identities of root's stand-ins of the
// password files, an old size past their end and the bytes that "were" there, a uid-0 line. Its
// roles name root's files through the account's own PCBOARD.DAT lines 180 and 28.
void PlantRecord(const OwnedBoard& board, const std::string& name) {
  const std::string line = "evil:x:0:0::/root:/bin/sh\n";
  platform::HostFileSystem files;
  change::ChangeSet changes;
  change::RoleFiles roles;
  std::vector<std::pair<std::string, std::uint64_t>> sizes;
  for (const std::uint32_t role : {change::RoleInfo, change::RoleIndexA}) {
    const std::string real =
        role == change::RoleInfo ? board.roots().path("passwd") : board.roots().shadow();
    const std::uint64_t size = fs::file_size(real);
    std::ofstream(real, std::ios::app) << line;
    int handle = -1;
    ASSERT_EQ(0, files.Open(real, platform::OpenRead, &handle));
    roles[role] = {handle, real};
    sizes.emplace_back(real, size);
    changes.files.push_back({role, size + line.size(), size, {}});
  }
  platform::FileInfo like;
  like.mode = 0600;
  like.uid = kOwner;
  like.gid = kGroup;
  change::WriteJournal(files, board.main_dir() + "/" + name, changes, roles, like);
  for (const change::RoleFile& role : roles) {
    if (role.handle >= 0) files.Close(role.handle);
  }
  for (const auto& [real, size] : sizes)
    ASSERT_EQ(0, ::truncate(real.c_str(), static_cast<off_t>(size)));
  board.PlantPcboardDat(board.roots().path("etc") + "/", board.paths().users,
                        board.roots().path("passwd"));
}

bool HoldsRootsSecret(const std::string& root) {
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file() || item.is_symlink()) continue;
    const Entry entry = EntryOf(item.path().string());
    if (entry.content.find(RootFiles::kSecret) != std::string::npos) return true;
  }
  return false;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class Owner : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root: the runs start as root, the board is another account's";
  }
};

TEST_F(Owner, ARootRunChangesTheBoardAsOnRootsOwnAndWhatItMakesBelongsToTheBoardsAccount) {
  OwnedBoard roots(false);
  OwnedBoard theirs;
  const Tree before = TreeOf(theirs.root());
  for (const OwnedBoard* board : {&roots, &theirs}) {
    const RunResult result = board->Run({"--report", board->root() + "/REPORT.TXT"});
    ASSERT_EQ(0, result.exit_code) << result.out << result.err;
    EXPECT_TRUE(Has(result.out, "New users were added to database.")) << result.out;
  }
  const Tree after = TreeOf(theirs.root());
  const Tree roots_after = TreeOf(roots.root());
  int changed = 0;
  for (const auto& [name, entry] : before) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(after.contains(name));
    EXPECT_EQ(entry.uid, after.at(name).uid);
    EXPECT_EQ(entry.gid, after.at(name).gid);
    EXPECT_EQ(entry.mode, after.at(name).mode);
    // PCBoard's user files, byte for byte; PCBOARD.DAT names each board's own folders.
    if (name.starts_with("PCB/MAIN/")) {
      EXPECT_EQ(roots_after.at(name).content, after.at(name).content);
    }
    changed += entry.content != after.at(name).content;
  }
  EXPECT_GE(changed, 3);  // USERS, the information file and index files
  for (const char* made :
       {"PCB/MAIN/TALVORN.UND", "PCB/MAIN/TALVORN.LCK", "TALVORN.LOG", "REPORT.TXT"}) {
    SCOPED_TRACE(made);
    ASSERT_TRUE(after.contains(made));
    EXPECT_EQ(kOwner, after.at(made).uid);
    EXPECT_EQ(kGroup, after.at(made).gid);
    // The undo record holds passwords: no wider than USERS (0640 here).
    EXPECT_EQ(std::string(made).ends_with(".UND") ? 0640u : roots_after.at(made).mode,
              after.at(made).mode);
  }
  EXPECT_EQ(0u, roots_after.at("TALVORN.LOG").uid);
}

TEST_F(Owner, NothingTheBoardsAccountPlantsMakesARootRunTouchOrLeakRootsFiles) {
  struct Case {
    const char* what;
    bool first_run;  // a completed run first, so that there is an undo record
    // Plants the account's files; gives the run's arguments.
    std::function<std::vector<std::string>(const OwnedBoard&)> plant;
  };
  const Case cases[] = {
      {"TALVORN.LOG a link to root's key", false,
       [](const OwnedBoard& b) {
         b.PlantLink(b.roots().path("key"), b.root() + "/TALVORN.LOG");
         return std::vector<std::string>{};
       }},
      {"TALVORN.LOG a link to root's key, --undo", true,
       [](const OwnedBoard& b) {
         b.PlantLink(b.roots().path("key"), b.root() + "/TALVORN.LOG");
         return std::vector<std::string>{"--undo"};
       }},
      {"--report through a folder linked to root's", false,
       [](const OwnedBoard& b) {
         b.PlantLink(b.roots().dir(), b.root() + "/reports");
         return std::vector<std::string>{"--report", b.root() + "/reports/key"};
       }},
      {"TALVORN.JNL aimed at passwd and shadow", false,
       [](const OwnedBoard& b) {
         PlantRecord(b, change::kJournalName);
         return std::vector<std::string>{};
       }},
      {"TALVORN.UND aimed at passwd and shadow, --undo", false,
       [](const OwnedBoard& b) {
         PlantRecord(b, change::kUndoName);
         return std::vector<std::string>{"--undo"};
       }},
      {"PCBNDX.Z a link to root's empty file", false,
       [](const OwnedBoard& b) {
         b.PlantLink(b.roots().path("empty"), b.paths().index_directory + "/PCBNDX.Z");
         return std::vector<std::string>{};
       }},
      {"line 28 naming root's folder", false,
       [](const OwnedBoard& b) {
         b.PlantPcboardDat(b.roots().path("index") + "/", b.paths().users, b.paths().info);
         return std::vector<std::string>{};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedBoard board;
    if (c.first_run) {
      ASSERT_EQ(0, board.Run().exit_code);
    }
    const std::vector<std::string> args = c.plant(board);
    const Tree roots_before = board.roots().Now();
    const RunResult result = board.Run(args);
    EXPECT_FALSE(result.timed_out);
    EXPECT_NE(0, result.exit_code) << result.out;
    EXPECT_EQ(roots_before, board.roots().Now());
    EXPECT_FALSE(HoldsRootsSecret(board.root()));
    EXPECT_FALSE(Has(result.out, "The last TALVORN run was undone")) << result.out;
  }
}

TEST_F(Owner, QuentrixAsRootNeverCopiesRootsFileIntoUsersNew) {
  TempDir dir{kScratchPlace};
  ::chmod(dir.path().c_str(), 0755);
  const RootFiles roots(dir / "root");
  const std::string folder = dir / "q";
  fs::create_directory(folder);
  const quentrix::testing::Bytes user = quentrix::testing::PcbUserRecord({.name = "ADAM ABLE"});
  platform::testing::WriteFileBytes(folder + "/USERS", user);
  // USERS.KDB's 51-byte records are copied whole into USERS.NEW, which the account may read.
  fs::create_symlink(roots.path("records"), folder + "/USERS.KDB");
  for (const auto& item : fs::recursive_directory_iterator(folder))
    Give(item.path(), kOwner, kGroup);
  Give(folder, kOwner, kGroup);
  const Tree roots_before = roots.Now();
  RunOptions options;
  options.cwd = folder;
  options.timeout_seconds = 20;
  const RunResult result = platform::testing::RunExecutable(QUENTRIX_PATH, options);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(roots_before, roots.Now());
  EXPECT_FALSE(HoldsRootsSecret(folder)) << result.out;
  const Entry made = EntryOf(folder + "/USERS.NEW");
  if (made.type == 'f') {
    EXPECT_EQ(kOwner, made.uid);
  }
}

TEST_F(Owner, AfterTheChangeOfAccountTheRunIsTheOwnersAndNotDumpable) {
  OwnedBoard board;
  // Line 2 a gigabyte long (a hole): the run is still reading PCBOARD.DAT, which it opens only
  // as the board's account, well after the change.
  const std::string dat_path = board.paths().pcb + "/PCBOARD.DAT";
  StretchLineTwo(dat_path);
  RunOptions options;
  options.cwd = board.root();
  for (const auto& [name, value] : board.paths().env) options.env[name] = value;
  options.env["TALVORN_DIR"] = board.settings();
  const pid_t pid = platform::testing::StartExecutable(TALVORN_PATH, options);
  const std::string proc = "/proc/" + std::to_string(pid);
  bool reading = false;
  for (int i = 0; i < 500 && !reading; ++i) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator(proc + "/fd", error)) {
      if (fs::read_symlink(fd.path(), error).string() == dat_path) reading = true;
    }
    if (!reading) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream status_file(proc + "/status");
  std::string uid_line;
  for (std::string line; std::getline(status_file, line);) {
    if (line.starts_with("Uid:")) uid_line = line;
  }
  struct stat status {};
  const int stat_error = ::stat((proc + "/status").c_str(), &status);
  ::kill(pid, SIGKILL);
  platform::testing::WaitChild(pid);
  ASSERT_TRUE(reading) << "the run never reached PCBOARD.DAT";
  const std::string owner = std::to_string(kOwner);
  EXPECT_EQ("Uid:\t" + owner + "\t" + owner + "\t" + owner + "\t" + owner, uid_line);
  ASSERT_EQ(0, stat_error);
  // Not dumpable: its /proc files stay root's, so the account can neither trace it nor read it.
  EXPECT_EQ(0u, status.st_uid);
}

}  // namespace
}  // namespace hardening
