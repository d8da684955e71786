// The user list: KOVA user entries in ascending order of the upper-cased name, each name at most
// once, the first entry added under a name winning. The list holds no entry itself, only what the
// sort needs: the first eight bytes of each key and the entry's arrival number; the entries stay
// where they came from (a record of USERS.KDB or USERS), and a KeySource gives a whole key where
// the first bytes tie. Entries are put in order once, by one sort on (key, arrival), so a merge
// of n users costs time linear in n and 12 bytes an entry (24 while it sorts).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/large_memory.h"

namespace quentrix {

// Keys compare as unsigned bytes over the shorter length; a proper prefix is the smaller.
// "ADAMS" < "ADAMSON"; "AB C" < "ABC"; "" < every other key; 0xC4 > 'Z'
int CompareKeys(std::string_view a, std::string_view b);

// A whole key: the name's first 25 bytes with a to z upper-cased, zero-padded, then at byte 25
// the name's length (at most 25); bytes 26 to 31 are zero. Compared as bytes it orders as
// CompareKeys: two keys that agree on the padded bytes differ only in trailing zero bytes, so the
// shorter is a prefix of the other, and its smaller length puts it first.
inline constexpr std::size_t kKeyNameBytes = 25;
using Key = std::array<std::uint8_t, 32>;
// name: the entry's name (only its first 25 bytes count).
Key MakeKey(std::span<const std::uint8_t> name);

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The whole key of the entry that arrived as number `arrival`.
  virtual void KeyOf(std::uint32_t arrival, Key& key) = 0;
  // A hint that its key is wanted soon.
  virtual void PrefetchKey(std::uint32_t /*arrival*/) {}
};

class UserList {
 public:
  // Room for this many entries in all, so that adding them does not grow the list piecemeal.
  void Reserve(std::size_t entries);
  // Takes the next entry by its name; it arrives as number added() (counting from 0), and its
  // fate (kept, or dropped for an earlier equal key) is settled by Settle.
  void Add(std::span<const std::uint8_t> name);
  std::size_t added() const { return slots_.size(); }

  // Puts the list in key order and drops every entry whose key an earlier one has. Once settled
  // the list holds the kept entries only.
  void Settle(KeySource& keys);
  // After Settle: the kept entries, by arrival number, from the smallest key to the largest.
  std::size_t size() const { return slots_.size(); }
  std::uint32_t ArrivalAt(std::size_t index) const { return slots_[index].arrival; }
  // After Settle: how many kept entries arrived as number `first` or later.
  std::size_t KeptFrom(std::uint32_t first) const;
  // Releases every entry; the list is empty again.
  void Free();

  // What the sort moves: 44 bits of the key in the top of `window` (the first 44 to begin with,
  // then later ones among entries that tie), and the arrival; 12 bytes.
  struct Slot {
    std::uint32_t window_high;
    std::uint32_t window_low;
    std::uint32_t arrival;
    std::uint64_t window() const { return std::uint64_t{window_high} << 32 | window_low; }
    void set_window(std::uint64_t w) {
      window_high = static_cast<std::uint32_t>(w >> 32);
      window_low = static_cast<std::uint32_t>(w);
    }
  };
  static_assert(sizeof(Slot) == 12);

 private:
  using Slots = std::vector<Slot, platform::LargeAllocator<Slot>>;
  Slots slots_;
};

}  // namespace quentrix
