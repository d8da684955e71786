// Reading a file of fixed-size records from front to back in blocks of many records, one file
// read per block instead of per record. A partial record at the end is read on its own, so that
// the file services report it exactly as a short read of one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/dos_files.h"

namespace quentrix {

class RecordReader {
 public:
  // Records a block holds: as many as fit in kBlockBytes, at least one.
  static constexpr std::size_t kBlockBytes = 256 * 1024;
  // file is open; reading starts at its first byte.
  RecordReader(platform::ByteFile& file, std::size_t record_size);
  // Hands out the whole records from `view`, a mapping of at least records() records, instead
  // of reading them; a partial record at the end is still read (and so reported).
  void UseMapping(const std::uint8_t* view) { view_ = view; }

  std::uint64_t records() const { return size_ / record_size_; }  // whole records
  std::uint64_t position() const { return position_ / record_size_; }
  bool AtEnd() const { return position_ >= size_; }
  // The next record; valid until the next call. A partial record ends the run with the
  // run-time error report.
  std::span<const std::uint8_t> Next();

 private:
  platform::ByteFile& file_;
  std::size_t record_size_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;     // bytes handed out
  std::uint64_t block_start_ = 0;  // file offset of block_[0]
  std::vector<std::uint8_t> block_;
  const std::uint8_t* view_ = nullptr;
};

}  // namespace quentrix
