// The reference operations, one file copy per addition and one scan per lookup.
#include "import/per_user_reference.h"

#include <algorithm>

#include "common/little_endian.h"
#include "common/textfields.h"

namespace talvorn::testing {
namespace {

// Works straight on the byte arrays in bytes_, recomputing counts and block positions from them on
// each call. AddUser has helpers build three complete new files and stores them once all are
// ready. ReadUserRecord and WriteUserRecord keep the record number in last_, which MarkDeleted
// uses as its target. The arithmetic relies on files that would pass PcboardImage::Check, for
// instance a block size above zero.
std::string Trimmed(std::span<const std::uint8_t> field) { return common::FieldToText(field); }

// The index file a name is filed in, by its first character.
std::vector<std::uint8_t>& IndexFileOf(pcboard::PcboardBytes& bytes, std::uint8_t first_char) {
  // Returns a reference into bytes, which lets AddUser replace the file through it.
  return bytes.index[static_cast<std::size_t>(pcboard::IndexLetter(first_char) - 'A')];
}

// Where the user information file's blocks begin: after the header and its entry table.
std::size_t InfoBlocksStart(const std::vector<std::uint8_t>& info) {
  const std::size_t entries = common::ReadLe16(info, common::info_offset::EntryCount);
  return common::kInfoHeaderSize + entries * common::kInfoEntrySize;
}

// The division rounds down, leaving out a partial block: 60 bytes after the table with blocks of
// 25 give 2.
std::size_t WholeInfoBlocks(const std::vector<std::uint8_t>& info) {
  const std::size_t block = common::ReadLe32(info, common::info_offset::BlockSize);
  return (info.size() - InfoBlocksStart(info)) / block;
}

// The user information file, copied: header, table, every whole block (a partial one at the end
// is dropped), then a new block holding only the record's name.
std::vector<std::uint8_t> InfoWithNewBlock(const std::vector<std::uint8_t>& info,
                                           const pcboard::UserRecord& record) {
  const std::size_t block = common::ReadLe32(info, common::info_offset::BlockSize);
  const std::size_t start = InfoBlocksStart(info);
  const std::size_t whole = WholeInfoBlocks(info);
  std::vector<std::uint8_t> new_info(info.begin(), info.begin() + start);
  for (std::size_t k = 0; k < whole; ++k) {
    // Copying by block number, not up to the end of the file, is what leaves the partial tail
    // behind.
    new_info.insert(new_info.end(), info.begin() + start + k * block,
                    info.begin() + start + (k + 1) * block);
  }
  // The zeros fill the block behind the name. The image has to produce the same bytes from its
  // queued name and padding length.
  std::vector<std::uint8_t> new_block(block, 0);
  std::copy_n(record.begin(), common::kUserNameWidth, new_block.begin());
  new_info.insert(new_info.end(), new_block.begin(), new_block.end());
  return new_info;
}

// USERS, copied, with the new record at its end.
std::vector<std::uint8_t> UsersWithNewRecord(const std::vector<std::uint8_t>& users,
                                             const pcboard::UserRecord& record) {
  std::vector<std::uint8_t> new_users(users);
  new_users.insert(new_users.end(), record.begin(), record.end());
  return new_users;
}

// The index file, copied, the new entry before the first greater name.
std::vector<std::uint8_t> IndexWithNewEntry(const std::vector<std::uint8_t>& file, std::uint16_t r,
                                            const pcboard::UserRecord& record) {
  // Equal names do not count as greater, so a new entry lands behind existing ones of the same
  // name: AL 3, ZED 1 plus AL 5 becomes AL 3, AL 5, ZED 1. The flag keeps the entry from being put
  // in again before later greater names.
  std::vector<std::uint8_t> new_file;
  bool written = false;
  auto put_new = [&] {
    common::AppendLe16(new_file, r);
    new_file.insert(new_file.end(), record.begin(), record.begin() + common::kUserNameWidth);
    written = true;
  };
  for (std::size_t at = 0; at < file.size(); at += common::kIndexEntrySize) {
    // The offset of 2 skips the entry's record number, so names alone decide the order. Bytes
    // compare as unsigned values, which sorts 0x84 after Z.
    const bool greater = std::lexicographical_compare(
        record.begin(), record.begin() + common::kUserNameWidth, file.begin() + at + 2,
        file.begin() + at + common::kIndexEntrySize);
    if (!written && greater) put_new();
    new_file.insert(new_file.end(), file.begin() + at, file.begin() + at + common::kIndexEntrySize);
  }
  // Reached for an empty file, or when no entry has a greater name.
  if (!written) put_new();
  return new_file;
}

}  // namespace

// Takes one-based numbers from 1 to UserCount() and makes r the target of a following MarkDeleted.
pcboard::UserRecord ReferenceUserFiles::ReadUserRecord(std::uint32_t r) {
  pcboard::UserRecord record;
  std::copy_n(bytes_.users.begin() + (r - 1) * common::kUsersRecordSize, common::kUsersRecordSize,
              record.begin());
  last_ = r;
  return record;
}

void ReferenceUserFiles::WriteUserRecord(std::uint32_t r, const pcboard::UserRecord& record) {
  std::copy(record.begin(), record.end(),
            bytes_.users.begin() + (r - 1) * common::kUsersRecordSize);
  last_ = r;
}

// Scans in file order and gives up once the key sorts before the last entry that held. This makes
// the result depend on the order of a disturbed index: looking for AL after a valid ALBERTINE
// entry finds nothing, even if AL follows. The image's lookup has to agree in such cases too.
std::optional<std::uint32_t> ReferenceUserFiles::FindUser(std::string_view key) {
  const std::vector<std::uint8_t>& file = IndexFileOf(bytes_, static_cast<std::uint8_t>(key[0]));
  const std::uint32_t count =
      static_cast<std::uint32_t>(bytes_.users.size() / common::kUsersRecordSize);
  // Blanks stand for the name before the first entry, so a key that sorts below a blank name stops
  // the scan at once.
  std::string previous(25, ' ');
  std::optional<std::uint32_t> result;
  std::size_t at = 0;
  while (at < file.size() && !result) {
    if (pcboard::TextLess(key,
                          std::span(reinterpret_cast<const std::uint8_t*>(previous.data()), 25)))
      break;
    const std::uint16_t record = common::ReadLe16(file, at);
    const std::span<const std::uint8_t> name(&file[at + 2], 25);
    at += common::kIndexEntrySize;
    // A number of 0 or one past the end of USERS would index outside the array below. Skipping it
    // here leaves previous unchanged, so a stale entry cannot end the scan.
    if (record < 1 || record > count) continue;
    const std::span<const std::uint8_t> stored(
        &bytes_.users[(record - 1) * common::kUsersRecordSize], 25);
    // An entry whose record now carries another name is skipped as well, again before it can
    // become previous.
    if (common::UpperCase(Trimmed(stored)) != Trimmed(name)) continue;
    previous.assign(name.begin(), name.end());
    // The first match ends the loop, so among several valid entries for one name the earliest in
    // the file wins.
    if (Trimmed(name) == key) result = record;
  }
  return result;
}

pcboard::AddResult ReferenceUserFiles::AddUser(pcboard::UserRecord record) {
  const std::uint32_t r = UserCount() + 1;
  // A full USERS is reported before any file is touched.
  if (r > pcboard::kMaxUsersRecords) return pcboard::AddUsersFull;
  pcboard::SetUserName(record, common::UpperCase(pcboard::UserNameText(record)));
  // The new block follows the last whole one, and the record names it.
  const std::uint32_t block = static_cast<std::uint32_t>(WholeInfoBlocks(bytes_.info) + 1);
  std::vector<std::uint8_t> new_info = InfoWithNewBlock(bytes_.info, record);
  // Must come before UsersWithNewRecord copies the record, or the appended copy would lack its
  // block number. The number was taken from the old information file: with 5 whole blocks it is 6.
  common::WriteLe32(record, common::users_offset::InfoRecord, block);
  std::vector<std::uint8_t> new_users = UsersWithNewRecord(bytes_.users, record);
  // Chosen by the first byte of the upper-cased name. The reference stays valid while the other
  // two files are replaced below.
  std::vector<std::uint8_t>& file = IndexFileOf(bytes_, record[0]);
  std::vector<std::uint8_t> new_file =
      IndexWithNewEntry(file, static_cast<std::uint16_t>(r), record);

  bytes_.info = std::move(new_info);
  bytes_.users = std::move(new_users);
  file = std::move(new_file);
  return pcboard::AddDone;
}

// The target is last_, so the record passed in must be the one most recently read or written.
void ReferenceUserFiles::MarkDeleted(pcboard::UserRecord& record) {
  record[common::users_offset::DeleteFlag] = 'Y';
  WriteUserRecord(last_, record);
}

}  // namespace talvorn::testing
