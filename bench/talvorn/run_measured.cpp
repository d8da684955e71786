// Runs a program and reports what it cost: its wall time from spawn to exit, its peak resident
// memory and the bytes it passed to write calls, as "maxrss_kib wchar nanoseconds" on the file
// descriptor 3. A process of its own, so that the figures are the program's alone: a child made by
// a large process starts out counting that process's memory, and the time of starting this
// process is not the program's.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

extern char** environ;

namespace {

long long Nanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, 3);
  const long long start = Nanoseconds();
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[1], &actions, nullptr, argv + 1, environ) != 0) return 127;
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  const long long took = Nanoseconds() - start;
  posix_spawn_file_actions_destroy(&actions);
  unsigned long long wchar = 0;
  if (std::FILE* io = std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, io)) {
      if (std::sscanf(line, "wchar: %llu", &wchar) == 1) break;
    }
    std::fclose(io);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  if (std::FILE* out = ::fdopen(3, "w")) {
    std::fprintf(out, "%ld %llu %lld\n", usage.ru_maxrss, wchar, took);
    std::fclose(out);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
