// The transfer file USERS.KVA: three header records (identification, build date, user count)
// and one record per KOVA user, each a count of texts, the texts, and a fixed block whose size
// the reader knows from the record's place (0 for a header record, 11 for a user record).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"

namespace talvorn {

struct TransferRecord {
  std::uint8_t field_count = 0;
  std::uint16_t fixed_size = 0;
  std::vector<std::string> fields;  // up to 255 characters each
};

// The i-th text (from 1); empty when the record has fewer.
std::string TransferFieldText(const TransferRecord& record, std::size_t i);

// The transfer file, read whole when it is opened so that a run never stops half way on a read
// error. A record cut short by the end of the file is reported back through the file itself,
// which gives the run-time error report (read beyond end of file).
class TransferSource {
 public:
  explicit TransferSource(platform::ByteFile& file);

  void Rewind() { position_ = 0; }
  bool AtEnd() const { return position_ >= bytes_.size(); }
  std::uint64_t position() const { return position_; }
  std::uint64_t remaining() const { return bytes_.size() - position_; }

  // One record from the current position; false when the file ends inside it, and the position
  // stays at the record's start.
  bool ReadTransferRecord(std::size_t fixed_size, TransferRecord* record,
                          std::span<std::uint8_t> fixed);
  // The read that the end of the file cut short, made again on the file: it fails there.
  [[noreturn]] void ReportCutRecord();

 private:
  platform::ByteFile& file_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
  std::uint64_t cut_at_ = 0;      // start of the read that could not be satisfied
  std::uint64_t cut_length_ = 0;  // its length
};

struct HeaderCheck {
  bool accepted = false;
  std::int32_t announced = 0;  // the user count of the third header record
};

// Unscrambles the file's identification and build date and compares them with the configured
// identification string and this build's date (both scrambled; the date as shown, day first
// when day_first). On acceptance the source stands at the first user record.
HeaderCheck CheckTransferHeader(TransferSource& source, std::string_view ident_string,
                                std::string_view build_date, bool day_first);

}  // namespace talvorn
