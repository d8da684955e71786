// The tests' one kind of scratch directory, and whole-file helpers for what goes in it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform::testing {

// A fresh directory, removed with everything in it (read-only folders included) when the object
// goes: under $TMPDIR, or in memory (/dev/shm where the host has one) for tests that flush
// hundreds of files.
class TempDir {
 public:
  enum Place { kTmpDir, kInMemory };
  explicit TempDir(Place place = kTmpDir);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Files by name, or by path under a directory, with their bytes: what a run left, or should.
using FileMap = std::map<std::string, std::vector<std::uint8_t>>;

std::vector<unsigned char> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
void WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

}  // namespace platform::testing
