// A journal or undo record made byte by byte, for the tests and benchmarks that need one no run
// would write (pieces past a file's end, out of order, millions of them): the head, each file's
// entry with its pieces, the end mark, every checksum where the format has one.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "change/journal.h"
#include "common/little_endian.h"

namespace change::testing {

class ForgedRecord {
 public:
  // version 1 is the earlier format, without device and inode (for an older build's figure).
  ForgedRecord(std::uint32_t file_count, std::uint32_t version = 2) : version_(version) {
    static constexpr std::uint8_t kMagic[8] = {'T', 'A', 'L', 'V', 'J', 'N', 'L', 0x1A};
    Put(kMagic);
    Number(version, 4);
    Number(file_count, 4);
  }
  void Entry(std::uint32_t role, const platform::FileInfo& file, std::uint64_t old_size,
             std::uint64_t new_size, std::uint64_t tail, std::uint32_t piece_count) {
    entry_ = Checksum();
    Number(role, 4);
    if (version_ >= 2) {
      Number(file.device, 8);
      Number(file.inode, 8);
    }
    Number(old_size, 8);
    Number(new_size, 8);
    Number(tail, 8);
    Number(piece_count, 4);
  }
  void Piece(std::uint64_t offset, std::span<const std::uint8_t> old, std::uint64_t meant) {
    Number(offset, 8);
    Number(old.size(), 4);
    Number(meant, 8);
    Put(old);
  }
  void EndEntry() { Number(entry_.value(), 8); }
  // The whole record, ended.
  std::vector<std::uint8_t> End() {
    static constexpr std::uint8_t kEnd[8] = {'T', 'A', 'L', 'V', 'E', 'N', 'D', 0x1A};
    const std::uint64_t length = bytes_.size();
    const std::uint64_t whole = whole_.value();
    Put(kEnd);
    Number(length, 8);
    Number(whole, 8);
    return std::move(bytes_);
  }

 private:
  void Put(std::span<const std::uint8_t> bytes) {
    whole_.Add(bytes);
    entry_.Add(bytes);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  void Number(std::uint64_t value, int size) {
    std::array<std::uint8_t, 8> field{};
    common::WriteLe(field, 0, value, size);
    Put(std::span(field).first(static_cast<std::size_t>(size)));
  }
  std::uint32_t version_;
  std::vector<std::uint8_t> bytes_;
  Checksum whole_;
  Checksum entry_;
};

}  // namespace change::testing
