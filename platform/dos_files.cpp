// Byte files and the record files built on them: positioned reads and writes over the file
// system, every failure after the open a run-time error.
#include "platform/dos_files.h"

#include <cassert>

#include "platform/file_ops.h"
#include "platform/runtime_error.h"

namespace platform {

using file_ops::RequireOpen;

ByteFile::ByteFile(FileSystem& files) : files_(files) {}

ByteFile::~ByteFile() {
  // The result is dropped and CloseOrThrow is not used, because an exception leaving a destructor
  // would end the program.
  if (handle_ >= 0) files_.Close(handle_);
}

bool ByteFile::Open(const std::string& path, OpenMode mode) {
  if (handle_ >= 0) files_.Close(handle_);
  // Cleared before the new open, so an open that fails or throws leaves the object closed instead
  // of holding a handle already given back.
  handle_ = -1;
  path_ = path;
  position_ = 0;
  open_error_ = file_ops::OpenUnlessSpecial(files_, path, mode, &handle_);
  return open_error_ == 0;
}

void ByteFile::Create(const std::string& path) {
  if (handle_ >= 0) files_.Close(handle_);
  handle_ = -1;
  path_ = path;
  position_ = 0;
  handle_ = file_ops::OpenOrThrow(files_, path, OpenCreate);
}

void ByteFile::Close() {
  if (handle_ < 0) return;
  const int handle = handle_;
  // Cleared before the call that can throw: after a failed close the file counts as closed and the
  // destructor does not close the handle twice.
  handle_ = -1;
  file_ops::CloseOrThrow(files_, handle, path_);
}

void ByteFile::Seek(std::uint64_t byte) {
  RequireOpen(handle_, "seek", path_);
  // Only the number is kept; the file system first sees it with the next Read or Write, so a
  // position past the end is accepted here.
  position_ = byte;
}

std::uint64_t ByteFile::Size() {
  RequireOpen(handle_, "size", path_);
  return file_ops::SizeOf(files_, handle_, path_);
}

FileInfo ByteFile::Info() {
  RequireOpen(handle_, "status of", path_);
  return file_ops::InfoOf(files_, handle_, path_);
}

bool ByteFile::Eof() { return position_ >= Size(); }

void ByteFile::Read(std::span<std::uint8_t> bytes) {
  RequireOpen(handle_, "read", path_);
  file_ops::ReadExactly(files_, handle_, path_, position_, bytes);
  // Reached only when every byte was read; a failed read leaves the position where it was.
  position_ += bytes.size();
}

std::uint8_t ByteFile::ReadByte() {
  std::uint8_t byte = 0;
  Read(std::span<std::uint8_t>(&byte, 1));
  return byte;
}

void ByteFile::Write(std::span<const std::uint8_t> bytes) {
  RequireOpen(handle_, "write", path_);
  file_ops::WriteAll(files_, handle_, path_, position_, bytes);
  position_ += bytes.size();
}

void ByteFile::Flush() {
  RequireOpen(handle_, "flush", path_);
  file_ops::SyncOrThrow(files_, handle_, path_);
}

const std::uint8_t* ByteFile::MapRead(std::uint64_t size) {
  RequireOpen(handle_, "map", path_);
  const std::uint8_t* view = nullptr;
  if (files_.MapRead(handle_, size, &view) != 0) return nullptr;
  return view;
}

void ByteFile::Unmap(const std::uint8_t* view, std::uint64_t size) { files_.Unmap(view, size); }

void ByteFile::ThrowIfMappingCut(const std::uint8_t* view) {
  // Ask after using the view's bytes, since an earlier check says nothing about a later cut.
  if (!files_.MappingCut(view)) return;
  ThrowRuntimeError(dos_error::kDiskRead, "read " + path_ + " (mapped)",
                    "the file was cut short while it was read");
}

RecordFile::RecordFile(FileSystem& files, std::size_t record_size)
    : file_(files), record_size_(record_size) {
  assert(record_size > 0);
}

bool RecordFile::Open(const std::string& path, OpenMode mode) { return file_.Open(path, mode); }
void RecordFile::Create(const std::string& path) { file_.Create(path); }
void RecordFile::Close() { file_.Close(); }
// Record 7 of 11 bytes each starts at byte 77.
void RecordFile::Seek(std::uint64_t record) { file_.Seek(record * record_size_); }
std::uint64_t RecordFile::SizeInRecords() { return SizeInBytes() / record_size_; }
std::uint64_t RecordFile::SizeInBytes() { return file_.Size(); }
FileInfo RecordFile::Info() { return file_.Info(); }
// Counts bytes, not records: with 10 bytes and records of 4, the position after two records is 8,
// so this is still false and the next Read is error 100.
bool RecordFile::Eof() { return file_.Eof(); }
// The span sets the byte count, so it must be record_size_ long to keep Position on a record
// boundary.
void RecordFile::Read(std::span<std::uint8_t> record) { file_.Read(record); }
void RecordFile::Write(std::span<const std::uint8_t> record) { file_.Write(record); }
void RecordFile::Flush() { file_.Flush(); }

}  // namespace platform
