// Looking for other holders of PCBoard's files on Linux.
#include "platform/host_file_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

struct FileId {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
};

bool IsNumber(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
  }
  return true;
}

// Marks in held every file one of the process's descriptors names; false when its descriptors
// may not be looked at (a process that has ended meanwhile holds nothing).
bool ScanProcess(const std::string& pid, const std::vector<FileId>& ids, std::vector<bool>& held) {
  const std::string fd_directory = "/proc/" + pid + "/fd";
  DIR* fds = ::opendir(fd_directory.c_str());
  if (fds == nullptr) return errno == ENOENT || errno == ESRCH;
  while (const dirent* entry = ::readdir(fds)) {
    if (!IsNumber(entry->d_name)) continue;
    struct stat st;
    // stat follows the descriptor's link to the open file itself, renamed or not.
    if (::stat((fd_directory + "/" + entry->d_name).c_str(), &st) != 0) continue;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i].exists && ids[i].device == st.st_dev && ids[i].inode == st.st_ino) held[i] = true;
    }
  }
  ::closedir(fds);
  return true;
}

// A process whose descriptors cannot be looked at (another user's, without the rights) is passed
// over, and the look is then incomplete (false): nothing can be told about that process.
bool ScanOtherProcesses(const std::vector<FileId>& ids, std::vector<bool>& held) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  const std::string self = std::to_string(::getpid());
  bool complete = true;
  while (const dirent* entry = ::readdir(proc)) {
    if (!IsNumber(entry->d_name) || self == entry->d_name) continue;
    if (!ScanProcess(entry->d_name, ids, held)) complete = false;
  }
  ::closedir(proc);
  return complete;
}

enum LeaseAnswer { LeaseFree, LeaseHeld, LeaseUnknown };

// A write lease is refused (EAGAIN) while any other descriptor of the file is open anywhere, in
// any process or namespace. Only the owner (or a holder of CAP_LEASE) may take one, and not every
// file system grants them; then the lease cannot tell.
// Asked through the run's own descriptor when it has one (a second descriptor of its own would
// be taken for another holder), else through one opened for the question.
LeaseAnswer AskLease(const UsedFile& file) {
  const int fd =
      file.handle >= 0 ? file.handle : ::open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EWOULDBLOCK ? LeaseHeld : LeaseUnknown;  // another's lease
  LeaseAnswer answer = LeaseFree;
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  } else {
    answer = errno == EAGAIN ? LeaseHeld : LeaseUnknown;
  }
  if (fd != file.handle) ::close(fd);
  return answer;
}

}  // namespace

std::optional<std::string> HostFileUseProbe::FirstHeldElsewhere(
    const std::vector<UsedFile>& files) {
  // The lease answers for most files at little cost; the others are looked for under /proc.
  std::vector<FileId> ids(files.size());
  std::vector<bool> held(files.size(), false);
  bool ask_processes = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // A handle is a regular file the run opened: only a lease that cannot tell needs its identity.
    struct stat st;
    if (files[i].handle < 0 && (::stat(files[i].path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
      continue;
    }
    const LeaseAnswer answer = AskLease(files[i]);
    if (answer == LeaseHeld) return files[i].path;
    if (answer == LeaseUnknown) {
      if (files[i].handle >= 0 && ::fstat(files[i].handle, &st) != 0) continue;
      ids[i] = {true, st.st_dev, st.st_ino};
      ask_processes = true;
    }
  }
  complete_ = !ask_processes || ScanOtherProcesses(ids, held);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (held[i]) return files[i].path;
  }
  return std::nullopt;
}

}  // namespace platform
