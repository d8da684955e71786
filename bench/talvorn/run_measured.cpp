// Runs a program and reports what it cost: its peak resident memory and the bytes it passed to
// write calls, as "maxrss_kib wchar" on the file descriptor 3. A process of its own, so that the
// figures are the program's alone: a child made by a large process starts out counting that
// process's memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(3);
    ::execv(argv[1], argv + 1);
    ::_exit(127);
  }
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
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
    std::fprintf(out, "%ld %llu\n", usage.ru_maxrss, wchar);
    std::fclose(out);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
