// The tmux session of the terminal tests.
#include "platform/testing/tmux_session.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/testing/run_program.h"

namespace platform::testing {

// Drives a terminal program inside a detached tmux session by building shell commands and running
// them through RunShell. Start comes first; then Keys, Literal and Type send input, and Pane,
// WaitFor and Format observe the result. The private socket in the scratch directory keeps the
// session apart from other tmux servers, and that directory must outlive the session so the
// destructor can still reach the server.
bool HaveTmux() { return RunShell("command -v tmux >/dev/null 2>&1").exit_code == 0; }

std::string ShellQuote(const std::string& s) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string reopened: it's becomes 'it'\''s'.
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string CommandOutput(const std::string& command) { return RunShell(command).out; }

TmuxSession::TmuxSession(const TempDir& scratch) : socket_(scratch / "tmux.socket") {}

TmuxSession::~TmuxSession() { Run("kill-server"); }

std::string TmuxSession::Tmux() const { return "tmux -S " + ShellQuote(socket_); }

int TmuxSession::Run(const std::string& args) {
  return RunShell(Tmux() + " -f /dev/null " + args + " >/dev/null 2>&1").exit_code;
}

bool TmuxSession::Start(const std::string& dir) {
  return Run("new-session -d -s t -x 80 -y 25 -c " + ShellQuote(dir) +
             " \"env PS1='$ ' TERM=xterm sh\"") == 0;
}

void TmuxSession::Keys(const std::string& keys) { Run("send-keys -t t " + keys); }

void TmuxSession::Literal(const std::string& text) { Run("send-keys -t t -l " + ShellQuote(text)); }

void TmuxSession::Type(const std::string& line) {
  Literal(line);
  Keys("Enter");
}

std::string TmuxSession::Pane(bool colours) {
  return CommandOutput(Tmux() + " capture-pane -p " + (colours ? "-e " : "") + "-t t");
}

// With shown false it waits for the text to disappear. It polls for up to 10 seconds, as the
// program draws in its own time.
bool TmuxSession::WaitFor(const std::string& text, bool shown) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if ((Pane().find(text) != std::string::npos) == shown) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string TmuxSession::Format(const std::string& format) {
  std::string out = CommandOutput(Tmux() + " display -p -t t " + ShellQuote(format));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string TmuxSession::TtyModes() {
  std::string modes = " ";
  // Separators become spaces and both ends are padded, so a search for " echo " finds that mode
  // without matching "-echo".
  for (char c : CommandOutput("stty -a -F " + ShellQuote(Format("#{pane_tty}")))) {
    modes += c == '\n' || c == ';' ? ' ' : c;
  }
  return modes + " ";
}

pid_t TmuxSession::ShellChild() {
  const std::string shell = CommandOutput(Tmux() + " display -p -t t '#{pane_pid}'");
  const int pid = std::atoi(shell.c_str());
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  // Stays 0 when the shell has no child or the list cannot be read; otherwise the first one listed
  // is taken.
  int child = 0;
  children >> child;
  return child;
}

}  // namespace platform::testing
