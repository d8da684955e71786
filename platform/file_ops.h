// The steps the DOS file types share: each either succeeds or throws the run-time error report
// naming the operation, the file and, for reads and writes, the byte offset.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/file_system.h"

namespace platform::file_ops {

int OpenOrThrow(FileSystem& files, const std::string& path, OpenMode mode);
// An open whose error a program may answer in its own words, except a name that is not a
// regular file: that is never taken for a missing file, but is the run-time error report.
// Returns the error; *handle is set only when it is 0.
int OpenUnlessSpecial(FileSystem& files, const std::string& path, OpenMode mode, int* handle);
FileInfo InfoOf(FileSystem& files, int handle, const std::string& path);
// Fills all of buffer from offset; a short read is error 100.
void ReadExactly(FileSystem& files, int handle, const std::string& path, std::uint64_t offset,
                 std::span<std::uint8_t> buffer);
// Up to buffer.size() bytes; returns how many (fewer only at the end of the file).
std::size_t ReadSome(FileSystem& files, int handle, const std::string& path, std::uint64_t offset,
                     std::span<std::uint8_t> buffer);
void WriteAll(FileSystem& files, int handle, const std::string& path, std::uint64_t offset,
              std::span<const std::uint8_t> data);
std::uint64_t SizeOf(FileSystem& files, int handle, const std::string& path);
void SyncOrThrow(FileSystem& files, int handle, const std::string& path);
void CloseOrThrow(FileSystem& files, int handle, const std::string& path);
// Error 103 for an operation on a file that is not open.
void RequireOpen(int handle, const char* operation, const std::string& path);

}  // namespace platform::file_ops
