// Reading transfer records from the loaded file, and the header check.
#include "import/transfer_file.h"

#include <algorithm>

#include "common/codec.h"
#include "common/dates.h"
#include "common/short_string.h"

namespace talvorn {

// Reads transfer records out of a copy of the file held in memory. Each read moves a cursor of its
// own and advances the shared position only once the whole record is there. A read that fails
// notes where and how much it wanted, and ReportCutRecord repeats just that read on the file, so
// it belongs after a false result. The header check uses both to step over the first three
// records.
std::string TransferFieldText(const TransferRecord& record, std::size_t i) {
  if (i < 1 || i > record.fields.size()) return {};
  return record.fields[i - 1];
}

TransferSource::TransferSource(platform::ByteFile& file) : file_(file) {
  // The file must be open by now and must outlive this object, which keeps a reference for
  // ReportCutRecord.
  bytes_.resize(file.Size());
  file.Seek(0);
  file.Read(bytes_);
}

bool TransferSource::ReadTransferRecord(std::size_t fixed_size, TransferRecord* record,
                                        std::span<std::uint8_t> fixed) {
  std::uint64_t at = position_;
  auto take = [&](std::uint64_t length) {
    // `at` does not pass the end, so the subtraction cannot wrap.
    if (bytes_.size() - at < length) {
      cut_at_ = at;
      cut_length_ = length;
      return false;
    }
    return true;
  };
  if (!take(1)) return false;
  record->field_count = bytes_[at++];
  record->fixed_size = static_cast<std::uint16_t>(fixed_size);
  record->fields.clear();
  record->fields.reserve(record->field_count);
  for (int i = 0; i < record->field_count; ++i) {
    if (!take(1)) return false;
    const std::uint8_t length = bytes_[at++];
    if (!take(length)) return false;
    record->fields.emplace_back(reinterpret_cast<const char*>(&bytes_[at]), length);
    at += length;
  }
  // A header record asks for 0 bytes here, which always succeeds and copies nothing; that is why
  // an empty span will do. Otherwise `fixed` needs room for `fixed_size` bytes.
  if (!take(fixed_size)) return false;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), fixed_size, fixed.begin());
  position_ = at + fixed_size;
  return true;
}

void TransferSource::ReportCutRecord() {
  std::vector<std::uint8_t> wanted(static_cast<std::size_t>(cut_length_));
  file_.Seek(cut_at_);
  file_.Read(wanted);
  // The file grew since it was read: its end fails all the same.
  for (;;) {
    std::uint8_t one[1];
    file_.Seek(file_.Size());
    file_.Read(one);
  }
}

HeaderCheck CheckTransferHeader(TransferSource& source, std::string_view ident_string,
                                std::string_view build_date, bool day_first) {
  source.Rewind();
  TransferRecord record;
  std::span<std::uint8_t> none;
  if (!source.ReadTransferRecord(0, &record, none)) source.ReportCutRecord();
  // Both sides are unscrambled first, so the plain texts are compared and not their scrambled
  // bytes.
  if (common::UnscrambleText(TransferFieldText(record, 1)) !=
      common::UnscrambleText(ident_string)) {
    return {};
  }
  if (!source.ReadTransferRecord(0, &record, none)) source.ReportCutRecord();
  if (common::ReorderForDisplay(common::UnscrambleText(TransferFieldText(record, 1)), day_first) !=
      common::UnscrambleText(build_date)) {
    return {};
  }
  if (!source.ReadTransferRecord(0, &record, none)) source.ReportCutRecord();
  // The count is plain text, not scrambled, and does not decide acceptance: one that cannot be
  // read gives 0.
  return {true, common::ReadDecimal(TransferFieldText(record, 1))};
}

}  // namespace talvorn
