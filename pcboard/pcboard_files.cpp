// The in-memory user files: the load checks, and each operation of the merge rules done on the
// image with the result the file-by-file procedure gives.
#include "pcboard/pcboard_files.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "common/little_endian.h"
#include "common/textfields.h"

namespace pcboard {
namespace {

// The block area begins after the fixed header and a table whose length comes from a 16-bit entry
// count. The caller must have made sure that the header is whole; Check tests its length first.
std::uint64_t InfoBlocksStart(std::span<const std::uint8_t> header) {
  return common::kInfoHeaderSize +
         std::uint64_t{common::ReadLe16(header, common::info_offset::EntryCount)} *
             common::kInfoEntrySize;
}

// A user block holds PCBoard's add-on areas: a few kilobytes on any real board. A header that
// names more is damaged, and taking it at its word would make each added user cost that much.
constexpr std::uint32_t kMaxInfoBlockSize = 1u << 20;

// The announced user count is outside input: room is reserved for at most this much, and an
// import beyond it grows the image as it goes.
constexpr std::uint64_t kMaxReservedBytes = std::uint64_t{32} << 20;

// Only blanks at the end are cut: "A B  " gives 3, and a field of blanks gives 0.
std::size_t TrimmedLength(std::span<const std::uint8_t> field) {
  std::size_t n = field.size();
  while (n > 0 && field[n - 1] == ' ') --n;
  return n;
}

// USERS in memory (tests, the reference procedure's bytes).
class UsersBytes : public UsersSource {
 public:
  explicit UsersBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
    assert(offset + bytes.size() <= bytes_.size());
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), bytes.size(), bytes.begin());
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A short information file leaves a short info_header here, which Check then reports. index_source
// stays null, so IndexSize takes its sizes from the copied vectors.
BoardHead HeadOf(const PcboardBytes& bytes, UsersSource* source) {
  BoardHead head;
  head.users_size = bytes.users.size();
  const UsersSummary summary = SummarizeUsers(bytes.users);
  head.highest_info_record = summary.highest_info_record;
  head.live_users = summary.live_users;
  head.source = source;
  head.info_header.assign(bytes.info.begin(),
                          bytes.info.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                   bytes.info.size(), common::kInfoHeaderSize)));
  head.info_size = bytes.info.size();
  head.index = bytes.index;
  return head;
}

// An index file's change: one write from its first changed byte to its end, the bytes kept in
// `storage`.
change::FileChange IndexChange(std::uint32_t role, const NameIndexFile& index,
                               std::deque<std::vector<std::uint8_t>>& storage) {
  // The writes hold spans into `storage`. A deque keeps its elements in place when more are
  // appended, so spans made for earlier files stay valid.
  const std::span<const std::uint8_t> old_bytes = index.loaded_bytes();
  std::vector<std::uint8_t>& bytes = storage.emplace_back(index.Bytes());
  // An insertion shifts all that follows it, so everything from the first difference on is
  // rewritten. With three 27-byte entries and a new one put before the third, the first 54 bytes
  // are the same and the write starts there or a little later.
  const std::size_t same = static_cast<std::size_t>(
      std::mismatch(old_bytes.begin(), old_bytes.end(), bytes.begin(), bytes.end()).first -
      old_bytes.begin());
  change::FileChange change{role, old_bytes.size(), bytes.size(), {}};
  if (same < bytes.size()) change.writes.push_back({same, std::span(bytes).subspan(same), 0});
  return change;
}

}  // namespace

UsersSummary SummarizeUsers(std::span<const std::uint8_t> users) {
  // One pass: USERS is the largest file a run reads, and its pages are what the pass costs.
  UsersSummary summary;
  // A partial record at the end is left out: of 1000 bytes the records at 0 and 400 are read and
  // the last 200 bytes are not. Check refuses such a file by its size.
  for (std::size_t at = 0; at + common::kUsersRecordSize <= users.size();
       at += common::kUsersRecordSize) {
    summary.highest_info_record =
        std::max(summary.highest_info_record,
                 common::ReadLe32(users, at + common::users_offset::InfoRecord));
    // Just 'Y' marks a deletion; a record with any other value in the flag counts as live.
    summary.live_users += users[at + common::users_offset::DeleteFlag] != 'Y' ? 1 : 0;
  }
  return summary;
}

LoadProblem PcboardImage::Check(const PcboardBytes& bytes) { return Check(HeadOf(bytes, nullptr)); }

// The order matters: the header's length is tested before its fields are read, and the file size
// and block size before the subtraction and division that use them. The first problem found is the
// one returned.
LoadProblem PcboardImage::Check(const BoardHead& head) {
  if (head.users_size % common::kUsersRecordSize != 0) return {LoadUsersPartial};
  if (head.users_size / common::kUsersRecordSize > kMaxUsersRecords) return {LoadUsersTooMany};
  if (head.info_size < common::kInfoHeaderSize ||
      head.info_header.size() < common::kInfoHeaderSize) {
    return {LoadInfoDamaged};
  }
  const std::uint64_t start = InfoBlocksStart(head.info_header);
  const std::uint32_t block_size =
      common::ReadLe32(head.info_header, common::info_offset::BlockSize);
  // The lower limit leaves room for the name that AddUser puts at the start of a block, and it
  // keeps a block size of zero out of the division below.
  if (head.info_size < start || block_size < common::kUserNameWidth ||
      block_size > kMaxInfoBlockSize) {
    return {LoadInfoDamaged};
  }
  // Blocks are numbered from 1, so the highest number may equal the count. With a start of 100, a
  // size of 1000 and blocks of 200 there are 4 whole blocks and 100 bytes over; a record naming
  // block 5 fails.
  const std::uint64_t whole_blocks = (head.info_size - start) / block_size;
  if (head.highest_info_record > whole_blocks) return {LoadInfoTooShort};
  for (int i = 0; i < kIndexFileCount; ++i) {
    if (head.IndexSize(static_cast<std::size_t>(i)) % common::kIndexEntrySize != 0) {
      return {LoadIndexPartial, static_cast<char>('A' + i)};
    }
  }
  return {LoadOk};
}

PcboardImage::PcboardImage(const PcboardBytes& bytes)
    : PcboardImage(std::make_unique<UsersBytes>(bytes.users), bytes) {}

// The head takes the raw pointer before ownership moves in the body. The object itself stays where
// it is, so source_ remains valid and lives as long as the image.
PcboardImage::PcboardImage(std::unique_ptr<UsersSource> own, const PcboardBytes& bytes)
    : PcboardImage(HeadOf(bytes, own.get())) {
  own_source_ = std::move(own);
}

PcboardImage::PcboardImage(BoardHead head) : source_(head.source) {
  loaded_user_count_ = static_cast<std::uint32_t>(head.users_size / common::kUsersRecordSize);
  info_size_ = head.info_size;
  info_blocks_start_ = InfoBlocksStart(head.info_header);
  info_block_size_ = common::ReadLe32(head.info_header, common::info_offset::BlockSize);
  info_whole_blocks_ = (info_size_ - info_blocks_start_) / info_block_size_;
  index_source_ = head.index_source;
  // With a source set, each index file is left untaken until Index first asks for it.
  if (index_source_ != nullptr) return;
  for (std::size_t i = 0; i < index_.size(); ++i) {
    index_[i] = NameIndexFile(std::move(head.index[i]));
    index_taken_[i] = true;
  }
}

NameIndexFile& PcboardImage::Index(std::size_t i) const {
  if (!index_taken_[i]) {
    index_[i] = NameIndexFile::Viewing(index_source_->IndexFile(i));
    index_taken_[i] = true;
  }
  return index_[i];
}

void PcboardImage::ReserveForAdds(std::uint64_t n) {
  // The inner minimum keeps the subtraction from wrapping below zero. The next limit, 32 MiB of
  // 400-byte records, allows 83886 of them; it bounds the reservation, not the number of users
  // that can be added.
  n = std::min<std::uint64_t>(n, kMaxUsersRecords - std::min(kMaxUsersRecords, user_count()));
  n = std::min<std::uint64_t>(n, kMaxReservedBytes / common::kUsersRecordSize);
  added_.reserve(added_.size() + n * common::kUsersRecordSize);
  added_names_.reserve(n);
}

// Record numbers start at 1 and the caller keeps r in range. With 10 loaded records, r = 12 is the
// second added one, at byte 400 of added_.
void PcboardImage::ReadRecord(std::uint32_t r, UserRecord& record) const {
  if (r > loaded_user_count_) {
    std::copy_n(added_.begin() + static_cast<std::ptrdiff_t>((r - 1 - loaded_user_count_) *
                                                             common::kUsersRecordSize),
                common::kUsersRecordSize, record.begin());
    return;
  }
  // This must come before the cached source record, which keeps the bytes as loaded and would hide
  // a rewrite.
  if (const auto it = rewritten_.find(r); it != rewritten_.end()) {
    record = it->second;
    return;
  }
  if (r != source_record_) {
    // If ReadAt throws, the buffer may be half filled; with the number at 0 the next call reads
    // again instead of using it.
    source_record_ = 0;  // until the read is whole
    source_->ReadAt(std::uint64_t{r - 1} * common::kUsersRecordSize, source_bytes_);
    source_record_ = r;
  }
  record = source_bytes_;
}

UserRecord PcboardImage::ReadUserRecord(std::uint32_t r) {
  assert(r >= 1 && r <= user_count());
  UserRecord record;
  ReadRecord(r, record);
  // MarkDeleted writes to this record number, so a read decides which record a later deletion
  // hits.
  last_record_ = r;
  return record;
}

void PcboardImage::WriteUserRecord(std::uint32_t r, const UserRecord& record) {
  assert(r >= 1 && r <= user_count());
  if (r > loaded_user_count_) {
    std::copy(record.begin(), record.end(),
              added_.begin() + static_cast<std::ptrdiff_t>((r - 1 - loaded_user_count_) *
                                                           common::kUsersRecordSize));
  } else {
    // The last write of a record wins. The map's order by number is what lets UsersChange join
    // neighbouring records.
    rewritten_.insert_or_assign(r, record);
  }
  last_record_ = r;
  users_changed_ = true;
}

// Called back by the index search for each entry it considers. It goes through ReadRecord and not
// ReadUserRecord, so a search does not move last_record_. Record 0 and numbers past the end never
// match, and an added user is found like a loaded one.
bool PcboardImage::Holds(std::uint16_t record, const NameField& name) const {
  if (record < 1 || record > user_count()) return false;
  UserRecord held;
  ReadRecord(record, held);
  const std::span<const std::uint8_t> stored = std::span<const std::uint8_t>(held).subspan(
      common::users_offset::UserName, common::kUserNameWidth);
  const std::size_t length = TrimmedLength(stored);
  if (TrimmedLength(name) != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    // Only the stored name is raised to capitals; the index name is compared as it stands.
    if (common::UpperAscii(stored[i]) != name[i]) return false;
  }
  return true;
}

std::optional<std::uint32_t> PcboardImage::FindUser(std::string_view key) {
  assert(!key.empty() && key.size() <= common::kUserNameWidth);
  // The first character picks the file, so the key must not be empty: "SMITH" gives 'S' - 'A' =
  // 18.
  const int file = IndexLetter(static_cast<std::uint8_t>(key[0])) - 'A';
  const auto found = Index(static_cast<std::size_t>(file)).Find(key, *this);
  if (!found) return std::nullopt;
  return *found;
}

// The record is a copy, so the caller does not see the capitals or the block number set here. A
// full USERS is refused before anything changes. Whether the name is already there is not checked,
// and last_record_ stays as it was.
AddResult PcboardImage::AddUser(UserRecord record) {
  const std::uint32_t r = user_count() + 1;
  if (r > kMaxUsersRecords) return AddUsersFull;
  SetUserName(record, common::UpperCase(UserNameText(record)));
  const NameField name = UserNameField(record);

  // A new block after the last whole one, holding only the name: a partial block at the end of
  // the file is dropped, every other block stays where the records point to it.
  added_names_.push_back(name);
  // The name just pushed is counted: with 4 whole blocks loaded, the first user added gets block
  // 5. The number has to be in the record before its bytes are appended below.
  common::WriteLe32(record, common::users_offset::InfoRecord,
                    static_cast<std::uint32_t>(info_whole_blocks_ + added_names_.size()));
  added_.insert(added_.end(), record.begin(), record.end());
  users_changed_ = true;

  const int file = IndexLetter(name[0]) - 'A';
  Index(static_cast<std::size_t>(file)).Insert(static_cast<std::uint16_t>(r), name);
  index_changed_[static_cast<std::size_t>(file)] = true;
  return AddDone;
}

// A read or write of the same record must come first, since the number is taken from last_record_.
// The whole record is stored, with whatever else the caller changed in it; its index entry stays.
void PcboardImage::MarkDeleted(UserRecord& record) {
  record[common::users_offset::DeleteFlag] = 'Y';
  WriteUserRecord(last_record_, record);
}

change::ChangeSet PcboardImage::Changes() const {
  change::ChangeSet set;
  if (users_changed_) set.files.push_back(UsersChange(set.storage));
  if (!added_names_.empty()) set.files.push_back(InfoChange());
  for (std::size_t i = 0; i < index_.size(); ++i) {
    // Skipping untouched files also keeps index files that were never taken from being loaded
    // here.
    if (!index_changed_[i]) continue;
    set.files.push_back(
        IndexChange(static_cast<std::uint32_t>(change::RoleIndexA + i), index_[i], set.storage));
  }
  return set;
}

change::FileChange PcboardImage::UsersChange(std::deque<std::vector<std::uint8_t>>& storage) const {
  change::FileChange change{change::RoleUsers,
                            std::uint64_t{loaded_user_count_} * common::kUsersRecordSize,
                            std::uint64_t{user_count()} * common::kUsersRecordSize,
                            {}};
  // Runs of rewritten records, one write each; then the appended records.
  for (auto it = rewritten_.begin(); it != rewritten_.end();) {
    // Rewritten records 3, 4 and 7 give two writes: 800 bytes at offset 800 and 400 bytes at
    // offset 2400.
    const std::uint32_t first = it->first;
    std::vector<std::uint8_t>& run = storage.emplace_back();
    for (std::uint32_t next = first; it != rewritten_.end() && it->first == next; ++it, ++next) {
      run.insert(run.end(), it->second.begin(), it->second.end());
    }
    change.writes.push_back({std::uint64_t{first - 1} * common::kUsersRecordSize, run, 0});
  }
  // The appended records are not copied: the write points into added_, so adding a user afterwards
  // can leave it dangling.
  if (!added_.empty()) change.writes.push_back({change.old_size, added_, 0});
  return change;
}

change::FileChange PcboardImage::InfoChange() const {
  // New blocks start where the whole ones end, over any partial block. With a start of 100, blocks
  // of 200 and a size of 1000, that is 900, and one added user makes the new size 1100.
  const std::uint64_t end = info_blocks_start_ + info_whole_blocks_ * info_block_size_;
  change::FileChange change{
      change::RoleInfo, info_size_, end + added_names_.size() * info_block_size_, {}};
  for (std::size_t i = 0; i < added_names_.size(); ++i) {
    // Each write carries just the name; the length of the block's remainder goes along as a count,
    // which Check keeps from falling below zero.
    change.writes.push_back(
        {end + i * info_block_size_, added_names_[i], info_block_size_ - common::kUserNameWidth});
  }
  return change;
}

std::vector<std::uint8_t> PcboardImage::users() const {
  std::vector<std::uint8_t> bytes(std::size_t{loaded_user_count_} * common::kUsersRecordSize);
  // The source still gives the loaded bytes, so the changes are laid over them just as they are
  // handed to the commit.
  source_->ReadAt(0, bytes);
  change::ApplyChanges(Changes(), change::RoleUsers, bytes);
  return bytes;
}

std::vector<std::uint8_t> PcboardImage::InfoAfter(std::vector<std::uint8_t> old_info) const {
  change::ApplyChanges(Changes(), change::RoleInfo, old_info);
  return old_info;
}

}  // namespace pcboard
