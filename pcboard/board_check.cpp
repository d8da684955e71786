// The board check. Every file is looked at once, from bytes already read; names are compared the
// way the lookup compares them (the stored name upper-cased, trailing blanks removed).
#include "pcboard/board_check.h"

#include <algorithm>
#include <map>
#include <optional>

#include "common/little_endian.h"
#include "common/textfields.h"
#include "pcboard/name_index.h"
#include "platform/cp437.h"

namespace pcboard {
namespace {

// Blocks over this are a damaged header: the same limit as the loader's.
constexpr std::uint64_t kMaxInfoBlockSize = 1u << 20;

// A name as the lookup compares it: upper-cased, blank-padded to 25 (so trailing blanks do not
// count); kept in place of a string so that the largest board costs no allocation per name.
using Key = std::array<std::uint8_t, common::kUserNameWidth>;

Key KeyOf(std::span<const std::uint8_t> name) {
  Key key;
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = common::UpperAscii(name[i]);
  return key;
}

// Empty or only blanks: nobody can give it at the login prompt.
bool NoName(const Key& key) {
  return std::all_of(key.begin(), key.end(), [](std::uint8_t c) { return c == ' ' || c == 0; });
}

std::string Shown(const Key& key) {
  const std::string text(key.begin(), key.end());
  return platform::Cp437TextToUtf8(TrimTrailingBlanks(text));
}

// "(JOHN SMITH)"; "(no name)" for an empty one.
std::string InBrackets(const Key& key) {
  return NoName(key) ? "(no name)" : "(" + Shown(key) + ")";
}

int FileOf(const Key& key) { return IndexLetter(key[0]) - 'A'; }

std::string IndexName(int file) { return std::string("PCBNDX.") + static_cast<char>('A' + file); }

struct UserView {
  Key key{};
  std::uint32_t block = 0;
  bool live = false;   // no delete mark, whatever the name
  bool filed = false;  // an entry of its own index file names it
};

struct EntryView {
  int file = 0;
  std::size_t position = 0;  // from 1
  std::uint16_t record = 0;
  Key key{};
};

std::string RecordText(std::uint32_t r, const std::vector<UserView>& users) {
  return "record " + std::to_string(r) + " " + InBrackets(users[r - 1].key);
}

std::string EntryText(const EntryView& entry) {
  return IndexName(entry.file) + " entry " + std::to_string(entry.position) + " " +
         InBrackets(entry.key);
}

// The first live record of each name, by open addressing over the record numbers.
class LiveNames {
 public:
  explicit LiveNames(const std::vector<UserView>& users) : users_(users) {
    std::size_t size = 16;
    while (size < users.size() * 2) size *= 2;
    slots_.assign(size, 0);
  }
  // Files r under key unless a record holds that name already; gives that record, or 0.
  std::uint32_t File(const Key& key, std::uint32_t r) {
    std::uint32_t& slot = slots_[At(key)];
    if (slot != 0) return slot;
    slot = r;
    return 0;
  }
  // The first live record holding key, or 0.
  std::uint32_t Find(const Key& key) const { return slots_[At(key)]; }

 private:
  // The slot holding key's record, or the empty one where it would go.
  std::size_t At(const Key& key) const {
    std::uint64_t hash = 1469598103934665603ull;
    for (const std::uint8_t c : key) hash = (hash ^ c) * 1099511628211ull;
    for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      const std::uint32_t r = slots_[at];
      if (r == 0 || users_[r - 1].key == key) return at;
    }
  }

  const std::vector<UserView>& users_;
  std::vector<std::uint32_t> slots_;
};

// The number of whole blocks after the header's table, or nullopt when the header is too short
// or unsound to say. A partial last block is a finding, but the whole ones are still checked.
std::optional<std::uint64_t> WholeInfoBlocks(const BoardCheckInput& input,
                                             std::vector<std::string>& findings) {
  const std::span<const std::uint8_t> header = input.info_header;
  if (input.info_size < common::kInfoHeaderSize || header.size() < common::kInfoHeaderSize) {
    findings.push_back("user information file: " + std::to_string(input.info_size) +
                       " bytes, shorter than its 16-byte header");
    return std::nullopt;
  }
  const std::uint64_t entries = common::ReadLe16(header, common::info_offset::EntryCount);
  const std::uint64_t block = common::ReadLe32(header, common::info_offset::BlockSize);
  const std::uint64_t start = common::kInfoHeaderSize + entries * common::kInfoEntrySize;
  if (input.info_size < start) {
    findings.push_back("user information file: " + std::to_string(input.info_size) +
                       " bytes, cut inside its table of " + std::to_string(entries) + " entries");
    return std::nullopt;
  }
  if (block < common::kUserNameWidth || block > kMaxInfoBlockSize) {
    findings.push_back("user information file: its header gives a block size of " +
                       std::to_string(block) + " bytes (25 to 1048576 expected)");
    return std::nullopt;
  }
  const std::uint64_t whole = (input.info_size - start) / block;
  if (const std::uint64_t rest = (input.info_size - start) % block; rest != 0) {
    findings.push_back("user information file: " + std::to_string(whole) + " whole blocks of " +
                       std::to_string(block) + " bytes, then " + std::to_string(rest) +
                       " bytes of a partial block");
  }
  return whole;
}

// Who names each block: a table for the numbers a board of this size uses, a map beyond.
class BlockHolders {
 public:
  BlockHolders(std::uint64_t whole, std::size_t users)
      : near_(std::min<std::uint64_t>(whole, users * 2 + 16) + 1, 0) {}
  // The first record naming block k, 0 while there is none.
  std::uint32_t& Of(std::uint32_t k) { return k < near_.size() ? near_[k] : far_[k]; }

 private:
  std::vector<std::uint32_t> near_;
  std::map<std::uint32_t, std::uint32_t> far_;
};

// Each record names a block of its own inside the file.
void CheckBlocksNamed(const std::vector<UserView>& users, std::uint64_t whole,
                      std::vector<std::string>& findings) {
  BlockHolders holders(whole, users.size());
  for (std::uint32_t r = 1; r <= users.size(); ++r) {
    const std::uint32_t k = users[r - 1].block;
    if (k == 0) {
      findings.push_back("USERS " + RecordText(r, users) + " names no information block (0)");
      continue;
    }
    if (k > whole) {
      findings.push_back("USERS " + RecordText(r, users) + " names information block " +
                         std::to_string(k) + ", past the file's " + std::to_string(whole) +
                         " whole blocks");
    }
    std::uint32_t& first = holders.Of(k);
    if (first == 0) {
      first = r;
    } else {
      findings.push_back("USERS " + RecordText(first, users) + " and " + RecordText(r, users) +
                         " name the same information block " + std::to_string(k));
    }
  }
}

// The user information file's own layout, then the blocks the records name in it.
void CheckInfo(const BoardCheckInput& input, const std::vector<UserView>& users,
               std::vector<std::string>& findings) {
  if (const std::optional<std::uint64_t> whole = WholeInfoBlocks(input, findings)) {
    CheckBlocksNamed(users, *whole, findings);
  }
}

// Each record's name key, block and whether it is live; a partial last record and a live record
// without a name are findings.
std::vector<UserView> ReadUsers(const BoardCheckInput& input, std::vector<std::string>& findings) {
  const std::size_t count = input.users.size() / common::kUsersRecordSize;
  if (const std::size_t rest = input.users.size() % common::kUsersRecordSize; rest != 0) {
    findings.push_back("USERS: " + std::to_string(count) + " whole 400-byte records, then " +
                       std::to_string(rest) + " bytes of a partial record " +
                       std::to_string(count + 1));
  }
  std::vector<UserView> users(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::span<const std::uint8_t> record =
        input.users.subspan(i * common::kUsersRecordSize, common::kUsersRecordSize);
    users[i].key = KeyOf(record.subspan(common::users_offset::UserName, common::kUserNameWidth));
    users[i].block = common::ReadLe32(record, common::users_offset::InfoRecord);
    users[i].live = record[common::users_offset::DeleteFlag] != 'Y';
    if (users[i].live && NoName(users[i].key)) {
      findings.push_back("USERS record " + std::to_string(i + 1) +
                         " has no name: nobody can log in as it");
    }
  }
  return users;
}

// Every entry of every file, in order, with the files' own faults (missing, partial, out of
// order); an entry that names its own record's user in the file of its first letter files that
// user.
std::vector<EntryView> ReadEntries(const BoardCheckInput& input, std::vector<UserView>& users,
                                   std::vector<std::string>& findings) {
  std::vector<EntryView> entries;
  std::size_t all_entries = 0;
  for (const auto& bytes : input.index) all_entries += bytes.size() / common::kIndexEntrySize;
  entries.reserve(all_entries);
  for (int f = 0; f < kIndexFileCount; ++f) {
    if (input.index_missing[static_cast<std::size_t>(f)]) {
      findings.push_back(IndexName(f) + " is missing: TALVORN refuses the board");
      continue;
    }
    const std::span<const std::uint8_t> bytes = input.index[static_cast<std::size_t>(f)];
    const std::size_t n = bytes.size() / common::kIndexEntrySize;
    if (const std::size_t rest = bytes.size() % common::kIndexEntrySize; rest != 0) {
      findings.push_back(IndexName(f) + ": " + std::to_string(n) + " whole 27-byte entries, then " +
                         std::to_string(rest) + " bytes of a partial entry");
    }
    std::span<const std::uint8_t> previous;
    for (std::size_t i = 0; i < n; ++i) {
      const std::span<const std::uint8_t> entry =
          bytes.subspan(i * common::kIndexEntrySize, common::kIndexEntrySize);
      const std::span<const std::uint8_t> name =
          entry.subspan(common::index_offset::Name, common::kUserNameWidth);
      EntryView view{f, i + 1, common::ReadLe16(entry, common::index_offset::RecordNumber),
                     KeyOf(name)};
      if (!previous.empty() && std::lexicographical_compare(name.begin(), name.end(),
                                                            previous.begin(), previous.end())) {
        findings.push_back(
            IndexName(f) + " is out of order at entry " + std::to_string(view.position) + " " +
            InBrackets(view.key) + ", after entry " + std::to_string(i) + " " +
            InBrackets(KeyOf(previous)) + ": lookups stop before the names after it");
      }
      previous = name;
      if (view.record >= 1 && view.record <= users.size() &&
          users[view.record - 1].key == view.key && FileOf(view.key) == f) {
        users[view.record - 1].filed = true;
      }
      entries.push_back(view);
    }
  }
  return entries;
}

// Entries outside USERS, entries whose record holds another name (alias or stale), entries in
// another letter's file.
void CheckEntries(const std::vector<EntryView>& entries, const std::vector<UserView>& users,
                  const LiveNames& live, std::vector<std::string>& findings) {
  for (const EntryView& entry : entries) {
    if (entry.record < 1 || entry.record > users.size()) {
      findings.push_back(EntryText(entry) + " points at record " + std::to_string(entry.record) +
                         ", outside USERS's " + std::to_string(users.size()) + " records");
      continue;
    }
    const UserView& holder = users[entry.record - 1];
    if (holder.key != entry.key) {
      std::string likely;
      if (const std::uint32_t other = live.Find(entry.key); other != 0) {
        likely = "likely a stale entry: " + RecordText(other, users) + " holds that name";
      } else if (holder.filed) {
        likely = "likely an alias of that user, who is filed under the own name too";
      } else {
        likely = "likely a stale entry: the record is not filed under its own name";
      }
      findings.push_back(EntryText(entry) + " points at " + RecordText(entry.record, users) + ", " +
                         likely);
      continue;
    }
    if (FileOf(entry.key) != entry.file) {
      findings.push_back(EntryText(entry) + " belongs in " + IndexName(FileOf(entry.key)) +
                         ": the lookup never finds it here");
    }
  }
}

using Duplicates = std::map<std::uint32_t, std::vector<std::uint32_t>>;  // first -> the others

// Files every live name under its first record; gives the records that repeat a name.
Duplicates FileLiveNames(const std::vector<UserView>& users, LiveNames& live) {
  Duplicates duplicates;
  for (std::uint32_t r = 1; r <= users.size(); ++r) {
    if (!users[r - 1].live) continue;
    if (const std::uint32_t first = live.File(users[r - 1].key, r); first != 0) {
      duplicates[first].push_back(r);
    }
  }
  return duplicates;
}

// Live users no index file finds, then live users who share a name.
void CheckUsersFiled(const std::vector<UserView>& users, const Duplicates& duplicates,
                     std::vector<std::string>& findings) {
  for (std::uint32_t r = 1; r <= users.size(); ++r) {
    const UserView& user = users[r - 1];
    if (!user.live || user.filed) continue;
    findings.push_back("USERS " + RecordText(r, users) + " is not filed in " +
                       IndexName(FileOf(user.key)) + ": nobody can find that user by name");
  }
  for (const auto& [first, others] : duplicates) {
    std::string list = std::to_string(first);
    for (const std::uint32_t r : others) list += ", " + std::to_string(r);
    const Key& key = users[first - 1].key;
    findings.push_back("USERS records " + list + " hold the same " +
                       (NoName(key) ? std::string("empty name") : "name " + Shown(key)));
  }
}

}  // namespace

std::vector<std::string> CheckBoard(const BoardCheckInput& input) {
  std::vector<std::string> findings;
  std::vector<UserView> users = ReadUsers(input, findings);
  CheckInfo(input, users, findings);
  const std::vector<EntryView> entries = ReadEntries(input, users, findings);
  LiveNames live(users);
  const Duplicates duplicates = FileLiveNames(users, live);
  CheckEntries(entries, users, live, findings);
  CheckUsersFiled(users, duplicates, findings);
  if (input.journal_pending) {
    findings.push_back(
        "TALVORN.JNL is pending: a TALVORN run was interrupted; the next talvorn run settles it "
        "before it reads the board (--check leaves it as it is)");
  }
  return findings;
}

std::string BoardCheckReport(const std::vector<std::string>& checked,
                             const std::vector<std::string>& findings) {
  std::string text = "TALVORN board check: read only, no lock taken (the board may be in use)\n";
  for (const std::string& line : checked) text += "checked: " + line + "\n";
  for (const std::string& finding : findings) text += "FAULT: " + finding + "\n";
  text += findings.empty()
              ? std::string("The board is sound.\n")
              : std::to_string(findings.size()) + (findings.size() == 1 ? " fault" : " faults") +
                    ": the board is not sound.\n";
  return text;
}

}  // namespace pcboard
