// The name index file in memory: lookup with its early stop, and ordered insertion.
#include "import/name_index.h"

#include <algorithm>

#include "common/little_endian.h"

namespace talvorn {
namespace {

// The value the unsorted scan starts from. A key below 25 blanks, the empty one included, finds
// nothing.
const NameField kBlankName = [] {
  NameField name;
  name.fill(' ');
  return name;
}();

bool NameIs(const NameField& name, std::string_view key) {
  const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
  return TrimTrailingBlanks(text) == key;
}

}  // namespace

// Anything before "A" counts as A and anything after "Z" as Z: "3" gives A, the byte 0x84 gives Z.
char IndexLetter(std::uint8_t first_char) {
  if (first_char <= 'A') return 'A';
  if (first_char >= 'Z') return 'Z';
  return static_cast<char>(first_char);
}

// Bytes compare as unsigned, whatever the sign of char, so 0x84 comes after "Z". A text that is a
// prefix of the other is the lesser: "ABC" sorts before "ABC" with 22 blanks, so a trimmed key
// lies below its own padded entry.
bool TextLess(std::string_view a, std::span<const std::uint8_t> b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char x, std::uint8_t y) { return static_cast<std::uint8_t>(x) < y; });
}

bool TextLess(std::span<const std::uint8_t> a, std::string_view b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](std::uint8_t x, char y) { return x < static_cast<std::uint8_t>(y); });
}

// Bytes at the end too few for a whole entry are ignored. Equal names count as sorted; a file out
// of order is kept as a list, since a tree would lose the order that decides where a lookup stops.
NameIndexFile::NameIndexFile(std::span<const std::uint8_t> bytes) {
  std::vector<IndexEntry> entries;
  entries.reserve(bytes.size() / common::kIndexEntrySize);
  for (std::size_t at = 0; at + common::kIndexEntrySize <= bytes.size();
       at += common::kIndexEntrySize) {
    IndexEntry entry;
    entry.record = common::ReadLe16(bytes, at + common::index_offset::RecordNumber);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + common::index_offset::Name),
                common::kUserNameWidth, entry.name.begin());
    entries.push_back(entry);
  }
  sorted_ =
      std::is_sorted(entries.begin(), entries.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.name < b.name; });
  if (sorted_) {
    for (const IndexEntry& entry : entries)
      tree_.emplace_hint(tree_.end(), entry.name, entry.record);
  } else {
    list_ = std::move(entries);
  }
}

std::optional<std::uint16_t> NameIndexFile::Find(std::string_view key,
                                                 const EntryCheck& check) const {
  // Before the first entry the last name is 25 blanks.
  if (TextLess(key, kBlankName)) return std::nullopt;
  if (!sorted_) {
    const NameField* previous = &kBlankName;
    for (const IndexEntry& entry : list_) {
      // Take a file holding B, then A: for key "A" the entry B passes the check and becomes the
      // last name, "A" is below it, and the scan ends without reaching the entry that matches.
      // Entries that fail the check never stop it.
      if (TextLess(key, *previous)) break;
      if (!check.Holds(entry.record, entry.name)) continue;
      previous = &entry.name;
      if (NameIs(entry.name, key)) return entry.record;
    }
    return std::nullopt;
  }
  // In a sorted file every entry from the first one above the key on stops the scan, so the scan
  // ends at the first entry that passes the check there; a full 25-character key also passes
  // over the entries equal to it.
  auto it = key.size() == common::kUserNameWidth ? tree_.lower_bound(key) : tree_.upper_bound(key);
  for (; it != tree_.end(); ++it) {
    if (!check.Holds(it->second, it->first)) continue;
    if (NameIs(it->first, key)) return it->second;
    return std::nullopt;
  }
  return std::nullopt;
}

void NameIndexFile::Insert(std::uint16_t record, const NameField& name) {
  if (sorted_) {
    tree_.emplace(name, record);  // after the names equal to it
    return;
  }
  // In an unsorted list the place is before the first greater name from the front: C put into B,
  // D, C goes before D.
  const auto greater = std::find_if(list_.begin(), list_.end(),
                                    [&](const IndexEntry& entry) { return name < entry.name; });
  list_.insert(greater, IndexEntry{record, name});
}

std::vector<IndexEntry> NameIndexFile::Entries() const {
  if (!sorted_) return list_;
  std::vector<IndexEntry> entries;
  entries.reserve(tree_.size());
  for (const auto& [name, record] : tree_) entries.push_back(IndexEntry{record, name});
  return entries;
}

// Writes the entries in the order held, so an unsorted file keeps its order; an incomplete entry
// at the end of the file read is not written back.
std::vector<std::uint8_t> NameIndexFile::Bytes() const {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size() * common::kIndexEntrySize);
  auto put = [&](std::uint16_t record, const NameField& name) {
    common::AppendLe16(bytes, record);
    bytes.insert(bytes.end(), name.begin(), name.end());
  };
  if (sorted_) {
    for (const auto& [name, record] : tree_) put(record, name);
  } else {
    for (const IndexEntry& entry : list_) put(entry.record, entry.name);
  }
  return bytes;
}

}  // namespace talvorn
