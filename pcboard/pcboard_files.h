// PCBoard's user files as one run holds them: PCBNDX.A..Z whole, USERS by the records the run
// reads or changes, the user information file by its header and size only. Checked when loaded
// so that nothing is changed on a damaged board, changed by the merge rules, and handed to the
// commit as the byte ranges that changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "change/file_changes.h"
#include "pcboard/name_index.h"
#include "pcboard/user_files.h"

namespace pcboard {

inline constexpr int kIndexFileCount = 26;

// The three kinds of file as bytes, whole (tests, the reference procedure).
struct PcboardBytes {
  std::vector<std::uint8_t> users;
  std::vector<std::uint8_t> info;
  std::array<std::vector<std::uint8_t>, kIndexFileCount> index;  // 'A' first
};

// USERS's bytes where a run reads them: the open file, or bytes in memory.
class UsersSource {
 public:
  virtual ~UsersSource() = default;
  // Bytes that were in USERS when it was loaded.
  virtual void ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) = 0;
};

// What the load needs of every whole USERS record, taken in one pass over the file: the highest
// information block number, and how many records have their delete flag not set.
struct UsersSummary {
  std::uint32_t highest_info_record = 0;
  std::uint32_t live_users = 0;
};
UsersSummary SummarizeUsers(std::span<const std::uint8_t> users);

// An index file's bytes where the image takes them at the file's first use: a small run looks
// into a few of the 26 files, and mapping one costs more than the lookups in it.
class IndexSource {
 public:
  virtual ~IndexSource() = default;
  // File i ('A' first) as it was when loaded, valid while the image uses it.
  virtual std::span<const std::uint8_t> IndexFile(std::size_t i) = 0;
};

// What a run reads of them: the index files whole; of USERS its size and the highest information
// block number its records hold (it is read record by record later, from `source`); of the user
// information file its header (the first 16 bytes, fewer when the file is shorter) and its size;
// and how many users are live (their delete flag not set), which a removal limit is held to.
// The board check reads USERS whole into `users`. A run takes only the index files' sizes in
// `index_size` and each file from `index_source` when it first uses it (the source must outlive
// the image's use of its index).
struct BoardHead {
  std::vector<std::uint8_t> users;
  std::uint64_t users_size = 0;
  std::uint32_t highest_info_record = 0;
  std::uint32_t live_users = 0;
  UsersSource* source = nullptr;  // must outlive the image's reading
  std::vector<std::uint8_t> info_header;
  std::uint64_t info_size = 0;
  std::array<std::vector<std::uint8_t>, kIndexFileCount> index;
  IndexSource* index_source = nullptr;  // when set, index stays empty
  std::array<std::uint64_t, kIndexFileCount> index_size{};
  std::uint64_t IndexSize(std::size_t i) const {
    return index_source != nullptr ? index_size[i] : index[i].size();
  }
};

enum LoadResult {
  LoadOk,
  LoadUsersPartial,  // USERS ends in a partial 400-byte record
  LoadInfoDamaged,   // header or entry table cut short, a block smaller than a name or over 1 MiB
  LoadInfoTooShort,  // fewer whole blocks than the highest block number in USERS
  LoadIndexPartial,  // an index file ends in a partial 27-byte entry
  LoadUsersTooMany,  // USERS holds more records than an index entry can name (seen from its size)
};

struct LoadProblem {
  LoadResult result = LoadOk;
  char index_letter = 0;  // for LoadIndexPartial
};

class PcboardImage : public UserFiles, private EntryCheck {
 public:
  // Checks what was read; on LoadOk an image can be made of it.
  static LoadProblem Check(const BoardHead& head);
  static LoadProblem Check(const PcboardBytes& bytes);
  explicit PcboardImage(BoardHead head);             // head passed Check
  explicit PcboardImage(const PcboardBytes& bytes);  // reads USERS from a copy of its own

  UserRecord ReadUserRecord(std::uint32_t r) override;
  void WriteUserRecord(std::uint32_t r, const UserRecord& record) override;
  std::optional<std::uint32_t> FindUser(std::string_view key) override;
  AddResult AddUser(UserRecord record) override;
  void MarkDeleted(UserRecord& record) override;
  std::uint32_t UserCount() const override { return user_count(); }

  // Room for up to n additions made in advance, so that a bulk import does not copy USERS
  // each time it outgrows its memory.
  void ReserveForAdds(std::uint64_t n);

  // The byte ranges that differ from the files as loaded; the writes point into this image (and
  // into the set's own storage), so the image must outlive the set's use.
  change::ChangeSet Changes() const;
  // The user information file after the changes, from its whole old bytes (tests).
  std::vector<std::uint8_t> InfoAfter(std::vector<std::uint8_t> old_info) const;

  std::uint32_t user_count() const {
    return loaded_user_count_ +
           static_cast<std::uint32_t>(added_.size() / common::kUsersRecordSize);
  }
  std::uint32_t loaded_user_count() const { return loaded_user_count_; }
  bool users_changed() const { return users_changed_; }
  bool info_changed() const { return !added_names_.empty(); }
  bool index_changed(int i) const { return index_changed_[static_cast<std::size_t>(i)]; }
  // USERS after the changes, whole (tests).
  std::vector<std::uint8_t> users() const;
  std::vector<std::uint8_t> IndexBytes(int i) const {
    return Index(static_cast<std::size_t>(i)).Bytes();
  }

 private:
  PcboardImage(std::unique_ptr<UsersSource> own, const PcboardBytes& bytes);
  bool Holds(std::uint16_t record, const NameField& name) const override;
  void ReadRecord(std::uint32_t r, UserRecord& record) const;
  // Changes' pieces: USERS's (its run bytes kept in `storage`), the information file's.
  change::FileChange UsersChange(std::deque<std::vector<std::uint8_t>>& storage) const;
  change::FileChange InfoChange() const;

  std::unique_ptr<UsersSource> own_source_;
  UsersSource* source_ = nullptr;
  std::uint32_t loaded_user_count_ = 0;
  std::map<std::uint32_t, UserRecord> rewritten_;  // loaded records written, by number
  // The loaded record last read from the source (0: none): the index's name check reads a
  // record just before the merge rules read it again.
  mutable std::uint32_t source_record_ = 0;
  mutable UserRecord source_bytes_{};
  std::vector<std::uint8_t> added_;  // the records after them
  std::uint64_t info_size_ = 0;
  std::uint64_t info_blocks_start_ = 0;
  std::uint32_t info_block_size_ = 0;
  std::uint64_t info_whole_blocks_ = 0;  // as loaded
  std::vector<NameField> added_names_;   // the new blocks' names, in block order
  // Index file i, taken from the source at its first use.
  NameIndexFile& Index(std::size_t i) const;

  IndexSource* index_source_ = nullptr;
  mutable std::array<NameIndexFile, kIndexFileCount> index_;
  mutable std::array<bool, kIndexFileCount> index_taken_{};
  std::uint32_t last_record_ = 0;
  bool users_changed_ = false;
  std::array<bool, kIndexFileCount> index_changed_{};
};

}  // namespace pcboard
