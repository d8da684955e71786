// The host's file system. POSIX (host_file_system.cpp): handles are file descriptors; writes loop
// over short writes; opens never block and take regular files only; locks are flock(2) locks, so
// they drop when the file closes or the process dies. Windows (windows/host_file_system.cpp):
// handles index a table of Windows handles, locks are LockFileEx locks.
#pragma once

#include "platform/file_system.h"

namespace platform {

class HostFileSystem : public FileSystem {
 protected:
  int DoOpen(const std::string& path, OpenMode mode, int* handle) override;
  int DoRead(int handle, std::uint64_t offset, std::span<std::uint8_t> buffer,
             std::size_t* got) override;
  int DoWrite(int handle, std::uint64_t offset, std::span<const std::uint8_t> data) override;
  int DoSize(int handle, std::uint64_t* size) override;
  int DoInfo(int handle, FileInfo* info) override;
  int DoPathOf(int handle, std::string* path) override;
  int DoTruncate(int handle, std::uint64_t size) override;
  int DoSync(int handle) override;
  int DoClose(int handle) override;
  int DoCopyMetadata(int handle, const FileInfo& info) override;
  int DoLock(int handle, LockKind kind) override;
  int DoRemove(const std::string& path) override;
  int DoRename(const std::string& from, const std::string& to) override;
  int DoSyncDirectory(const std::string& directory) override;
  int DoStat(const std::string& path, FileInfo* info) override;
  int DoLinkStat(const std::string& path, FileInfo* info) override;
  int DoList(const std::string& directory, std::vector<std::string>* names) override;
  int DoRealPath(const std::string& path, std::string* real) override;
  int DoMakeDirectory(const std::string& path) override;
  // mmap, shared and read-only; an empty file or a failed mapping (an address-space limit) is
  // ENOTSUP or the mapping's errno, and the caller reads instead.
  int DoMapRead(int handle, std::uint64_t size, const std::uint8_t** view) override;
  void DoUnmap(const std::uint8_t* view, std::uint64_t size) override;
  bool DoMappingCut(const std::uint8_t* view) override;
};

}  // namespace platform
