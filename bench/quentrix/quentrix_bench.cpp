// Times the real quentrix on USERS.KDB of 100,000 records and USERS of 32,767 (a third of the
// names shared with the KOVA side, in other letter case) in a scratch directory, against the I/O
// floor run on the same files; then the same at a tenth of the size, to show how it scales.
// Prints seconds; the median of several runs of each.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kRepeats = 7;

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

// USERS.KDB of kova_count records and USERS of pcb_count, every third PCBoard name a KOVA name.
void MakeInputs(const std::string& dir, int kova_count, int pcb_count) {
  std::mt19937 random(4242);
  std::vector<std::string> kova_names;
  Bytes kova;
  for (int i = 0; i < kova_count; ++i) {
    const std::string name = RandomName(random);
    kova_names.push_back(name);
    Bytes r(51, 0);
    r[0] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), r.begin() + 1);
    for (int j = 36; j < 51; ++j)
      r[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(random());
    kova.insert(kova.end(), r.begin(), r.end());
  }
  Bytes users;
  for (int i = 0; i < pcb_count; ++i) {
    const std::string name = i % 3 == 0 ? FlipCase(kova_names[random() % kova_names.size()], random)
                                        : RandomName(random);
    Bytes r(400, 0);
    std::fill_n(r.begin(), 25, ' ');
    std::copy(name.begin(), name.end(), r.begin());
    char expiry[8];
    std::snprintf(expiry, sizeof expiry, "%02u%02u%02u", static_cast<unsigned>(random() % 100),
                  static_cast<unsigned>(1 + random() % 12),
                  static_cast<unsigned>(1 + random() % 28));
    std::copy_n(expiry, 6, r.begin() + 185);
    r[107] = static_cast<std::uint8_t>(random());
    r[191] = static_cast<std::uint8_t>(random());
    r[224] = random() % 4 == 0 ? 'Y' : 'N';
    users.insert(users.end(), r.begin(), r.end());
  }
  WriteFile(dir + "/USERS.KDB", kova);
  WriteFile(dir + "/USERS", users);
}

// Seconds from spawning the program in dir (output to /dev/null) to its exit.
double TimeRun(const std::string& dir, const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  std::filesystem::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(end - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  double quentrix = 0;
  double floor = 0;
  std::uintmax_t output_bytes = 0;
};

Figures Measure(const std::string& dir, int kova_count, int pcb_count) {
  MakeInputs(dir, kova_count, pcb_count);
  TimeRun(dir, {QUENTRIX_PATH});  // warm the page cache and learn the output size
  Figures f;
  f.output_bytes = std::filesystem::file_size(dir + "/USERS.NEW");
  std::vector<double> q, fl;
  for (int i = 0; i < kRepeats; ++i) {
    q.push_back(TimeRun(dir, {QUENTRIX_PATH}));
    fl.push_back(TimeRun(dir, {IO_FLOOR_PATH, std::to_string(f.output_bytes)}));
  }
  f.quentrix = Median(q);
  f.floor = Median(fl);
  return f;
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir_pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quentrix_bench.XXXXXX";
  std::vector<char> buffer(dir_pattern.begin(), dir_pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    std::perror(dir_pattern.c_str());
    return 1;
  }
  const std::string dir = buffer.data();

  const Figures big = Measure(dir, 100000, 32767);
  std::printf("quentrix, USERS.KDB 100000 + USERS 32767 records: %.4f s\n", big.quentrix);
  std::printf("I/O floor (read both, write %ju bytes, fsync):   %.4f s\n", big.output_bytes,
              big.floor);
  std::printf("ratio to the floor: %.2f (target <= 2), target under 1 s: %s\n",
              big.quentrix / big.floor, big.quentrix < 1.0 ? "met" : "NOT met");
  const Figures small = Measure(dir, 10000, 3277);
  std::printf("quentrix, USERS.KDB 10000 + USERS 3277 records:   %.4f s\n", small.quentrix);
  std::printf("scale from 10,000 to 100,000 records: %.2f x (target <= 12)\n",
              big.quentrix / small.quentrix);

  std::filesystem::remove_all(dir);
  return 0;
}
