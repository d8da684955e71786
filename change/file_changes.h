// What a run changes in PCBoard's user files, as byte ranges: for each file its role (USERS, the
// user information file, PCBNDX.A..Z), its size before and after, and the bytes written at each
// offset. The journal, the in-place writes and the undo record are all made from this.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace change {

// Files are named by role, never by path: whoever reads a journal resolves the role the way the
// run does.
enum FileRole : std::uint32_t {
  RoleUsers = 0,
  RoleInfo = 1,
  RoleIndexA = 2,  // PCBNDX.A; PCBNDX.x is RoleIndexA + (x - 'A')
};
inline constexpr std::uint32_t kRoleCount = RoleIndexA + 26;

// "USERS", "the user information file", "PCBNDX.Q".
std::string RoleName(std::uint32_t role);

// `bytes` then `zeros` zero bytes, at `offset`.
struct ByteWrite {
  std::uint64_t offset = 0;
  std::span<const std::uint8_t> bytes;  // held by the change set's owner
  std::uint64_t zeros = 0;
  std::uint64_t size() const { return bytes.size() + zeros; }
};

struct FileChange {
  std::uint32_t role = RoleUsers;
  std::uint64_t old_size = 0;
  std::uint64_t new_size = 0;
  std::vector<ByteWrite> writes;  // ascending, not overlapping, all below new_size
};

struct ChangeSet {
  std::vector<FileChange> files;
  std::deque<std::vector<std::uint8_t>> storage;  // bytes the writes point into, when owned here
  bool empty() const { return files.empty(); }
  // Bytes the writes put on disk.
  std::uint64_t bytes_written() const;
};

// The whole bytes of the file of `role` after the set's changes, worked out in memory from its
// whole bytes before (tests, small files); a file the set leaves alone stays as it is.
void ApplyChanges(const ChangeSet& set, std::uint32_t role, std::vector<std::uint8_t>& content);

}  // namespace change
