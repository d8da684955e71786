// The counting wrappers of the file services: every operation passes through here once, so a
// fault-injecting file system can name the Nth.
#include "platform/file_system.h"

#include <cerrno>
#include <cstring>

namespace platform {

// Forwards each public file call to the matching Do hook of the back end, and puts its error
// numbers into words. A counted call raises the one shared counter before the hook runs, so a call
// that fails has its number too. The hook's result goes back unchanged. The mapping calls stay
// outside the count, and a back end without them inherits defaults that send the caller to plain
// reads.
int FileSystem::Open(const std::string& path, OpenMode mode, int* handle) {
  ++operation_count_;
  return DoOpen(path, mode, handle);
}

int FileSystem::Read(int handle, std::uint64_t offset, std::span<std::uint8_t> buffer,
                     std::size_t* got) {
  ++operation_count_;
  *got = 0;
  // A hook that fails without setting *got leaves it 0, not a stale length.
  return DoRead(handle, offset, buffer, got);
}

int FileSystem::Write(int handle, std::uint64_t offset, std::span<const std::uint8_t> data) {
  ++operation_count_;
  return DoWrite(handle, offset, data);
}

int FileSystem::Size(int handle, std::uint64_t* size) {
  ++operation_count_;
  return DoSize(handle, size);
}

int FileSystem::Info(int handle, FileInfo* info) {
  ++operation_count_;
  return DoInfo(handle, info);
}

int FileSystem::PathOf(int handle, std::string* path) {
  ++operation_count_;
  return DoPathOf(handle, path);
}

int FileSystem::Truncate(int handle, std::uint64_t size) {
  ++operation_count_;
  return DoTruncate(handle, size);
}

int FileSystem::Sync(int handle) {
  ++operation_count_;
  return DoSync(handle);
}

int FileSystem::Close(int handle) {
  ++operation_count_;
  return DoClose(handle);
}

int FileSystem::CopyMetadata(int handle, const FileInfo& info) {
  ++operation_count_;
  return DoCopyMetadata(handle, info);
}

int FileSystem::Lock(int handle, LockKind kind) {
  ++operation_count_;
  return DoLock(handle, kind);
}

int FileSystem::Remove(const std::string& path) {
  ++operation_count_;
  return DoRemove(path);
}

int FileSystem::Rename(const std::string& from, const std::string& to) {
  ++operation_count_;
  return DoRename(from, to);
}

int FileSystem::SyncDirectory(const std::string& directory) {
  ++operation_count_;
  return DoSyncDirectory(directory);
}

int FileSystem::Stat(const std::string& path, FileInfo* info) {
  ++operation_count_;
  return DoStat(path, info);
}

int FileSystem::LinkStat(const std::string& path, FileInfo* info) {
  ++operation_count_;
  return DoLinkStat(path, info);
}

int FileSystem::List(const std::string& directory, std::vector<std::string>* names) {
  ++operation_count_;
  // Names left from an earlier call never mix with the new ones, even when the listing fails.
  names->clear();
  return DoList(directory, names);
}

int FileSystem::RealPath(const std::string& path, std::string* real) {
  ++operation_count_;
  return DoRealPath(path, real);
}

int FileSystem::MakeDirectory(const std::string& path) {
  ++operation_count_;
  return DoMakeDirectory(path);
}

int FileSystem::MapRead(int handle, std::uint64_t size, const std::uint8_t** view) {
  *view = nullptr;
  // A hook that refuses without touching the view leaves it null, which Unmap and MappingCut both
  // accept.
  return DoMapRead(handle, size, view);
}

void FileSystem::Unmap(const std::uint8_t* view, std::uint64_t size) {
  if (view != nullptr) DoUnmap(view, size);
}

// A back end that overrides this to hand out views needs its own DoUnmap too, as the default
// releases nothing.
int FileSystem::DoMapRead(int, std::uint64_t, const std::uint8_t**) { return ENOTSUP; }

void FileSystem::DoUnmap(const std::uint8_t*, std::uint64_t) {}

bool FileSystem::DoMappingCut(const std::uint8_t*) { return false; }

std::string FileErrorText(int err) {
  // These codes start at 0x10000, outside what strerror knows, so they are picked out first.
  if (err == kErrorNotRegular) return "not a regular file";
  if (err == kErrorForeignLink) return "a symbolic link owned by another account";
  if (err == kErrorHeldElsewhere) return "open in another program";
  return std::strerror(err);
}

// Works on the text alone, without asking the disk: "/a/b/" gives "/a/b".
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/USERS" the cut at 0 would leave an empty string, so the root is named outright.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace platform
