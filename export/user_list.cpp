// The user list: collect records, sort on (key, arrival), keep the first of each key.
//
// The sort: a run of entries already in strictly ascending key order at the front (a KOVA
// database that an earlier run wrote is one) is kept as it is. The rest is put in order by a
// stable radix sort on the key's first bytes, 11 bits a pass from the lowest; entries that still
// tie on those bytes form short runs, sorted on their whole keys. The two parts are then merged,
// the front run first among equal keys, and of equal keys the first is kept.
#include "export/user_list.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>

namespace quentrix {
namespace {

using SortItem = UserList::SortItem;
using Slot = UserList::Slot;

std::uint64_t UpperAscii(std::uint8_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Eight name bytes as a big-endian number with a to z turned to A to Z, eight at a time: a byte
// below 128 that lies in 'a'..'z' loses its 0x20 bit.
std::uint64_t UpperWord(const std::uint8_t* bytes) {
  std::uint64_t x = 0;
  std::memcpy(&x, bytes, sizeof x);
  if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const std::uint64_t low7 = x & ~kHigh;
  const std::uint64_t from_a = low7 + kOnes * (0x80 - 'a');
  const std::uint64_t past_z = low7 + kOnes * (0x80 - 'z' - 1);
  const std::uint64_t lower = from_a & ~past_z & ~x & kHigh;
  return x ^ (lower >> 2);
}

bool ItemLess(const SortItem& a, const SortItem& b) {
  for (int i = 0; i < 4; ++i) {
    if (a.word[i] != b.word[i]) return a.word[i] < b.word[i];
  }
  return false;
}

// The key order of two items, arrival left out.
int CompareItemKeys(const SortItem& a, const SortItem& b) {
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t x = i < 3 ? a.word[i] : a.word[i] >> 32;
    const std::uint64_t y = i < 3 ? b.word[i] : b.word[i] >> 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The radix passes cover the key's first 44 bits, five and a half bytes: enough to leave only
// short runs of ties in any list of names, in four passes.
constexpr int kDigitBits = 11;
constexpr int kPasses = 4;
constexpr int kLowestBit = 64 - kDigitBits * kPasses;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;

std::size_t Digit(const Slot& slot, int pass) {
  return static_cast<std::size_t>(slot.head >> (kLowestBit + pass * kDigitBits)) & (kBuckets - 1);
}

// Stable least-significant-digit radix sort of slots on the top bits of their heads.
void RadixSortHeads(std::span<Slot> slots) {
  const std::size_t n = slots.size();
  std::vector<std::uint32_t> counts(kPasses * kBuckets, 0);
  for (const Slot& slot : slots) {
    for (int p = 0; p < kPasses; ++p) ++counts[p * kBuckets + Digit(slot, p)];
  }
  std::vector<Slot, platform::LargeAllocator<Slot>> scratch(n);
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

}  // namespace

int CompareKeys(std::string_view a, std::string_view b) {
  // char_traits<char> compares as unsigned char, and a shorter prefix orders first.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

KovaRecord& UserList::NextRecord() {
  assert(added_ < std::numeric_limits<std::uint32_t>::max());
  if ((added_ & (kBlockRecords - 1)) == 0) {
    blocks_.emplace_back(
        static_cast<KovaRecord*>(platform::AllocateLarge(kBlockRecords * sizeof(KovaRecord))));
  }
  settled_ = false;
  return blocks_.back()[added_++ & (kBlockRecords - 1)];
}

void UserList::Add(const KovaUserEntry& entry) { WriteKovaRecord(entry, NextRecord()); }

void UserList::AddRecord(std::span<const std::uint8_t, kKovaRecordSize> bytes) {
  using namespace kova_offset;
  KovaRecord& record = NextRecord();
  std::copy(bytes.begin(), bytes.end(), record.begin());
  const std::size_t length = std::min<std::size_t>(bytes[NameLength], kKovaNameMax);
  record[NameLength] = static_cast<std::uint8_t>(length);
  std::fill(record.begin() + NameChars + length, record.begin() + NameChars + kKovaNameRoom,
            std::uint8_t{0});
}

SortItem UserList::ItemOf(std::uint32_t arrival) const {
  using namespace kova_offset;
  const std::uint8_t* r = RecordAt(arrival).data();
  // Name bytes past the length are stored as zeros, so the words need no masking.
  return {{UpperWord(r + NameChars), UpperWord(r + NameChars + 8), UpperWord(r + NameChars + 16),
           UpperAscii(r[NameChars + 24]) << 56 | std::uint64_t{r[NameLength]} << 48 | arrival}};
}

std::uint64_t UserList::HeadOf(std::uint32_t arrival) const {
  return UpperWord(RecordAt(arrival).data() + kova_offset::NameChars);
}

int UserList::CompareSlots(const Slot& a, const Slot& b) const {
  if (a.head != b.head) return a.head < b.head ? -1 : 1;
  return CompareItemKeys(ItemOf(a.arrival), ItemOf(b.arrival));
}

std::size_t UserList::SortSlots(std::span<Slot> slots) const {
  if (slots.size() < 2) return slots.size();
  RadixSortHeads(slots);
  // Equal keys have equal heads, so they meet in one run: the first of them is kept there.
  constexpr std::uint64_t kSorted = ~std::uint64_t{0} << kLowestBit;
  std::vector<SortItem> run;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < slots.size();) {
    std::size_t j = i + 1;
    while (j < slots.size() && ((slots[j].head ^ slots[i].head) & kSorted) == 0) ++j;
    if (j - i == 1) {
      slots[kept++] = slots[i];
    } else {
      run.clear();
      for (std::size_t k = i; k < j; ++k) run.push_back(ItemOf(slots[k].arrival));
      std::sort(run.begin(), run.end(), ItemLess);
      for (std::size_t k = 0; k < run.size(); ++k) {
        if (k > 0 && CompareItemKeys(run[k - 1], run[k]) == 0) continue;
        slots[kept++] = {run[k].word[0], static_cast<std::uint32_t>(run[k].word[3])};
      }
    }
    i = j;
  }
  return kept;
}

std::size_t UserList::Settle(std::size_t first) {
  if (!settled_) {
    slots_.resize(added_);
    for (std::size_t i = 0; i < added_; ++i) {
      const auto arrival = static_cast<std::uint32_t>(i);
      slots_[i] = {HeadOf(arrival), arrival};
    }
    std::size_t ascending = 1;
    while (ascending < slots_.size() &&
           CompareSlots(slots_[ascending - 1], slots_[ascending]) < 0) {
      ++ascending;
    }
    if (ascending < slots_.size()) {
      const std::span<Slot> all(slots_);
      if (ascending < slots_.size() / 2) {
        slots_.resize(SortSlots(all));
      } else {
        slots_.resize(ascending + SortSlots(all.subspan(ascending)));
        // Among equal keys the front run's entry stays first, as it arrived first, and is kept.
        std::inplace_merge(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(ascending),
                           slots_.end(),
                           [this](const Slot& a, const Slot& b) { return CompareSlots(a, b) < 0; });
        slots_.erase(std::unique(slots_.begin(), slots_.end(),
                                 [this](const Slot& a, const Slot& b) {
                                   return a.head == b.head && CompareSlots(a, b) == 0;
                                 }),
                     slots_.end());
      }
    }
    settled_ = true;
  }
  return static_cast<std::size_t>(std::count_if(
      slots_.begin(), slots_.end(), [first](const Slot& slot) { return slot.arrival >= first; }));
}

void UserList::Walk(const std::function<void(const KovaRecord&)>& visit) {
  Settle();
  constexpr std::size_t kAhead = 8;  // records are visited out of arrival order: fetch ahead
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (i + kAhead < slots_.size()) __builtin_prefetch(&RecordAt(slots_[i + kAhead].arrival));
    visit(RecordAt(slots_[i].arrival));
  }
}

std::size_t UserList::CopyRecords(std::span<std::uint8_t> out, std::size_t from) {
  if (!settled_) Settle();  // Settle also counts, too dear for every piece of a large list
  const std::size_t end =
      std::max(from, std::min(slots_.size(), from + out.size() / kKovaRecordSize));
  constexpr std::size_t kAhead = 16;  // records are copied out of arrival order: fetch ahead
  std::uint8_t* to = out.data();
  for (std::size_t i = from; i < end; ++i) {
    if (i + kAhead < end) {
      // A record may straddle two cache lines: fetch both.
      const std::uint8_t* ahead = RecordAt(slots_[i + kAhead].arrival).data();
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + kKovaRecordSize - 1);
    }
    std::memcpy(to, RecordAt(slots_[i].arrival).data(), kKovaRecordSize);
    to += kKovaRecordSize;
  }
  return end - from;
}

void UserList::Free() {
  std::vector<std::unique_ptr<KovaRecord[], platform::LargeFree>>().swap(blocks_);
  added_ = 0;
  std::vector<Slot, platform::LargeAllocator<Slot>>().swap(slots_);
  settled_ = true;
}

}  // namespace quentrix
