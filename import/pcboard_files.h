// PCBoard's user files held in memory for one run: USERS, the user information file and
// PCBNDX.A..Z, checked when loaded so that nothing is changed on a damaged board, changed by the
// merge rules, and handed whole to the commit at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "import/name_index.h"
#include "import/user_files.h"

namespace talvorn {

inline constexpr int kIndexFileCount = 26;

// The three kinds of file as bytes.
struct PcboardBytes {
  std::vector<std::uint8_t> users;
  std::vector<std::uint8_t> info;
  std::array<std::vector<std::uint8_t>, kIndexFileCount> index;  // 'A' first
};

enum LoadResult {
  LoadOk,
  LoadUsersPartial,  // USERS ends in a partial 400-byte record
  LoadInfoDamaged,   // header or entry table cut short, a block smaller than a name or over 1 MiB
  LoadInfoTooShort,  // fewer whole blocks than the highest block number in USERS
  LoadIndexPartial,  // an index file ends in a partial 27-byte entry
};

struct LoadProblem {
  LoadResult result = LoadOk;
  char index_letter = 0;  // for LoadIndexPartial
};

class PcboardImage : public UserFiles, private EntryCheck {
 public:
  // Checks the bytes; on LoadOk the image holds them.
  static LoadProblem Check(const PcboardBytes& bytes);
  explicit PcboardImage(PcboardBytes bytes);  // bytes passed Check

  UserRecord ReadUserRecord(std::uint32_t r) override;
  void WriteUserRecord(std::uint32_t r, const UserRecord& record) override;
  std::optional<std::uint32_t> FindUser(std::string_view key) override;
  AddResult AddUser(UserRecord record) override;
  void MarkDeleted(UserRecord& record) override;
  std::uint32_t UserCount() const override { return user_count(); }

  // Room for up to n additions made in advance, so that a bulk import does not copy the files
  // again each time they outgrow their memory.
  void ReserveForAdds(std::uint64_t n);

  std::uint32_t user_count() const {
    return static_cast<std::uint32_t>(users_.size() / common::kUsersRecordSize);
  }
  bool users_changed() const { return users_changed_; }
  bool info_changed() const { return info_changed_; }
  bool index_changed(int i) const { return index_changed_[static_cast<std::size_t>(i)]; }
  const std::vector<std::uint8_t>& users() const { return users_; }
  const std::vector<std::uint8_t>& info() const { return info_; }
  std::vector<std::uint8_t> IndexBytes(int i) const {
    return index_[static_cast<std::size_t>(i)].Bytes();
  }

 private:
  bool Holds(std::uint16_t record, const NameField& name) const override;

  std::vector<std::uint8_t> users_;
  std::vector<std::uint8_t> info_;
  std::uint64_t info_blocks_start_ = 0;
  std::uint32_t info_block_size_ = 0;
  std::uint64_t info_whole_blocks_ = 0;
  std::array<NameIndexFile, kIndexFileCount> index_;
  std::uint32_t last_record_ = 0;
  bool users_changed_ = false;
  bool info_changed_ = false;
  std::array<bool, kIndexFileCount> index_changed_{};
};

}  // namespace talvorn
