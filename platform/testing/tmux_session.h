// A real terminal for tests: a tmux server of its own, whose socket lies in the test's scratch
// directory, with one 80 x 25 pane running a shell; keys sent as a user types them, the pane read
// back by polling until the expected text shows.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/testing/run_program.h"

namespace platform::testing {

bool HaveTmux();
// The text in single quotes for sh.
std::string ShellQuote(const std::string& s);
// What a shell command prints on standard output.
std::string CommandOutput(const std::string& command);

class TmuxSession {
 public:
  // The server's socket is a file in scratch, which must outlive the session.
  explicit TmuxSession(const TempDir& scratch);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux with these arguments on our server; its exit status.
  int Run(const std::string& args);
  // A shell with the prompt "$ " and TERM=xterm in directory dir.
  bool Start(const std::string& dir);
  void Keys(const std::string& keys);      // tmux key names: "Up F2 Escape"
  void Literal(const std::string& text);   // the characters as they stand
  void Type(const std::string& line);      // the characters, then Enter
  std::string Pane(bool colours = false);  // capture-pane, with -e when colours
  // Polls the pane until it shows `text` (or stops showing it), for at most ten seconds.
  bool WaitFor(const std::string& text, bool shown = true);
  // The process the pane's shell runs in the foreground.
  pid_t ShellChild();
  // A tmux format for the pane, without the line break: "#{alternate_on}" -> "1".
  std::string Format(const std::string& format);
  // The modes of the pane's terminal as `stty -a` prints them, each word between blanks, so that
  // " -echo " finds echo off.
  std::string TtyModes();

 private:
  std::string Tmux() const;  // "tmux -S socket" for sh

  std::string socket_;
};

}  // namespace platform::testing
