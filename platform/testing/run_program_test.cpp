// The tests' child processes: standard input fed and both outputs gathered whole, however large,
// and a child past its time limit killed.
#include "platform/testing/run_program.h"

#include <gtest/gtest.h>

#include <csignal>

namespace platform::testing {
namespace {

RunResult Shell(const std::string& script, const std::string& input, int timeout_seconds = 60) {
  RunOptions options;
  options.args = {"-c", script};
  options.stdin_bytes = input;
  options.timeout_seconds = timeout_seconds;
  return RunExecutable("/bin/sh", options);
}

TEST(RunExecutable, PassesLargeStreamsWholeAndKillsAChildPastItsTime) {
  // Far more than a pipe holds, both ways at once.
  std::string input(std::size_t{3} << 20, '\0');
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>('a' + i % 23);
  const RunResult copied = Shell("cat; cat /dev/null >&2; echo done >&2; exit 4", input);
  EXPECT_EQ(input, copied.out);
  EXPECT_EQ("done\n", copied.err);
  EXPECT_EQ(4, copied.exit_code);
  EXPECT_FALSE(copied.timed_out);

  // A child that takes none of its input ends normally, and so does the test.
  const RunResult refused = Shell("exec 0<&-; echo gone", input);
  EXPECT_EQ("gone\n", refused.out);
  EXPECT_EQ(0, refused.exit_code);

  const RunResult slow = Shell("echo started; exec sleep 30", "", 1);
  EXPECT_TRUE(slow.timed_out);
  EXPECT_EQ(128 + SIGKILL, slow.exit_code);
  EXPECT_EQ("started\n", slow.out);
}

}  // namespace
}  // namespace platform::testing
