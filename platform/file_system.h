// The host's file services as the DOS layer needs them: a narrow interface with a POSIX back end
// (host_file_system.h) and an in-memory and a fault-injecting fake (platform/testing/).
// Every operation returns 0 or an errno value; the DOS file types above decide what a failure
// means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum OpenMode {
  OpenRead,             // existing file, read only
  OpenReadWrite,        // existing file, read and write
  OpenCreate,           // create or empty, read and write; never made through a dangling link
  OpenCreateExclusive,  // create a file that must not exist yet, read and write
  // As OpenCreateExclusive, readable by its owner only until its metadata is set: for files that
  // hold other files' bytes (the journal holds passwords), never open to others for a moment.
  OpenCreatePrivate,
  // An existing file kept as it is, or a new one (mode 0600), read and write; never through a
  // symbolic link at the name, never anything but a regular file, never waiting on the open.
  OpenAppendNoFollow,
  // The run lock: created when missing, never through a symbolic link found at the name; read
  // only where it may not be written (a lock needs no write access).
  OpenLockFile,
  // An existing file, read only, never through a symbolic link at the name (ELOOP): a record
  // that decides what a run changes.
  OpenReadNoFollow,
  // An existing file, read only or read and write, reached through a symbolic link at the name
  // (or a chain of them) only while each link is owned by root or by the account the process
  // acts as; kErrorForeignLink otherwise: PCBoard's user files, which another account's link
  // could otherwise point at any file.
  OpenReadOwnLinks,
  OpenReadWriteOwnLinks,
};

// Not an errno: what an open gives for a name that is not a regular file once links are
// followed (a FIFO, a device, a socket). Such a file is never read or written: it could block the
// run for ever or be something other than data.
inline constexpr int kErrorNotRegular = 0x10000;
// Not an errno: a symbolic link on the way to the file is owned by an account other than root
// and the one the process acts as (the OpenReadOwnLinks modes). Such a link is never followed.
inline constexpr int kErrorForeignLink = 0x10001;
// Not an errno: another program holds the file open and shares it not as the open asks (a
// sharing violation on Windows: a PCBoard node under NTVDM that shares nothing). It may pass
// once that program ends.
inline constexpr int kErrorHeldElsewhere = 0x10002;

// The reason for a file operation's error number, for diagnostics: strerror, "not a regular
// file" for kErrorNotRegular, "a symbolic link owned by another account" for kErrorForeignLink,
// "open in another program" for kErrorHeldElsewhere.
std::string FileErrorText(int err);

enum LockKind {
  LockExclusive,  // a writer: no other lock beside it
  LockShared,     // a reader: other readers beside it, no writer
};

struct FileInfo {
  bool is_directory = false;
  bool is_regular = true;  // false for a directory, FIFO, device, socket or (LinkStat) a link
  bool is_link = false;    // LinkStat only: the name itself is a symbolic link
  std::uint32_t mode = 0;  // permission bits (07777)
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint64_t links = 1;
  std::uint64_t size = 0;
  // Which file it is: two names or handles with the same device and inode are the same file.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

inline bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.device == b.device && a.inode == b.inode;
}

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Counts every operation, so that a test can make the Nth one fail (FaultyFileSystem).
  // Opens only a regular file (kErrorNotRegular, EISDIR otherwise) and never waits on the open.
  int Open(const std::string& path, OpenMode mode, int* handle);
  // Reads up to buffer.size() bytes at offset; *got may be less at the end of the file.
  int Read(int handle, std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t* got);
  // Writes every byte at offset (short writes are looped by the back end) or fails.
  int Write(int handle, std::uint64_t offset, std::span<const std::uint8_t> data);
  int Size(int handle, std::uint64_t* size);
  int Info(int handle, FileInfo* info);  // the open file's own type, mode, owner, size, identity
  // The path at which the open file was reached, every symbolic link resolved: where it lies.
  int PathOf(int handle, std::string* path);
  int Truncate(int handle, std::uint64_t size);
  int Sync(int handle);  // flush the file's data to disk
  int Close(int handle);
  // Gives an open file the permission bits, owner and group in info: the owner only where the
  // process may give files away (root), the group where it may (root, or a member of it).
  int CopyMetadata(int handle, const FileInfo& info);
  // A flock(2) lock on the whole file, dropped when it closes or the process dies; a wrapper's
  // flock(1) on the same file takes the same lock. Never waits: EAGAIN when another holds an
  // exclusive one, or (for an exclusive one) any lock.
  int Lock(int handle, LockKind kind = LockExclusive);

  int Remove(const std::string& path);
  int Rename(const std::string& from, const std::string& to);
  int SyncDirectory(const std::string& directory);
  int Stat(const std::string& path, FileInfo* info);      // follows symbolic links
  int LinkStat(const std::string& path, FileInfo* info);  // the name itself: a link is a link
  int List(const std::string& directory, std::vector<std::string>* names);
  // The path with every symbolic link resolved; the file itself must exist.
  int RealPath(const std::string& path, std::string* real);
  int MakeDirectory(const std::string& path);

  // A read-only view of an open file's first `size` bytes, for reading its records in any order
  // without a read per record; ENOTSUP where the back end has none (the caller then reads).
  // Not counted: it neither reads nor changes the disk by itself. Release with Unmap.
  int MapRead(int handle, std::uint64_t size, const std::uint8_t** view);
  void Unmap(const std::uint8_t* view, std::uint64_t size);
  // Whether the file behind a view was cut shorter than the view while it was read. Such bytes
  // read as zeros instead of killing the process, so the reader must ask before it trusts them.
  bool MappingCut(const std::uint8_t* view) { return view != nullptr && DoMappingCut(view); }

  std::uint64_t operation_count() const { return operation_count_; }

 protected:
  virtual int DoOpen(const std::string& path, OpenMode mode, int* handle) = 0;
  virtual int DoRead(int handle, std::uint64_t offset, std::span<std::uint8_t> buffer,
                     std::size_t* got) = 0;
  virtual int DoWrite(int handle, std::uint64_t offset, std::span<const std::uint8_t> data) = 0;
  virtual int DoSize(int handle, std::uint64_t* size) = 0;
  virtual int DoInfo(int handle, FileInfo* info) = 0;
  virtual int DoPathOf(int handle, std::string* path) = 0;
  virtual int DoTruncate(int handle, std::uint64_t size) = 0;
  virtual int DoSync(int handle) = 0;
  virtual int DoClose(int handle) = 0;
  virtual int DoCopyMetadata(int handle, const FileInfo& info) = 0;
  virtual int DoLock(int handle, LockKind kind) = 0;
  virtual int DoRemove(const std::string& path) = 0;
  virtual int DoRename(const std::string& from, const std::string& to) = 0;
  virtual int DoSyncDirectory(const std::string& directory) = 0;
  virtual int DoStat(const std::string& path, FileInfo* info) = 0;
  virtual int DoLinkStat(const std::string& path, FileInfo* info) = 0;
  virtual int DoList(const std::string& directory, std::vector<std::string>* names) = 0;
  virtual int DoRealPath(const std::string& path, std::string* real) = 0;
  virtual int DoMakeDirectory(const std::string& path) = 0;
  virtual int DoMapRead(int handle, std::uint64_t size, const std::uint8_t** view);
  virtual void DoUnmap(const std::uint8_t* view, std::uint64_t size);
  virtual bool DoMappingCut(const std::uint8_t* view);

 private:
  std::uint64_t operation_count_ = 0;
};

// The directory part of a host path ("/a/b/USERS" -> "/a/b"; "USERS" -> ".").
std::string DirectoryOf(const std::string& path);

}  // namespace platform
