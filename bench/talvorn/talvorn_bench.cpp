// Times the real talvorn and compares each case with a floor measured in the same run.
// Daily cases, against an in-place floor (a plain program that writes the old bytes of the
// changed ranges to a journal, flushes it, writes the ranges in place and flushes each file):
//   (d) boards of 10,000 and 65,335 users with 4,000- and 16,000-byte information blocks, and
//       transfer files of 20, 200 and 2,000 records, nine in ten refreshes, one in ten new
// Bulk cases, against a copy floor (read the inputs, write and flush the resulting files once):
//   (a) 30,000 new users into an empty board
//   (b) 30,000 records against a board of 30,000 users with 1,000-byte information blocks,
//       half of them refreshes of known users, half new users
//   (c) (b) at 3,000 against (b) at 30,000: how the cost grows
//   (e) 65,535 new users into an empty board with 4,000-byte blocks
// Each line gives the median time of talvorn and of its floor over the runs (3 unless
// "--runs N" says otherwise; each floor is timed right after its talvorn run), their ratio,
// bytes written (talvorn's write calls and the floor's) and talvorn's peak memory; a daily line
// also the time a program that does nothing takes from its spawn to its exit, timed after each
// floor, and talvorn's ratio to the floor with that start added. "--cases"
// picks some of d, a, b, e (b includes c). TALVORN_BENCH_PROGRAM names another talvorn to time
// (an older build).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/talvorn/program_launch.h"
#include "bench/tiny_mode.h"
#include "kit/installation_kit.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string NameOf(std::mt19937& random, int i) {
  static const char* const kLast[] = {"SMITH", "JONES", "BERG", "NOVAK", "KELLER", "LIND"};
  const char first = static_cast<char>('A' + random() % 26);
  return std::string(1, first) + "ARL " + kLast[random() % 6] + " " + std::to_string(i);
}

talvkit::Installation Scenario(int board_users, int refreshes, int new_users,
                               std::uint32_t block_size = 1000) {
  std::mt19937 random(static_cast<unsigned>(board_users * 7 + new_users));
  talvkit::Installation installation;
  installation.info_block_size = block_size;
  installation.info_entries = 4;
  for (int i = 0; i < board_users; ++i) {
    installation.users.push_back({.name = NameOf(random, i), .security = 20});
  }
  const std::int32_t expiry = talvkit::PackedDateInDays(365);
  for (int i = 0; i < refreshes; ++i) {
    installation.transfer.push_back({.name = installation.users[static_cast<std::size_t>(i)].name,
                                     .number = 1000000 + i,
                                     .security = static_cast<std::uint16_t>(i % 2 ? 20 : 30),
                                     .expiry = expiry,
                                     .status = static_cast<std::uint8_t>(1 + i % 4)});
  }
  for (int i = 0; i < new_users; ++i) {
    installation.transfer.push_back({.name = NameOf(random, board_users + i),
                                     .number = 1500000 + i,
                                     .security = 10,
                                     .expiry = expiry,
                                     .status = static_cast<std::uint8_t>(1 + i % 4)});
  }
  return installation;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct RunStats {
  double seconds = 0;
  std::uint64_t written = 0;  // bytes passed to write calls (wchar)
  double peak_mib = 0;        // maximum resident set
};

RunStats RunTalvorn(const talvkit::InstalledPaths& paths, const std::string& program) {
  ProgramLaunch launch(paths);
  // Through a small process of its own, which measures it (figures on descriptor 3).
  int figures[2];
  if (::pipe(figures) != 0) {
    std::perror("talvorn_bench: pipe");
    std::exit(1);
  }
  // The read end first: it may be descriptor 3 itself.
  posix_spawn_file_actions_addclose(launch.actions(), figures[0]);
  posix_spawn_file_actions_adddup2(launch.actions(), figures[1], 3);
  std::string measure = RUN_MEASURED_PATH;
  std::string path = program;
  char* argv[] = {measure.data(), path.data(), nullptr};
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, measure.c_str(), launch.actions(), nullptr, argv, launch.env()) != 0) {
    std::perror("talvorn_bench: spawn talvorn");
    std::exit(1);
  }
  ::close(figures[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  RunStats stats;
  // The measuring process's own start is not talvorn's: its spawn-to-exit time replaces this one.
  stats.seconds = Seconds(Clock::now() - start);
  char text[96] = {};
  const ssize_t got = ::read(figures[0], text, sizeof text - 1);
  ::close(figures[0]);
  long maxrss = 0;
  unsigned long long wchar = 0;
  long long nanoseconds = 0;
  if (got > 0 && std::sscanf(text, "%ld %llu %lld", &maxrss, &wchar, &nanoseconds) == 3) {
    stats.peak_mib = static_cast<double>(maxrss) / 1024.0;
    stats.written = wchar;
    stats.seconds = static_cast<double>(nanoseconds) / 1e9;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "talvorn_bench: talvorn failed (status %d)\n", status);
    std::exit(1);
  }
  return stats;
}

std::vector<std::string> UserFiles(const talvkit::InstalledPaths& paths) {
  std::vector<std::string> files = {paths.users, paths.info};
  for (char c = 'A'; c <= 'Z'; ++c) files.push_back(paths.index_directory + "PCBNDX." + c);
  return files;
}

// Reads every input whole, then writes and flushes one file of each given size.
double IoFloor(const talvkit::InstalledPaths& paths, const std::vector<std::size_t>& sizes) {
  const auto start = Clock::now();
  std::vector<std::vector<char>> contents;
  std::vector<std::string> inputs = UserFiles(paths);
  inputs.push_back(paths.transfer);
  inputs.push_back(paths.config);
  for (const std::string& input : inputs) {
    const int fd = ::open(input.c_str(), O_RDONLY);
    std::vector<char> bytes(static_cast<std::size_t>(fs::file_size(input)));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    contents.push_back(std::move(bytes));
  }
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string out = paths.index_directory + "FLOOR." + std::to_string(i);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    const std::vector<char> bytes(sizes[i], 'x');
    std::size_t put = 0;
    while (put < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
      if (n <= 0) break;
      put += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
  }
  const int dir = ::open(paths.index_directory.c_str(), O_RDONLY | O_DIRECTORY);
  ::fsync(dir);
  ::close(dir);
  const double took = Seconds(Clock::now() - start);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    fs::remove(paths.index_directory + "FLOOR." + std::to_string(i));
  }
  return took;
}

// How many runs each case takes, and which cases run.
struct Options {
  int runs = 3;
  std::string cases = "dabe";
  bool Has(char c) const { return cases.find(c) != std::string::npos; }
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Timing {
  std::vector<double> talvorn_runs;
  std::vector<double> floor_runs;
  std::uint64_t written = 0;
  std::uint64_t floor_written = 0;
  double peak_mib = 0;
  std::vector<double> start_runs;  // a do-nothing program's, daily cases only
  double talvorn() const { return Median(talvorn_runs); }
  double floor() const { return Median(floor_runs); }
};

std::string Program() {
  const char* other = std::getenv("TALVORN_BENCH_PROGRAM");
  return other != nullptr && *other != '\0' ? other : TALVORN_PATH;
}

void Take(Timing& best, const RunStats& run) {
  best.talvorn_runs.push_back(run.seconds);
  best.written = run.written;
  best.peak_mib = std::max(best.peak_mib, run.peak_mib);
}

// Fresh runs of each, against the copy floor.
Timing Measure(const talvkit::Installation& installation, const std::string& root,
               const bench::Size& size, const Options& options) {
  Timing best;
  for (int repeat = 0; repeat < size.Repeats(options.runs); ++repeat) {
    fs::remove_all(root);
    const talvkit::InstalledPaths paths = talvkit::WriteInstallation(installation, root);
    const std::string program = root + "/talvorn";
    fs::copy_file(Program(), program);
    std::vector<std::vector<std::uint8_t>> before;
    for (const std::string& file : UserFiles(paths)) before.push_back(talvkit::ReadBytes(file));
    size.Settle();
    Take(best, RunTalvorn(paths, program));
    std::vector<std::size_t> sizes;
    const std::vector<std::string> files = UserFiles(paths);
    best.floor_written = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::vector<std::uint8_t> after = talvkit::ReadBytes(files[i]);
      if (after != before[i]) {
        sizes.push_back(after.size());
        best.floor_written += after.size();
      }
    }
    size.Settle();
    best.floor_runs.push_back(IoFloor(paths, sizes));
  }
  return best;
}

void Print(const char* what, const Timing& t) {
  std::printf(
      "%-58s %7.3f s   floor %7.3f s   ratio %5.2f   written %8.1f MB (floor %8.1f MB)"
      "   peak %7.1f MiB",
      what, t.talvorn(), t.floor(), t.talvorn() / t.floor(), static_cast<double>(t.written) / 1e6,
      static_cast<double>(t.floor_written) / 1e6, t.peak_mib);
  // The floor runs inside this process; cron has to start talvorn, as it would any program.
  if (!t.start_runs.empty()) {
    const double start = Median(t.start_runs);
    std::printf("   start %5.2f ms, ratio with it %5.2f", start * 1e3,
                t.talvorn() / (t.floor() + start));
  }
  std::printf("\n");
}

// A changed range of one file: where, its old bytes (none past the old end) and its new ones.
struct Range {
  std::string file;
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> old_bytes;
  std::vector<std::uint8_t> new_bytes;
};

void WriteAt(int fd, std::uint64_t at, const std::vector<std::uint8_t>& bytes) {
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + put, bytes.size() - put, static_cast<off_t>(at + put));
    if (n <= 0) break;
    put += static_cast<std::size_t>(n);
  }
}

void SyncDirectory(const std::string& directory) {
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  ::fsync(dir);
  ::close(dir);
}

// The in-place floor: old bytes of every range to a journal, flushed with its directory, every
// range written in place, each file flushed, the journal removed. Returns its time; *written
// gets the bytes it wrote.
double InPlaceFloor(const std::string& directory, const std::vector<Range>& ranges,
                    std::uint64_t* written) {
  const auto start = Clock::now();
  const std::string journal = directory + "/FLOOR.JNL";
  const int jfd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  std::uint64_t at = 0;
  *written = 0;
  for (const Range& range : ranges) {
    WriteAt(jfd, at, range.old_bytes);
    at += range.old_bytes.size();
  }
  ::fsync(jfd);
  ::close(jfd);
  SyncDirectory(directory);
  *written += at;
  std::vector<std::string> touched;
  for (const Range& range : ranges) {
    const int fd = ::open(range.file.c_str(), O_WRONLY);
    WriteAt(fd, range.offset, range.new_bytes);
    ::close(fd);
    *written += range.new_bytes.size();
    if (std::find(touched.begin(), touched.end(), range.file) == touched.end()) {
      touched.push_back(range.file);
    }
  }
  for (const std::string& file : touched) {
    const int fd = ::open(file.c_str(), O_WRONLY);
    ::fsync(fd);
    ::close(fd);
  }
  ::unlink(journal.c_str());
  SyncDirectory(directory);
  return Seconds(Clock::now() - start);
}

// The user files as a daily case found them, in UserFiles' order: USERS and the index files
// whole, the information file only by its size (a run appends to it and rewrites nothing).
struct BoardBefore {
  std::vector<std::vector<std::uint8_t>> files;  // the information file's place left empty
  std::uint64_t info_size = 0;
};

BoardBefore ReadBoardBefore(const talvkit::InstalledPaths& paths) {
  BoardBefore before;
  const std::vector<std::string> files = UserFiles(paths);
  for (std::size_t i = 0; i < files.size(); ++i) {
    before.files.push_back(i == 1 ? std::vector<std::uint8_t>{} : talvkit::ReadBytes(files[i]));
  }
  before.info_size = fs::file_size(paths.info);
  return before;
}

void WriteWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

// USERS and the index files written back, the information file cut to its old size, the undo
// record gone, so that the next run starts from the same board.
void RestoreBoard(const talvkit::InstalledPaths& paths, const BoardBefore& before,
                  const bench::Size& size) {
  const std::vector<std::string> files = UserFiles(paths);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i == 1) {
      fs::resize_file(files[i], before.info_size);
      continue;
    }
    WriteWhole(files[i], before.files[i]);
  }
  fs::remove(fs::path(paths.users).parent_path() / "TALVORN.UND");
  size.Settle();
}

// The information file's appended tail, when the run appended one.
void AddAppendedTail(const std::string& file, std::uint64_t old_size, std::vector<Range>& ranges) {
  const std::uint64_t size = fs::file_size(file);
  if (size == old_size) return;
  Range tail{file, old_size, {}, std::vector<std::uint8_t>(size - old_size)};
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (::pread(fd, tail.new_bytes.data(), tail.new_bytes.size(), static_cast<off_t>(old_size)) < 0) {
    std::perror("talvorn_bench: read the information file");
  }
  ::close(fd);
  ranges.push_back(std::move(tail));
}

// Whether after's bytes [at, end) are old's unchanged.
bool Unchanged(const std::vector<std::uint8_t>& old, const std::vector<std::uint8_t>& after,
               std::size_t at, std::size_t end) {
  return end <= old.size() &&
         std::equal(after.begin() + static_cast<long>(at), after.begin() + static_cast<long>(end),
                    old.begin() + static_cast<long>(at));
}

// after's bytes [from, end) as a range of file, with the old bytes they overwrite.
Range PieceOf(const std::string& file, const std::vector<std::uint8_t>& old,
              const std::vector<std::uint8_t>& after, std::size_t from, std::size_t end) {
  Range range{file, from, {}, {}};
  range.new_bytes.assign(after.begin() + static_cast<long>(from),
                         after.begin() + static_cast<long>(end));
  if (from < old.size()) {
    range.old_bytes.assign(old.begin() + static_cast<long>(from),
                           old.begin() + static_cast<long>(std::min(end, old.size())));
  }
  return range;
}

// A range that carries on where the last one of the same file ends joins it: the floor then
// writes a run of changed records with one call.
void AddRange(Range range, std::vector<Range>& ranges) {
  if (!ranges.empty() && ranges.back().file == range.file &&
      ranges.back().offset + ranges.back().new_bytes.size() == range.offset) {
    Range& last = ranges.back();
    last.new_bytes.insert(last.new_bytes.end(), range.new_bytes.begin(), range.new_bytes.end());
    last.old_bytes.insert(last.old_bytes.end(), range.old_bytes.begin(), range.old_bytes.end());
  } else {
    ranges.push_back(std::move(range));
  }
}

// The pieces of unit bytes of after that differ from old; with from_first_change a piece starts
// at its first changed byte.
void AddChangedPieces(const std::string& file, const std::vector<std::uint8_t>& old,
                      const std::vector<std::uint8_t>& after, std::size_t unit,
                      bool from_first_change, std::vector<Range>& ranges) {
  std::size_t end = 0;
  for (std::size_t at = 0; at < after.size(); at = end) {
    end = std::min(after.size(), at + unit);
    if (Unchanged(old, after, at, end)) continue;
    std::size_t from = at;
    if (from_first_change) {
      while (from < old.size() && old[from] == after[from]) ++from;
    }
    AddRange(PieceOf(file, old, after, from, end), ranges);
  }
}

// The ranges a run changed: USERS record by record, each index file from its first changed
// byte, the information file's appended tail (its old bytes are never rewritten).
std::vector<Range> ChangedRanges(const talvkit::InstalledPaths& paths, const BoardBefore& before) {
  std::vector<Range> ranges;
  const std::vector<std::string> files = UserFiles(paths);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i == 1) {
      AddAppendedTail(files[i], before.info_size, ranges);
      continue;
    }
    const std::vector<std::uint8_t> after = talvkit::ReadBytes(files[i]);
    // An index file is one piece, to the end.
    const std::size_t unit = i == 0 ? 400 : after.size() + 1;
    AddChangedPieces(files[i], before.files[i], after, unit, i != 0, ranges);
  }
  return ranges;
}

// One daily case: the board is made once; each run starts from it again.
Timing MeasureDaily(const talvkit::InstalledPaths& paths, const std::string& program,
                    const talvkit::Installation& with_transfer, const bench::Size& size,
                    const Options& options) {
  WriteWhole(paths.transfer, talvkit::MakeTransfer(with_transfer));
  const BoardBefore before = ReadBoardBefore(paths);
  Timing best;
  for (int repeat = 0; repeat < size.Repeats(options.runs); ++repeat) {
    size.Settle();
    Take(best, RunTalvorn(paths, program));
    const std::vector<Range> ranges = ChangedRanges(paths, before);
    size.Settle();
    std::uint64_t floor_written = 0;
    best.floor_runs.push_back(
        InPlaceFloor(fs::path(paths.users).parent_path().string(), ranges, &floor_written));
    best.floor_written = floor_written;
    best.start_runs.push_back(RunTalvorn(paths, EMPTY_PROGRAM_PATH).seconds);
    RestoreBoard(paths, before, size);
  }
  return best;
}

// The daily transfer: n records, nine in ten refreshes of users spread over the board, one in
// ten new users.
talvkit::Installation DailyTransfer(const talvkit::Installation& board, int records) {
  talvkit::Installation installation = board;
  std::mt19937 random(static_cast<unsigned>(records));
  const std::int32_t expiry = talvkit::PackedDateInDays(365);
  const int fresh = records / 10;
  for (int i = 0; i < records - fresh; ++i) {
    const std::size_t user = random() % board.users.size();
    installation.transfer.push_back({.name = board.users[user].name,
                                     .number = 1000000 + i,
                                     .security = static_cast<std::uint16_t>(i % 2 ? 20 : 30),
                                     .expiry = expiry,
                                     .status = static_cast<std::uint8_t>(1 + i % 4)});
  }
  for (int i = 0; i < fresh; ++i) {
    installation.transfer.push_back({.name = "DAILY NEW " + std::to_string(i),
                                     .number = 1500000 + i,
                                     .security = 10,
                                     .expiry = expiry,
                                     .status = 1});
  }
  return installation;
}

void Daily(const std::string& root, const bench::Size& size, const Options& options) {
  struct BoardCase {
    int users;
    std::uint32_t block;
  };
  const BoardCase boards[] = {{10000, 4000}, {10000, 16000}, {65335, 4000}, {65335, 16000}};
  std::printf("(d) daily runs against the in-place floor\n");
  for (const BoardCase& b : boards) {
    fs::remove_all(root);
    const talvkit::Installation board = Scenario(size(b.users), 0, 0, b.block);
    const talvkit::InstalledPaths paths = talvkit::WriteInstallation(board, root);
    const std::string program = root + "/talvorn";
    fs::copy_file(Program(), program);
    for (const int records : {20, 200, 2000}) {
      const Timing t =
          MeasureDaily(paths, program, DailyTransfer(board, size(records)), size, options);
      char what[96];
      std::snprintf(what, sizeof what, "    %5d users, %5u-byte blocks, %4d records", b.users,
                    b.block, records);
      Print(what, t);
    }
  }
}

// Takes leading "--runs N" and "--cases LETTERS" off the arguments.
Options TakeOptions(int& argc, char**& argv) {
  Options options;
  while (argc > 2) {
    const std::string_view flag = argv[1];
    if (flag == "--runs") {
      options.runs = std::max(1, std::atoi(argv[2]));
    } else if (flag == "--cases") {
      options.cases = argv[2];
    } else {
      break;
    }
    argc -= 2;
    argv += 2;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Size size = bench::TakeSize(argc, argv);
  const Options options = TakeOptions(argc, argv);
  const char* tmp = std::getenv("TMPDIR");
  std::string base = argc > 1 ? argv[1] : std::string(tmp ? tmp : "/tmp");
  std::string pattern = base + "/talvorn_bench.XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("talvorn_bench: mkdtemp");
    return 1;
  }
  const std::string root = pattern + "/board";
  std::printf("talvorn benchmark of %s in %s (median of %d runs each)\n", Program().c_str(),
              pattern.c_str(), size.Repeats(options.runs));
  if (size.tiny) std::printf("tiny sizes, run once: the figures mean nothing\n");
  if (options.Has('d')) Daily(root, size, options);
  if (options.Has('a')) {
    const Timing a = Measure(Scenario(0, 0, size(30000)), root, size, options);
    Print("(a) 30,000 new users into an empty board", a);
  }
  if (options.Has('b')) {
    const Timing b = Measure(Scenario(size(30000), size(15000), size(15000)), root, size, options);
    Print("(b) 30,000 records vs 30,000 users, half refreshes, half new", b);
    const Timing small = Measure(Scenario(size(3000), size(1500), size(1500)), root, size, options);
    Print("    the same at 3,000 records vs 3,000 users", small);
    std::printf("(c) scaling from 3,000 to 30,000: %.1f x (floor %.1f x)\n",
                b.talvorn() / small.talvorn(), b.floor() / small.floor());
  }
  if (options.Has('e')) {
    const Timing e = Measure(Scenario(0, 0, size(65535), 4000), root, size, options);
    Print("(e) 65,535 new users into an empty board, 4,000-byte blocks", e);
  }
  fs::remove_all(pattern);
  return 0;
}
