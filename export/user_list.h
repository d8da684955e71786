// The user list: KOVA user entries in ascending order of the upper-cased name, each name at most
// once, the first entry inserted under a name winning. Insertion costs O(1) on average (a hash of
// the keys answers "already there?"); the order is made once, by sorting, when the list is walked,
// so a merge of n users costs n log n rather than a walk from the head per insertion.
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
  // True: the entry is in the list now. False: an entry whose upper-cased name equals this one's
  // is already there; the list is unchanged and the entry is dropped.
  bool Insert(KovaUserEntry entry);
  // Visits the entries from the smallest key to the largest.
  void Walk(const std::function<void(const KovaUserEntry&)>& visit);
  // Releases every entry; the list is empty again.
  void Free();
  std::size_t size() const { return nodes_.size(); }

 private:
  struct Node {
    KovaUserEntry entry;
    std::array<char, kKovaNameMax> key{};  // the upper-cased name
    std::uint8_t key_length = 0;
    std::string_view Key() const { return {key.data(), key_length}; }
  };
  // The slot that holds key, or the empty slot where it would go.
  std::size_t FindSlot(std::string_view key, std::uint64_t hash) const;
  void Grow();

  std::vector<Node> nodes_;           // in order of insertion
  std::vector<std::uint32_t> slots_;  // open addressing: node index + 1, 0 for empty
  std::vector<std::uint32_t> order_;  // node indices sorted by key, made by Walk
};

}  // namespace quentrix
