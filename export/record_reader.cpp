// Block reads of a record file.
#include "export/record_reader.h"

#include <algorithm>

namespace quentrix {

RecordReader::RecordReader(platform::ByteFile& file, std::size_t record_size)
    : file_(file), record_size_(record_size), size_(file.Size()) {}

std::span<const std::uint8_t> RecordReader::Next() {
  if (view_ != nullptr && position_ / record_size_ < records()) {
    const std::span<const std::uint8_t> record(view_ + position_, record_size_);
    position_ += record_size_;
    return record;
  }
  const std::uint64_t in_block = position_ - block_start_;
  if (position_ < block_start_ || in_block + record_size_ > block_.size()) {
    const std::uint64_t whole = (size_ - std::min(size_, position_)) / record_size_;
    const std::uint64_t most = std::max<std::uint64_t>(1, kBlockBytes / record_size_);
    const std::uint64_t count = std::clamp<std::uint64_t>(whole, 1, most);
    // A tail shorter than a record is asked for in full: the file services report the short
    // read with the file's name and offset.
    block_.resize(static_cast<std::size_t>(count) * record_size_);
    file_.Seek(position_);
    file_.Read(block_);
    block_start_ = position_;
  }
  const std::size_t at = static_cast<std::size_t>(position_ - block_start_);
  position_ += record_size_;
  return std::span<const std::uint8_t>(block_).subspan(at, record_size_);
}

}  // namespace quentrix
