// The user list: collect (key window, arrival), sort on (key, arrival), keep the first of each key.
//
// The sort is a most-significant-first radix sort over the 26-byte key in windows of 44 bits:
// the slots are sorted stably on their window, 11 bits a pass from the lowest; slots that tie on
// it form runs. A short run is sorted on whole keys fetched at once; a long one (names sharing a
// long stem) gets its next window and is sorted the same way, five windows covering the key. The
// sort is stable, so among equal keys the earliest arrival comes first and is kept. A list
// already in strictly ascending order (a database an earlier run wrote) is seen and left as it is.
#include "export/user_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "common/textfields.h"

namespace quentrix {
namespace {

using Slot = UserList::Slot;

constexpr int kDigitBits = 11;
constexpr int kPasses = 4;
constexpr int kWindowBits = kDigitBits * kPasses;  // 44
constexpr int kLowestBit = 64 - kWindowBits;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
constexpr std::uint64_t kWindowMask = ~std::uint64_t{0} << kLowestBit;
constexpr int kKeyBits = 26 * 8;
constexpr int kLastWindow = (kKeyBits - 1) / kWindowBits;  // windows 0..4
// Runs up to this long are sorted on whole keys; longer ones go on to the next window.
constexpr std::size_t kShortRun = 64;

std::uint64_t LoadBig64(const std::uint8_t* bytes) {
  std::uint64_t x = 0;
  std::memcpy(&x, bytes, sizeof x);
  if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
  return x;
}

// Key bits [44 w, 44 w + 44) in the top of a word.
std::uint64_t WindowOf(const Key& key, int w) {
  const int bit = w * kWindowBits;
  return (LoadBig64(key.data() + bit / 8) << (bit % 8)) & kWindowMask;
}

// The first window of a name's key, made from the name alone.
std::uint64_t FirstWindow(std::span<const std::uint8_t> name) {
  std::uint8_t bytes[8] = {};
  const std::size_t n = std::min<std::size_t>(name.size(), 8);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = common::UpperAscii(name[i]);
  return LoadBig64(bytes) & kWindowMask;
}

std::size_t Digit(const Slot& slot, int pass) {
  return static_cast<std::size_t>(slot.window() >> (kLowestBit + pass * kDigitBits)) &
         (kBuckets - 1);
}

// Stable least-significant-digit radix sort of slots on their windows; scratch is as long.
void RadixSortWindows(std::span<Slot> slots, std::span<Slot> scratch) {
  const std::size_t n = slots.size();
  std::vector<std::uint32_t> counts(kPasses * kBuckets, 0);
  for (const Slot& slot : slots) {
    for (int p = 0; p < kPasses; ++p) ++counts[p * kBuckets + Digit(slot, p)];
  }
  Slot* from = slots.data();
  Slot* to = scratch.data();
  for (int p = 0; p < kPasses; ++p) {
    std::uint32_t* count = &counts[p * kBuckets];
    if (count[Digit(from[0], p)] == n) continue;  // a digit all share moves nothing
    std::uint32_t at = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
      const std::uint32_t c = count[b];
      count[b] = at;
      at += c;
    }
    for (std::size_t i = 0; i < n; ++i) to[count[Digit(from[i], p)]++] = from[i];
    std::swap(from, to);
  }
  if (from != slots.data()) std::copy_n(from, n, slots.data());
}

struct Keyed {
  Key key;
  std::uint32_t arrival;
};

// Sorts slots (in order of arrival) on (key, arrival) and moves the first of each key to the
// front; gives how many that is. The slots' windows hold window w of their keys.
std::size_t SortFrom(std::span<Slot> slots, std::span<Slot> scratch, int w, KeySource& keys) {
  if (slots.size() < 2) return slots.size();
  RadixSortWindows(slots, scratch);
  std::size_t kept = 0;
  std::vector<Keyed> run;
  Key key;
  for (std::size_t i = 0; i < slots.size();) {
    std::size_t j = i + 1;
    while (j < slots.size() && slots[j].window() == slots[i].window()) ++j;
    const std::size_t length = j - i;
    if (length == 1) {
      slots[kept++] = slots[i];
    } else if (w == kLastWindow) {
      slots[kept++] = slots[i];  // the whole key is equal: the earliest stays
    } else if (length <= kShortRun) {
      run.clear();
      for (std::size_t k = i; k < j; ++k) keys.PrefetchKey(slots[k].arrival);
      for (std::size_t k = i; k < j; ++k) {
        keys.KeyOf(slots[k].arrival, key);
        run.push_back({key, slots[k].arrival});
      }
      std::stable_sort(run.begin(), run.end(),
                       [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
      for (std::size_t k = 0; k < run.size(); ++k) {
        if (k > 0 && run[k - 1].key == run[k].key) continue;
        slots[kept++].arrival = run[k].arrival;  // its window no longer counts
      }
    } else {
      for (std::size_t k = i; k < j; ++k) {
        keys.KeyOf(slots[k].arrival, key);
        slots[k].set_window(WindowOf(key, w + 1));
      }
      const std::size_t run_kept = SortFrom(slots.subspan(i, length), scratch, w + 1, keys);
      std::copy_n(slots.begin() + static_cast<std::ptrdiff_t>(i), run_kept,
                  slots.begin() + static_cast<std::ptrdiff_t>(kept));
      kept += run_kept;
    }
    i = j;
  }
  return kept;
}

// Whether the slots are in strictly ascending key order already.
bool StrictlyAscending(std::span<const Slot> slots, KeySource& keys) {
  Key previous;
  Key key;
  for (std::size_t i = 1; i < slots.size(); ++i) {
    if (slots[i - 1].window() < slots[i].window()) continue;
    if (slots[i - 1].window() > slots[i].window()) return false;
    keys.KeyOf(slots[i - 1].arrival, previous);
    keys.KeyOf(slots[i].arrival, key);
    if (!(previous < key)) return false;
  }
  return true;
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

void UserList::Reserve(std::size_t entries) { slots_.reserve(entries); }

void UserList::Add(std::span<const std::uint8_t> name) {
  // Arrival numbers are 32 bits: more entries than that could never be held anyway.
  if (slots_.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  Slot slot{};
  slot.set_window(FirstWindow(name));
  slot.arrival = static_cast<std::uint32_t>(slots_.size());
  slots_.push_back(slot);
}

void UserList::Settle(KeySource& keys) {
  if (StrictlyAscending(slots_, keys)) return;
  Slots scratch(slots_.size());
  slots_.resize(SortFrom(slots_, scratch, 0, keys));
}

std::size_t UserList::KeptFrom(std::uint32_t first) const {
  return static_cast<std::size_t>(std::count_if(
      slots_.begin(), slots_.end(), [first](const Slot& slot) { return slot.arrival >= first; }));
}

void UserList::Free() { Slots().swap(slots_); }

}  // namespace quentrix
