// The POSIX back end of the file services.
#include "platform/host_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/mapping_guard.h"

namespace platform {

namespace {

void FillInfo(const struct stat& st, FileInfo* info) {
  info->is_directory = S_ISDIR(st.st_mode);
  info->is_regular = S_ISREG(st.st_mode);
  info->is_link = S_ISLNK(st.st_mode);
  info->mode = st.st_mode & 07777;
  info->uid = st.st_uid;
  info->gid = st.st_gid;
  info->links = st.st_nlink;
  info->size = static_cast<std::uint64_t>(st.st_size);
  info->device = static_cast<std::uint64_t>(st.st_dev);
  info->inode = static_cast<std::uint64_t>(st.st_ino);
}

// Opened non-blocking, so that a FIFO without a writer (or a device) cannot hold the run in
// open(); kept only when it is a regular file, then switched back to blocking reads and writes.
int OpenRegular(const std::string& path, int flags, int* handle, mode_t create_mode = 0666) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, create_mode);
  if (fd < 0) return errno;
  struct stat st;
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    err = kErrorNotRegular;
  } else if (::fcntl(fd, F_SETFL, flags) != 0) {  // none of its status flags but O_NONBLOCK
    err = errno;
  }
  if (err != 0) {
    ::close(fd);
    return err;
  }
  *handle = fd;
  return 0;
}

// Links followed by hand, each looked at through a descriptor of the link itself (O_PATH), so
// that the owner checked and the target read are of the same link, whatever is renamed over the
// name meanwhile. The file itself is opened without following a link: a link that appears at
// its name after the look is looked at in turn.
int OpenThroughOwnLinks(std::string path, int flags, int* handle) {
  constexpr int kMaxLinks = 40;  // as the kernel's own limit
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    const int err = OpenRegular(path, flags | O_NOFOLLOW, handle);
    if (err != ELOOP) return err;
    const int link = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) return errno;
    struct stat st;
    char target[PATH_MAX];
    ssize_t length = -1;
    int link_err = 0;
    if (::fstat(link, &st) != 0) {
      link_err = errno;
    } else if (!S_ISLNK(st.st_mode)) {
      link_err = ELOOP;  // swapped back and forth under us: give up rather than loop
    } else if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
      link_err = kErrorForeignLink;
    } else if ((length = ::readlinkat(link, "", target, sizeof target)) < 0) {
      link_err = errno;
    } else if (static_cast<std::size_t>(length) >= sizeof target) {
      link_err = ENAMETOOLONG;
    }
    ::close(link);
    if (link_err != 0) return link_err;
    const std::string next(target, static_cast<std::size_t>(length));
    path = next.starts_with('/') ? next : DirectoryOf(path) + "/" + next;
  }
  return ELOOP;
}

}  // namespace

int HostFileSystem::DoOpen(const std::string& path, OpenMode mode, int* handle) {
  switch (mode) {
    case OpenRead:
      return OpenRegular(path, O_RDONLY, handle);
    case OpenReadWrite:
      return OpenRegular(path, O_RDWR, handle);
    case OpenCreate: {
      // Emptied when it is there (through a link to a regular file too), else made; but never
      // made through a symbolic link that leads nowhere, which could put a file anywhere: the
      // exclusive create refuses any link at the name (EEXIST).
      for (int attempt = 0; attempt < 2; ++attempt) {
        const int err = OpenRegular(path, O_RDWR | O_TRUNC, handle);
        if (err != ENOENT) return err;
        const int made = OpenRegular(path, O_RDWR | O_CREAT | O_EXCL, handle);
        if (made != EEXIST) return made;
      }
      return kErrorNotRegular;
    }
    case OpenCreateExclusive:
      return OpenRegular(path, O_RDWR | O_CREAT | O_EXCL, handle);
    case OpenCreatePrivate:
      return OpenRegular(path, O_RDWR | O_CREAT | O_EXCL, handle, 0600);
    case OpenLockFile: {
      // O_NOFOLLOW: a link planted at the name is refused (ELOOP), never followed to make or
      // open a file elsewhere.
      const int err = OpenRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW, handle);
      if (err != EACCES && err != EPERM && err != EROFS) return err;
      // No file to open read-only: the reason is that it could not be made.
      const int read_only = OpenRegular(path, O_RDONLY | O_NOFOLLOW, handle);
      return read_only == ENOENT ? err : read_only;
    }
    case OpenAppendNoFollow:
      return OpenRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW, handle, 0600);
    case OpenReadNoFollow:
      return OpenRegular(path, O_RDONLY | O_NOFOLLOW, handle);
    case OpenReadOwnLinks:
      return OpenThroughOwnLinks(path, O_RDONLY, handle);
    case OpenReadWriteOwnLinks:
      return OpenThroughOwnLinks(path, O_RDWR, handle);
  }
  return EINVAL;
}

int HostFileSystem::DoRead(int handle, std::uint64_t offset, std::span<std::uint8_t> buffer,
                           std::size_t* got) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::pread(handle, buffer.data() + done, buffer.size() - done,
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  *got = done;
  return 0;
}

int HostFileSystem::DoWrite(int handle, std::uint64_t offset, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n =
        ::pwrite(handle, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int HostFileSystem::DoSize(int handle, std::uint64_t* size) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return errno;
  *size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int HostFileSystem::DoInfo(int handle, FileInfo* info) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return errno;
  FillInfo(st, info);
  return 0;
}

// The kernel's own name for the descriptor's file: no name looked up again.
int HostFileSystem::DoPathOf(int handle, std::string* path) {
  const std::string link = "/proc/self/fd/" + std::to_string(handle);
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  if (length < 0) return errno;
  if (static_cast<std::size_t>(length) >= sizeof target) return ENAMETOOLONG;
  *path = std::string(target, static_cast<std::size_t>(length));
  // A file removed or renamed away since its open has no path to give.
  if (!path->starts_with('/') || path->ends_with(" (deleted)")) return ENOENT;
  return 0;
}

int HostFileSystem::DoTruncate(int handle, std::uint64_t size) {
  return ::ftruncate(handle, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int HostFileSystem::DoSync(int handle) { return ::fsync(handle) == 0 ? 0 : errno; }

// close() is not retried: on Linux the descriptor is gone even when it reports EINTR.
int HostFileSystem::DoClose(int handle) { return ::close(handle) == 0 ? 0 : errno; }

int HostFileSystem::DoCopyMetadata(int handle, const FileInfo& info) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return errno;
  // Only root may give a file away; a member of the file's group may still give the copy that
  // group, so that the board's account can go on reading it. Anyone else keeps the copy as
  // their own.
  if (st.st_uid != info.uid || st.st_gid != info.gid) {
    if (::fchown(handle, info.uid, info.gid) != 0) {
      if (errno != EPERM) return errno;
      if (st.st_gid != info.gid && ::fchown(handle, static_cast<uid_t>(-1), info.gid) != 0 &&
          errno != EPERM) {
        return errno;
      }
    }
  }
  // After the owner, because changing the owner clears the set-id bits.
  return ::fchmod(handle, info.mode & 07777) == 0 ? 0 : errno;
}

int HostFileSystem::DoLock(int handle, LockKind kind) {
  const int operation = (kind == LockShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  for (;;) {
    if (::flock(handle, operation) == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? EAGAIN : errno;
  }
}

int HostFileSystem::DoRemove(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int HostFileSystem::DoRename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int HostFileSystem::DoSyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  if (err == EINVAL) err = 0;  // a file system that cannot sync directories has nothing to do
  ::close(fd);
  return err;
}

int HostFileSystem::DoStat(const std::string& path, FileInfo* info) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  FillInfo(st, info);
  return 0;
}

int HostFileSystem::DoLinkStat(const std::string& path, FileInfo* info) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno;
  FillInfo(st, info);
  return 0;
}

int HostFileSystem::DoList(const std::string& directory, std::vector<std::string>* names) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return errno;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  const int err = errno;
  ::closedir(dir);
  std::sort(names->begin(), names->end());
  return err;
}

int HostFileSystem::DoRealPath(const std::string& path, std::string* real) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return errno;
  *real = resolved;
  std::free(resolved);
  return 0;
}

int HostFileSystem::DoMakeDirectory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

int HostFileSystem::DoMapRead(int handle, std::uint64_t size, const std::uint8_t** view) {
  if (size == 0 || size > static_cast<std::uint64_t>(SIZE_MAX)) return ENOTSUP;
  void* memory = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, handle, 0);
  if (memory == MAP_FAILED) return errno;
  if (!GuardMapping(static_cast<const std::uint8_t*>(memory), static_cast<std::size_t>(size))) {
    ::munmap(memory, static_cast<std::size_t>(size));
    return ENOTSUP;
  }
  *view = static_cast<const std::uint8_t*>(memory);
  return 0;
}

void HostFileSystem::DoUnmap(const std::uint8_t* view, std::uint64_t size) {
  ReleaseMapping(view);
  ::munmap(const_cast<std::uint8_t*>(view), static_cast<std::size_t>(size));
}

bool HostFileSystem::DoMappingCut(const std::uint8_t* view) { return MappingWasCut(view); }

}  // namespace platform
