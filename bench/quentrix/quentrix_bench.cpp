// Times the real quentrix against the I/O floor, both run in the same scratch directory on the
// same files: USERS.KDB of 100,000, 1,000,000 and 5,000,000 records, and one already in name
// order, each with a full PCBoard USERS of 65,535 records (a third of the names shared with the
// KOVA side, in other letter case). Prints the medians of several runs, their ratio, the peak
// resident memory, the peak heap and the heap per user above the base of an empty run, with the
// cores the run may use and the machine's load when it began. Another build of quentrix may be
// timed in its place (to compare before and after).
//   quentrix_bench [--tiny] [scratch dir [quentrix program]]
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/tiny_mode.h"
#include "common/kova_layout.h"
#include "common/pcboard_layout.h"
#include "common/textfields.h"

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kRepeats = 5;
constexpr int kPcbUsers = 65535;

std::string RandomName(std::mt19937& random) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
  const int first = 4 + static_cast<int>(random() % 8);
  const int last = 4 + static_cast<int>(random() % 12);
  std::string name;
  for (int i = 0; i < first + last + 1; ++i) {
    char c = i == first ? ' ' : kLetters[random() % 26];
    if (random() % 3 == 0 && c != ' ') c = static_cast<char>(c - 'a' + 'A');
    name += c;
  }
  return name.substr(0, 25);
}

std::string FlipCase(std::string name, std::mt19937& random) {
  for (char& c : name) {
    if (random() % 2 == 0) continue;
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// kova_count random names, in name order (letter case ignored) when sorted.
std::vector<std::string> KovaNames(int kova_count, bool sorted, std::mt19937& random) {
  std::vector<std::string> kova_names;
  kova_names.reserve(static_cast<std::size_t>(kova_count));
  for (int i = 0; i < kova_count; ++i) kova_names.push_back(RandomName(random));
  if (sorted) {
    std::sort(kova_names.begin(), kova_names.end(), [](const std::string& a, const std::string& b) {
      return std::memcmp(common::UpperCase(a).c_str(), common::UpperCase(b).c_str(),
                         std::min(a.size(), b.size()) + 1) < 0;
    });
  }
  return kova_names;
}

// USERS.KDB: one record a name.
Bytes KovaDatabase(const std::vector<std::string>& kova_names, std::mt19937& random) {
  Bytes kova;
  kova.reserve(kova_names.size() * common::kKovaRecordSize);
  for (const std::string& name : kova_names) {
    using namespace common::kova_offset;
    Bytes r(common::kKovaRecordSize, 0);
    r[NameLength] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), r.begin() + NameChars);
    // Dates, user number, level and status: any bytes.
    for (std::size_t j = DateAdded; j < common::kKovaRecordSize; ++j) {
      r[j] = static_cast<std::uint8_t>(random());
    }
    kova.insert(kova.end(), r.begin(), r.end());
  }
  return kova;
}

// USERS of pcb_count records, every third name a KOVA name in other letter case.
Bytes PcbUsers(int pcb_count, const std::vector<std::string>& kova_names, std::mt19937& random) {
  Bytes users;
  for (int i = 0; i < pcb_count; ++i) {
    const std::string name = i % 3 == 0 && !kova_names.empty()
                                 ? FlipCase(kova_names[random() % kova_names.size()], random)
                                 : RandomName(random);
    using namespace common::users_offset;
    Bytes r(common::kUsersRecordSize, 0);
    std::fill_n(r.begin() + UserName, common::kUserNameWidth, ' ');
    std::copy(name.begin(), name.end(), r.begin() + UserName);
    char expiry[8];
    std::snprintf(expiry, sizeof expiry, "%02u%02u%02u", static_cast<unsigned>(random() % 100),
                  static_cast<unsigned>(1 + random() % 12),
                  static_cast<unsigned>(1 + random() % 28));
    std::copy_n(expiry, common::kPcbDateWidth, r.begin() + ExpiryDate);
    r[SecurityLevel] = static_cast<std::uint8_t>(random());
    r[ExpiredSecurityLevel] = static_cast<std::uint8_t>(random());
    r[DeleteFlag] = random() % 4 == 0 ? 'Y' : 'N';
    users.insert(users.end(), r.begin(), r.end());
  }
  return users;
}

// USERS.KDB of kova_count records (in name order when sorted) and USERS of pcb_count, every
// third PCBoard name a KOVA name in other letter case. The same arguments give the same files.
void MakeInputs(const std::string& dir, int kova_count, int pcb_count, bool sorted) {
  std::mt19937 random(4242);
  const std::vector<std::string> kova_names = KovaNames(kova_count, sorted, random);
  const Bytes kova = KovaDatabase(kova_names, random);
  const Bytes users = PcbUsers(pcb_count, kova_names, random);
  WriteFile(dir + "/USERS.KDB", kova);
  WriteFile(dir + "/USERS", users);
}

struct Run {
  double seconds = 0;
  // Bytes, sampled while it runs: the kernel's resident high-water mark (mapped file pages
  // included) and the most anonymous memory seen.
  std::int64_t peak_resident = 0;
  std::int64_t peak_heap = 0;
};

// The kB figure of one "Name:" line of /proc/<pid>/status, or -1.
std::int64_t StatusKilobytes(pid_t pid, const char* name) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return -1;
  char line[256];
  std::int64_t value = -1;
  const std::size_t n = std::strlen(name);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, name, n) == 0) value = std::strtoll(line + n, nullptr, 10);
  }
  std::fclose(f);
  return value;
}

// Runs the program in dir (output to /dev/null) to its exit. With sample_heap, polls its
// memory every 200 us (the run is then not timed fairly). The rusage high-water mark is of no
// use here: a spawned child's starts from its parent's.
Run RunIn(const std::string& dir, const std::vector<std::string>& argv, bool sample_heap) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  int status = 0;
  if (spawned == 0) {
    if (sample_heap) {
      while (waitpid(pid, &status, WNOHANG) == 0) {
        run.peak_heap = std::max(run.peak_heap, StatusKilobytes(pid, "RssAnon:") * 1024);
        run.peak_resident = std::max(run.peak_resident, StatusKilobytes(pid, "VmHWM:") * 1024);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    } else {
      waitpid(pid, &status, 0);
    }
  }
  const auto end = std::chrono::steady_clock::now();
  std::filesystem::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  run.seconds = std::chrono::duration<double>(end - start).count();
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  double quentrix = 0;
  double floor = 0;
  Run memory;
};

std::string program = QUENTRIX_PATH;

// The floor writes a file that did not exist: the one of its last run goes first, untimed.
Run RunFloor(const std::string& dir, std::uintmax_t output_bytes) {
  std::filesystem::remove(dir + "/FLOOR.OUT");
  return RunIn(dir, {IO_FLOOR_PATH, std::to_string(output_bytes)}, false);
}

Figures Measure(const std::string& dir, int kova_count, int pcb_count, bool sorted, int repeats) {
  MakeInputs(dir, kova_count, pcb_count, sorted);
  RunIn(dir, {program}, false);  // warm the page cache and learn the output size
  const std::uintmax_t output_bytes = std::filesystem::file_size(dir + "/USERS.NEW");
  RunFloor(dir, output_bytes);
  Figures f;
  std::vector<double> q, fl;
  for (int i = 0; i < repeats; ++i) {
    q.push_back(RunIn(dir, {program}, false).seconds);
    fl.push_back(RunFloor(dir, output_bytes).seconds);
  }
  std::filesystem::remove(dir + "/FLOOR.OUT");
  f.quentrix = Median(q);
  f.floor = Median(fl);
  f.memory = RunIn(dir, {program}, true);
  return f;
}

double MiB(std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// A fresh directory under base (TMPDIR or /tmp when not given); empty, with the reason on
// stderr, when it cannot be made.
std::string MakeScratchDirectory(const char* base_argument) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base =
      base_argument != nullptr ? base_argument : std::string(tmp && *tmp ? tmp : "/tmp");
  std::string dir_pattern = base + "/quentrix_bench.XXXXXX";
  std::vector<char> buffer(dir_pattern.begin(), dir_pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    std::perror(dir_pattern.c_str());
    return "";
  }
  return buffer.data();
}

// The base: the most heap of five empty runs (no USERS.KDB, an empty USERS).
std::int64_t EmptyRunHeap(const std::string& dir) {
  MakeInputs(dir, 0, 0, false);
  std::filesystem::remove(dir + "/USERS.KDB");
  Run empty = RunIn(dir, {program}, true);
  for (int i = 0; i < 4; ++i)
    empty.peak_heap = std::max(empty.peak_heap, RunIn(dir, {program}, true).peak_heap);
  return empty.peak_heap;
}

void PrintHead(std::int64_t base_heap, const bench::Size& size) {
  if (size.tiny) std::printf("tiny sizes, run once: the figures mean nothing\n");
  cpu_set_t cores;
  CPU_ZERO(&cores);
  const int may_use = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
  double load = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  std::printf("%s on %d cores, load %.2f at start\n", program.c_str(), may_use, load);
  std::printf("USERS %d records; median of %d runs; base heap of an empty run %.1f MiB\n",
              size(kPcbUsers), size.Repeats(kRepeats), MiB(base_heap));
  std::printf(
      "| USERS.KDB records | quentrix | floor | ratio | peak resident | peak heap | heap per user "
      "|\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
}

struct Case {
  int kova;
  bool sorted;
};
constexpr Case kCases[] = {{100000, false}, {1000000, false}, {5000000, false}, {5000000, true}};

// What the targets and the last lines need of one row.
struct RowFigures {
  double ratio = 0;
  double heap_per_user = 0;  // bytes above the base
  double seconds_per_user = 0;
};

// Measures one case and prints its row of the table.
RowFigures MeasureRow(const std::string& dir, const Case& c, std::int64_t base_heap,
                      const bench::Size& size) {
  const Figures f = Measure(dir, size(c.kova), size(kPcbUsers), c.sorted, size.Repeats(kRepeats));
  const double users = size(c.kova) + size(kPcbUsers);
  RowFigures row;
  row.heap_per_user =
      static_cast<double>(std::max<std::int64_t>(0, f.memory.peak_heap - base_heap)) / users;
  row.ratio = f.quentrix / f.floor;
  row.seconds_per_user = f.quentrix / users;
  std::printf("| %d%s | %.3f s | %.3f s | %.2fx | %.0f MiB | %.1f MiB | %.1f B |\n", size(c.kova),
              c.sorted ? " sorted" : "", f.quentrix, f.floor, row.ratio,
              MiB(f.memory.peak_resident), MiB(f.memory.peak_heap), row.heap_per_user);
  std::fflush(stdout);
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Size size = bench::TakeSize(argc, argv);
  const std::string dir = MakeScratchDirectory(argc > 1 ? argv[1] : nullptr);
  if (dir.empty()) return 1;
  if (argc > 2) program = std::filesystem::absolute(argv[2]).string();
  const std::int64_t base_heap = EmptyRunHeap(dir);
  PrintHead(base_heap, size);
  bool met = true;
  double per_record_small = 0;
  double per_record_large = 0;
  double per_record_sorted = 0;
  for (const Case& c : kCases) {
    const RowFigures row = MeasureRow(dir, c, base_heap, size);
    met = met && row.ratio <= 2.0 && row.heap_per_user <= 45.0;
    if (c.kova == 100000) per_record_small = row.seconds_per_user;
    if (c.kova == 5000000) (c.sorted ? per_record_sorted : per_record_large) = row.seconds_per_user;
  }
  std::printf("time per user: 100,000 %.1f ns, 5,000,000 %.1f ns: %.2fx (linear: at most 1)\n",
              per_record_small * 1e9, per_record_large * 1e9, per_record_large / per_record_small);
  std::printf("5,000,000 in name order against shuffled: %.2fx (at most 1)\n",
              per_record_sorted / per_record_large);
  std::printf("targets (ratio <= 2, heap per user <= 45 B): %s\n", met ? "met" : "NOT met");
  std::filesystem::remove_all(dir);
  return 0;
}
