// The user list: KOVA user entries in ascending order of the upper-cased name, each name at most
// once, the first entry added under a name winning. The list holds no entry itself: the entries
// stay where they came from (a record of USERS.KDB or USERS) and the list settles on their
// arrival numbers. While entries are added it counts them by the first two bytes of their key;
// Settle then makes each whole key once, from its name, into the place its two bytes give it,
// and sorts each group of keys that share them, on as many threads as it is given. The order is
// (key, arrival), whatever the number of threads: a merge of n users costs time linear in n and
// 32 bytes an entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// Where the list finds the names of its entries when it settles.
class NameSource {
 public:
  virtual ~NameSource() = default;
  // The name of the entry that arrived as number `arrival`; valid until the next call on the
  // same thread.
  virtual std::span<const std::uint8_t> NameOf(std::uint32_t arrival) = 0;
  // Whether NameOf may be called from several threads at once, for different arrivals. When it
  // may not, the names are asked for in ascending order of arrival.
  virtual bool SharedByThreads() const = 0;
};

class UserList {
 public:
  UserList();
  ~UserList();
  UserList(const UserList&) = delete;
  UserList& operator=(const UserList&) = delete;

  // Takes the next entry by its name; it arrives as number added() (counting from 0), and its
  // fate (kept, or dropped for an earlier equal key) is settled by Settle.
  void Add(std::span<const std::uint8_t> name);
  std::size_t added() const { return added_; }

  // Puts the list in key order and drops every entry whose key an earlier one has, with up to
  // `threads` threads. Once settled the list holds the kept entries only, and takes no more
  // until it is freed.
  void Settle(NameSource& names, int threads = 1);
  // After Settle: the kept entries, by arrival number, from the smallest key to the largest.
  std::size_t size() const { return kept_; }
  std::uint32_t ArrivalAt(std::size_t index) const { return arrivals_[index]; }
  // After Settle: how many kept entries arrived as number `first` or later.
  std::size_t KeptFrom(std::uint32_t first) const;
  // Releases every entry; the list is empty again.
  void Free();

  // Heap the list takes for n entries, at most, while it settles.
  static double SettleBytes(double entries);

  // Entries counted together as they are added: one table of counts for each.
  static constexpr int kStretchBits = 17;
  static constexpr std::size_t kGroups = std::size_t{1} << 16;  // by the key's first two bytes

 private:
  using Counts = std::unique_ptr<std::uint32_t[], void (*)(void*)>;
  std::vector<Counts> counts_;  // entries of each stretch of arrivals in each group
  std::size_t added_ = 0;
  std::unique_ptr<void, platform::LargeFree> slots_;  // 32 bytes an entry, then its arrivals
  const std::uint32_t* arrivals_ = nullptr;
  std::size_t kept_ = 0;
  bool settled_ = false;
};

}  // namespace quentrix
