// Times the real talvorn on bulk imports and compares each with an I/O floor measured in the
// same run: a plain program that reads the same input files and writes and flushes files of
// the sizes talvorn writes, once each.
//   (a) 30,000 new users into an empty board
//   (b) 30,000 records against a board of 30,000 users with 1,000-byte information blocks,
//       half of them refreshes of known users, half new users
//   (c) (b) at 3,000 against (b) at 30,000: how the cost grows
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tools/kit.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string NameOf(std::mt19937& random, int i) {
  static const char* const kLast[] = {"SMITH", "JONES", "BERG", "NOVAK", "KELLER", "LIND"};
  const char first = static_cast<char>('A' + random() % 26);
  return std::string(1, first) + "ARL " + kLast[random() % 6] + " " + std::to_string(i);
}

talvkit::Installation Scenario(int board_users, int refreshes, int new_users) {
  std::mt19937 random(static_cast<unsigned>(board_users * 7 + new_users));
  talvkit::Installation installation;
  installation.info_block_size = 1000;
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

double RunTalvorn(const talvkit::InstalledPaths& paths, const std::string& program) {
  std::vector<std::string> env_text = {"PATH=/usr/bin:/bin"};
  for (const auto& [name, value] : paths.env) env_text.push_back(name + "=" + value);
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, paths.root.c_str());
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data()) != 0) {
    std::perror("talvorn_bench: spawn talvorn");
    std::exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double took = Seconds(Clock::now() - start);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "talvorn_bench: talvorn failed (status %d)\n", status);
    std::exit(1);
  }
  return took;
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

struct Timing {
  double talvorn = 1e9;
  double floor = 1e9;
};

// The best of three fresh runs of each.
Timing Measure(const talvkit::Installation& installation, const std::string& root) {
  Timing best;
  for (int repeat = 0; repeat < 3; ++repeat) {
    fs::remove_all(root);
    const talvkit::InstalledPaths paths = talvkit::WriteInstallation(installation, root);
    const std::string program = root + "/talvorn";
    fs::copy_file(TALVORN_PATH, program);
    std::vector<std::vector<std::uint8_t>> before;
    for (const std::string& file : UserFiles(paths)) before.push_back(talvkit::ReadBytes(file));
    ::sync();
    best.talvorn = std::min(best.talvorn, RunTalvorn(paths, program));
    std::vector<std::size_t> sizes;
    const std::vector<std::string> files = UserFiles(paths);
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::vector<std::uint8_t> after = talvkit::ReadBytes(files[i]);
      if (after != before[i]) sizes.push_back(after.size());
    }
    ::sync();
    best.floor = std::min(best.floor, IoFloor(paths, sizes));
  }
  return best;
}

void Print(const char* what, const Timing& t) {
  std::printf("%-58s %7.3f s   floor %7.3f s   ratio %5.2f\n", what, t.talvorn, t.floor,
              t.talvorn / t.floor);
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = argc > 1 ? argv[1] : std::string(tmp ? tmp : "/tmp");
  std::string pattern = base + "/talvorn_bench.XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("talvorn_bench: mkdtemp");
    return 1;
  }
  const std::string root = pattern + "/board";
  std::printf("talvorn benchmark in %s (best of 3 runs each)\n", pattern.c_str());
  const Timing a = Measure(Scenario(0, 0, 30000), root);
  Print("(a) 30,000 new users into an empty board", a);
  const Timing b = Measure(Scenario(30000, 15000, 15000), root);
  Print("(b) 30,000 records vs 30,000 users, half refreshes, half new", b);
  const Timing small = Measure(Scenario(3000, 1500, 1500), root);
  Print("    the same at 3,000 records vs 3,000 users", small);
  std::printf("(c) scaling from 3,000 to 30,000: %.1f x (floor %.1f x)\n",
              b.talvorn / small.talvorn, b.floor / small.floor);
  fs::remove_all(pattern);
  return 0;
}
