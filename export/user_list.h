// The user list: KOVA user entries in ascending order of the upper-cased name, each name at most
// once, the first entry added under a name winning. Entries are collected in order of arrival and
// put in order once, by one sort on (key, arrival) that keeps the earliest of equal keys, so a
// merge of n users costs n log n rather than a walk from the head for every user.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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
  std::size_t added() const { return records_.size(); }

  // Puts the list in order and drops every entry whose upper-cased name an earlier one has.
  // Gives how many of the entries kept arrived as number `first` (counting from 0) or later.
  std::size_t Settle(std::size_t first = 0);
  // Settles, then visits the entries kept from the smallest key to the largest, each as its
  // KOVA user record (valid during the call only).
  void Walk(const std::function<void(const KovaRecord&)>& visit);
  // Releases every entry; the list is empty again.
  void Free();

 private:
  // The key's first eight bytes as one big-endian number, zero-padded, and the entry's
  // arrival: the sort moves these, and only when two heads tie does it read the whole keys. A
  // key ordered before another never has the greater head (zero padding sorts first).
  struct SortItem {
    std::uint64_t head;
    std::uint32_t arrival;
  };

  // CompareKeys of two entries' keys, upper-casing their names on the way.
  int CompareStoredKeys(std::uint32_t a, std::uint32_t b) const;
  bool Less(const SortItem& a, const SortItem& b) const;

  std::vector<KovaRecord> records_;  // in order of arrival
  std::vector<SortItem> items_;      // unsorted past settled_
  std::size_t settled_ = 0;          // items_[0, settled_) are in order and unique
};

}  // namespace quentrix
