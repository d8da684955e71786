// PCBoard's user files as one run holds them: USERS and PCBNDX.A..Z whole, the user information
// file by its header and size only. Checked when loaded so that nothing is changed on a damaged
// board, changed by the merge rules, and handed to the commit as the byte ranges that changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "import/file_changes.h"
#include "import/name_index.h"
#include "import/user_files.h"

namespace talvorn {

inline constexpr int kIndexFileCount = 26;

// The three kinds of file as bytes, whole (tests, the reference procedure).
struct PcboardBytes {
  std::vector<std::uint8_t> users;
  std::vector<std::uint8_t> info;
  std::array<std::vector<std::uint8_t>, kIndexFileCount> index;  // 'A' first
};

// What a run reads of them: USERS and the index files whole, of the user information file its
// header (the first 16 bytes, fewer when the file is shorter) and its size.
struct BoardHead {
  std::vector<std::uint8_t> users;
  std::vector<std::uint8_t> info_header;
  std::uint64_t info_size = 0;
  std::array<std::vector<std::uint8_t>, kIndexFileCount> index;
};
BoardHead HeadOf(const PcboardBytes& bytes);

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
  static LoadProblem Check(const PcboardBytes& bytes) { return Check(HeadOf(bytes)); }
  explicit PcboardImage(BoardHead head);  // head passed Check
  explicit PcboardImage(const PcboardBytes& bytes) : PcboardImage(HeadOf(bytes)) {}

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
  ChangeSet Changes() const;
  // The user information file after the changes, from its whole old bytes (tests).
  std::vector<std::uint8_t> InfoAfter(std::vector<std::uint8_t> old_info) const;

  std::uint32_t user_count() const {
    return static_cast<std::uint32_t>(users_.size() / common::kUsersRecordSize);
  }
  std::uint32_t loaded_user_count() const { return loaded_user_count_; }
  bool users_changed() const { return users_changed_; }
  bool info_changed() const { return !added_names_.empty(); }
  bool index_changed(int i) const { return index_changed_[static_cast<std::size_t>(i)]; }
  const std::vector<std::uint8_t>& users() const { return users_; }
  std::vector<std::uint8_t> IndexBytes(int i) const {
    return index_[static_cast<std::size_t>(i)].Bytes();
  }

 private:
  bool Holds(std::uint16_t record, const NameField& name) const override;

  std::vector<std::uint8_t> users_;
  std::uint32_t loaded_user_count_ = 0;
  std::vector<bool> rewritten_;  // per loaded record
  std::uint64_t info_size_ = 0;
  std::uint64_t info_blocks_start_ = 0;
  std::uint32_t info_block_size_ = 0;
  std::uint64_t info_whole_blocks_ = 0;  // as loaded
  std::vector<NameField> added_names_;   // the new blocks' names, in block order
  std::array<NameIndexFile, kIndexFileCount> index_;
  std::array<std::vector<std::uint8_t>, kIndexFileCount> loaded_index_;
  std::uint32_t last_record_ = 0;
  bool users_changed_ = false;
  std::array<bool, kIndexFileCount> index_changed_{};
};

}  // namespace talvorn
