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
#include <string_view>
#include <vector>

#include "export/kova_record.h"

namespace quentrix {

// Keys compare as unsigned bytes over the shorter length; a proper prefix is the smaller.
// "ADAMS" < "ADAMSON"; "AB C" < "ABC"; "" < every other key; 0xC4 > 'Z'
int CompareKeys(std::string_view a, std::string_view b);

class UserList {
 public:
  // Room for n more entries without growing.
  void Reserve(std::size_t n);
  // Takes the entry, held as the record it will be written as; its fate (kept, or dropped for an
  // earlier equal key) is settled when the list is next put in order.
  void Add(const KovaUserEntry& entry);
  std::size_t added() const { return added_; }

  // Puts the list in order and drops every entry whose upper-cased name an earlier one has.
  // Gives how many of the entries kept arrived as number `first` (counting from 0) or later.
  std::size_t Settle(std::size_t first = 0);
  // Settles, then visits the entries kept from the smallest key to the largest, each as its
  // KOVA user record (valid during the call only).
  void Walk(const std::function<void(const KovaRecord&)>& visit);
  // Releases every entry; the list is empty again.
  void Free();

 private:
  // The key's first 16 bytes as two big-endian numbers, zero-padded, its length and the
  // entry's arrival: the sort moves these and reads the stored names only when two keys longer
  // than 16 tie on their first 16 bytes. Zero padding sorts first, as a shorter prefix does.
  struct SortItem {
    std::uint64_t head;
    std::uint64_t middle;
    std::uint32_t arrival;
    std::uint8_t length;
  };

  // CompareKeys of two entries' keys, upper-casing their names on the way.
  int CompareStoredKeys(std::uint32_t a, std::uint32_t b) const;
  // The key order of two items: negative, zero (equal keys) or positive.
  int CompareItems(const SortItem& a, const SortItem& b) const;

  // Records in order of arrival, in blocks that never move once filled, so that growing the
  // list never copies what it holds.
  static constexpr std::size_t kBlockShift = 13;
  static constexpr std::size_t kBlockRecords = std::size_t{1} << kBlockShift;
  const KovaRecord& RecordAt(std::uint32_t arrival) const {
    return blocks_[arrival >> kBlockShift][arrival & (kBlockRecords - 1)];
  }
  std::vector<std::unique_ptr<KovaRecord[]>> blocks_;
  std::size_t added_ = 0;
  std::vector<SortItem> items_;  // unsorted past settled_
  std::size_t settled_ = 0;      // items_[0, settled_) are in order and unique
};

}  // namespace quentrix
