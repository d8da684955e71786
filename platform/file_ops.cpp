// The shared steps of the DOS file types and their run-time error places.
#include "platform/file_ops.h"

#include "platform/runtime_error.h"

namespace platform::file_ops {
namespace {

// Builds the operation text of a read or write report: AtByte("read", "USERS", 256) gives "read
// USERS at byte 256".
std::string AtByte(const char* operation, const std::string& path, std::uint64_t offset) {
  return std::string(operation) + " " + path + " at byte " + std::to_string(offset);
}

}  // namespace

int OpenOrThrow(FileSystem& files, const std::string& path, OpenMode mode) {
  int handle = -1;
  // These four modes are reported as "create" with the writing flag set; every other mode is
  // reported as "open".
  const bool writing = mode == OpenCreate || mode == OpenCreateExclusive ||
                       mode == OpenCreatePrivate || mode == OpenAppendNoFollow;
  if (const int err = files.Open(path, mode, &handle)) {
    ThrowRuntimeError(DosErrorFromErrno(err, writing), (writing ? "create " : "open ") + path,
                      FileErrorText(err));
  }
  return handle;
}

// Opens into a local first, so the caller's handle keeps its old value on failure, whatever the
// back end stored. ENOENT, for instance, is returned, while a FIFO throws.
int OpenUnlessSpecial(FileSystem& files, const std::string& path, OpenMode mode, int* handle) {
  int opened = -1;
  const int err = files.Open(path, mode, &opened);
  if (err == kErrorNotRegular) {
    ThrowRuntimeError(DosErrorFromErrno(err, false), "open " + path, FileErrorText(err));
  }
  if (err == 0) *handle = opened;
  return err;
}

// Asks the open handle, not the name, so a rename after the open cannot change which file is
// described; path serves the error text only.
FileInfo InfoOf(FileSystem& files, int handle, const std::string& path) {
  FileInfo info;
  if (const int err = files.Info(handle, &info)) {
    ThrowRuntimeError(DosErrorFromErrno(err, false), "status of " + path, FileErrorText(err));
  }
  return info;
}

std::size_t ReadSome(FileSystem& files, int handle, const std::string& path, std::uint64_t offset,
                     std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  if (const int err = files.Read(handle, offset, buffer, &got)) {
    ThrowRuntimeError(DosErrorFromErrno(err, false), AtByte("read", path, offset),
                      FileErrorText(err));
  }
  return got;
}

void ReadExactly(FileSystem& files, int handle, const std::string& path, std::uint64_t offset,
                 std::span<std::uint8_t> buffer) {
  // Loops over ReadSome until the buffer is full. For 128 bytes at offset 256, a first read of 100
  // is followed by one for 28 at 356. An empty buffer returns without a read.
  std::size_t done = 0;
  while (done < buffer.size()) {
    const std::size_t got = ReadSome(files, handle, path, offset + done, buffer.subspan(done));
    if (got == 0) {  // named by where the read began, as the program asked for it
      ThrowRuntimeError(dos_error::kDiskRead, AtByte("read", path, offset),
                        "read beyond end of file");
    }
    done += got;
  }
}

void WriteAll(FileSystem& files, int handle, const std::string& path, std::uint64_t offset,
              std::span<const std::uint8_t> data) {
  // Needs no loop, because Write promises every byte or an error. After a throw, part of the data
  // may already be in the file.
  if (const int err = files.Write(handle, offset, data)) {
    ThrowRuntimeError(DosErrorFromErrno(err, true), AtByte("write", path, offset),
                      FileErrorText(err));
  }
}

std::uint64_t SizeOf(FileSystem& files, int handle, const std::string& path) {
  std::uint64_t size = 0;
  if (const int err = files.Size(handle, &size)) {
    ThrowRuntimeError(DosErrorFromErrno(err, false), "size " + path, FileErrorText(err));
  }
  return size;
}

void SyncOrThrow(FileSystem& files, int handle, const std::string& path) {
  if (const int err = files.Sync(handle)) {
    ThrowRuntimeError(DosErrorFromErrno(err, true), "flush " + path, FileErrorText(err));
  }
}

void CloseOrThrow(FileSystem& files, int handle, const std::string& path) {
  // Counted as a write failure, since a close can be the first call to report that earlier writes
  // were lost.
  if (const int err = files.Close(handle)) {
    ThrowRuntimeError(DosErrorFromErrno(err, true), "close " + path, FileErrorText(err));
  }
}

void RequireOpen(int handle, const char* operation, const std::string& path) {
  // A negative handle means not open; 0 is a valid handle and passes.
  if (handle < 0) {
    ThrowRuntimeError(dos_error::kFileNotOpen,
                      std::string(operation) + " " + (path.empty() ? "(no file)" : path),
                      "file not open");
  }
}

}  // namespace platform::file_ops
