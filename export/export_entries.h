// Where the entries of the user list lie while QUENTRIX merges: a KOVA record of USERS.KDB (the
// first arrivals, one for each record) or a PCBoard user of USERS (the later ones). What a
// PCBoard user's entry needs beyond its USERS record is held here: its new user number and the
// date on which it was made. Gives the list the entries' names, and writes the kept entries as
// records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "export/pcboard_entry.h"
#include "export/record_view.h"
#include "export/user_list.h"
#include "platform/large_memory.h"

namespace quentrix {

// The name bytes of a KOVA record as its entry keeps them: at most the first 25.
std::span<const std::uint8_t> KovaRecordName(std::span<const std::uint8_t> record);
// The record as WriteKovaRecord(ReadKovaRecord(record)) gives it, without making the entry: the
// name cut to 25 characters and the name bytes after it zero.
void CopyKovaRecord(std::span<const std::uint8_t> record, std::span<std::uint8_t> out);

class ExportEntries : public NameSource {
 public:
  // USERS.KDB mapped before its records are loaded, where no address-space limit is set (the
  // mapping then costs the heap nothing); gives the mapping, or nullptr.
  const std::uint8_t* MapKovaEarly(platform::ByteFile& kova, std::uint64_t kova_records);
  // The two inputs, before the PCBoard users are loaded: USERS.KDB's records are arrivals
  // 0..kova_records-1 (kova is null when it did not open), USERS's from kova_records on. Each
  // file is mapped when `address_space` (bytes that may still be mapped) holds it beside
  // `to_hold` (bytes the merge will still allocate), else read. Gives USERS's mapping, or null.
  const std::uint8_t* Begin(platform::ByteFile* kova, std::uint64_t kova_records,
                            platform::ByteFile& users, std::uint64_t users_records,
                            std::int64_t address_space, std::int64_t to_hold);
  // The user number and the day of the next PCBoard user, in the order of USERS.
  void AddPcbUser(std::int32_t user_number, const DatedPacked& today);

  std::span<const std::uint8_t> NameOf(std::uint32_t arrival) override;
  // Where both inputs are mapped (or absent), their names may be read from several threads.
  bool SharedByThreads() const override;
  // The kept entries from number `from` on, in the list's order, as KOVA user records into out:
  // as many whole ones as fit. Gives how many it wrote. Where SharedByThreads, several threads
  // may write at once, into different pieces.
  std::size_t WriteRecords(const UserList& list, std::size_t from, std::span<std::uint8_t> out);
  // Error 100 when an input was cut short while its mapping was read: its bytes are not to be
  // trusted, and nothing read from them may reach USERS.NEW.
  void CheckMappings();

 private:
  std::uint64_t kova_records_ = 0;
  std::unique_ptr<RecordView> kova_;
  std::unique_ptr<RecordView> users_;
  std::vector<std::int32_t, platform::LargeAllocator<std::int32_t>> numbers_;
  // (first PCBoard user, its day): the clock's date changes at most a few times in a run.
  std::vector<std::pair<std::uint64_t, DatedPacked>> days_;
};

}  // namespace quentrix
