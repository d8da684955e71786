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

void UserList::Reserve(std::size_t n) {
  records_.reserve(records_.size() + n);
  items_.reserve(items_.size() + n);
}

void UserList::Add(const KovaUserEntry& entry) {
  const KovaRecord& record = records_.emplace_back(WriteKovaRecord(entry));
  const std::size_t length = record[kova_offset::NameLength];
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    head = head << 8 | (i < length ? UpperAscii(record[kova_offset::NameChars + i]) : 0);
  }
  items_.push_back({head, static_cast<std::uint32_t>(records_.size() - 1)});
}

int UserList::CompareStoredKeys(std::uint32_t a, std::uint32_t b) const {
  const KovaRecord& ra = records_[a];
  const KovaRecord& rb = records_[b];
  const std::size_t la = ra[kova_offset::NameLength];
  const std::size_t lb = rb[kova_offset::NameLength];
  for (std::size_t i = 0; i < la && i < lb; ++i) {
    const std::uint64_t ca = UpperAscii(ra[kova_offset::NameChars + i]);
    const std::uint64_t cb = UpperAscii(rb[kova_offset::NameChars + i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

bool UserList::Less(const SortItem& a, const SortItem& b) const {
  if (a.head != b.head) return a.head < b.head;
  const int c = CompareStoredKeys(a.arrival, b.arrival);
  return c != 0 ? c < 0 : a.arrival < b.arrival;  // the earliest of equal keys first
}

std::size_t UserList::Settle(std::size_t first) {
  if (settled_ != items_.size()) {
    std::sort(items_.begin(), items_.end(),
              [this](const SortItem& a, const SortItem& b) { return Less(a, b); });
    const auto last =
        std::unique(items_.begin(), items_.end(), [this](const SortItem& a, const SortItem& b) {
          return a.head == b.head && CompareStoredKeys(a.arrival, b.arrival) == 0;
        });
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
    if (i + kAhead < items_.size()) __builtin_prefetch(&records_[items_[i + kAhead].arrival]);
    visit(records_[items_[i].arrival]);
  }
}

void UserList::Free() {
  std::vector<KovaRecord>().swap(records_);
  std::vector<SortItem>().swap(items_);
  settled_ = 0;
}

}  // namespace quentrix
