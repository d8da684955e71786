// The user list: collect, sort on (key, arrival), keep the first of each key.
#include "export/user_list.h"

#include <algorithm>

namespace quentrix {
namespace {

std::uint64_t UpperAscii(std::uint8_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

}  // namespace

int CompareKeys(std::string_view a, std::string_view b) {
  // char_traits<char> compares as unsigned char, and a shorter prefix orders first.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void UserList::Reserve(std::size_t n) { items_.reserve(items_.size() + n); }

void UserList::Add(const KovaUserEntry& entry) {
  if ((added_ & (kBlockRecords - 1)) == 0) {
    blocks_.push_back(std::make_unique_for_overwrite<KovaRecord[]>(kBlockRecords));
  }
  KovaRecord& record = blocks_.back()[added_ & (kBlockRecords - 1)];
  WriteKovaRecord(entry, record);
  const auto arrival = static_cast<std::uint32_t>(added_++);
  const std::size_t length = record[kova_offset::NameLength];
  std::uint64_t words[2] = {0, 0};
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint64_t byte = i < length ? UpperAscii(record[kova_offset::NameChars + i]) : 0;
    words[i / 8] = words[i / 8] << 8 | byte;
  }
  items_.push_back({words[0], words[1], arrival, static_cast<std::uint8_t>(length)});
}

int UserList::CompareStoredKeys(std::uint32_t a, std::uint32_t b) const {
  const KovaRecord& ra = RecordAt(a);
  const KovaRecord& rb = RecordAt(b);
  const std::size_t la = ra[kova_offset::NameLength];
  const std::size_t lb = rb[kova_offset::NameLength];
  for (std::size_t i = 0; i < la && i < lb; ++i) {
    const std::uint64_t ca = UpperAscii(ra[kova_offset::NameChars + i]);
    const std::uint64_t cb = UpperAscii(rb[kova_offset::NameChars + i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

int UserList::CompareItems(const SortItem& a, const SortItem& b) const {
  if (a.head != b.head) return a.head < b.head ? -1 : 1;
  if (a.middle != b.middle) return a.middle < b.middle ? -1 : 1;
  // The first 16 bytes agree; a key of at most 16 bytes is then a prefix of the other.
  if (a.length <= 16 || b.length <= 16)
    return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
  return CompareStoredKeys(a.arrival, b.arrival);
}

std::size_t UserList::Settle(std::size_t first) {
  if (settled_ != items_.size()) {
    // Arrival breaks ties, so the earliest of equal keys sorts first and survives.
    std::sort(items_.begin(), items_.end(), [this](const SortItem& a, const SortItem& b) {
      const int c = CompareItems(a, b);
      return c != 0 ? c < 0 : a.arrival < b.arrival;
    });
    const auto last = std::unique(
        items_.begin(), items_.end(),
        [this](const SortItem& a, const SortItem& b) { return CompareItems(a, b) == 0; });
    items_.erase(last, items_.end());
    settled_ = items_.size();
  }
  return static_cast<std::size_t>(
      std::count_if(items_.begin(), items_.end(),
                    [first](const SortItem& item) { return item.arrival >= first; }));
}

void UserList::Walk(const std::function<void(const KovaRecord&)>& visit) {
  Settle();
  constexpr std::size_t kAhead = 8;  // records are visited out of arrival order: fetch ahead
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i + kAhead < items_.size()) __builtin_prefetch(&RecordAt(items_[i + kAhead].arrival));
    visit(RecordAt(items_[i].arrival));
  }
}

void UserList::Free() {
  std::vector<std::unique_ptr<KovaRecord[]>>().swap(blocks_);
  added_ = 0;
  std::vector<SortItem>().swap(items_);
  settled_ = 0;
}

}  // namespace quentrix
