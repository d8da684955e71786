// Change sets: names of roles and the change applied in memory.
#include "change/file_changes.h"

#include <algorithm>
#include <cassert>

namespace change {

std::string RoleName(std::uint32_t role) {
  if (role == RoleUsers) return "USERS";
  if (role == RoleInfo) return "the user information file";
  // Index roles count up from RoleIndexA: role 4 gives 'A' + 2, so PCBNDX.C. The role must stay
  // below kRoleCount, or the letter runs past Z.
  return std::string("PCBNDX.") + static_cast<char>('A' + (role - RoleIndexA));
}

std::uint64_t ChangeSet::bytes_written() const {
  std::uint64_t total = 0;
  for (const FileChange& file : files) {
    for (const ByteWrite& write : file.writes) total += write.size();
  }
  return total;
}

void ApplyChanges(const ChangeSet& set, std::uint32_t role, std::vector<std::uint8_t>& content) {
  for (const FileChange& change : set.files) {
    if (change.role != role) continue;
    assert(content.size() == change.old_size);
    // Resized before any write, so iterators taken below stay valid and grown bytes that no write
    // covers are zero.
    content.resize(change.new_size, 0);
    for (const ByteWrite& write : change.writes) {
      assert(write.offset + write.size() <= change.new_size);
      auto at = content.begin() + static_cast<std::ptrdiff_t>(write.offset);
      at = std::copy(write.bytes.begin(), write.bytes.end(), at);
      // Zeros start where the copy ended: offset 10 with 3 bytes and 5 zeros clears 13 to 17.
      std::fill_n(at, write.zeros, 0);
    }
  }
}

}  // namespace change
