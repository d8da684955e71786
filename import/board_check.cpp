// The board check. Every file is looked at once, from bytes already read; names are compared the
// way the lookup compares them (the stored name upper-cased, trailing blanks removed).
#include "import/board_check.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/little_endian.h"
#include "common/textfields.h"
#include "import/name_index.h"
#include "platform/cp437.h"

namespace talvorn {
namespace {

// Blocks over this are a damaged header: the same limit as the loader's.
constexpr std::uint64_t kMaxInfoBlockSize = 1u << 20;

// A 25-byte field with "John Smith" and 15 blanks gives "JOHN SMITH"; an all-blank field gives the
// empty key, which callers must test for before they look at key[0].
std::string Key(std::span<const std::uint8_t> name) {
  std::string text(name.begin(), name.end());
  return common::UpperCase(TrimTrailingBlanks(text));
}

// For the text of findings only: keys are compared as CP437 bytes, before this conversion.
std::string Shown(const std::string& name) { return platform::Cp437TextToUtf8(name); }

std::string IndexName(int file) { return std::string("PCBNDX.") + static_cast<char>('A' + file); }

// Record r is kept at users[r - 1]. Deleted records keep their key too, because index entries may
// still point at them.
struct UserView {
  std::string key;  // upper-cased, trailing blanks removed
  std::uint32_t block = 0;
  bool live = false;  // a name and no delete mark
};

// The record number is kept as the entry stores it, so it can be 0 or past the end of USERS and
// must be range-checked before it selects a user.
struct EntryView {
  int file = 0;
  std::size_t position = 0;  // from 1
  std::uint16_t record = 0;
  std::string key;
};

// Needs r from 1 to users.size(), since it reads users[r - 1].
std::string RecordText(std::uint32_t r, const std::vector<UserView>& users) {
  return "record " + std::to_string(r) + " (" + Shown(users[r - 1].key) + ")";
}

std::string EntryText(const EntryView& entry) {
  return IndexName(entry.file) + " entry " + std::to_string(entry.position) + " (" +
         Shown(entry.key) + ")";
}

// A bad header, table or block size ends this check, because the block count is worked out from
// them. A partial last block is only reported, and the users are still compared with the whole
// blocks.
void CheckInfo(const BoardCheckInput& input, const std::vector<UserView>& users,
               std::vector<std::string>& findings) {
  const std::span<const std::uint8_t> header = input.info_header;
  // The file's size and the header bytes arrive separately, so both must cover the header before
  // its fields are read.
  if (input.info_size < common::kInfoHeaderSize || header.size() < common::kInfoHeaderSize) {
    findings.push_back("user information file: " + std::to_string(input.info_size) +
                       " bytes, shorter than its 16-byte header");
    return;
  }
  const std::uint64_t entries = common::ReadLe16(header, common::info_offset::EntryCount);
  const std::uint64_t block = common::ReadLe32(header, common::info_offset::BlockSize);
  const std::uint64_t start = common::kInfoHeaderSize + entries * common::kInfoEntrySize;
  if (input.info_size < start) {
    findings.push_back("user information file: " + std::to_string(input.info_size) +
                       " bytes, cut inside its table of " + std::to_string(entries) + " entries");
    return;
  }
  // The lower bound also keeps a block size of 0 out of the division below.
  if (block < common::kUserNameWidth || block > kMaxInfoBlockSize) {
    findings.push_back("user information file: its header gives a block size of " +
                       std::to_string(block) + " bytes (25 to 1048576 expected)");
    return;
  }
  // With 1000 bytes after the table and blocks of 300, there are 3 whole blocks and a rest of 100.
  const std::uint64_t whole = (input.info_size - start) / block;
  if (const std::uint64_t rest = (input.info_size - start) % block; rest != 0) {
    findings.push_back("user information file: " + std::to_string(whole) + " whole blocks of " +
                       std::to_string(block) + " bytes, then " + std::to_string(rest) +
                       " bytes of a partial block");
  }
  std::map<std::uint32_t, std::uint32_t> first_holder;  // block -> record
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
    // The first record to name a block stays its holder, so records 2, 5 and 9 on one block give
    // the pairs 2 and 5, then 2 and 9. Blocks past the end are entered as well, and deleted
    // records take part like live ones.
    const auto [at, fresh] = first_holder.emplace(k, r);
    if (!fresh) {
      findings.push_back("USERS " + RecordText(at->second, users) + " and " + RecordText(r, users) +
                         " name the same information block " + std::to_string(k));
    }
  }
}

}  // namespace

// Collects findings instead of stopping at the first: USERS is turned into views, the information
// file is checked against them, then the index entries are read and compared with USERS in both
// directions. An empty result means that no check found anything.
std::vector<std::string> CheckBoard(const BoardCheckInput& input) {
  std::vector<std::string> findings;
  const std::size_t count = input.users.size() / common::kUsersRecordSize;
  // 1000 bytes give 2 whole records and 200 bytes of a partial record 3, which takes no part in
  // the later checks.
  if (const std::size_t rest = input.users.size() % common::kUsersRecordSize; rest != 0) {
    findings.push_back("USERS: " + std::to_string(count) + " whole 400-byte records, then " +
                       std::to_string(rest) + " bytes of a partial record " +
                       std::to_string(count + 1));
  }
  std::vector<UserView> users(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::span<const std::uint8_t> record =
        input.users.subspan(i * common::kUsersRecordSize, common::kUsersRecordSize);
    users[i].key = Key(record.subspan(common::users_offset::UserName, common::kUserNameWidth));
    users[i].block = common::ReadLe32(record, common::users_offset::InfoRecord);
    users[i].live = !users[i].key.empty() && record[common::users_offset::DeleteFlag] != 'Y';
  }
  CheckInfo(input, users, findings);

  // Every entry of every file, then what each says about USERS.
  std::vector<EntryView> entries;
  for (int f = 0; f < kIndexFileCount; ++f) {
    // A missing file adds no entries, so each live user whose name belongs in it is reported again
    // below as not filed.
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
                     Key(name)};
      // Order is judged on the raw name bytes, not on the upper-cased key, and equal neighbours
      // pass. Each entry is compared with the one just before it, so AB, AD, AC, AE gives one
      // finding, at AC.
      if (!previous.empty() && std::lexicographical_compare(name.begin(), name.end(),
                                                            previous.begin(), previous.end())) {
        findings.push_back(IndexName(f) + " is out of order at entry " +
                           std::to_string(view.position) + " (" + Shown(view.key) +
                           "), after entry " + std::to_string(i) + " (" + Shown(Key(previous)) +
                           "): lookups stop before the names after it");
      }
      previous = name;
      entries.push_back(std::move(view));
    }
  }

  // Who is filed where: (record, name) pairs that hold, and the live records by name.
  std::set<std::pair<std::uint32_t, std::string>> filed;
  // Records are added in rising order, so front() is the lowest record number that holds the name.
  std::map<std::string, std::vector<std::uint32_t>> live_by_name;
  for (std::uint32_t r = 1; r <= count; ++r) {
    if (users[r - 1].live) live_by_name[users[r - 1].key].push_back(r);
  }
  // This pass must finish before the next one starts, which asks whether a record is filed under
  // its own name, perhaps by an entry in a later file. An entry counts only in the file its first
  // letter leads to. The range test comes before users[] is read, and the empty test before
  // key[0].
  for (const EntryView& entry : entries) {
    if (entry.record >= 1 && entry.record <= count && users[entry.record - 1].key == entry.key &&
        !entry.key.empty() &&
        IndexLetter(static_cast<std::uint8_t>(entry.key[0])) - 'A' == entry.file) {
      filed.emplace(entry.record, entry.key);
    }
  }
  for (const EntryView& entry : entries) {
    if (entry.record < 1 || entry.record > count) {
      findings.push_back(EntryText(entry) + " points at record " + std::to_string(entry.record) +
                         ", outside USERS's " + std::to_string(count) + " records");
      continue;
    }
    const std::string& holder = users[entry.record - 1].key;
    // The guess goes from the strongest sign to the weakest. Take an entry JOHNNY that points at
    // record 4, JOHN SMITH: if live record 7 is named JOHNNY, the entry is likely stale; if not,
    // and record 4 is filed as JOHN SMITH, it is likely an alias; otherwise it is likely stale.
    if (holder != entry.key) {
      std::string likely;
      const auto other = live_by_name.find(entry.key);
      if (other != live_by_name.end()) {
        likely = "likely a stale entry: " + RecordText(other->second.front(), users) +
                 " holds that name";
      } else if (filed.count({entry.record, holder}) != 0) {
        likely = "likely an alias of that user, who is filed under the own name too";
      } else {
        likely = "likely a stale entry: the record is not filed under its own name";
      }
      findings.push_back(EntryText(entry) + " points at " + RecordText(entry.record, users) + ", " +
                         likely);
      continue;
    }
    // The name matches here but the file is wrong. Such an entry was not counted as filing, so a
    // live user with no other entry is also reported below.
    if (!entry.key.empty() &&
        IndexLetter(static_cast<std::uint8_t>(entry.key[0])) - 'A' != entry.file) {
      findings.push_back(EntryText(entry) + " belongs in " +
                         IndexName(IndexLetter(static_cast<std::uint8_t>(entry.key[0])) - 'A') +
                         ": the lookup never finds it here");
    }
  }
  for (std::uint32_t r = 1; r <= count; ++r) {
    const UserView& user = users[r - 1];
    // Deleted and nameless records need no entry. A live record has a non-empty key, so key[0]
    // below exists.
    if (!user.live || filed.count({r, user.key}) != 0) continue;
    findings.push_back("USERS " + RecordText(r, users) + " is not filed in " +
                       IndexName(IndexLetter(static_cast<std::uint8_t>(user.key[0])) - 'A') +
                       ": nobody can find that user by name");
  }
  // One finding covers the whole group, such as "3, 7, 12". Deleted records were never listed, so
  // reusing a deleted user's name is no fault.
  for (const auto& [name, records] : live_by_name) {
    if (records.size() < 2) continue;
    std::string list;
    for (const std::uint32_t r : records) list += (list.empty() ? "" : ", ") + std::to_string(r);
    findings.push_back("USERS records " + list + " all hold the name " + Shown(name));
  }
  // A pending journal counts as a finding of its own, so the report calls the board not sound even
  // when its files agree.
  if (input.journal_pending) {
    findings.push_back(
        "TALVORN.JNL is pending: a TALVORN run was interrupted; the next talvorn run rolls the "
        "board back to before it (--check leaves it as it is)");
  }
  return findings;
}

// The verdict rests on the findings alone; the checked lines are only printed. One finding ends
// the text with "1 fault: the board is not sound."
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

}  // namespace talvorn
