// A straightforward reference for the user file operations, for the tests: each operation works
// on the files' bytes the plain way -- a lookup scans the index file from its start, an addition
// copies USERS, the user information file and the index file with the change -- so that the
// in-memory image can be held to the same results.
#pragma once

#include "pcboard/pcboard_files.h"
#include "pcboard/user_files.h"

namespace talvorn::testing {

class ReferenceUserFiles : public pcboard::UserFiles {
 public:
  explicit ReferenceUserFiles(pcboard::PcboardBytes bytes) : bytes_(std::move(bytes)) {}

  pcboard::UserRecord ReadUserRecord(std::uint32_t r) override;
  void WriteUserRecord(std::uint32_t r, const pcboard::UserRecord& record) override;
  std::optional<std::uint32_t> FindUser(std::string_view key) override;
  pcboard::AddResult AddUser(pcboard::UserRecord record) override;
  void MarkDeleted(pcboard::UserRecord& record) override;
  std::uint32_t UserCount() const override {
    return static_cast<std::uint32_t>(bytes_.users.size() / common::kUsersRecordSize);
  }

  const pcboard::PcboardBytes& bytes() const { return bytes_; }

 private:
  pcboard::PcboardBytes bytes_;
  std::uint32_t last_ = 0;
};

}  // namespace talvorn::testing
