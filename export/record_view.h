// The records of an open input file in any order, for writing USERS.NEW from where its entries
// lie: through a read-only mapping where the file system offers one, else read a block of
// records at a time (also where an address-space limit leaves no room to map the file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/dos_files.h"

namespace quentrix {

class RecordView {
 public:
  // file is open and holds at least `records` whole records of record_size bytes; it is mapped
  // when `map` and the file system can.
  RecordView(platform::ByteFile& file, std::size_t record_size, std::uint64_t records, bool map);
  ~RecordView();
  RecordView(const RecordView&) = delete;
  RecordView& operator=(const RecordView&) = delete;

  // Record `index` (counting from 0, below records); valid until the next call.
  std::span<const std::uint8_t> At(std::uint64_t index);
  // A hint that record `index` is wanted soon: its first and last byte (a short record may
  // straddle two cache lines), or the bytes at the given offsets.
  void Prefetch(std::uint64_t index) const {
    if (view_ == nullptr) return;
    const std::uint8_t* at = view_ + index * record_size_;
    __builtin_prefetch(at);
    __builtin_prefetch(at + record_size_ - 1);
  }
  void Prefetch(std::uint64_t index, std::span<const std::size_t> offsets) const {
    if (view_ == nullptr) return;
    for (const std::size_t offset : offsets)
      __builtin_prefetch(view_ + index * record_size_ + offset);
  }
  // Error 100 when another program cut the mapped file short while it was read.
  void Check() { file_.ThrowIfMappingCut(view_); }
  bool mapped() const { return view_ != nullptr; }
  const std::uint8_t* mapping() const { return view_; }  // nullptr when not mapped

  static constexpr std::size_t kBlockBytes = 16 * 1024;

 private:
  platform::ByteFile& file_;
  std::size_t record_size_;
  std::uint64_t records_;
  const std::uint8_t* view_ = nullptr;
  std::vector<std::uint8_t> block_;
  std::uint64_t block_first_ = 0;
  std::uint64_t block_records_ = 0;
};

}  // namespace quentrix
