// Times the real `talvorn --check` on the largest board the formats allow (65,535 users,
// 16,000-byte information blocks, a 1 GB information file held sparse) against two read floors
// timed in the same run, each a fresh process that reads the files the check reads (USERS and
// the 26 index files whole, the information file's header) once each: one through a 1 MB
// buffer, one into memory of its own for each file (as a program that looks at all of a file
// together must hold it).
//   (a) the board sound
//   (b) the same board with every index file reversed (each entry out of order)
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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/talvorn/program_launch.h"
#include "bench/tiny_mode.h"
#include "kit/installation_kit.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kUsers = 65535;  // the largest board
constexpr std::uint64_t kBlock = 16000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The check's time and exit status, standard output thrown away.
double RunCheck(const talvkit::InstalledPaths& paths, const std::string& program, int* status) {
  ProgramLaunch launch(paths);
  std::string path = program;
  std::string option = "--check";
  char* argv[] = {path.data(), option.data(), nullptr};
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), launch.actions(), nullptr, argv, launch.env()) != 0) {
    std::perror("check_bench: spawn talvorn");
    std::exit(1);
  }
  ::waitpid(pid, status, 0);
  return Seconds(Clock::now() - start);
}

// Up to limit bytes of the file, through a 1 MB buffer or into memory of its own.
std::uint64_t ReadFile(const std::string& path, std::size_t limit, bool whole) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  struct stat st {};
  ::fstat(fd, &st);
  const std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit);
  const std::size_t room = whole ? size : std::min<std::size_t>(size, 1 << 20);
  std::unique_ptr<char[]> buffer(new char[room + 1]);
  buffer[0] = 0;
  std::size_t total = 0;
  while (total < size) {
    char* into = buffer.get() + (whole ? total : 0);
    const ssize_t n = ::read(fd, into, std::min<std::size_t>(room, size - total));
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return total + static_cast<unsigned char>(buffer[0]);
}

// Reads what the check reads, once, in a fresh process of its own (as the check is): this
// program again, started with --read-floor and the files.
double ReadFloor(const talvkit::InstalledPaths& paths, bool whole) {
  std::vector<std::string> args = {"/proc/self/exe", whole ? "--read-whole" : "--read-chunked",
                                   paths.users, paths.info};
  for (char c = 'A'; c <= 'Z'; ++c) args.push_back(paths.index_directory + "PCBNDX." + c);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  char* env[] = {nullptr};
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), env) != 0) {
    std::perror("check_bench: spawn the read floor");
    std::exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "check_bench: the read floor failed\n");
    std::exit(1);
  }
  return Seconds(Clock::now() - start);
}

// USERS and the index files whole, the information file's first 16 bytes.
int ReadFloorMain(int argc, char** argv) {
  const bool whole = std::string(argv[1]) == "--read-whole";
  std::uint64_t total = 0;
  for (int i = 2; i < argc; ++i) total += ReadFile(argv[i], i == 3 ? 16 : SIZE_MAX, whole);
  return total > 0 ? 0 : 1;
}

void Measure(const char* what, const talvkit::InstalledPaths& paths, const std::string& program,
             const bench::Size& size) {
  double check = 1e9;
  double chunked = 1e9;
  double whole = 1e9;
  int status = 0;
  for (int i = 0; i < size.Repeats(5); ++i) {
    chunked = std::min(chunked, ReadFloor(paths, false));
    whole = std::min(whole, ReadFloor(paths, true));
    check = std::min(check, RunCheck(paths, program, &status));
  }
  std::printf("%s: check %.3f s (exit %d)\n", what, check,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf("    read through 1 MB  %.3f s  ratio %.2f\n", chunked, check / chunked);
  std::printf("    read whole         %.3f s  ratio %.2f\n", whole, check / whole);
}

// A fresh directory under base for the board; nullopt (said on stderr) when it cannot be made.
std::optional<std::string> MakeScratch(const std::string& base) {
  std::string pattern = base + "/check_bench.XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("check_bench: mkdtemp");
    return std::nullopt;
  }
  return pattern;
}

// `users` users of distinct names, not in order: 7919 is a prime above both sizes, so
// i * 7919 % users takes each value once.
talvkit::InstalledPaths WriteLargestBoard(const std::string& directory, int users) {
  talvkit::Installation board;
  board.info_block_size = 25;  // written small, then made 16,000-byte blocks below
  for (int i = 0; i < users; ++i) {
    board.users.push_back({.name = "USER " + std::to_string(1000000 + i * 7919 % users)});
  }
  return talvkit::WriteInstallation(board, directory);
}

// A header that names 16,000-byte blocks and a file that holds all of them, sparse.
bool MakeInfoBlocksLarge(const std::string& info, int users) {
  const int fd = ::open(info.c_str(), O_RDWR);
  const unsigned char size[4] = {kBlock & 0xFF, (kBlock >> 8) & 0xFF, 0, 0};
  if (fd < 0 || ::pwrite(fd, size, 4, 12) != 4 ||
      ::ftruncate(fd, static_cast<off_t>(16 + 2 * 34 + users * kBlock)) != 0) {
    std::perror("check_bench: information file");
    return false;
  }
  ::close(fd);
  return true;
}

// The index file's 27-byte entries in reverse order, in place.
bool ReverseIndexFile(const std::string& path) {
  const std::uintmax_t size = fs::file_size(path);
  std::vector<char> bytes(size);
  FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr || std::fread(bytes.data(), 1, size, file) != size) return false;
  std::vector<char> reversed;
  for (std::size_t at = size; at >= 27; at -= 27) {
    reversed.insert(reversed.end(), bytes.begin() + static_cast<long>(at - 27),
                    bytes.begin() + static_cast<long>(at));
  }
  std::rewind(file);
  std::fwrite(reversed.data(), 1, reversed.size(), file);
  std::fclose(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]).starts_with("--read-")) return ReadFloorMain(argc, argv);
  const bench::Size size = bench::TakeSize(argc, argv);
  const int users = size(kUsers);
  const char* tmp = std::getenv("TMPDIR");
  const std::optional<std::string> scratch =
      MakeScratch(argc > 1 ? argv[1] : std::string(tmp ? tmp : "/tmp"));
  if (!scratch) return 1;
  const talvkit::InstalledPaths paths = WriteLargestBoard(*scratch + "/board", users);
  if (!MakeInfoBlocksLarge(paths.info, users)) return 1;
  const std::string program = *scratch + "/board/talvorn";
  fs::copy_file(TALVORN_PATH, program);
  std::printf(
      "talvorn --check benchmark in %s (best of 5 runs each), %d users, %llu MB "
      "information file\n",
      scratch->c_str(), users, static_cast<unsigned long long>(fs::file_size(paths.info) >> 20));
  if (size.tiny) std::printf("tiny sizes, run once: the figures mean nothing\n");
  Measure("(a) sound board", paths, program, size);
  for (char c = 'A'; c <= 'Z'; ++c) {
    if (!ReverseIndexFile(paths.index_directory + "PCBNDX." + c)) return 1;
  }
  Measure("(b) every index file reversed (faults)", paths, program, size);
  fs::remove_all(*scratch);
  return 0;
}
