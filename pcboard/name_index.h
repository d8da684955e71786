// One name index file PCBNDX.A..Z in memory: 27-byte entries (USERS record number, 25-byte
// upper-case name) in file order, with the lookup and the insertion of the user files. A sorted
// file (the normal case) keeps its bytes as loaded, searched by halving, and the entries filed
// since in a tree, so that loading costs no more than a read and both operations a logarithm; a
// file that is out of order is held as it stands and scanned entry by entry, same results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pcboard/user_record.h"

namespace pcboard {

// The letter of the index file for a name's first character: up to "A" -> 'A', "B".."Y" -> that
// letter, "Z" and above -> 'Z'. '0' -> 'A'; '~' -> 'Z'.
char IndexLetter(std::uint8_t first_char);

// Byte-by-byte comparison, unsigned; a proper prefix is the lower.
bool TextLess(std::string_view a, std::span<const std::uint8_t> b);
bool TextLess(std::span<const std::uint8_t> a, std::string_view b);

// Tells whether an entry really belongs to a user: the USERS record it names holds that name.
class EntryCheck {
 public:
  virtual ~EntryCheck() = default;
  virtual bool Holds(std::uint16_t record, const NameField& name) const = 0;
};

struct IndexEntry {
  std::uint16_t record = 0;
  NameField name{};
  bool operator==(const IndexEntry&) const = default;
};

class NameIndexFile {
 public:
  NameIndexFile() = default;
  // bytes holds whole entries only (the loader refuses a partial one).
  explicit NameIndexFile(std::span<const std::uint8_t> bytes)
      : NameIndexFile(std::vector<std::uint8_t>(bytes.begin(), bytes.end())) {}
  explicit NameIndexFile(std::vector<std::uint8_t> bytes);
  // A file whose bytes stay where they are (a mapping) while the index is used: it is not copied.
  static NameIndexFile Viewing(std::span<const std::uint8_t> bytes);
  NameIndexFile(const NameIndexFile& other) { *this = other; }
  NameIndexFile& operator=(const NameIndexFile& other);
  NameIndexFile(NameIndexFile&&) = default;
  NameIndexFile& operator=(NameIndexFile&&) = default;

  // The USERS record of key (upper-case, trailing blanks removed, at most 25 characters).
  // The scan runs in file order over the entries that pass `check`; it ends once the key is
  // found, or once the key is lower than the last such entry's 25-byte name.
  std::optional<std::uint16_t> Find(std::string_view key, const EntryCheck& check) const;
  // Files the entry before the first entry whose name is greater; equal names stay before it.
  void Insert(std::uint16_t record, const NameField& name);

  std::size_t size() const {
    TakeOrder();
    return sorted_ ? loaded_count() + filed_.size() : list_.size();
  }
  bool sorted() const {
    TakeOrder();
    return sorted_;
  }
  std::vector<std::uint8_t> Bytes() const;
  std::vector<IndexEntry> Entries() const;
  // The file as loaded.
  std::span<const std::uint8_t> loaded_bytes() const { return loaded_; }

 private:
  struct NameLess {
    using is_transparent = void;
    bool operator()(const NameField& a, const NameField& b) const { return a < b; }
    bool operator()(std::string_view a, const NameField& b) const { return TextLess(a, b); }
    bool operator()(const NameField& a, std::string_view b) const { return TextLess(a, b); }
  };
  using FiledEntries = std::multimap<NameField, std::uint16_t, NameLess>;
  std::size_t loaded_count() const { return loaded_.size() / common::kIndexEntrySize; }
  IndexEntry LoadedEntry(std::size_t i) const;
  std::span<const std::uint8_t> LoadedName(std::size_t i) const;
  // The next entry in file order from loaded entry i and filed entry it; the one taken moves on.
  IndexEntry NextEntry(std::size_t& i, FiledEntries::const_iterator& it) const;
  // Find's scan of an out-of-order file, and of a sorted one.
  std::optional<std::uint16_t> FindInList(std::string_view key, const EntryCheck& check) const;
  std::optional<std::uint16_t> FindSorted(std::string_view key, const EntryCheck& check) const;
  // The first loaded entry the scan for key stops at: the first above it, or for a full key
  // (`full`) the first not below it.
  std::size_t FirstLoadedToStop(std::string_view key, bool full) const;
  // Every entry in file order, the loaded ones before filed ones of the same name.
  template <typename Visit>
  void ForEach(Visit visit) const;

  // Whether the loaded entries are in order, and the list of an out-of-order file; worked out
  // at the file's first use: a small run looks into a few of the 26 files, and the others'
  // pages are then never touched.
  void TakeOrder() const;

  mutable bool order_taken_ = false;
  mutable bool sorted_ = true;
  std::vector<std::uint8_t> owned_;       // the loaded bytes, unless they are viewed
  std::span<const std::uint8_t> loaded_;  // whole entries: owned_, or the viewed bytes
  FiledEntries filed_;                    // sorted: filed since loading
  mutable std::vector<IndexEntry> list_;  // out of order: every entry
};

}  // namespace pcboard
