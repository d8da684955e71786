// The DOS file services the programs use: record files, byte files and CR LF text files over a
// FileSystem. Opening reports failure as false, for the programs that answer it in their own
// words (a name that is not a regular file is the run-time error report instead); every later
// failure throws the run-time error report, naming the operation, the file and the byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace platform {

// A file of bytes read and written at a position.
class ByteFile {
 public:
  explicit ByteFile(FileSystem& files);
  ~ByteFile();
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;

  bool Open(const std::string& path, OpenMode mode = OpenReadWrite);
  void Create(const std::string& path);
  void Close();
  bool is_open() const { return handle_ >= 0; }
  // The errno of the last Open that failed, 0 after one that succeeded: for the refusal's text.
  int open_error() const { return open_error_; }
  // The file system's handle of the open file (-1 when closed), for what acts on the same file.
  int handle() const { return handle_; }

  void Seek(std::uint64_t byte);
  std::uint64_t Position() const { return position_; }
  std::uint64_t Size();
  FileInfo Info();  // the open file's mode, owner and type
  bool Eof();
  void Read(std::span<std::uint8_t> bytes);  // every byte or error 100 (read beyond end of file)
  std::uint8_t ReadByte();
  void Write(std::span<const std::uint8_t> bytes);
  void Flush();
  const std::string& path() const { return path_; }
  // A read-only view of the file's first `size` bytes, or nullptr where the file system offers
  // none (then read instead); Unmap it before the file closes.
  const std::uint8_t* MapRead(std::uint64_t size);
  void Unmap(const std::uint8_t* view, std::uint64_t size);
  // Error 100 when another program cut the file short while the view was read: what was read
  // past the new end was zeros, not the file.
  void ThrowIfMappingCut(const std::uint8_t* view);

 private:
  FileSystem& files_;
  int handle_ = -1;
  int open_error_ = 0;
  std::uint64_t position_ = 0;
  std::string path_;
};

// A file of fixed-size records, numbered from 0 as DOS seeks them.
class RecordFile {
 public:
  RecordFile(FileSystem& files, std::size_t record_size);
  // Closes quietly.
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  bool Open(const std::string& path, OpenMode mode = OpenReadWrite);  // an existing file
  void Create(const std::string& path);  // create or empty; failure is a run-time error
  void Close();                          // closing a file that is not open does nothing
  bool is_open() const { return file_.is_open(); }
  int open_error() const { return file_.open_error(); }  // as ByteFile's

  void Seek(std::uint64_t record);
  std::uint64_t Position() const { return file_.Position() / record_size_; }
  std::uint64_t SizeInRecords();  // whole records; a partial tail is not counted
  std::uint64_t SizeInBytes();
  FileInfo Info();
  bool Eof();                                 // position at or past the length in bytes
  void Read(std::span<std::uint8_t> record);  // exactly one record; a short read is error 100
  void Write(std::span<const std::uint8_t> record);
  void Flush();  // to disk
  const std::string& path() const { return file_.path(); }

 private:
  ByteFile file_;
  std::size_t record_size_;
};

// A text file of lines ending in CR LF (a bare LF is accepted when reading, and ^Z ends the text).
class TextFile {
 public:
  explicit TextFile(FileSystem& files);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  bool OpenRead(const std::string& path);
  bool OpenAppend(const std::string& path);  // an existing file, positioned at its end
  bool Create(const std::string& path);      // create or empty
  void Close();
  bool is_open() const { return handle_ >= 0; }
  int open_error() const { return open_error_; }  // as ByteFile's

  // The next line without its line end; false at the end of the file. Time and memory grow
  // linearly with the line's length.
  bool ReadLine(std::string* line);
  // Passes over the next line without keeping it; false at the end of the file.
  bool SkipLine();
  void WriteLine(std::string_view line);  // the line and CR LF
  const std::string& path() const { return path_; }

 private:
  // Closes what is open and opens path in mode, positioned at its start.
  bool OpenAs(const std::string& path, OpenMode mode, bool at_end);
  void FillBuffer();
  bool NextLine(std::string* line);           // nullptr: the line is dropped
  std::size_t LineEndFrom(std::size_t from);  // the first CR or LF at or after from, or npos
  static constexpr std::size_t kUnknown = std::string::npos - 1;
  FileSystem& files_;
  int handle_ = -1;
  int open_error_ = 0;
  std::uint64_t position_ = 0;
  std::string buffer_;
  std::size_t buffer_pos_ = 0;
  std::size_t cr_at_ = kUnknown;  // where the next CR and LF are in buffer_, once looked for
  std::size_t lf_at_ = kUnknown;
  bool at_end_ = false;
  std::string path_;
};

}  // namespace platform
