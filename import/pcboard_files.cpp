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

// Holds USERS and the name indexes in memory, applies the record operations to them and finally
// works out which byte ranges to write. Check has to return LoadOk before an image is built,
// because the constructor divides by the block size and subtracts offsets without testing them.
// ReadUserRecord and WriteUserRecord leave their record number in last_record_, and MarkDeleted
// writes to that record. AddUser extends users_, queues a name for a new information block and
// inserts an index entry; Changes compares all this with the loaded state.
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

// Maps ASCII letters only, so bytes from 0x80 up pass through unchanged whatever the locale.
std::uint8_t Upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// Trailing spaces alone are dropped: " AL  " gives 3, and an all-blank field gives 0.
std::size_t TrimmedLength(std::span<const std::uint8_t> field) {
  std::size_t n = field.size();
  while (n > 0 && field[n - 1] == ' ') --n;
  return n;
}

}  // namespace

// An information file shorter than its header yields a shorter info_header here, which Check then
// reports as LoadInfoDamaged.
BoardHead HeadOf(const PcboardBytes& bytes) {
  BoardHead head;
  head.users = bytes.users;
  head.info_header.assign(bytes.info.begin(),
                          bytes.info.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                   bytes.info.size(), common::kInfoHeaderSize)));
  head.info_size = bytes.info.size();
  head.index = bytes.index;
  return head;
}

// The tests build on each other: whole records come first so that the loop below reads full ones,
// and the header length is settled before any header field is read.
LoadProblem PcboardImage::Check(const BoardHead& head) {
  if (head.users.size() % common::kUsersRecordSize != 0) return {LoadUsersPartial};
  if (head.users.size() / common::kUsersRecordSize > kMaxUsersRecords) return {LoadUsersTooMany};
  if (head.info_size < common::kInfoHeaderSize ||
      head.info_header.size() < common::kInfoHeaderSize) {
    return {LoadInfoDamaged};
  }
  const std::uint64_t start = InfoBlocksStart(head.info_header);
  const std::uint32_t block_size =
      common::ReadLe32(head.info_header, common::info_offset::BlockSize);
  // The sizes are unsigned, so a start past the end would wrap in the subtraction below. The lower
  // limit on block_size also rules out division by zero and keeps the padding computed in Changes
  // from wrapping.
  if (head.info_size < start || block_size < common::kUserNameWidth ||
      block_size > kMaxInfoBlockSize) {
    return {LoadInfoDamaged};
  }
  // With blocks starting at byte 16, blocks of 100 bytes and a file of 266 bytes, this gives 2;
  // the last 50 bytes are a partial block and do not count.
  const std::uint64_t whole_blocks = (head.info_size - start) / block_size;
  std::uint64_t highest = 0;
  for (std::size_t at = 0; at < head.users.size(); at += common::kUsersRecordSize) {
    highest = std::max<std::uint64_t>(
        highest, common::ReadLe32(head.users, at + common::users_offset::InfoRecord));
  }
  // Block numbers count from one, so with 2 whole blocks a record naming 2 passes and one naming 3
  // fails. A record holding 0 does not raise the highest, and an empty USERS passes too.
  if (highest > whole_blocks) return {LoadInfoTooShort};
  for (int i = 0; i < kIndexFileCount; ++i) {
    if (head.index[static_cast<std::size_t>(i)].size() % common::kIndexEntrySize != 0) {
      return {LoadIndexPartial, static_cast<char>('A' + i)};
    }
  }
  return {LoadOk};
}

PcboardImage::PcboardImage(BoardHead head) : users_(std::move(head.users)) {
  // Counts from users_, which the initializer has already filled; later additions raise
  // user_count() but leave this value alone.
  loaded_user_count_ = user_count();
  rewritten_.assign(loaded_user_count_, false);
  info_size_ = head.info_size;
  info_blocks_start_ = InfoBlocksStart(head.info_header);
  info_block_size_ = common::ReadLe32(head.info_header, common::info_offset::BlockSize);
  info_whole_blocks_ = (info_size_ - info_blocks_start_) / info_block_size_;
  for (std::size_t i = 0; i < index_.size(); ++i) {
    // The index has to be built before the next line moves its bytes away. The moved bytes are
    // kept so that Changes can find where the file first differs.
    index_[i] = NameIndexFile(head.index[i]);
    loaded_index_[i] = std::move(head.index[i]);
  }
}

void PcboardImage::ReserveForAdds(std::uint64_t n) {
  // The inner min keeps the unsigned subtraction from wrapping, and a full USERS leaves n at 0.
  n = std::min<std::uint64_t>(n, kMaxUsersRecords - std::min(kMaxUsersRecords, user_count()));
  // 32 MiB divided by 400-byte records allows for 83886 additions at most.
  n = std::min<std::uint64_t>(n, kMaxReservedBytes / common::kUsersRecordSize);
  users_.reserve(users_.size() + n * common::kUsersRecordSize);
  added_names_.reserve(n);
}

// Record numbers start at one, so record 3 begins at byte 800. The caller gets a copy, and edits
// to it reach the image only through a write.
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
  // Appended records have no flag: Changes writes everything past the loaded size anyway,
  // including later edits to those records.
  if (r <= loaded_user_count_) rewritten_[r - 1] = true;
}

// FindUser hands the image to the index as an EntryCheck, and this is the test behind it. An entry
// holds when its number names an existing record whose upper-cased name equals the entry's. The
// entry's own name is compared as it stands, so one with lower-case ASCII letters does not match.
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
  // The cast keeps a first byte such as 0x84 from turning negative where char is signed.
  const int file = IndexLetter(static_cast<std::uint8_t>(key[0])) - 'A';
  const auto found = index_[static_cast<std::size_t>(file)].Find(key, *this);
  if (!found) return std::nullopt;
  return *found;
}

AddResult PcboardImage::AddUser(UserRecord record) {
  const std::uint32_t r = user_count() + 1;
  // Returns before anything is changed. The limit also lets r fit the 16-bit number of an index
  // entry further down.
  if (r > kMaxUsersRecords) return AddUsersFull;
  // The name is put in upper case before it is copied out, so USERS, the new block and the index
  // entry all carry the same spelling.
  SetUserName(record, common::UpperCase(UserNameText(record)));
  const NameField name = UserNameField(record);

  // A new block after the last whole one, holding only the name: a partial block at the end of
  // the file is dropped, every other block stays where the records point to it.
  added_names_.push_back(name);
  // Relies on the name being queued already, since the size then counts it: with 5 whole blocks
  // loaded, the first addition gets block 6 and the second 7. It must also precede the insertion
  // into users_, which copies the record.
  common::WriteLe32(record, common::users_offset::InfoRecord,
                    static_cast<std::uint32_t>(info_whole_blocks_ + added_names_.size()));
  users_.insert(users_.end(), record.begin(), record.end());
  users_changed_ = true;

  const int file = IndexLetter(name[0]) - 'A';
  index_[static_cast<std::size_t>(file)].Insert(static_cast<std::uint16_t>(r), name);
  index_changed_[static_cast<std::size_t>(file)] = true;
  return AddDone;
}

// Writes to the record last read or written, so no other record may be read in between. AddUser
// does not set last_record_, so a new record has to be read before it can be marked.
void PcboardImage::MarkDeleted(UserRecord& record) {
  record[common::users_offset::DeleteFlag] = 'Y';
  WriteUserRecord(last_record_, record);
}

ChangeSet PcboardImage::Changes() const {
  ChangeSet set;
  const std::span<const std::uint8_t> users(users_);
  if (users_changed_) {
    FileChange change{
        RoleUsers, std::uint64_t{loaded_user_count_} * common::kUsersRecordSize, users_.size(), {}};
    // Runs of rewritten records, one write each; then the appended records.
    for (std::uint32_t r = 0; r < loaded_user_count_;) {
      if (!rewritten_[r]) {
        ++r;
        continue;
      }
      // Here r is zero-based: flags set at 1, 2 and 3 give one write of 1200 bytes at offset 400.
      std::uint32_t end = r;
      while (end < loaded_user_count_ && rewritten_[end]) ++end;
      change.writes.push_back(
          {std::uint64_t{r} * common::kUsersRecordSize,
           users.subspan(r * common::kUsersRecordSize, (end - r) * common::kUsersRecordSize), 0});
      r = end;
    }
    if (change.new_size > change.old_size) {
      change.writes.push_back(
          {change.old_size, users.subspan(static_cast<std::size_t>(change.old_size)), 0});
    }
    set.files.push_back(std::move(change));
  }
  if (!added_names_.empty()) {
    // The first new block starts where a partial one began and overwrites it. With blocks from 16,
    // two whole blocks of 100 and an old size of 266, end is 216 and one addition makes the file
    // 316 bytes. A partial block is shorter than a whole one, so the file grows.
    const std::uint64_t end = info_blocks_start_ + info_whole_blocks_ * info_block_size_;
    FileChange change{RoleInfo, info_size_, end + added_names_.size() * info_block_size_, {}};
    for (std::size_t i = 0; i < added_names_.size(); ++i) {
      change.writes.push_back(
          {end + i * info_block_size_, added_names_[i], info_block_size_ - common::kUserNameWidth});
    }
    set.files.push_back(std::move(change));
  }
  for (std::size_t i = 0; i < index_.size(); ++i) {
    if (!index_changed_[i]) continue;
    const std::vector<std::uint8_t>& old_bytes = loaded_index_[i];
    // The write below points at these bytes, so they are placed in the set's storage, where they
    // outlive this loop pass.
    std::vector<std::uint8_t>& bytes = set.storage.emplace_back(index_[i].Bytes());
    // An insertion shifts everything behind it, so the file is rewritten from the first differing
    // byte to its end. An entry placed after six others leaves at least the first 162 bytes alone.
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(old_bytes.begin(), old_bytes.end(), bytes.begin(), bytes.end()).first -
        old_bytes.begin());
    FileChange change{
        static_cast<std::uint32_t>(RoleIndexA + i), old_bytes.size(), bytes.size(), {}};
    if (same < bytes.size()) change.writes.push_back({same, std::span(bytes).subspan(same), 0});
    set.files.push_back(std::move(change));
  }
  return set;
}

// Without additions there is no RoleInfo change and the old bytes come back as they were.
std::vector<std::uint8_t> PcboardImage::InfoAfter(std::vector<std::uint8_t> old_info) const {
  for (const FileChange& change : Changes().files) {
    if (change.role == RoleInfo) ApplyChange(change, old_info);
  }
  return old_info;
}

}  // namespace talvorn
