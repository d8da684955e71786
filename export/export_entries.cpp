// The merge's entries, read where they lie.
#include "export/export_entries.h"

#include <algorithm>
#include <cstring>

#include "export/kova_record.h"

namespace quentrix {

// Treats the records of both input files as one row of arrival numbers, KOVA first and PCBoard
// after, and turns an arrival number into a sort key or an output record on demand. Begin sets up
// the views of the files, and AddPcbUser must then be called in the order of USERS, because its
// n-th call belongs to the n-th record. WriteRecords needs that number and day for each PCBoard
// user it writes, while KOVA records are copied with only their name tidied.
std::span<const std::uint8_t> KovaRecordName(std::span<const std::uint8_t> record) {
  return record.subspan(
      common::kova_offset::NameChars,
      std::min<std::size_t>(record[common::kova_offset::NameLength], common::kKovaNameMax));
}

void CopyKovaRecord(std::span<const std::uint8_t> record, std::span<std::uint8_t> out) {
  using namespace common::kova_offset;
  std::memcpy(out.data(), record.data(), common::kKovaRecordSize);
  // A stored length of 40 becomes 25, and clearing the rest of the name room keeps old leftovers
  // out of the output.
  const std::size_t length = KovaRecordName(record).size();
  out[NameLength] = static_cast<std::uint8_t>(length);
  std::memset(out.data() + NameChars + length, 0, common::kKovaNameRoom - length);
}

const std::uint8_t* ExportEntries::MapKovaEarly(platform::ByteFile& kova,
                                                std::uint64_t kova_records) {
  if (kova_records == 0) return nullptr;
  // Begin finds kova_ set and then neither opens a second view nor charges this mapping to its
  // room.
  kova_ = std::make_unique<RecordView>(kova, common::kKovaRecordSize, kova_records, true);
  return kova_->mapping();
}

const std::uint8_t* ExportEntries::Begin(platform::ByteFile* kova, std::uint64_t kova_records,
                                         platform::ByteFile& users, std::uint64_t users_records,
                                         std::int64_t address_space, std::int64_t to_hold) {
  kova_records_ = kova_records;
  numbers_.reserve(users_records);
  // A mapping takes address space, which an address-space limit shares with the heap: map a file
  // only where the heap the merge still needs keeps its room.
  std::int64_t room = address_space - to_hold;
  // KOVA is charged first and USERS gets what is left. With a room of 1,000,000, 10,000 KOVA
  // records take 510,000; 1,000 USERS records of 400 bytes still fit, but 2,000 do not and are
  // read instead. A negative room maps nothing. The size is worked out as a double because the
  // integer product could overflow.
  const auto may_map = [&room](std::uint64_t records, std::size_t size) {
    const double bytes = static_cast<double>(records) * static_cast<double>(size);
    if (bytes > static_cast<double>(room)) return false;
    room -= static_cast<std::int64_t>(bytes);
    return true;
  };
  if (kova != nullptr && kova_records > 0 && kova_ == nullptr) {
    kova_ = std::make_unique<RecordView>(*kova, common::kKovaRecordSize, kova_records,
                                         may_map(kova_records, common::kKovaRecordSize));
  }
  if (users_records == 0) return nullptr;
  users_ = std::make_unique<RecordView>(users, common::kUsersRecordSize, users_records,
                                        may_map(users_records, common::kUsersRecordSize));
  return users_->mapping();
}

void ExportEntries::AddPcbUser(std::int32_t user_number, const DatedPacked& today) {
  // Must come before the push_back, while size() is still this user's own index. If the date
  // changes at user 5, days_ holds starts 0 and 5.
  if (days_.empty() || days_.back().second != today) days_.emplace_back(numbers_.size(), today);
  numbers_.push_back(user_number);
}

std::span<const std::uint8_t> ExportEntries::NameOf(std::uint32_t arrival) {
  if (arrival < kova_records_) return KovaRecordName(kova_->At(arrival));
  return PcbUserName(users_->At(arrival - kova_records_).first<common::kUsersRecordSize>());
}

bool ExportEntries::SharedByThreads() const {
  return (kova_ == nullptr || kova_->mapped()) && (users_ == nullptr || users_->mapped());
}

std::size_t ExportEntries::WriteRecords(const UserList& list, std::size_t from,
                                        std::span<std::uint8_t> out) {
  const std::size_t end =
      std::max(from, std::min(list.size(), from + out.size() / common::kKovaRecordSize));
  // Records are read out of file order: fetch ahead, of a PCBoard user the parts an entry reads.
  constexpr std::size_t kAhead = 16;
  using namespace common::users_offset;
  static constexpr std::size_t kPcbParts[] = {UserName, SecurityLevel, ExpiryDate,
                                              ExpiredSecurityLevel, DeleteFlag};
  KovaUserEntry entry;
  std::uint8_t* to = out.data();
  for (std::size_t i = from; i < end; ++i, to += common::kKovaRecordSize) {
    if (i + kAhead < end) {
      const std::uint32_t ahead = list.ArrivalAt(i + kAhead);
      if (ahead < kova_records_) {
        kova_->Prefetch(ahead);
      } else {
        users_->Prefetch(ahead - kova_records_, kPcbParts);
      }
    }
    const std::uint32_t arrival = list.ArrivalAt(i);
    const std::span<std::uint8_t, common::kKovaRecordSize> record(to, common::kKovaRecordSize);
    if (arrival < kova_records_) {
      CopyKovaRecord(kova_->At(arrival), record);
      continue;
    }
    const std::uint64_t user = arrival - kova_records_;
    const auto day =
        std::upper_bound(days_.begin(), days_.end(), user,
                         [](std::uint64_t u, const std::pair<std::uint64_t, DatedPacked>& d) {
                           return u < d.first;
                         });
    MakeEntryFromPcbUser(users_->At(user).first<common::kUsersRecordSize>(), std::prev(day)->second,
                         numbers_[user], entry);
    WriteKovaRecord(entry, record);
  }
  return end - from;
}

void ExportEntries::CheckMappings() {
  // A view is null when its file has no records or, for USERS.KDB, did not open.
  if (kova_) kova_->Check();
  if (users_) users_->Check();
}

}  // namespace quentrix
