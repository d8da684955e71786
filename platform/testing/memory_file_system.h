// An in-memory FileSystem for tests: files and directories in maps, no disk touched. Held to the
// POSIX back end by contract tests that run the same cases on both. Paths are taken as absolute
// ("USERS" is "/USERS"); an open file stays readable after it is renamed or removed, as on POSIX.
// There are no symbolic links: the OpenReadOwnLinks modes open the name as it is.
// It also keeps what a disk would keep through a power cut: each file's bytes as last flushed
// (Sync) and each directory's names as last flushed (SyncDirectory); PowerCut drops the rest.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace platform::testing {

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();  // holds the directory "/"
  // A copy is a snapshot: later writes to either side do not reach the other.
  MemoryFileSystem(const MemoryFileSystem& other);
  MemoryFileSystem& operator=(const MemoryFileSystem& other);
  // Files put here count as flushed, names and bytes.
  // Test helpers: put a file (its directories are made too; one put over a file keeps that
  // file's inode), read one back, list what exists.
  void PutFile(const std::string& path, std::vector<std::uint8_t> content);
  void PutFile(const std::string& path, std::string_view content);
  // A name that is not a regular file (a FIFO or a device on the host): opening it fails with
  // kErrorNotRegular, as the host back end's opens do.
  void PutSpecial(const std::string& path);
  std::vector<std::uint8_t> FileBytes(const std::string& path) const;
  bool Exists(const std::string& path) const;
  std::vector<std::string> AllFiles() const;
  // The process that used the disk died: every handle closed, every lock dropped; what it wrote
  // stays, as the kernel keeps it.
  void EndProcess();
  // The disk as the next start finds it after the power failed now: every file as last flushed
  // and under the names its directory last flushed, and EndProcess. Directories themselves stay
  // (the programs make none in a commit).
  void PowerCut();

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
  struct Node {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> flushed;  // the bytes as the last Sync left them
    FileInfo info;                      // its inode set when made
    int locked_by = -1;                 // handle holding the exclusive lock
    std::set<int> shared_by;            // handles holding a shared one
  };
  struct OpenFile {
    std::shared_ptr<Node> node;
    bool writable = false;
  };
  // "/a/./b//c" and "a/b" -> "/a/b/c", "/a/b".
  static std::string Normal(const std::string& path);
  bool ParentIsDirectory(const std::string& path) const;
  // Why p (normal) cannot be opened in mode at all: a directory, no directory to hold it, a name
  // that is not a regular file. 0 when it can.
  int OpenRefusal(const std::string& p, OpenMode mode) const;
  // The file mode opens at p: the one there, or a new one with its permission bits; ENOENT or
  // EEXIST when the mode needs a file there or none.
  int NodeToOpen(const std::string& p, OpenMode mode, std::shared_ptr<Node>* node);
  // The file at p, or a new empty one with the permission bits mode.
  std::shared_ptr<Node> FileOrNew(const std::string& p, std::uint32_t mode);
  std::shared_ptr<Node> NewNode(std::uint32_t mode);
  std::map<std::string, std::shared_ptr<Node>> files_;
  std::map<std::string, std::shared_ptr<Node>> flushed_names_;  // as each SyncDirectory left them
  std::set<std::string> directories_;
  std::map<int, OpenFile> open_;
  int next_handle_ = 3;
  std::uint64_t next_inode_ = 2;  // every file made gets its own; the device is always 1
};

}  // namespace platform::testing
