// The user list: count (group, stretch of arrivals) as entries come, then settle in four steps.
//
// 1. Where each stretch's entries of each group go: the groups (the key's first two bytes) in
//    ascending order, within a group the stretches in order of arrival.
// 2. Each whole key is made once from its name, into a slot of 32 bytes that holds it with its
//    arrival number, at the place step 1 gave; the stretches are made on several threads where
//    the names may be read from several at once.
// 3. Each group is sorted on (key, arrival), every slot being distinct; a group already in order
//    (a database an earlier run wrote) is left as it is. The groups are split among the threads.
// 4. The first slot of each key gives its arrival number to the list, in order.
// Every step's result is the same whatever the number of threads: (key, arrival) orders all
// slots one way only.
#include "export/user_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "common/textfields.h"
#include "export/parallel_jobs.h"

namespace quentrix {
namespace {

constexpr std::size_t kStretch = std::size_t{1} << UserList::kStretchBits;
constexpr std::size_t kGroups = UserList::kGroups;

std::uint64_t LoadBig64(const std::uint8_t* bytes) {
  std::uint64_t x = 0;
  std::memcpy(&x, bytes, sizeof x);
  if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
  return x;
}

// A key and its arrival as four words compared in turn: key bytes 0-7, 8-15, 16-23, then bytes
// 24 and 25 with the arrival number below them.
struct Slot {
  std::uint64_t word[4];
  std::size_t group() const { return static_cast<std::size_t>(word[0] >> 48); }
  std::uint32_t arrival() const { return static_cast<std::uint32_t>(word[3] >> 16); }
  bool SameKey(const Slot& other) const {
    return word[0] == other.word[0] && word[1] == other.word[1] && word[2] == other.word[2] &&
           (word[3] >> 48) == (other.word[3] >> 48);
  }
  bool operator<(const Slot& other) const {
    for (int i = 0; i < 3; ++i) {
      if (word[i] != other.word[i]) return word[i] < other.word[i];
    }
    return word[3] < other.word[3];
  }
};
static_assert(sizeof(Slot) == 32);

Slot MakeSlot(std::span<const std::uint8_t> name, std::uint32_t arrival) {
  std::uint8_t bytes[32] = {};
  const std::size_t n = std::min(name.size(), kKeyNameBytes);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = common::UpperAscii(name[i]);
  bytes[kKeyNameBytes] = static_cast<std::uint8_t>(n);
  Slot slot;
  for (int i = 0; i < 4; ++i) slot.word[i] = LoadBig64(bytes + 8 * i);
  slot.word[3] |= std::uint64_t{arrival} << 16;
  return slot;
}

// The group of a name: its key's first two bytes.
std::size_t GroupOf(std::span<const std::uint8_t> name) {
  const std::size_t first = name.empty() ? 0 : common::UpperAscii(name[0]);
  const std::size_t second = name.size() < 2 ? 0 : common::UpperAscii(name[1]);
  return first << 8 | second;
}

// Sorts a group on (key, arrival). One already in order is left as it is; one of more than a
// few dozen slots, up to split_most, is first split by the key's third byte through scratch, and
// each of those runs sorted on its own: far fewer moves of 32 bytes than one sort of it all.
void SortGroup(Slot* first, Slot* end, std::size_t split_most, std::vector<Slot>& scratch) {
  if (std::is_sorted(first, end)) return;
  const auto n = static_cast<std::size_t>(end - first);
  if (n <= 64 || n > split_most) {
    std::sort(first, end);
    return;
  }
  const auto third = [](const Slot& s) { return static_cast<std::size_t>(s.word[0] >> 40 & 0xFF); };
  std::array<std::size_t, 257> at{};
  for (const Slot* s = first; s != end; ++s) ++at[third(*s) + 1];
  for (std::size_t b = 0; b < 256; ++b) at[b + 1] += at[b];
  const std::array<std::size_t, 257> runs = at;
  if (scratch.size() < n) scratch.resize(n);
  for (const Slot* s = first; s != end; ++s) scratch[at[third(*s)]++] = *s;
  std::copy_n(scratch.begin(), n, first);
  for (std::size_t b = 0; b < 256; ++b) {
    if (runs[b + 1] - runs[b] > 1) std::sort(first + runs[b], first + runs[b + 1]);
  }
}

// Cuts the groups into runs of whole groups of about `per_job` slots each; gives the first group
// of each run and, last, kGroups.
std::vector<std::size_t> CutGroups(const std::vector<std::uint32_t>& start, std::size_t per_job) {
  std::vector<std::size_t> cuts{0};
  for (std::size_t g = 1; g < kGroups; ++g) {
    if (start[g] - start[cuts.back()] >= per_job) cuts.push_back(g);
  }
  cuts.push_back(kGroups);
  return cuts;
}

}  // namespace

int CompareKeys(std::string_view a, std::string_view b) {
  // char_traits<char> compares as unsigned char, and a shorter prefix orders first.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Key MakeKey(std::span<const std::uint8_t> name) {
  Key key{};
  const std::size_t n = std::min(name.size(), kKeyNameBytes);
  for (std::size_t i = 0; i < n; ++i) key[i] = common::UpperAscii(name[i]);
  key[kKeyNameBytes] = static_cast<std::uint8_t>(n);
  return key;
}

UserList::UserList() = default;
UserList::~UserList() = default;

void UserList::Add(std::span<const std::uint8_t> name) {
  // Arrival numbers are 32 bits: more entries than that could never be held anyway.
  if (added_ >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  assert(!settled_);
  if (added_ % kStretch == 0) {
    // Fresh zeroed pages: a table of a stretch whose names share few groups stays mostly untouched.
    void* table = std::calloc(kGroups, sizeof(std::uint32_t));
    if (table == nullptr) throw std::bad_alloc();
    counts_.emplace_back(static_cast<std::uint32_t*>(table), std::free);
  }
  ++counts_.back()[GroupOf(name)];
  ++added_;
}

void UserList::Settle(NameSource& names, int threads) {
  if (settled_) return;
  settled_ = true;
  const std::size_t n = added_;
  if (n == 0) return;
  // A thread for each stretch at most: fewer users are not worth waking one.
  JobPool pool(static_cast<int>(std::clamp<std::size_t>(n / kStretch, 1, std::max(1, threads))));
  // 1. Group starts; each stretch's count becomes where its next slot of the group goes.
  std::vector<std::uint32_t> start(kGroups + 1, 0);
  for (std::size_t g = 0; g < kGroups; ++g) {
    std::uint32_t total = 0;
    for (const Counts& counts : counts_) total += counts[g];
    start[g + 1] = start[g] + total;
  }
  for (std::size_t g = 0; g < kGroups; ++g) {
    std::uint32_t at = start[g];
    for (const Counts& counts : counts_) at += std::exchange(counts[g], at);
  }

  // 2. Every key made once, in its place. The memory is written before it is read.
  slots_.reset(platform::AllocateLarge(n * sizeof(Slot)));
  Slot* const slots = static_cast<Slot*>(slots_.get());
  const auto make_keys = [this, n, &names, slots](std::size_t stretch) {
    std::uint32_t* at = counts_[stretch].get();
    const std::size_t end = std::min(n, (stretch + 1) * kStretch);
    for (std::size_t a = stretch * kStretch; a < end; ++a) {
      const auto arrival = static_cast<std::uint32_t>(a);
      const Slot slot = MakeSlot(names.NameOf(arrival), arrival);
      slots[at[slot.group()]++] = slot;
    }
  };
  if (names.SharedByThreads()) {
    pool.Run(counts_.size(), make_keys);
  } else {
    RunJobs(1, counts_.size(), make_keys);
  }
  counts_.clear();

  // 3. Each group in order, and how many keys it holds.
  const std::vector<std::size_t> cuts =
      CutGroups(start, n / (static_cast<std::size_t>(pool.threads()) * 8) + 1);
  std::vector<std::uint32_t> keys(kGroups + 1, 0);
  // Scratch for splitting a group: 2 bytes a user at most over all threads.
  const std::size_t split_most = n / (static_cast<std::size_t>(pool.threads()) * 16);
  pool.Run(cuts.size() - 1, [&](std::size_t job) {
    std::vector<Slot> scratch;
    for (std::size_t g = cuts[job]; g < cuts[job + 1]; ++g) {
      Slot* first = slots + start[g];
      Slot* end = slots + start[g + 1];
      if (first == end) continue;
      SortGroup(first, end, split_most, scratch);
      std::uint32_t distinct = 1;
      for (const Slot* s = first + 1; s != end; ++s) distinct += s[-1].SameKey(*s) ? 0 : 1;
      keys[g + 1] = distinct;
    }
  });
  for (std::size_t g = 0; g < kGroups; ++g) keys[g + 1] += keys[g];
  kept_ = keys[kGroups];

  // 4. The first arrival of each key, written over the front of its group's slots (a slot is
  // read whole before the 4 bytes written for it, which never reach past it), then the groups'
  // arrivals moved to the front of the memory in order: no more memory is needed.
  auto* const bytes = reinterpret_cast<std::uint8_t*>(slots);
  pool.Run(cuts.size() - 1, [&](std::size_t job) {
    for (std::size_t g = cuts[job]; g < cuts[job + 1]; ++g) {
      std::uint8_t* to = bytes + start[g] * sizeof(Slot);
      Slot previous{};
      for (std::size_t i = start[g]; i < start[g + 1]; ++i) {
        const Slot slot = slots[i];
        if (i == start[g] || !previous.SameKey(slot)) {
          const std::uint32_t arrival = slot.arrival();
          std::memcpy(to, &arrival, sizeof arrival);
          to += sizeof arrival;
        }
        previous = slot;
      }
    }
  });
  for (std::size_t g = 0; g < kGroups; ++g) {
    std::memmove(bytes + keys[g] * sizeof(std::uint32_t), bytes + start[g] * sizeof(Slot),
                 (keys[g + 1] - keys[g]) * sizeof(std::uint32_t));
  }
  arrivals_ = reinterpret_cast<const std::uint32_t*>(bytes);
}

std::size_t UserList::KeptFrom(std::uint32_t first) const {
  return static_cast<std::size_t>(
      std::count_if(arrivals_, arrivals_ + kept_, [first](std::uint32_t a) { return a >= first; }));
}

void UserList::Free() {
  counts_.clear();
  counts_.shrink_to_fit();
  added_ = 0;
  slots_.reset();
  arrivals_ = nullptr;
  kept_ = 0;
  settled_ = false;
}

double UserList::SettleBytes(double entries) {
  // The slots (which then hold the arrivals), the count tables of the stretches, two of groups.
  const double tables = entries / static_cast<double>(kStretch) + 3;
  return 32 * entries + tables * static_cast<double>(kGroups * sizeof(std::uint32_t));
}

}  // namespace quentrix
