// The terminal's way back, reachable from signal handlers: fixed storage, write(2) and
// tcsetattr(3), both async-signal-safe.
#include "platform/terminal_restore.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace platform {
namespace {

char restore_bytes[128];
std::size_t restore_length = 0;
int restore_fd = -1;
termios saved_settings;
volatile std::sig_atomic_t armed = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;
std::terminate_handler previous_terminate = nullptr;
struct sigaction on_stop_action = {};

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGINT};

// The bytes and the settings, without disarming: a stopped program takes the terminal again.
void GiveBack() {
  for (std::size_t done = 0; done < restore_length;) {
    const ssize_t n = ::write(STDOUT_FILENO, restore_bytes + done, restore_length - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (restore_fd >= 0) ::tcsetattr(restore_fd, TCSANOW, &saved_settings);
}

// Ctrl-Z: the shell gets the terminal as it was, then the stop takes its ordinary course. After
// fg the SIGCONT handler tells the back end to take the terminal again and redraw.
void OnStop(int) {
  const int saved_errno = errno;
  if (armed) GiveBack();
  struct sigaction stop_now = {};
  stop_now.sa_handler = SIG_DFL;
  sigemptyset(&stop_now.sa_mask);
  sigaction(SIGTSTP, &stop_now, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  std::raise(SIGTSTP);  // stopped here until continued
  sigaction(SIGTSTP, &on_stop_action, nullptr);
  errno = saved_errno;
}

void OnContinue(int) { continued = 1; }

// Restores, then lets the signal take its ordinary course (the handler was reset on entry).
void OnFatalSignal(int sig) {
  RestoreTerminalNow();
  std::raise(sig);
}

void OnResize(int) { resized = 1; }

void OnTerminate() {
  RestoreTerminalNow();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

}  // namespace

void ArmTerminalRestore(std::string_view bytes, int fd, const termios* saved) {
  restore_length = std::min(bytes.size(), sizeof restore_bytes);
  if (restore_length > 0) std::memcpy(restore_bytes, bytes.data(), restore_length);
  restore_fd = saved != nullptr ? fd : -1;
  if (saved != nullptr) saved_settings = *saved;
  armed = 1;
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction fatal = {};
  fatal.sa_handler = OnFatalSignal;
  fatal.sa_flags = SA_RESETHAND;
  sigemptyset(&fatal.sa_mask);
  for (int sig : kFatalSignals) sigaction(sig, &fatal, nullptr);
  struct sigaction resize = {};
  resize.sa_handler = OnResize;  // no SA_RESTART: a wait for a key wakes up to redraw
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
  // A program started with Ctrl-Z ignored (no job control) keeps it ignored.
  struct sigaction stop_before = {};
  sigaction(SIGTSTP, nullptr, &stop_before);
  if (stop_before.sa_handler != SIG_IGN) {
    on_stop_action.sa_handler = OnStop;
    sigemptyset(&on_stop_action.sa_mask);
    sigaction(SIGTSTP, &on_stop_action, nullptr);
    struct sigaction cont = {};
    cont.sa_handler = OnContinue;  // no SA_RESTART: a wait for a key wakes up to redraw
    sigemptyset(&cont.sa_mask);
    sigaction(SIGCONT, &cont, nullptr);
  }
  previous_terminate = std::set_terminate(OnTerminate);
  std::atexit(RestoreTerminalNow);
}

void RestoreTerminalNow() {
  if (!armed) return;
  armed = 0;
  GiveBack();
}

bool TakeResize() {
  const bool was = resized != 0;
  resized = 0;
  return was;
}

bool TakeContinued() {
  const bool was = continued != 0;
  continued = 0;
  return was;
}

}  // namespace platform
