// The user list: KOVA user entries in ascending order of the upper-cased name, each name at most
// once, the first entry added under a name winning. Entries are collected in order of arrival and
// put in order once, by one sort on (key, arrival) that keeps the earliest of equal keys, so a
// merge of n users costs n log n rather than a walk from the head for every user.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "export/kova_record.h"
#include "platform/large_memory.h"

namespace quentrix {

// Keys compare as unsigned bytes over the shorter length; a proper prefix is the smaller.
// "ADAMS" < "ADAMSON"; "AB C" < "ABC"; "" < every other key; 0xC4 > 'Z'
int CompareKeys(std::string_view a, std::string_view b);

class UserList {
 public:
  // Takes the entry, held as the record it will be written as; its fate (kept, or dropped for an
  // earlier equal key) is settled when the list is next put in order.
  void Add(const KovaUserEntry& entry);
  // The same for a record as read from a KOVA database: kept exactly as
  // WriteKovaRecord(ReadKovaRecord(bytes)) would give it, without making the entry.
  void AddRecord(std::span<const std::uint8_t, kKovaRecordSize> bytes);
  std::size_t added() const { return added_; }

  // Puts the list in order and drops every entry whose upper-cased name an earlier one has.
  // Gives how many of the entries kept arrived as number `first` (counting from 0) or later.
  std::size_t Settle(std::size_t first = 0);
  // Settles, then visits the entries kept from the smallest key to the largest, each as its
  // KOVA user record (valid during the call only).
  void Walk(const std::function<void(const KovaRecord&)>& visit);
  // Settles, then copies the records Walk would visit, in its order, end to end into `out`:
  // as many whole records as fit, starting at the kept entry `from` (counting from 0). Gives how
  // many it copied; 0 once `from` is past the last.
  std::size_t CopyRecords(std::span<std::uint8_t> out, std::size_t from = 0);
  // Releases every entry; the list is empty again.
  void Free();

  // A whole key in 26 bytes, big-endian: the 25 upper-cased name bytes, zero-padded, then the
  // name's length; then the arrival. Compared word by word as unsigned numbers it orders by key
  // and then by arrival: two keys that agree on the padded bytes differ only in trailing zero
  // bytes, so the shorter is a prefix of the other and its smaller length puts it first.
  struct SortItem {
    std::uint64_t word[4];  // word[3]: name byte 24, length, 16 zero bits, arrival
  };
  // What the sort moves: the key's first 8 bytes (SortItem's word[0]) and the arrival. Entries
  // whose first 8 bytes tie are ordered on their whole SortItem, made from the stored record.
  struct Slot {
    std::uint64_t head;
    std::uint32_t arrival;
  };

 private:
  SortItem ItemOf(std::uint32_t arrival) const;
  std::uint64_t HeadOf(std::uint32_t arrival) const;
  // Key order of two entries: negative, zero (equal keys) or positive.
  int CompareSlots(const Slot& a, const Slot& b) const;
  // Sorts slots (in order of arrival) on (key, arrival) and moves the first of each key to the
  // front; gives how many that is.
  std::size_t SortSlots(std::span<Slot> slots) const;
  KovaRecord& NextRecord();

  // Records in order of arrival, in blocks that never move once filled, so that growing the
  // list never copies what it holds. A stored record's name bytes past its length are zero.
  // A block of 32768 records, 1.6 MB, fills most of a 2 MiB huge page.
  static constexpr std::size_t kBlockShift = 15;
  static constexpr std::size_t kBlockRecords = std::size_t{1} << kBlockShift;
  const KovaRecord& RecordAt(std::uint32_t arrival) const {
    return blocks_[arrival >> kBlockShift][arrival & (kBlockRecords - 1)];
  }
  std::vector<std::unique_ptr<KovaRecord[], platform::LargeFree>> blocks_;
  std::size_t added_ = 0;
  std::vector<Slot, platform::LargeAllocator<Slot>>
      slots_;  // the kept entries in key order, once settled
  bool settled_ = true;
};

}  // namespace quentrix
