// The operations the merge rules use on PCBoard's user files: read and write a USERS record in
// place, find a user by name, add a user to all three kinds of file, mark a user for deletion.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pcboard/user_record.h"

namespace pcboard {

// The highest record number a name index entry can hold.
inline constexpr std::uint32_t kMaxUsersRecords = 65535;

enum AddResult {
  AddDone,
  AddUsersFull,  // the new record number would not fit in the index: nothing was changed
};

class UserFiles {
 public:
  virtual ~UserFiles() = default;
  // r is a record number FindUser gave.
  virtual UserRecord ReadUserRecord(std::uint32_t r) = 0;
  virtual void WriteUserRecord(std::uint32_t r, const UserRecord& record) = 0;
  // key: upper-case, trailing blanks removed, 1 to 25 characters.
  virtual std::optional<std::uint32_t> FindUser(std::string_view key) = 0;
  // Every field set except the information-file record number, which AddUser gives.
  virtual AddResult AddUser(UserRecord record) = 0;
  // Delete flag "Y", written at the record most recently read or written.
  virtual void MarkDeleted(UserRecord& record) = 0;
  // Records in USERS; an added user is the last one.
  virtual std::uint32_t UserCount() const = 0;
};

}  // namespace pcboard
