// A mapped or block-read view of a record file.
#include "export/record_view.h"

#include <algorithm>

namespace quentrix {

RecordView::RecordView(platform::ByteFile& file, std::size_t record_size, std::uint64_t records,
                       bool map)
    : file_(file), record_size_(record_size), records_(records) {
  // With no records no mapping is tried. Whenever view_ is null, At serves the records from blocks
  // instead.
  if (map && records_ > 0) view_ = file_.MapRead(records_ * record_size_);
}

RecordView::~RecordView() { file_.Unmap(view_, records_ * record_size_); }

// index must be below records_, as nothing here checks it. Blocks start at multiples of per_block
// and the last may be shorter: with 100 records a block and 260 in all, index 250 loads 200 to
// 259. Loading another block overwrites the bytes of spans handed out before.
std::span<const std::uint8_t> RecordView::At(std::uint64_t index) {
  if (view_ != nullptr) return {view_ + index * record_size_, record_size_};
  if (index < block_first_ || index >= block_first_ + block_records_) {
    const std::uint64_t per_block = std::max<std::uint64_t>(1, kBlockBytes / record_size_);
    block_first_ = index / per_block * per_block;
    block_records_ = std::min(per_block, records_ - block_first_);
    block_.resize(static_cast<std::size_t>(block_records_) * record_size_);
    file_.Seek(block_first_ * record_size_);
    file_.Read(block_);
  }
  return std::span<const std::uint8_t>(block_).subspan(
      static_cast<std::size_t>(index - block_first_) * record_size_, record_size_);
}

}  // namespace quentrix
