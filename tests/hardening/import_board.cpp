// The host installation, the child runs and the board checks. The checks read the user files at
// their own literal offsets and sizes on purpose, not through common/pcboard_layout.h, so that a
// mistake in that layout cannot hide from them.
#include "tests/hardening/import_board.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/textfields.h"
#include "import/import_driver.h"
#include "platform/console.h"
#include "platform/host_file_system.h"
#include "platform/host_file_use.h"
#include "platform/run_guarded.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_display.h"
#include "platform/testing/memory_run.h"
#include "platform/testing/screen_text.h"

namespace hardening {
namespace fs = std::filesystem;
namespace {

// A USERS record starts with its name, padded to 25 bytes, and holds its block number in the four
// bytes from 385 to 388. An index entry is a two-byte record number followed by the same 25-byte
// name, which makes its 27 bytes.
constexpr std::size_t kUsersRecord = 400;
constexpr std::size_t kIndexEntry = 27;
constexpr std::size_t kNameWidth = 25;
constexpr std::size_t kInfoBlockAt = 385;

// Valid for i from 0 to 25, giving PCBNDX.A to PCBNDX.Z; nothing here checks the range.
std::string IndexName(int i) { return std::string("PCBNDX.") + static_cast<char>('A' + i); }

// Reads exactly 25 bytes, so callers must have checked that a whole record or entry is there. Only
// trailing spaces go, and an all-blank name becomes empty. Upper-casing makes names from USERS and
// from the index compare equal whatever their case.
std::string TrimmedName(const std::uint8_t* bytes) {
  std::string name(bytes, bytes + kNameWidth);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return common::UpperCase(name);
}

// Reads a little-endian number of up to four bytes by starting at its highest byte: the bytes 34
// 12 (hex) give 12, then 1200 | 34 = 1234. There is no bounds check, so at + width must lie within
// bytes.
std::uint32_t Le(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

std::vector<std::string> NamesUnder(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // is_directory() follows links, so the second test keeps a link to a directory in the list as
    // a name of its own.
    if (entry.is_directory() && !entry.is_symlink()) continue;
    names.push_back(fs::relative(entry.path(), root).string());
  }
  // Leftovers() searches this list with binary_search, which needs it sorted.
  std::sort(names.begin(), names.end());
  return names;
}

// The date is the real one, but the time is fixed so that a run does not depend on the hour the
// tests start. tm counts years from 1900 and months from 0, hence the two corrections.
platform::DateTime TodayAtNoon() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday, 12, 0, 0, 0};
}

// The checks of a board's files, each adding what it finds to problems.
void AddMissingFiles(const FileMap& files, std::vector<std::string>& problems) {
  for (const char* name : {"USERS", "USERS.INF"}) {
    if (!files.contains(name)) problems.push_back(std::string(name) + " is missing");
  }
  for (int i = 0; i < 26; ++i) {
    if (!files.contains(IndexName(i))) problems.push_back(IndexName(i) + " is missing");
  }
}

// The whole blocks after the header and its table; 0 when the layout does not add up.
std::size_t InfoBlocks(const std::vector<std::uint8_t>& info, std::vector<std::string>& problems) {
  // The header fields read below end at byte 15, so a shorter file must be turned away first.
  if (info.size() < 16) {
    problems.push_back("USERS.INF has no header");
    return 0;
  }
  // The table has 34 bytes for each of the entries counted at offset 10. With 2 entries and
  // 64-byte blocks it ends at 16 + 68 = 84, so a file of 468 bytes holds (468 - 84) / 64 = 6
  // blocks.
  const std::size_t table = 16 + std::size_t{Le(info, 10, 2)} * 34;
  const std::size_t block = Le(info, 12, 4);
  // The order matters: a zero block size must be caught before the modulo, and a file shorter than
  // its table before the unsigned subtraction, which would otherwise wrap to a huge size.
  if (block == 0 || info.size() < table || (info.size() - table) % block != 0) {
    problems.push_back("USERS.INF ends in a partial block");
    return 0;
  }
  return (info.size() - table) / block;
}

// Every whole USERS record names a block from 1 to blocks.
void CheckBlockNumbers(const std::vector<std::uint8_t>& users, std::size_t blocks,
                       std::vector<std::string>& problems) {
  for (std::size_t r = 0; r < users.size() / kUsersRecord; ++r) {
    const std::uint32_t number = Le(users, r * kUsersRecord + kInfoBlockAt, 4);
    // Block numbers start at 1. When InfoBlocks() returned 0 no number can pass, so each whole
    // record is reported as well.
    if (number < 1 || number > blocks) {
      problems.push_back("USERS record " + std::to_string(r + 1) + " names block " +
                         std::to_string(number) + " of " + std::to_string(blocks));
    }
  }
}

// The index file is whole entries in name order, each pointing at a USERS record of its name.
void CheckIndex(const std::string& file, const std::vector<std::uint8_t>& index,
                const std::vector<std::uint8_t>& users, std::vector<std::string>& problems) {
  const std::size_t records = users.size() / kUsersRecord;
  // A partial tail is reported but does not end the check; the loop below still visits the whole
  // entries before it.
  if (index.size() % kIndexEntry != 0) problems.push_back(file + " ends in a part");
  for (std::size_t at = 0; at + kIndexEntry <= index.size(); at += kIndexEntry) {
    const std::uint8_t* name = index.data() + at + 2;
    // Compares the raw name bytes with those of the entry 27 bytes earlier, which the first entry
    // does not have. Only a smaller name is a problem, so equal neighbours pass.
    if (at > 0 && std::lexicographical_compare(name, name + kNameWidth, name - kIndexEntry,
                                               name - kIndexEntry + kNameWidth)) {
      problems.push_back(file + " is not sorted");
    }
    const std::uint32_t r = Le(index, at, 2);
    // Record numbers start at 1, so number 3 means the record at byte 800. The range test has to
    // come first, because the next branch reads USERS at that position.
    if (r < 1 || r > records) {
      problems.push_back(file + " points past USERS");
    } else if (TrimmedName(users.data() + (r - 1) * kUsersRecord) != TrimmedName(name)) {
      problems.push_back(file + " entry " + TrimmedName(name) + " points at " +
                         TrimmedName(users.data() + (r - 1) * kUsersRecord));
    }
  }
}

// One run over the host's files through the fault seam, in this process.
ChildRun RunHere(const talvkit::InstalledPaths& paths, const Fault& fault) {
  platform::HostFileSystem host;
  platform::testing::FaultyFileSystem faulty(host);
  faulty.only_writes = fault.only_writes;
  // A kill or a hook acts when the operation count reaches fault.at; otherwise the seam itself is
  // told to fail there. The error and persistent settings are therefore used only without a kill
  // or hook, and a hook takes precedence over a kill.
  if (fault.kill || fault.hook) {
    const std::uint64_t at = fault.at;
    // fault is captured by reference, which holds because the callback is used only while this
    // function runs.
    faulty.on_operation = [at, &fault](std::uint64_t n) {
      if (n != at) return;
      if (fault.hook) {
        fault.hook();
      } else {
        ::raise(SIGKILL);
      }
    };
  } else {
    faulty.fail_at = fault.at;
    faulty.error = fault.error;
    faulty.persistent = fault.persistent;
  }
  platform::testing::MemoryRun in_memory;  // its screen and clock; the files are the host's
  in_memory.system.now = TodayAtNoon();
  in_memory.system.environment = paths.env;
  in_memory.system.executable_path = paths.root + "/talvorn";
  platform::HostFileUseProbe probe;
  talvorn::ImportOptions options;
  if (fault.undo) options.mode = talvorn::ModeUndo;
  // Assigned last, so recover wins if both flags are set.
  if (fault.recover) options.mode = talvorn::ModeRecover;
  const platform::RunOutcome outcome = in_memory.Run(
      "talvorn",
      [&probe, &options](platform::Services& s) { return talvorn::RunImport(s, probe, options); },
      &faulty);
  ChildRun run;
  run.exit_code = outcome.exit_code;
  run.operations = faulty.counted();
  run.screen = platform::ScreenAsText(in_memory.console.memory());
  return run;
}

// The same run as the body of a child process, its outcome written where the parent reads it.
int RunChild(const talvkit::InstalledPaths& paths, const Fault& fault,
             const std::string& working_directory, const std::string& out_path) {
  // On this early exit no outcome file is written, so Wait() reports code 120 with the default
  // operation count and screen.
  if (::chdir(working_directory.c_str()) != 0) return 120;
  const ChildRun run = RunHere(paths, fault);
  // Opened only after the run has returned, so a child killed midway leaves no file. The count
  // stands alone on the first line and the screen text follows it; Wait() depends on that order.
  std::ofstream out(out_path, std::ios::binary);
  out << run.operations << "\n" << run.screen;
  return run.exit_code;
}

}  // namespace

// Five of the ten transfer rows match a user, in mixed case against the board's upper case, and
// five name nobody on the board. FRANK FOX has no row at all. One matching row and one unmatched
// row have an expiry date in the past.
talvkit::Installation EnumerationBoard() {
  talvkit::Installation board;
  board.users = {{.name = "ALICE ALDER", .security = 20}, {.name = "BOB BAKER", .security = 20},
                 {.name = "CAROL CROSS", .security = 20}, {.name = "DAVE DUNN", .security = 30},
                 {.name = "EVE EVANS", .security = 20},   {.name = "FRANK FOX", .security = 20}};
  board.info_block_size = 64;
  const std::int32_t later = talvkit::PackedDateInDays(200);
  const std::int32_t past = talvkit::PackedDateInDays(-3);
  board.transfer = {
      {.name = "Alice Alder", .number = 1000001, .security = 20, .expiry = later, .status = 1},
      {.name = "Bob Baker", .number = 1000002, .security = 25, .expiry = later, .status = 2},
      {.name = "Carol Cross", .number = 1000003, .security = 40, .expiry = later, .status = 3},
      {.name = "Dave Dunn", .number = 1000004, .security = 30, .expiry = past, .status = 1},
      {.name = "Eve Evans", .number = 1000005, .security = 20, .expiry = later, .status = 5},
      {.name = "New Nora", .number = 1000006, .security = 15, .expiry = later, .status = 1},
      {.name = "Anna Able", .number = 1000007, .security = 15, .expiry = later, .status = 3},
      {.name = "Zack Zorn", .number = 1000008, .security = 15, .expiry = later, .status = 2},
      {.name = "Old Otto", .number = 1000009, .security = 15, .expiry = past, .status = 1},
      {.name = "Gone Gus", .number = 1000010, .security = 15, .expiry = later, .status = 5},
  };
  return board;
}

ImportBoard::ImportBoard(const talvkit::Installation& installation, bool users_behind_link,
                         const std::string& root)
    : installation_(installation) {
  paths_ = talvkit::WriteInstallation(installation_, root.empty() ? dir_ / "b" : root);
  working_directory_ = paths_.root;
  users_target_ = paths_.users;
  if (users_behind_link) {
    // The real file moves away before the link is made, since a link cannot be created under a
    // name that is still taken. From here on paths_.users is the link and users_target_ the data.
    fs::create_directory(paths_.root + "/STORE");
    users_target_ = paths_.root + "/STORE/USERS.DAT";
    fs::rename(paths_.users, users_target_);
    fs::create_symlink(users_target_, paths_.users);
  }
  // Taken after the link is set up, so STORE/USERS.DAT counts as part of the board and not as a
  // leftover.
  initial_names_ = NamesUnder(paths_.root);
}

ChildRun ImportBoard::Run(const Fault& fault, bool with_transfer) const {
  const std::string aside = dir_ / "USERS.KVA.aside";
  // The transfer file is moved out for the run and back afterwards, so the board is complete again
  // for the next one. A rename cannot cross file systems, so the board and dir_ must share one.
  if (!with_transfer) fs::rename(paths_.transfer, aside);
  ChildRun run;
  // SIGKILL would end the test program itself, so such runs go to a child. A hook runs there too,
  // and what it changes in memory does not reach the caller.
  if (fault.kill || fault.hook) {
    run = Wait(Start(fault));
  } else {
    // Nothing can stop this process: the run stays in it, which costs no fork and leaves its
    // heap to the sanitizers' leak check.
    const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The working directory belongs to the whole process, so it is changed only for the run and
    // restored through the open descriptor. If the change fails, the run is skipped and its result
    // keeps the defaults.
    if (::chdir(working_directory_.c_str()) == 0) run = RunHere(paths_, fault);
    if (back >= 0) {
      // Later tests would run in the wrong directory, so a failed return overrides the exit code
      // of the run.
      if (::fchdir(back) != 0) run.exit_code = -1;
      ::close(back);
    }
  }
  if (!with_transfer) fs::rename(aside, paths_.transfer);
  return run;
}

// Returns while the child may still be running, which lets a caller have several at once. Each pid
// must then go to Wait(), which collects the outcome.
pid_t ImportBoard::Start(const Fault& fault) const {
  // getpid() is evaluated in the child, so the file name carries the same pid that the parent gets
  // back and Wait() rebuilds the name from.
  return platform::testing::StartChild([this, &fault] {
    return RunChild(paths_, fault, working_directory_,
                    dir_ / ("run." + std::to_string(::getpid())));
  });
}

ChildRun ImportBoard::Wait(pid_t pid) const {
  const std::string out_path = dir_ / ("run." + std::to_string(pid));
  const platform::testing::ChildExit end = platform::testing::WaitChild(pid);
  ChildRun run;
  run.killed = end.signal == SIGKILL;
  // Follows the shell's convention for a death by signal: SIGKILL, number 9, gives 137.
  run.exit_code = end.signal != 0 ? 128 + end.signal : end.code;
  std::ifstream in(out_path, std::ios::binary);
  if (in) {
    in >> run.operations;
    // Extraction stops before the newline that ends the count; left in place, it would become the
    // first character of the screen.
    in.get();
    std::stringstream text;
    text << in.rdbuf();
    run.screen = text.str();
  }
  // Does nothing when a killed child left no file, and keeps a later child with a reused pid from
  // finding an old outcome.
  fs::remove(out_path);
  return run;
}

FileMap ImportBoard::UserFiles() const {
  FileMap files;
  auto take = [&files](const std::string& name, const std::string& path) {
    // exists() follows links, so USERS behind a link is read from its target and a dangling link
    // counts as missing. A missing file gets no key, which is how AddMissingFiles() notices it.
    if (fs::exists(path)) files[name] = platform::testing::ReadFileBytes(path);
  };
  take("USERS", paths_.users);
  take("USERS.INF", paths_.info);
  // The directory and the name are joined as they are, so index_directory has to bring its own
  // separator.
  for (int i = 0; i < 26; ++i) take(IndexName(i), paths_.index_directory + IndexName(i));
  return files;
}

std::vector<std::string> ImportBoard::Problems() const {
  std::vector<std::string> problems;
  const FileMap files = UserFiles();
  // The target differs from the path only on a board built with a link. Renaming a new file over
  // USERS would replace that link, and this catches it.
  if (!fs::is_symlink(paths_.users) && users_target_ != paths_.users) {
    problems.push_back("USERS is no longer a symbolic link");
  }
  AddMissingFiles(files, problems);
  // The rest reads inside every file.
  if (!problems.empty()) return problems;
  const std::vector<std::uint8_t>& users = files.at("USERS");
  if (users.size() % kUsersRecord != 0) problems.push_back("USERS ends in a partial record");
  const std::size_t blocks = InfoBlocks(files.at("USERS.INF"), problems);
  CheckBlockNumbers(users, blocks, problems);
  for (int i = 0; i < 26; ++i) CheckIndex(IndexName(i), files.at(IndexName(i)), users, problems);
  return problems;
}

std::vector<std::string> ImportBoard::Leftovers() const {
  std::vector<std::string> left;
  for (const std::string& name : NamesUnder(paths_.root)) {
    if (std::binary_search(initial_names_.begin(), initial_names_.end(), name)) continue;
    // The lock, the log and the last run's undo record are what a completed run leaves.
    if (name.ends_with("TALVORN.LCK") || name == "TALVORN.LOG" || name.ends_with("TALVORN.UND")) {
      continue;
    }
    left.push_back(name);
  }
  return left;
}

// "old" and "new" need the whole set of files to match. If USERS is new and USERS.INF still old,
// each file is known by itself and the answer is "mixed old and new files"; a file matching
// neither set is named instead.
std::string WhichState(const FileMap& now, const FileMap& old_files, const FileMap& new_files) {
  if (now == old_files) return "old";
  if (now == new_files) return "new";
  std::string mixed;
  for (const auto& [name, bytes] : now) {
    const bool is_old = old_files.contains(name) && old_files.at(name) == bytes;
    const bool is_new = new_files.contains(name) && new_files.at(name) == bytes;
    if (!is_old && !is_new) mixed += name + " is neither; ";
  }
  return mixed.empty() ? "mixed old and new files" : mixed;
}

// Needs USERS in the map, as at() throws otherwise. A partial last record is skipped, and a name
// held by two records counts 2.
std::map<std::string, int> UsersNameCounts(const FileMap& files) {
  std::map<std::string, int> counts;
  const std::vector<std::uint8_t>& users = files.at("USERS");
  for (std::size_t at = 0; at + kUsersRecord <= users.size(); at += kUsersRecord) {
    ++counts[TrimmedName(users.data() + at)];
  }
  return counts;
}

// Adds up all 26 index files, so a name found in two of them counts 2. The keys are trimmed and
// upper-cased as in UsersNameCounts(), which makes the two maps directly comparable.
std::map<std::string, int> IndexNameCounts(const FileMap& files) {
  std::map<std::string, int> counts;
  for (int i = 0; i < 26; ++i) {
    const std::vector<std::uint8_t>& index = files.at(IndexName(i));
    for (std::size_t at = 0; at + kIndexEntry <= index.size(); at += kIndexEntry) {
      ++counts[TrimmedName(index.data() + at + 2)];
    }
  }
  return counts;
}

// Makes the second line more than a gigabyte long without building it in memory. The file must
// contain a CR LF; in "AB\r\nCD" the second line starts at 4. The content is read in full first,
// because opening the stream for output empties the file.
void StretchLineTwo(const std::string& path) {
  const auto bytes = platform::testing::ReadFileBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t line_two = text.find("\r\n") + 2;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text.substr(0, line_two) << 'x';
  // Seeking past the end and writing there leaves a gap that reads as zero bytes. File systems
  // with sparse files store almost nothing for it, though the size passes 1,073,741,824 bytes.
  out.seekp(1 << 30);
  out << 'x' << text.substr(line_two);
}

}  // namespace hardening
