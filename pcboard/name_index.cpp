// The name index file in memory: lookup with its early stop, and ordered insertion.
#include "pcboard/name_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/little_endian.h"

namespace pcboard {
namespace {

const NameField kBlankName = [] {
  NameField name;
  name.fill(' ');
  return name;
}();

// The eight bytes at p as one number, the first the highest: numbers compare as the bytes do.
std::uint64_t WordAt(const std::uint8_t* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

// Whether 25-byte name a is lower than b, as unsigned bytes, eight at a time: the load compares
// every entry of every index file with the one before it.
bool NameLower(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  std::size_t at = 0;
  for (; at + 8 <= a.size(); at += 8) {
    const std::uint64_t x = WordAt(a.data() + at);
    const std::uint64_t y = WordAt(b.data() + at);
    if (x != y) return x < y;
  }
  for (; at < a.size(); ++at) {
    if (a[at] != b[at]) return a[at] < b[at];
  }
  return false;
}

bool NameIs(const NameField& name, std::string_view key) {
  const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
  return TrimTrailingBlanks(text) == key;
}

}  // namespace

char IndexLetter(std::uint8_t first_char) {
  if (first_char <= 'A') return 'A';
  if (first_char >= 'Z') return 'Z';
  return static_cast<char>(first_char);
}

// memcmp compares as unsigned bytes, which is the order of the index files; a lookup makes a
// few dozen comparisons, a bulk import millions.
bool TextLess(std::string_view a, std::span<const std::uint8_t> b) {
  const std::size_t n = std::min(a.size(), b.size());
  const int order = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  return order < 0 || (order == 0 && a.size() < b.size());
}

bool TextLess(std::span<const std::uint8_t> a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  const int order = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  return order < 0 || (order == 0 && a.size() < b.size());
}

NameIndexFile::NameIndexFile(std::vector<std::uint8_t> bytes) : owned_(std::move(bytes)) {
  owned_.resize(owned_.size() / common::kIndexEntrySize * common::kIndexEntrySize);
  loaded_ = owned_;
}

NameIndexFile NameIndexFile::Viewing(std::span<const std::uint8_t> bytes) {
  NameIndexFile index;
  index.loaded_ = bytes.first(bytes.size() / common::kIndexEntrySize * common::kIndexEntrySize);
  return index;
}

NameIndexFile& NameIndexFile::operator=(const NameIndexFile& other) {
  if (this == &other) return *this;
  const bool viewed = other.loaded_.data() != other.owned_.data();
  order_taken_ = other.order_taken_;
  sorted_ = other.sorted_;
  owned_ = other.owned_;
  loaded_ = viewed ? other.loaded_ : std::span<const std::uint8_t>(owned_);
  filed_ = other.filed_;
  list_ = other.list_;
  return *this;
}

void NameIndexFile::TakeOrder() const {
  if (order_taken_) return;
  order_taken_ = true;
  sorted_ = true;
  list_.clear();
  for (std::size_t i = 1; i < loaded_count() && sorted_; ++i) {
    sorted_ = !NameLower(LoadedName(i), LoadedName(i - 1));
  }
  if (sorted_) return;
  list_.reserve(loaded_count());
  for (std::size_t i = 0; i < loaded_count(); ++i) list_.push_back(LoadedEntry(i));
}

std::span<const std::uint8_t> NameIndexFile::LoadedName(std::size_t i) const {
  return loaded_.subspan(i * common::kIndexEntrySize + common::index_offset::Name,
                         common::kUserNameWidth);
}

IndexEntry NameIndexFile::LoadedEntry(std::size_t i) const {
  IndexEntry entry;
  entry.record =
      common::ReadLe16(loaded_, i * common::kIndexEntrySize + common::index_offset::RecordNumber);
  std::ranges::copy(LoadedName(i), entry.name.begin());
  return entry;
}

IndexEntry NameIndexFile::NextEntry(std::size_t& i, FiledEntries::const_iterator& it) const {
  if (i < loaded_count() &&
      (it == filed_.end() || !std::ranges::lexicographical_compare(it->first, LoadedName(i)))) {
    return LoadedEntry(i++);
  }
  const IndexEntry entry{it->second, it->first};
  ++it;
  return entry;
}

template <typename Visit>
void NameIndexFile::ForEach(Visit visit) const {
  TakeOrder();
  if (!sorted_) {
    for (const IndexEntry& entry : list_) visit(entry);
    return;
  }
  std::size_t i = 0;
  auto it = filed_.begin();
  while (i < loaded_count() || it != filed_.end()) visit(NextEntry(i, it));
}

std::optional<std::uint16_t> NameIndexFile::Find(std::string_view key,
                                                 const EntryCheck& check) const {
  // Before the first entry the last name is 25 blanks.
  if (TextLess(key, kBlankName)) return std::nullopt;
  TakeOrder();
  return sorted_ ? FindSorted(key, check) : FindInList(key, check);
}

std::optional<std::uint16_t> NameIndexFile::FindInList(std::string_view key,
                                                       const EntryCheck& check) const {
  const NameField* previous = &kBlankName;
  for (const IndexEntry& entry : list_) {
    if (TextLess(key, *previous)) break;
    if (!check.Holds(entry.record, entry.name)) continue;
    previous = &entry.name;
    if (NameIs(entry.name, key)) return entry.record;
  }
  return std::nullopt;
}

// In a sorted file every entry from the first one above the key on stops the scan, so the scan
// ends at the first entry that passes the check there; a full 25-character key also passes over
// the entries equal to it. The loaded entries and the filed ones are walked merged.
std::optional<std::uint16_t> NameIndexFile::FindSorted(std::string_view key,
                                                       const EntryCheck& check) const {
  const bool full = key.size() == common::kUserNameWidth;
  std::size_t i = FirstLoadedToStop(key, full);
  auto it = full ? filed_.lower_bound(key) : filed_.upper_bound(key);
  while (i < loaded_count() || it != filed_.end()) {
    const IndexEntry entry = NextEntry(i, it);
    if (!check.Holds(entry.record, entry.name)) continue;
    if (NameIs(entry.name, key)) return entry.record;
    return std::nullopt;
  }
  return std::nullopt;
}

std::size_t NameIndexFile::FirstLoadedToStop(std::string_view key, bool full) const {
  std::size_t low = 0;
  std::size_t high = loaded_count();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    const bool before = full ? TextLess(LoadedName(mid), key) : !TextLess(key, LoadedName(mid));
    if (before) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

void NameIndexFile::Insert(std::uint16_t record, const NameField& name) {
  TakeOrder();
  if (sorted_) {
    filed_.emplace(name, record);  // after the names equal to it, loaded ones included
    return;
  }
  const auto greater = std::find_if(list_.begin(), list_.end(),
                                    [&](const IndexEntry& entry) { return name < entry.name; });
  list_.insert(greater, IndexEntry{record, name});
}

std::vector<IndexEntry> NameIndexFile::Entries() const {
  std::vector<IndexEntry> entries;
  entries.reserve(size());
  ForEach([&](const IndexEntry& entry) { entries.push_back(entry); });
  return entries;
}

std::vector<std::uint8_t> NameIndexFile::Bytes() const {
  TakeOrder();
  if (sorted_ && filed_.empty()) return {loaded_.begin(), loaded_.end()};
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size() * common::kIndexEntrySize);
  ForEach([&](const IndexEntry& entry) {
    common::AppendLe16(bytes, entry.record);
    bytes.insert(bytes.end(), entry.name.begin(), entry.name.end());
  });
  return bytes;
}

}  // namespace pcboard
