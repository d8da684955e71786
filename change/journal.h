// The rollback journal TALVORN.JNL and the undo record TALVORN.UND: one binary format. For every
// file a run changes, named by its role, the file's old and new size, a checksum of the bytes
// the run appends, and for every piece (at most 4 KiB, never across a 4 KiB boundary of the
// file) that it overwrites or cuts off: the old bytes and a checksum of what the run meant to
// write there. Each file's entry and the whole journal carry checksums.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "change/file_changes.h"
#include "platform/file_system.h"

namespace change {

// The host path of each role's real file, resolved as the run resolves it (from PCBOARD.DAT).
using RolePaths = std::array<std::optional<std::string>, kRoleCount>;

// A checksum fed piece by piece: the same value for the same bytes however they are split.
class Checksum {
 public:
  void Add(std::span<const std::uint8_t> bytes);
  void AddZeros(std::uint64_t count);
  std::uint64_t value() const;

 private:
  void Word(std::uint64_t word);
  void Mix(std::uint64_t word);
  void FlushZeroWords();
  std::uint64_t hash_ = 14695981039346656037ull;
  // A run of zero words is mixed in once, as 0 and its length: the new blocks of a bulk import
  // are tens of megabytes of zeros, summed here without a step per word.
  std::uint64_t zero_words_ = 0;
  std::array<std::uint8_t, 8> carry_{};
  std::size_t carried_ = 0;
  std::uint64_t length_ = 0;
};
std::uint64_t ChecksumOf(std::span<const std::uint8_t> bytes);

struct JournalPiece {
  std::uint64_t offset = 0;  // in the file
  std::uint32_t length = 0;
  std::uint64_t meant = 0;  // checksum of the bytes the run writes there (0 for a cut piece)
  std::uint64_t old = 0;    // checksum of the old bytes (worked out when read)
  std::uint64_t at = 0;     // where the old bytes stand in the journal
};

struct JournalFile {
  std::uint32_t role = RoleUsers;
  std::uint64_t old_size = 0;
  std::uint64_t new_size = 0;
  std::uint64_t tail = 0;  // checksum of the bytes from old_size to new_size as the run writes them
  std::vector<JournalPiece> pieces;
};

using Journal = std::vector<JournalFile>;

// What the journal holds, kept in memory too when it is small, so that a run whose writes fail
// can put the old bytes back at once instead of leaving that to the next start.
struct OldBytes {
  struct Piece {
    std::uint32_t role = RoleUsers;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
  };
  bool kept = false;  // false: too large to keep, the next start rolls back
  std::vector<Piece> pieces;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> old_sizes;  // role, old size
};

// Creates path (it must not exist) with the permission bits, owner and group of `like`, writes
// the journal of `changes` (old bytes read from the files themselves), flushes it and its
// directory. A failure is the run-time error report; the partial journal is removed first.
void WriteJournal(platform::FileSystem& files, const std::string& path, const ChangeSet& changes,
                  const RolePaths& paths, const platform::FileInfo& like, OldBytes* keep = nullptr);

// Puts the old bytes back and cuts the files to their old sizes, each flushed, then removes the
// journal; never throws (it runs while a failure ends the run). False when any step failed: the
// journal then stays for the next start.
bool TryRollBack(platform::FileSystem& files, const std::string& path, const OldBytes& old,
                 const RolePaths& paths) noexcept;

// false when the file does not end in a whole journal whose checksums all hold: a journal cut
// short by a crash, or not a journal at all.
bool ReadJournal(platform::FileSystem& files, const std::string& path, Journal* journal);

// Whether a journal or undo record may be acted on: a regular file under its own name (not a
// link), owned by root, by the running account or by USERS's owner, and writable by its owner
// only. Anything else could have been planted by another account.
enum RecordTrust {
  RecordMissing,
  RecordTrusted,
  RecordUntrusted,
};
RecordTrust CheckRecordTrust(platform::FileSystem& files, const std::string& path,
                             std::uint32_t running_uid, std::uint32_t users_uid);

// The roles whose files hold something the journal cannot account for: a piece with neither
// its old bytes nor the meant ones, a file longer than the run made it, a file gone. Empty: the
// board is as the journaled run left it at some point of its writes, and a rollback is exact.
std::vector<std::uint32_t> ForeignRoles(platform::FileSystem& files, const Journal& journal,
                                        const RolePaths& paths);

// The roles whose files are not exactly as the recorded run left them (size, every piece, the
// appended bytes). Empty: the run can be undone.
std::vector<std::uint32_t> ChangedRoles(platform::FileSystem& files, const Journal& journal,
                                        const RolePaths& paths);

// Writes every old piece back and cuts each file to its old size, each file flushed.
void RollBack(platform::FileSystem& files, const std::string& path, const Journal& journal,
              const RolePaths& paths);

// The change that takes the recorded run back: old pieces written, sizes back to the old ones.
ChangeSet UndoChangeSet(platform::FileSystem& files, const std::string& path,
                        const Journal& journal);

// Writes the changes in place, cuts files that shrink, flushes every file touched.
void ApplyInPlace(platform::FileSystem& files, const ChangeSet& changes, const RolePaths& paths);

// "USERS, PCBNDX.S"
std::string RoleList(const std::vector<std::uint32_t>& roles);

}  // namespace change
