// Running the real programs in tests: a scratch directory, and one run of an executable with a
// working directory, an environment, bytes on standard input and a time limit.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh directory under $TMPDIR, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct RunResult {
  int exit_code = -1;  // the exit status, or 128 + signal
  std::string out;     // standard output
  std::string err;     // standard error
  bool timed_out = false;
};

// An account to run a program as (root only): user, group and supplementary groups by number.
struct Account {
  unsigned uid = 0;
  unsigned gid = 0;
  std::vector<unsigned> groups;
};

struct RunOptions {
  std::vector<std::string> args;
  std::string cwd;                         // empty: the test's own
  std::map<std::string, std::string> env;  // set on top of a clean PATH/HOME/TMPDIR/LANG
  std::string stdin_bytes;                 // standard input is a pipe holding these bytes
  int timeout_seconds = 60;
  std::optional<Account> run_as;  // unset: this process's own account
};

RunResult RunExecutable(const std::string& path, const RunOptions& options);

// Whole-file helpers for fixtures.
std::vector<unsigned char> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
void WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

}  // namespace testsupport
