// Scratch directories made with mkdtemp, and whole files read and written with streams.
#include "platform/testing/scratch_dir.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace platform::testing {
namespace fs = std::filesystem;

#ifdef _WIN32
// The system's temporary folder (Wine: the Unix one), a fresh name made from the process and a
// count; "/" separators, as every host path of the tests.
TempDir::TempDir(Place) {
  static unsigned made = 0;
  // The separators come out as "/", and trailing ones are trimmed so that the join below adds just
  // one. A parent that is "/" alone is kept.
  std::string parent = fs::temp_directory_path().generic_string();
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  for (;;) {
    const std::string name = parent + "/suite-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++made);
    std::error_code error;
    // An existing directory gives false without an error, so the loop tries the next count: after
    // suite-test-812-1 comes suite-test-812-2. A real error throws, since retrying might never
    // end.
    if (fs::create_directory(name, error)) {
      path_ = name;
      return;
    }
    if (error) throw std::runtime_error("create_directory " + name);
  }
}

bool FileExists(const std::string& path) { return ::_access(path.c_str(), 0) == 0; }
#else
TempDir::TempDir(Place place) {
  const char* tmp = std::getenv("TMPDIR");
  std::string parent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  // Memory is a preference: where /dev/shm is missing or not writable, the directory goes under
  // TMPDIR or /tmp as usual.
  if (place == kInMemory && ::access("/dev/shm", W_OK | X_OK) == 0) parent = "/dev/shm";
  std::string pattern = parent + "/suite-test-XXXXXX";
  // mkdtemp replaces the six X characters in place, so the string must be writable, and afterwards
  // it holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  path_ = pattern;
}

bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
#endif

// Errors go into a code that is ignored, because a destructor must not throw; what cannot be
// removed stays behind.
TempDir::~TempDir() {
  std::error_code ignored;
  // Make read-only test directories removable first.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator enters a directory only on the next increment, so the permissions added here
    // already apply when it is listed.
    if (it->is_directory(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  // The walk yields only what lies below path_, so the top directory gets its permissions
  // separately.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<unsigned char> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in error, so this one check covers it.
  if (!out) throw std::runtime_error("write " + path);
}

void WriteFileText(const std::string& path, const std::string& text) {
  WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace platform::testing
