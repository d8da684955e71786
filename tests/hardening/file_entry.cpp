// What a name on the host's disk is, read with lstat.
#include "tests/hardening/file_entry.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "platform/testing/scratch_dir.h"

namespace hardening {

// Takes a comparable snapshot of a name from one lstat, adding content by type, and finds unused
// ids by probing upward. Printing shows the content's size, not its bytes.
void PrintTo(const Entry& entry, std::ostream* out) {
  *out << entry.type << " " << entry.uid << ":" << entry.gid << " " << std::oct << entry.mode
       << std::dec << " (" << entry.content.size() << " bytes)";
}

Entry EntryOf(const std::string& path) {
  struct stat st {};
  Entry entry;
  // Any lstat failure, not just a missing name, leaves type '?'.
  if (::lstat(path.c_str(), &st) != 0) return entry;
  entry.uid = st.st_uid;
  entry.gid = st.st_gid;
  // Drops the type bits: 0100644 becomes 0644.
  entry.mode = st.st_mode & 07777;
  if (S_ISREG(st.st_mode)) {
    entry.type = 'f';
    const auto bytes = platform::testing::ReadFileBytes(path);
    entry.content.assign(bytes.begin(), bytes.end());
  } else if (S_ISLNK(st.st_mode)) {
    entry.type = 'l';
    entry.content = std::filesystem::read_symlink(path).string();
  } else if (S_ISFIFO(st.st_mode)) {
    // Not opened, since reading a FIFO without a writer would block.
    entry.type = 'p';
  } else if (S_ISCHR(st.st_mode)) {
    entry.type = 'c';
    // st_rdev names the device itself; st_dev would name the disk holding the node.
    entry.content = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  } else if (S_ISDIR(st.st_mode)) {
    entry.type = 'd';
  }
  return entry;
}

unsigned FreeId(unsigned base, bool group) {
  for (unsigned id = base;; ++id) {
    // With 42100 taken and 42101 free, base 42100 gives 42101.
    if (group ? ::getgrgid(id) == nullptr : ::getpwuid(id) == nullptr) return id;
  }
}

}  // namespace hardening
