// The in-memory user files: the load checks, and each operation of the merge rules done on the
// image with the result the file-by-file procedure gives.
#include "import/pcboard_files.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "common/little_endian.h"
#include "common/textfields.h"

namespace talvorn {
namespace {

std::uint64_t InfoBlocksStart(const std::vector<std::uint8_t>& info) {
  return common::kInfoHeaderSize +
         std::uint64_t{common::ReadLe16(info, common::info_offset::EntryCount)} *
             common::kInfoEntrySize;
}

// A user block holds PCBoard's add-on areas: a few kilobytes on any real board. A header that
// names more is damaged, and taking it at its word would make each added user cost that much.
constexpr std::uint32_t kMaxInfoBlockSize = 1u << 20;

// The announced user count is outside input: room is reserved for at most this much, and an
// import beyond it grows the image as it goes.
constexpr std::uint64_t kMaxReservedBytes = std::uint64_t{256} << 20;

std::uint8_t Upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

std::size_t TrimmedLength(std::span<const std::uint8_t> field) {
  std::size_t n = field.size();
  while (n > 0 && field[n - 1] == ' ') --n;
  return n;
}

}  // namespace

LoadProblem PcboardImage::Check(const PcboardBytes& bytes) {
  if (bytes.users.size() % common::kUsersRecordSize != 0) return {LoadUsersPartial};
  if (bytes.info.size() < common::kInfoHeaderSize) return {LoadInfoDamaged};
  const std::uint64_t start = InfoBlocksStart(bytes.info);
  const std::uint32_t block_size = common::ReadLe32(bytes.info, common::info_offset::BlockSize);
  if (bytes.info.size() < start || block_size < common::kUserNameWidth ||
      block_size > kMaxInfoBlockSize) {
    return {LoadInfoDamaged};
  }
  const std::uint64_t whole_blocks = (bytes.info.size() - start) / block_size;
  std::uint64_t highest = 0;
  for (std::size_t at = 0; at < bytes.users.size(); at += common::kUsersRecordSize) {
    highest = std::max<std::uint64_t>(
        highest, common::ReadLe32(bytes.users, at + common::users_offset::InfoRecord));
  }
  if (highest > whole_blocks) return {LoadInfoTooShort};
  for (int i = 0; i < kIndexFileCount; ++i) {
    if (bytes.index[static_cast<std::size_t>(i)].size() % common::kIndexEntrySize != 0) {
      return {LoadIndexPartial, static_cast<char>('A' + i)};
    }
  }
  return {LoadOk};
}

PcboardImage::PcboardImage(PcboardBytes bytes)
    : users_(std::move(bytes.users)), info_(std::move(bytes.info)) {
  info_blocks_start_ = InfoBlocksStart(info_);
  info_block_size_ = common::ReadLe32(info_, common::info_offset::BlockSize);
  info_whole_blocks_ = (info_.size() - info_blocks_start_) / info_block_size_;
  for (std::size_t i = 0; i < index_.size(); ++i) index_[i] = NameIndexFile(bytes.index[i]);
}

void PcboardImage::ReserveForAdds(std::uint64_t n) {
  n = std::min<std::uint64_t>(n, kMaxUsersRecords);
  n = std::min<std::uint64_t>(n, kMaxReservedBytes / (common::kUsersRecordSize + info_block_size_));
  users_.reserve(users_.size() + n * common::kUsersRecordSize);
  info_.reserve(info_blocks_start_ + (info_whole_blocks_ + n) * info_block_size_);
}

UserRecord PcboardImage::ReadUserRecord(std::uint32_t r) {
  assert(r >= 1 && r <= user_count());
  UserRecord record;
  std::copy_n(users_.begin() + static_cast<std::ptrdiff_t>((r - 1) * common::kUsersRecordSize),
              common::kUsersRecordSize, record.begin());
  last_record_ = r;
  return record;
}

void PcboardImage::WriteUserRecord(std::uint32_t r, const UserRecord& record) {
  assert(r >= 1 && r <= user_count());
  std::copy(record.begin(), record.end(),
            users_.begin() + static_cast<std::ptrdiff_t>((r - 1) * common::kUsersRecordSize));
  last_record_ = r;
  users_changed_ = true;
}

bool PcboardImage::Holds(std::uint16_t record, const NameField& name) const {
  if (record < 1 || record > user_count()) return false;
  const std::span<const std::uint8_t> stored(
      users_.data() + (record - 1) * common::kUsersRecordSize + common::users_offset::UserName,
      common::kUserNameWidth);
  const std::size_t length = TrimmedLength(stored);
  if (TrimmedLength(name) != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (Upper(stored[i]) != name[i]) return false;
  }
  return true;
}

std::optional<std::uint32_t> PcboardImage::FindUser(std::string_view key) {
  assert(!key.empty() && key.size() <= common::kUserNameWidth);
  const int file = IndexLetter(static_cast<std::uint8_t>(key[0])) - 'A';
  const auto found = index_[static_cast<std::size_t>(file)].Find(key, *this);
  if (!found) return std::nullopt;
  return *found;
}

AddResult PcboardImage::AddUser(UserRecord record) {
  const std::uint32_t r = user_count() + 1;
  if (r > kMaxUsersRecords) return AddUsersFull;
  SetUserName(record, common::UpperCase(UserNameText(record)));
  const NameField name = UserNameField(record);

  // A new block after the last whole one, holding only the name: a partial block at the end of
  // the file is dropped, every other block stays where the records point to it.
  info_.resize(info_blocks_start_ + info_whole_blocks_ * info_block_size_);
  info_.resize(info_.size() + info_block_size_, 0);
  std::copy(name.begin(), name.end(),
            info_.begin() + static_cast<std::ptrdiff_t>(info_blocks_start_ +
                                                        info_whole_blocks_ * info_block_size_));
  ++info_whole_blocks_;
  info_changed_ = true;

  common::WriteLe32(record, common::users_offset::InfoRecord,
                    static_cast<std::uint32_t>(info_whole_blocks_));
  users_.insert(users_.end(), record.begin(), record.end());
  users_changed_ = true;

  const int file = IndexLetter(name[0]) - 'A';
  index_[static_cast<std::size_t>(file)].Insert(static_cast<std::uint16_t>(r), name);
  index_changed_[static_cast<std::size_t>(file)] = true;
  return AddDone;
}

void PcboardImage::MarkDeleted(UserRecord& record) {
  record[common::users_offset::DeleteFlag] = 'Y';
  WriteUserRecord(last_record_, record);
}

}  // namespace talvorn
