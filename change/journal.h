// The rollback journal TALVORN.JNL and the undo record TALVORN.UND: one binary format. For every
// file a run changes, named by its role and identified by its device and inode, the file's old
// and new size, a checksum of the bytes the run appends, and for every piece (at most 4 KiB,
// never across a 4 KiB boundary of the file) that it overwrites or cuts off: the old bytes and
// a checksum of what the run meant to write there. Each file's entry and the whole journal
// carry checksums.
//
// Layout, all numbers little-endian:
//   "TALVJNL\x1A", version (u32, 2), file count (u32)
//   per file: role (u32), device, inode, old size, new size, appended checksum (u64 each),
//             piece count (u32),
//             per piece: offset (u64), length (u32), meant checksum (u64), the old bytes;
//             then the checksum of the entry (u64)
//   "TALVEND\x1A", bytes before it (u64), checksum of those bytes (u64)
// Version 1 had no device and inode. A file's pieces come in file order, none across another
// or across a 4 KiB boundary, all below the old size: first those the run overwrites (below
// the new size), then, when the file shrinks, those it cuts off, covering the new size to the
// old one. A record is read in two passes (the whole checksum, then each entry), and its pieces
// are read again from it whenever they are used: nothing of it grows with its size in memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "change/file_changes.h"
#include "platform/file_system.h"

namespace change {

// One run's open file of a role: opened once (a link followed only when root or the acting
// account owns it) and used through this handle from the load to the commit, so that every byte
// read, journaled and written is of the one file the run loaded, whatever is renamed over its
// name meanwhile. handle -1: the role's file did not open.
struct RoleFile {
  int handle = -1;
  std::string path;  // the name it was opened by, for messages
};
using RoleFiles = std::array<RoleFile, kRoleCount>;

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

// A piece as a record holds it: where in the file, its length and the checksums of what the
// run meant to write there (0 for a cut piece) and of the old bytes the record keeps.
struct JournalPiece {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  std::uint64_t meant = 0;
  std::uint64_t old = 0;  // worked out when read
};

// One file's entry. Its pieces are not held in memory (a record may hold millions): they are
// read again from the record, in order, from `pieces_at`, whenever they are needed.
struct JournalFile {
  std::uint32_t role = RoleUsers;
  std::uint64_t device = 0;  // the file the run changed: recovery and undo act on no other
  std::uint64_t inode = 0;
  std::uint64_t old_size = 0;
  std::uint64_t new_size = 0;
  std::uint64_t tail = 0;  // checksum of the bytes from old_size to new_size as the run writes them
  std::uint64_t piece_count = 0;
  std::uint64_t pieces_at = 0;  // where the first piece's head stands in the record
};

using Journal = std::vector<JournalFile>;

// An open record (journal or undo record), closed when it goes.
class RecordHandle {
 public:
  RecordHandle() = default;
  RecordHandle(platform::FileSystem& files, int handle, std::string path)
      : files_(&files), handle_(handle), path_(std::move(path)) {}
  ~RecordHandle() { Close(); }
  RecordHandle(RecordHandle&& other) noexcept { *this = std::move(other); }
  RecordHandle& operator=(RecordHandle&& other) noexcept;
  int handle() const { return handle_; }
  const std::string& path() const { return path_; }
  void Close();

 private:
  platform::FileSystem* files_ = nullptr;
  int handle_ = -1;
  std::string path_;
};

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
// the journal of `changes` (old bytes read through the roles' handles), flushes it and its
// directory. A failure is the run-time error report; the partial journal is removed first.
void WriteJournal(platform::FileSystem& files, const std::string& path, const ChangeSet& changes,
                  const RoleFiles& roles, const platform::FileInfo& like, OldBytes* keep = nullptr);

// Puts the old bytes back and cuts the files to their old sizes, each flushed, then removes the
// journal; never throws (it runs while a failure ends the run). False when any step failed: the
// journal then stays for the next start.
bool TryRollBack(platform::FileSystem& files, const std::string& path, const OldBytes& old,
                 const RoleFiles& roles) noexcept;

// Whether a journal or undo record may be acted on: a regular file under its own name (not a
// link), owned by root or by the account the run acts as, and writable by its owner only.
// Anything else could have been planted by another account. A trusted record is opened once,
// and everything after reads it through that handle.
enum RecordTrust {
  RecordMissing,
  RecordTrusted,
  RecordUntrusted,
};
RecordTrust OpenRecord(platform::FileSystem& files, const std::string& path,
                       std::uint32_t running_uid, RecordHandle* record);

// What reading a record found: whole, or the first check it failed.
enum JournalRead {
  JournalWhole,
  // Cut short: not ending in a whole record whose checksum holds (a journal cut short by a
  // crash, or not a journal at all).
  JournalNoEnd,          // shorter than its end, or no end mark where the end should be
  JournalEndLength,      // the end gives another length than the bytes before it
  JournalWholeChecksum,  // the checksum of the whole does not hold
  // Damaged: whole, but not what a run writes. Never acted on.
  JournalMagic,               // not a record's first bytes
  JournalVersion,             // another format version
  JournalFileCount,           // more files than there are roles
  JournalRole,                // a role no file has
  JournalRoleTwice,           // a role given two entries
  JournalShort,               // an entry runs past the last byte before the end
  JournalPieceCount,          // more pieces than the bytes left could hold
  JournalPieceLength,         // a piece of no bytes or of more than 4 KiB
  JournalPieceOrder,          // pieces out of file order, or overlapping
  JournalPiecePastOldSize,    // a piece past the file's old size
  JournalPieceAcross4K,       // a piece across a 4 KiB boundary of the file
  JournalPieceAcrossNewSize,  // a piece across the file's new size
  JournalCutUncovered,        // the bytes a shrinking file loses are not all kept, in order
  JournalEntryChecksum,       // an entry's checksum does not hold
  JournalTrailing,            // bytes after the last entry
};
// Whether the record is cut short (JournalNoEnd .. JournalWholeChecksum): what a crash while it
// was written leaves, so that nothing was changed after it.
bool JournalCutShort(JournalRead read);
// The check failed, for the refusal's line: "an entry's checksum does not hold".
const char* JournalReadText(JournalRead read);
// Reads the record's entries (not its pieces) with every check, in two streamed passes: the
// whole record's checksum, then each entry's. Memory stays the same whatever the record's size.
JournalRead ReadJournal(platform::FileSystem& files, const RecordHandle& record, Journal* journal);

// The roles whose file is open but is another file than the one the record names (device and
// inode differ): a name that now leads elsewhere.
std::vector<std::uint32_t> MovedRoles(platform::FileSystem& files, const Journal& journal,
                                      const RoleFiles& roles);

// The roles whose files hold something the journal cannot account for: a piece with neither
// its old bytes nor the meant ones, a file longer than the run made it or shorter than it ever
// was, a file gone. Empty: the
// board is as the journaled run left it at some point of its writes, and a rollback is exact.
std::vector<std::uint32_t> ForeignRoles(platform::FileSystem& files, const RecordHandle& record,
                                        const Journal& journal, const RoleFiles& roles);

// The roles whose files are not exactly as the recorded run left them (size, every piece, the
// appended bytes). Empty: the run can be undone.
std::vector<std::uint32_t> ChangedRoles(platform::FileSystem& files, const RecordHandle& record,
                                        const Journal& journal, const RoleFiles& roles);

// Writes every old piece back and cuts each file to its old size, each file flushed.
void RollBack(platform::FileSystem& files, const RecordHandle& record, const Journal& journal,
              const RoleFiles& roles);

// Takes the recorded run back through a journal of its own at `journal_path` (made like
// `like`): the journal holds the bytes the undo overwrites, then the old pieces are written
// back and the files cut to their old sizes. Streamed from the record, a piece at a time.
void UndoInPlace(platform::FileSystem& files, const std::string& journal_path,
                 const RecordHandle& record, const Journal& journal, const RoleFiles& roles,
                 const platform::FileInfo& like, OldBytes* keep);

// Writes the changes in place, cuts files that shrink, flushes every file touched.
void ApplyInPlace(platform::FileSystem& files, const ChangeSet& changes, const RoleFiles& roles);

// "USERS, PCBNDX.S"
std::string RoleList(const std::vector<std::uint32_t>& roles);

}  // namespace change
