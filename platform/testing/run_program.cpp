// Child processes: one fork for every kind; for a program, a clean environment, and pipes for the
// three standard streams served with poll (so a large output never blocks the child) with a time
// limit after which the child is killed.
#include "platform/testing/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace platform::testing {
namespace {

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A Windows executable starts with the bytes "MZ", whatever its name.
bool IsWindowsProgram(const std::string& path) {
  char head[2] = {};
  std::ifstream in(path, std::ios::binary);
  return in.read(head, 2) && head[0] == 'M' && head[1] == 'Z';
}

void UnixPaths(std::string& text) {
  for (std::size_t at = text.find("Z:/"); at != std::string::npos; at = text.find("Z:/", at)) {
    text.erase(at, 2);
  }
}

// "NAME=value" for each variable the child gets.
std::vector<std::string> Environment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  if (options.whole_environment) {
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::size_t equals = entry.find('=');
      if (equals != std::string::npos) env[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
  } else {
    for (const char* name : {"PATH", "HOME", "TMPDIR"}) {
      if (const char* value = std::getenv(name)) env[name] = value;
    }
    if (!env.count("PATH")) env["PATH"] = "/usr/bin:/bin";
    if (!env.count("TMPDIR")) env["TMPDIR"] = "/tmp";
    env["LANG"] = "C";
  }
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> strings;
  strings.reserve(env.size());
  for (const auto& [name, value] : env) strings.push_back(name + "=" + value);
  return strings;
}

// The program started with the descriptors in streams as its standard input, output and error.
pid_t Spawn(const std::string& path, const RunOptions& options, const int (&streams)[3]) {
  std::vector<std::string> strings = Environment(options);
  std::vector<char*> envp;
  for (std::string& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // A Windows program runs through the runner SUITE_RUN_UNDER names (Wine).
  std::vector<std::string> args{path};
  if (ProgramsRunUnderWine() && IsWindowsProgram(path)) {
    args.insert(args.begin(), std::getenv("SUITE_RUN_UNDER"));
  }
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return StartChild([&] {
    for (int fd = 0; fd < 3; ++fd) ::dup2(streams[fd], fd);
    if (options.run_as) {
      const std::vector<gid_t> groups(options.run_as->groups.begin(), options.run_as->groups.end());
      if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(options.run_as->gid) != 0 ||
          ::setuid(options.run_as->uid) != 0) {
        return 125;
      }
    }
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) return 126;
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(argv[0], argv.data(), envp.data());
    return 127;
  });
}

// The parent's side of a program run with pipes for its three standard streams: its input fed
// from stdin_bytes, its output and error gathered. An end is -1 once closed.
class ChildPipes {
 public:
  // Starts the program; the child's ends are closed here and the parent's made non-blocking.
  ChildPipes(const std::string& path, const RunOptions& options);
  ChildPipes(const ChildPipes&) = delete;
  ChildPipes& operator=(const ChildPipes&) = delete;
  pid_t pid() const { return pid_; }
  // Until both outputs have ended; at the deadline the child is killed instead.
  void Serve(std::chrono::steady_clock::time_point deadline, RunResult& result);
  void CloseAll();

 private:
  void ReadReady(const pollfd (&fds)[3], RunResult& result);
  void WriteReady();

  const std::string& input_;
  std::size_t written_ = 0;
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_out_ = -1;
  int from_err_ = -1;
};

ChildPipes::ChildPipes(const std::string& path, const RunOptions& options)
    : input_(options.stdin_bytes) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  pid_ = Spawn(path, options, {in[0], out[1], err[1]});
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  SetNonBlocking(in[1]);
  SetNonBlocking(out[0]);
  SetNonBlocking(err[0]);
  to_child_ = in[1];
  from_out_ = out[0];
  from_err_ = err[0];
  if (input_.empty()) {
    ::close(to_child_);
    to_child_ = -1;
  }
}

void ChildPipes::Serve(std::chrono::steady_clock::time_point deadline, RunResult& result) {
  while (from_out_ >= 0 || from_err_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(pid_, SIGKILL);
      return;
    }
    pollfd fds[3] = {{from_out_, POLLIN, 0}, {from_err_, POLLIN, 0}, {to_child_, POLLOUT, 0}};
    if (::poll(fds, 3, static_cast<int>(left.count())) < 0) continue;
    ReadReady(fds, result);
    if (to_child_ >= 0 && fds[2].revents != 0) WriteReady();
  }
}

// An output that reads nothing more (its end, or an error) is closed.
void ChildPipes::ReadReady(const pollfd (&fds)[3], RunResult& result) {
  char buffer[65536];
  for (int i = 0; i < 2; ++i) {
    int& fd = i == 0 ? from_out_ : from_err_;
    if (fd < 0 || fds[i].revents == 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EAGAIN) {
      ::close(fd);
      fd = -1;
    }
  }
}

// The input is closed once all of it is passed, or when the child no longer takes it.
void ChildPipes::WriteReady() {
  const ssize_t n = ::write(to_child_, input_.data() + written_, input_.size() - written_);
  if (n > 0) written_ += static_cast<std::size_t>(n);
  if ((n < 0 && errno != EAGAIN) || written_ == input_.size()) {
    ::close(to_child_);
    to_child_ = -1;
  }
}

void ChildPipes::CloseAll() {
  for (int* fd : {&to_child_, &from_out_, &from_err_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

}  // namespace

pid_t StartChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) ::_exit(body());
  return pid;
}

ChildExit WaitChild(pid_t pid) {
  int status = 0;
  ChildExit end;
  if (::waitpid(pid, &status, 0) != pid) return end;
  if (WIFEXITED(status)) end.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
    end.core_dumped = WCOREDUMP(status);
  }
  return end;
}

pid_t StartExecutable(const std::string& path, const RunOptions& options) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) throw std::runtime_error("open /dev/null");
  const pid_t pid = Spawn(path, options, {null, null, null});
  ::close(null);
  return pid;
}

RunResult RunShell(const std::string& command) {
  RunOptions options;
  options.args = {"-c", command};
  options.whole_environment = true;
  return RunExecutable("/bin/sh", options);
}

bool ProgramsRunUnderWine() {
  const char* runner = std::getenv("SUITE_RUN_UNDER");
  return runner != nullptr && *runner != '\0';
}

RunResult RunExecutable(const std::string& path, const RunOptions& options) {
  ChildPipes pipes(path, options);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  // A child that ends without reading all its input must not stop the test with SIGPIPE.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  RunResult result;
  pipes.Serve(deadline, result);
  ::sigaction(SIGPIPE, &previous, nullptr);
  pipes.CloseAll();
  const ChildExit end = WaitChild(pipes.pid());
  result.exit_code = end.signal != 0 ? 128 + end.signal : end.code;
  if (ProgramsRunUnderWine() && IsWindowsProgram(path)) {
    // Wine shows the Unix root as drive Z:, where the tests' expectations name Unix paths.
    UnixPaths(result.out);
    UnixPaths(result.err);
  }
  return result;
}

}  // namespace platform::testing
