// Peak memory of talvorn settling a very large record: a forged TALVORN.JNL (taken back at the
// start of an import) and a forged TALVORN.UND (applied by --undo), each of 5,000,000 one-byte
// pieces of USERS and four of 4 KiB, about 105 MB. Both hold the bytes USERS holds now, as old
// and as meant bytes alike, so each run is sound, is carried out, and leaves USERS as it was.
// Each line gives the record's size, talvorn's exit status, its peak resident memory and
// whether USERS came out unchanged.
//   build/release/bench/talvorn/record_memory_bench [scratch dir]
// TALVORN_BENCH_PROGRAM names another talvorn (an older build); TALVORN_BENCH_RECORD_FORMAT=1
// forges the earlier format, without device and inode, that such a build reads.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/talvorn/program_launch.h"
#include "bench/tiny_mode.h"
#include "change/testing/forged_record.h"
#include "kit/installation_kit.h"

namespace {
namespace fs = std::filesystem;

struct Outcome {
  int exit_code = -1;
  double peak_mib = 0;
};

// talvorn with its arguments, through run_measured (figures on descriptor 3).
Outcome RunTalvorn(const talvkit::InstalledPaths& paths, std::vector<std::string> args) {
  ProgramLaunch launch(paths);
  int figures[2];
  if (::pipe(figures) != 0) {
    std::perror("record_memory_bench: pipe");
    std::exit(1);
  }
  posix_spawn_file_actions_addclose(launch.actions(), figures[0]);
  posix_spawn_file_actions_adddup2(launch.actions(), figures[1], 3);
  const char* other = std::getenv("TALVORN_BENCH_PROGRAM");
  std::string measure = RUN_MEASURED_PATH;
  std::string program = other != nullptr ? other : TALVORN_PATH;
  std::vector<char*> argv = {measure.data(), program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, measure.c_str(), launch.actions(), nullptr, argv.data(), launch.env()) !=
      0) {
    std::perror("record_memory_bench: spawn talvorn");
    std::exit(1);
  }
  ::close(figures[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  char text[64] = {};
  const ssize_t got = ::read(figures[0], text, sizeof text - 1);
  ::close(figures[0]);
  Outcome outcome;
  long maxrss = 0;
  unsigned long long wchar = 0;
  if (got > 0 && std::sscanf(text, "%ld %llu", &maxrss, &wchar) == 2) {
    outcome.peak_mib = static_cast<double>(maxrss) / 1024.0;
  }
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// The record: one entry for USERS, `ones` one-byte pieces from byte 0, then four 4 KiB pieces
// on the next 4 KiB boundaries; every piece holds the bytes there now.
std::vector<std::uint8_t> ForgeRecord(const std::string& users_path, std::uint32_t ones,
                                      std::uint32_t version) {
  const talvkit::Bytes users = talvkit::ReadBytes(users_path);
  struct stat st {};
  ::stat(users_path.c_str(), &st);
  platform::FileInfo identity;
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  constexpr std::uint32_t kLarge = 4;
  change::testing::ForgedRecord record(1, version);
  record.Entry(change::RoleUsers, identity, users.size(), users.size(), change::ChecksumOf({}),
               ones + kLarge);
  for (std::uint32_t at = 0; at < ones; ++at) {
    const std::span<const std::uint8_t> byte(&users[at], 1);
    record.Piece(at, byte, change::ChecksumOf(byte));
  }
  const std::uint64_t first_large = (ones / 4096 + 1) * 4096;
  for (std::uint32_t i = 0; i < kLarge; ++i) {
    const std::span<const std::uint8_t> block(&users[first_large + i * 4096], 4096);
    record.Piece(first_large + i * 4096, block, change::ChecksumOf(block));
  }
  record.EndEntry();
  return record.End();
}

void PutRecord(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::perror(path.c_str());
    std::exit(1);
  }
  ::close(fd);
}

void Report(const char* what, std::size_t record_size, const Outcome& outcome, bool unchanged) {
  std::printf("%-32s record %6.1f MB  exit %3d  peak %7.1f MiB  USERS unchanged: %s\n", what,
              static_cast<double>(record_size) / 1e6, outcome.exit_code, outcome.peak_mib,
              unchanged ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Size size = bench::TakeSize(argc, argv);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      (argc > 1 ? std::string(argv[1]) : std::string(tmp ? tmp : "/tmp")) + "/record_bench.XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("record_memory_bench: mkdtemp");
    return 1;
  }
  const char* format = std::getenv("TALVORN_BENCH_RECORD_FORMAT");
  const std::uint32_t version =
      format != nullptr ? static_cast<std::uint32_t>(std::atoi(format)) : 2;
  const std::uint32_t ones = size.tiny ? 5000 : 5000000;
  if (size.tiny) std::printf("tiny sizes: the figures mean nothing\n");
  // Enough users for the pieces, 400 bytes each: the one-byte pieces, then five 4 KiB blocks.
  talvkit::Installation installation;
  for (std::uint32_t i = 0; i < (ones + 5 * 4096) / 400 + 1; ++i) {
    installation.users.push_back({.name = "USER " + std::to_string(i), .security = 20});
  }
  talvkit::InstalledPaths paths = talvkit::WriteInstallation(installation, pattern + "/b");
  paths.env["TALVORN_DIR"] = paths.root;  // the configuration is not beside the program
  const std::string directory = fs::path(paths.users).parent_path().string();
  const talvkit::Bytes before = talvkit::ReadBytes(paths.users);

  const std::vector<std::uint8_t> journal = ForgeRecord(paths.users, ones, version);
  PutRecord(directory + "/TALVORN.JNL", journal);
  const Outcome recovered = RunTalvorn(paths, {});
  Report("recovery (TALVORN.JNL)", journal.size(), recovered,
         talvkit::ReadBytes(paths.users) == before);

  fs::remove(directory + "/TALVORN.UND");  // the import's own, if it made one
  const talvkit::Bytes now = talvkit::ReadBytes(paths.users);
  const std::vector<std::uint8_t> undo = ForgeRecord(paths.users, ones, version);
  PutRecord(directory + "/TALVORN.UND", undo);
  const Outcome undone = RunTalvorn(paths, {"--undo"});
  Report("--undo (TALVORN.UND)", undo.size(), undone, talvkit::ReadBytes(paths.users) == now);
  fs::remove_all(pattern);
  return recovered.exit_code == 0 && undone.exit_code == 0 ? 0 : 1;
}
