// A straightforward reference for the user file operations, for the tests: each operation works
// on the files' bytes the plain way -- a lookup scans the index file from its start, an addition
// copies USERS, the user information file and the index file with the change -- so that the
// in-memory image can be held to the same results.
#pragma once

#include "import/pcboard_files.h"
#include "import/user_files.h"

namespace talvorn::testing {

class ReferenceUserFiles : public UserFiles {
 public:
  explicit ReferenceUserFiles(PcboardBytes bytes) : bytes_(std::move(bytes)) {}

  UserRecord ReadUserRecord(std::uint32_t r) override;
  void WriteUserRecord(std::uint32_t r, const UserRecord& record) override;
  std::optional<std::uint32_t> FindUser(std::string_view key) override;
  AddResult AddUser(UserRecord record) override;
  void MarkDeleted(UserRecord& record) override;
  std::uint32_t UserCount() const override {
    return static_cast<std::uint32_t>(bytes_.users.size() / common::kUsersRecordSize);
  }

  const PcboardBytes& bytes() const { return bytes_; }

 private:
  PcboardBytes bytes_;
  std::uint32_t last_ = 0;
};

}  // namespace talvorn::testing
