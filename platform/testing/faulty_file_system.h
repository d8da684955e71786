// A FileSystem that passes every operation to another one and makes a chosen one fail: the Nth
// operation (counting from 1) fails with an errno, once or from then on; or a hook runs at the
// Nth operation (a test forks and sends itself SIGKILL there to enumerate crash points).
#pragma once

#include <functional>

#include "platform/file_system.h"

namespace platform::testing {

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  std::uint64_t fail_at = 0;                        // 0: never
  int error = 5;                                    // errno to return (EIO); ENOSPC for a full disk
  bool persistent = false;                          // every operation from fail_at on fails
  bool only_writes = false;                         // count only operations that change the disk
  std::function<void(std::uint64_t)> on_operation;  // called with each counted number

  std::uint64_t counted() const { return counted_; }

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

 private:
  // The fault for this operation, or 0.
  int Fault(bool changes_disk);
  FileSystem& inner_;
  std::uint64_t counted_ = 0;
};

}  // namespace platform::testing
