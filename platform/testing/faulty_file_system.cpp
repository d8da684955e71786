// Fault injection: every operation is counted and passed on, except the one chosen to fail.
#include "platform/testing/faulty_file_system.h"

namespace platform::testing {

int FaultyFileSystem::Fault(bool changes_disk) {
  // An operation left out here takes no number, does not reach the hook and cannot fail, even
  // under a persistent fault: with only_writes, reads go on working on a "full" disk.
  if (only_writes && !changes_disk) return 0;
  ++counted_;
  // The hook runs before the caller passes the operation to inner_, so a copy of the disk taken
  // there does not have its effect yet. It also runs for the operation that is about to fail.
  if (on_operation) on_operation(counted_);
  if (fail_at == 0) return 0;
  // With fail_at 2, operation 2 alone fails; with persistent, 2, 3, 4 and so on fail.
  if (counted_ == fail_at || (persistent && counted_ > fail_at)) return error;
  return 0;
}

int FaultyFileSystem::DoOpen(const std::string& path, OpenMode mode, int* handle) {
  // The mode alone decides whether an open counts as a change: these modes can create or empty a
  // file, and they count even when the file is already there. OpenReadWrite does not count, since
  // the open itself alters nothing; the writes after it do.
  if (const int err =
          Fault(mode == OpenCreate || mode == OpenCreateExclusive || mode == OpenCreatePrivate ||
                mode == OpenAppendNoFollow || mode == OpenLockFile))
    return err;
  return inner_.Open(path, mode, handle);
}

int FaultyFileSystem::DoRead(int handle, std::uint64_t offset, std::span<std::uint8_t> buffer,
                             std::size_t* got) {
  if (const int err = Fault(false)) return err;
  return inner_.Read(handle, offset, buffer, got);
}

int FaultyFileSystem::DoWrite(int handle, std::uint64_t offset,
                              std::span<const std::uint8_t> data) {
  // The fault returns before inner_ is called, so a failed write leaves no bytes behind, not even
  // some of them.
  if (const int err = Fault(true)) return err;
  return inner_.Write(handle, offset, data);
}

int FaultyFileSystem::DoSize(int handle, std::uint64_t* size) {
  if (const int err = Fault(false)) return err;
  return inner_.Size(handle, size);
}

int FaultyFileSystem::DoInfo(int handle, FileInfo* info) {
  if (const int err = Fault(false)) return err;
  return inner_.Info(handle, info);
}

int FaultyFileSystem::DoPathOf(int handle, std::string* path) {
  if (const int err = Fault(false)) return err;
  return inner_.PathOf(handle, path);
}

int FaultyFileSystem::DoTruncate(int handle, std::uint64_t size) {
  if (const int err = Fault(true)) return err;
  return inner_.Truncate(handle, size);
}

int FaultyFileSystem::DoSync(int handle) {
  // A failed flush never reaches inner_, so what was flushed earlier is still what a power cut
  // would leave.
  if (const int err = Fault(true)) return err;
  return inner_.Sync(handle);
}

// A failing close still closes, as the host's close does, so no handle is lost.
int FaultyFileSystem::DoClose(int handle) {
  const int err = Fault(false);
  // inner_ is called whatever Fault answered; when both fail, the injected error is the one
  // returned. As a close is not a change of the disk, it cannot be made to fail under only_writes.
  const int inner = inner_.Close(handle);
  return err ? err : inner;
}

int FaultyFileSystem::DoCopyMetadata(int handle, const FileInfo& info) {
  if (const int err = Fault(true)) return err;
  return inner_.CopyMetadata(handle, info);
}

int FaultyFileSystem::DoLock(int handle, LockKind kind) {
  if (const int err = Fault(false)) return err;
  return inner_.Lock(handle, kind);
}

int FaultyFileSystem::DoRemove(const std::string& path) {
  if (const int err = Fault(true)) return err;
  return inner_.Remove(path);
}

int FaultyFileSystem::DoRename(const std::string& from, const std::string& to) {
  // One rename is one operation, so a fault leaves both names as they were.
  if (const int err = Fault(true)) return err;
  return inner_.Rename(from, to);
}

int FaultyFileSystem::DoSyncDirectory(const std::string& directory) {
  if (const int err = Fault(true)) return err;
  return inner_.SyncDirectory(directory);
}

int FaultyFileSystem::DoStat(const std::string& path, FileInfo* info) {
  if (const int err = Fault(false)) return err;
  return inner_.Stat(path, info);
}

int FaultyFileSystem::DoLinkStat(const std::string& path, FileInfo* info) {
  if (const int err = Fault(false)) return err;
  return inner_.LinkStat(path, info);
}

int FaultyFileSystem::DoList(const std::string& directory, std::vector<std::string>* names) {
  if (const int err = Fault(false)) return err;
  return inner_.List(directory, names);
}

int FaultyFileSystem::DoRealPath(const std::string& path, std::string* real) {
  if (const int err = Fault(false)) return err;
  return inner_.RealPath(path, real);
}

int FaultyFileSystem::DoMakeDirectory(const std::string& path) {
  if (const int err = Fault(true)) return err;
  return inner_.MakeDirectory(path);
}

}  // namespace platform::testing
