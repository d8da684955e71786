// The terminal back end in a real terminal: tmux runs the screen probe in an 80 x 25 pane, keys
// are sent as a user types them, and the pane is read back by polling until the expected text
// shows. The headless back end must print the same screen for the same keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/run_program.h"
#include "platform/testing/tmux_session.h"

namespace {

// Lines without trailing blanks, trailing empty lines dropped: the headless dump's form.
std::string Trimmed(const std::string& text) {
  std::string out, line;
  std::vector<std::string> lines;
  for (char c : text + "\n") {
    if (c != '\n') {
      line += c;
      continue;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    line.clear();
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

using platform::testing::HaveTmux;
using Tmux = platform::testing::TmuxSession;

const std::string kProbe = SCREEN_PROBE_PATH;
const std::string kKeyLog = "Keys: 0 72 0 80 0 75 0 77 0 59 0 60 0 71 0 79 0 83";

TEST(TerminalBackEnd, GlyphsColoursAndKeysInTmuxAndTheSameScreenHeadless) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  platform::testing::TempDir dir;
  Tmux tmux(dir);
  ASSERT_TRUE(tmux.Start(dir.path()));
  tmux.Type("echo earlier-content-$((6*7))");
  ASSERT_TRUE(tmux.WaitFor("earlier-content-42")) << tmux.Pane();

  tmux.Type(kProbe + "; echo probe-ended-$?");
  ASSERT_TRUE(tmux.WaitFor("Probe ░▒▓█ ╔═╗ été")) << tmux.Pane();
  tmux.Keys("Up Down Left Right F1 F2 Home End DC");
  ASSERT_TRUE(tmux.WaitFor(kKeyLog)) << tmux.Pane();

  const std::string screen = tmux.Pane();
  EXPECT_NE(std::string::npos, screen.find("┌───")) << screen;
  EXPECT_NE(std::string::npos, screen.find("─┘")) << screen;
  // Yellow on blue, light red, green background, blinking light red: PC colours in ANSI order.
  const std::string coloured = tmux.Pane(true);
  EXPECT_NE(std::string::npos, coloured.find("\x1b[93m\x1b[44m┌")) << coloured;
  EXPECT_NE(std::string::npos, coloured.find("\x1b[91mRed")) << coloured;
  EXPECT_NE(std::string::npos, coloured.find("\x1b[42mGreen")) << coloured;
  const std::size_t blink = coloured.find("Blink");
  ASSERT_NE(std::string::npos, blink);
  EXPECT_NE(std::string::npos, coloured.substr(blink - 12, 12).find("5m")) << coloured;

  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("probe-ended-0")) << tmux.Pane();
  const std::string after = tmux.Pane();
  EXPECT_NE(std::string::npos, after.find("earlier-content-42")) << after;
  EXPECT_EQ(std::string::npos, after.find("Probe")) << after;

  platform::testing::RunOptions options;
  options.stdin_bytes = "\x1b[A\x1bOB\x1b[D\x1b[C\x1bOP\x1b[12~\x1b[1~\x1b[F\x1b[3~";
  const platform::testing::RunResult headless = platform::testing::RunExecutable(kProbe, options);
  EXPECT_EQ(0, headless.exit_code) << headless.err;
  EXPECT_EQ(std::string::npos, headless.out.find('\x1b'));
  EXPECT_EQ(Trimmed(screen), headless.out);
}

TEST(TerminalBackEnd, BatchRunLeavesItsScreenAndARuntimeErrorGivesTheTerminalBack) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  platform::testing::TempDir dir;
  Tmux tmux(dir);
  ASSERT_TRUE(tmux.Start(dir.path()));
  tmux.Type("PROBE_BATCH=1 PROBE_FAIL=1 " + kProbe + "; echo probe-ended-$?");
  ASSERT_TRUE(tmux.WaitFor("Probe ░▒▓█")) << tmux.Pane();
  tmux.Keys("x");
  ASSERT_TRUE(tmux.WaitFor("probe-ended-101")) << tmux.Pane();
  const std::string pane = tmux.Pane();
  EXPECT_NE(std::string::npos, pane.find("Probe ░▒▓█")) << pane;  // the final screen stays
  EXPECT_NE(std::string::npos, pane.find("Runtime error 101 at write /probe/OUT at byte 0."))
      << pane;
  EXPECT_NE(std::string::npos,
            pane.find("screen_probe: write /probe/OUT at byte 0: No space left on device"))
      << pane;
  // Echo and line editing are back: the shell sees a typed line as usual.
  tmux.Type("echo typed-$((1+1))");
  EXPECT_TRUE(tmux.WaitFor("typed-2")) << tmux.Pane();
}

TEST(TerminalBackEnd, TerminationBySignalGivesTheTerminalBack) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  platform::testing::TempDir dir;
  Tmux tmux(dir);
  ASSERT_TRUE(tmux.Start(dir.path()));
  tmux.Type("echo earlier-content-$((6*7))");
  ASSERT_TRUE(tmux.WaitFor("earlier-content-42")) << tmux.Pane();
  tmux.Type(kProbe + "; echo probe-ended-$?");
  ASSERT_TRUE(tmux.WaitFor("Probe ░▒▓█")) << tmux.Pane();
  const pid_t probe = tmux.ShellChild();
  ASSERT_GT(probe, 0);
  ASSERT_EQ(0, ::kill(probe, SIGTERM));
  ASSERT_TRUE(tmux.WaitFor("probe-ended-143")) << tmux.Pane();
  const std::string pane = tmux.Pane();
  EXPECT_NE(std::string::npos, pane.find("earlier-content-42")) << pane;
  EXPECT_EQ(std::string::npos, pane.find("Probe")) << pane;
  tmux.Type("echo typed-$((1+1))");
  EXPECT_TRUE(tmux.WaitFor("typed-2")) << tmux.Pane();
}

}  // namespace
