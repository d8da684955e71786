// The journal's writing and reading (its layout is told in journal.h), the checks of a board
// against it, the rollback, the undo and the in-place writes.
#include "change/journal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "common/little_endian.h"
#include "platform/file_ops.h"
#include "platform/runtime_error.h"

namespace change {
namespace {

namespace ops = platform::file_ops;

constexpr std::uint8_t kMagic[8] = {'T', 'A', 'L', 'V', 'J', 'N', 'L', 0x1A};
constexpr std::uint8_t kEndMagic[8] = {'T', 'A', 'L', 'V', 'E', 'N', 'D', 0x1A};
constexpr std::uint32_t kVersion = 2;
constexpr std::uint64_t kPieceSize = 4096;
constexpr std::size_t kChunk = std::size_t{1} << 20;

// An open file's steps, each one the run-time error report when it fails; the handle belongs to
// whoever opened it.
class FileAt {
 public:
  FileAt(platform::FileSystem& files, int handle, const std::string& path)
      : files_(files), path_(path), handle_(handle) {}
  int handle() const { return handle_; }
  const std::string& path() const { return path_; }
  std::uint64_t Size() { return ops::SizeOf(files_, handle_, path_); }
  platform::FileInfo Info() { return ops::InfoOf(files_, handle_, path_); }
  void Read(std::uint64_t at, std::span<std::uint8_t> bytes) {
    ops::ReadExactly(files_, handle_, path_, at, bytes);
  }
  void Write(std::uint64_t at, std::span<const std::uint8_t> bytes) {
    ops::WriteAll(files_, handle_, path_, at, bytes);
  }
  void Truncate(std::uint64_t size) {
    const int err = files_.Truncate(handle_, size);
    if (err != 0) {
      platform::ThrowRuntimeError(platform::DosErrorFromErrno(err, true),
                                  "truncate " + path_ + " to byte " + std::to_string(size),
                                  platform::FileErrorText(err));
    }
  }
  void Sync() { ops::SyncOrThrow(files_, handle_, path_); }

 protected:
  platform::FileSystem& files_;
  std::string path_;
  int handle_;
};

FileAt RoleFileAt(platform::FileSystem& files, const RoleFiles& roles, std::uint32_t role) {
  ops::RequireOpen(roles[role].handle, "use", roles[role].path);
  return FileAt(files, roles[role].handle, roles[role].path);
}

// The journal being written: opened by name, closed quietly if a failure ends the run first.
class OpenFile : public FileAt {
 public:
  OpenFile(platform::FileSystem& files, const std::string& path, platform::OpenMode mode)
      : FileAt(files, ops::OpenOrThrow(files, path, mode), path) {}
  ~OpenFile() {
    if (handle_ >= 0) files_.Close(handle_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  void Close() {
    const int handle = handle_;
    handle_ = -1;
    ops::CloseOrThrow(files_, handle, path_);
  }
};

// The checksums of the whole journal and of its current entry, summed alike by the writer and
// the reader: what one writes, the other must find again.
class JournalSums {
 public:
  void StartEntry() { entry_ = Checksum(); }
  std::uint64_t entry_checksum() const { return entry_.value(); }
  std::uint64_t whole_checksum() const { return whole_.value(); }

 protected:
  void Sum(std::span<const std::uint8_t> bytes) {
    whole_.Add(bytes);
    entry_.Add(bytes);
  }

 private:
  Checksum whole_;
  Checksum entry_;
};

// Sequential writes through a buffer, with the checksums.
class JournalWriter : public JournalSums {
 public:
  explicit JournalWriter(FileAt& file) : file_(file) {}
  void Put(std::span<const std::uint8_t> bytes) {
    Sum(bytes);
    // Grown, then copied into: g++ 12 misreads an insert from a span at -O2 as an overflow.
    const std::size_t at = buffer_.size();
    buffer_.resize(at + bytes.size());
    if (!bytes.empty()) std::memcpy(buffer_.data() + at, bytes.data(), bytes.size());
    if (buffer_.size() >= kChunk) Flush();
  }
  void PutNumber(std::uint64_t value, int bytes) {
    std::array<std::uint8_t, 8> field{};
    common::WriteLe(field, 0, value, bytes);
    Put(std::span(field).first(static_cast<std::size_t>(bytes)));
  }
  std::uint64_t position() const { return written_ + buffer_.size(); }
  void Flush() {
    file_.Write(written_, buffer_);
    written_ += buffer_.size();
    buffer_.clear();
  }

 private:
  FileAt& file_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t written_ = 0;
};

// Sequential reads of [from, to) of a file through a buffer, with the checksums; false past
// the end.
class JournalReader : public JournalSums {
 public:
  JournalReader(FileAt& file, std::uint64_t from, std::uint64_t to)
      : file_(file), size_(to), position_(from), read_(from) {}
  bool Take(std::span<std::uint8_t> bytes) {
    if (size_ - position_ < bytes.size()) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
      if (buffer_at_ == buffer_.size()) {
        buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size_ - read_)));
        file_.Read(read_, buffer_);
        read_ += buffer_.size();
        buffer_at_ = 0;
      }
      const std::size_t n = std::min(bytes.size() - done, buffer_.size() - buffer_at_);
      std::memcpy(bytes.data() + done, buffer_.data() + buffer_at_, n);
      buffer_at_ += n;
      done += n;
    }
    Sum(bytes);
    position_ += bytes.size();
    return true;
  }
  bool TakeNumber(std::uint64_t* value, int bytes) {
    std::uint8_t field[8] = {};
    if (!Take(std::span(field, static_cast<std::size_t>(bytes)))) return false;
    *value = common::ReadLe(field, 0, bytes);
    return true;
  }
  std::uint64_t position() const { return position_; }
  std::uint64_t remaining() const { return size_ - position_; }

 private:
  FileAt& file_;
  std::uint64_t size_;
  std::uint64_t position_;
  std::uint64_t read_;
  std::vector<std::uint8_t> buffer_;
  std::size_t buffer_at_ = 0;
};

// Removes a journal that was not written to the end.
class PartialGuard {
 public:
  PartialGuard(platform::FileSystem& files, const std::string& path) : files_(files), path_(path) {}
  ~PartialGuard() {
    if (!done_) files_.Remove(path_);
  }
  void Done() { done_ = true; }

 private:
  platform::FileSystem& files_;
  std::string path_;
  bool done_ = false;
};

// Feeds the bytes a write puts at [from, from + length) of the file.
void AddMeant(Checksum& sum, const ByteWrite& write, std::uint64_t from, std::uint64_t length) {
  std::uint64_t within = from - write.offset;
  if (within < write.bytes.size()) {
    const std::uint64_t n = std::min<std::uint64_t>(length, write.bytes.size() - within);
    sum.Add(write.bytes.subspan(static_cast<std::size_t>(within), static_cast<std::size_t>(n)));
    length -= n;
  }
  sum.AddZeros(length);
}

// Calls piece(offset, length) for [from, to) cut at every 4 KiB boundary of the file.
template <typename Piece>
void ForPieces(std::uint64_t from, std::uint64_t to, Piece piece) {
  while (from < to) {
    const std::uint64_t end = std::min(to, (from / kPieceSize + 1) * kPieceSize);
    piece(from, end - from);
    from = end;
  }
}

std::uint64_t TailChecksum(const FileChange& change) {
  Checksum sum;
  std::uint64_t at = change.old_size;
  for (const ByteWrite& write : change.writes) {
    const std::uint64_t end = write.offset + write.size();
    if (end <= at) continue;
    const std::uint64_t from = std::max(at, write.offset);
    sum.AddZeros(from - at);
    AddMeant(sum, write, from, end - from);
    at = end;
  }
  if (change.new_size > at) sum.AddZeros(change.new_size - at);
  return sum.value();
}

std::uint64_t ChecksumAt(FileAt& file, std::uint64_t at, std::uint64_t length) {
  Checksum sum;
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(length, kChunk)));
  while (length > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    file.Read(at, std::span(buffer).first(n));
    sum.Add(std::span(buffer).first(n));
    at += n;
    length -= n;
  }
  return sum.value();
}

bool Holds(const std::vector<std::uint32_t>& roles, std::uint32_t role) {
  return std::find(roles.begin(), roles.end(), role) != roles.end();
}

}  // namespace

void Checksum::Mix(std::uint64_t word) {
  hash_ = (hash_ ^ word) * 0x100000001B3ull;
  hash_ ^= hash_ >> 29;
}

void Checksum::FlushZeroWords() {
  if (zero_words_ == 0) return;
  Mix(0);
  Mix(zero_words_);
  zero_words_ = 0;
}

void Checksum::Word(std::uint64_t word) {
  if (word == 0) {
    ++zero_words_;
    return;
  }
  FlushZeroWords();
  Mix(word);
}

void Checksum::Add(std::span<const std::uint8_t> bytes) {
  length_ += bytes.size();
  std::size_t at = 0;
  while (carried_ > 0 && at < bytes.size()) {
    carry_[carried_++] = bytes[at++];
    if (carried_ == 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, carry_.data(), 8);
      Word(word);
      carried_ = 0;
    }
  }
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, 8);
    Word(word);
  }
  for (; at < bytes.size(); ++at) carry_[carried_++] = bytes[at];
}

void Checksum::AddZeros(std::uint64_t count) {
  static constexpr std::uint8_t kZeros[8] = {};
  while (count > 0 && carried_ > 0) {
    Add(std::span(kZeros, 1));
    --count;
  }
  length_ += count & ~std::uint64_t{7};
  zero_words_ += count / 8;
  if (count % 8 != 0) Add(std::span(kZeros, static_cast<std::size_t>(count % 8)));
}

std::uint64_t Checksum::value() const {
  Checksum end = *this;
  std::uint64_t word = 0;
  std::memcpy(&word, carry_.data(), end.carried_);
  end.Word(word ^ (std::uint64_t{end.carried_} << 56));
  end.FlushZeroWords();
  end.Mix(length_);
  return end.hash_;
}

std::uint64_t ChecksumOf(std::span<const std::uint8_t> bytes) {
  Checksum sum;
  sum.Add(bytes);
  return sum.value();
}

std::string RoleList(const std::vector<std::uint32_t>& roles) {
  std::string text;
  for (const std::uint32_t role : roles) {
    if (!text.empty()) text += ", ";
    text += RoleName(role);
  }
  return text;
}

namespace {

// Old bytes beyond this are left to the journal alone.
constexpr std::uint64_t kMaxKeptBytes = std::uint64_t{16} << 20;

// One piece of a journal entry before its old bytes are read: where it lies in the file, how
// long it is and the checksum of what the run means to put there (0 where the file is cut).
struct PlannedPiece {
  std::uint64_t offset;
  std::uint64_t length;
  std::uint64_t meant;
};

// The pieces of a change, cut at 4 KiB: the old bytes each write covers, then the tail a
// shorter file loses. Worked out first, so that their count goes before them.
std::vector<PlannedPiece> PlanPieces(const FileChange& change) {
  std::vector<PlannedPiece> pieces;
  for (const ByteWrite& write : change.writes) {
    const std::uint64_t end = std::min(write.offset + write.size(), change.old_size);
    ForPieces(write.offset, end, [&](std::uint64_t offset, std::uint64_t length) {
      Checksum meant;
      AddMeant(meant, write, offset, length);
      pieces.push_back({offset, length, meant.value()});
    });
  }
  ForPieces(change.new_size, change.old_size, [&](std::uint64_t offset, std::uint64_t length) {
    pieces.push_back({offset, length, 0});
  });
  return pieces;
}

// The old bytes the journal holds, also kept in memory (when asked) until they pass
// kMaxKeptBytes, each piece's bookkeeping counted too; past that nothing is kept and the next
// start rolls back from the journal.
class OldBytesKeeper {
 public:
  explicit OldBytesKeeper(OldBytes* keep) : keep_(keep) {
    if (keep_ != nullptr) *keep_ = OldBytes{true, {}, {}};
  }
  void Piece(std::uint32_t role, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (keep_ == nullptr || !keep_->kept) return;
    kept_bytes_ += bytes.size() + sizeof(OldBytes::Piece);
    if (kept_bytes_ > kMaxKeptBytes) {
      keep_->kept = false;
      std::vector<OldBytes::Piece>().swap(keep_->pieces);
    } else {
      keep_->pieces.push_back({role, offset, {bytes.begin(), bytes.end()}});
    }
  }
  void FileDone(std::uint32_t role, std::uint64_t old_size) {
    if (keep_ != nullptr) keep_->old_sizes.emplace_back(role, old_size);
  }

 private:
  OldBytes* keep_;
  std::uint64_t kept_bytes_ = 0;
};

// The journal gets the mode, owner and group of `like` before a byte goes into it.
void CopyMetadataOrThrow(platform::FileSystem& files, OpenFile& journal,
                         const platform::FileInfo& like) {
  const int err = files.CopyMetadata(journal.handle(), like);
  if (err != 0) {
    platform::ThrowRuntimeError(platform::DosErrorFromErrno(err, true),
                                "set mode of " + journal.path(), platform::FileErrorText(err));
  }
}

void PutHead(JournalWriter& out, std::size_t file_count) {
  out.Put(kMagic);
  out.PutNumber(kVersion, 4);
  out.PutNumber(file_count, 4);
}

// What an entry's head says of its file.
struct EntryHead {
  std::uint32_t role;
  std::uint64_t old_size;
  std::uint64_t new_size;
  std::uint64_t tail;
  std::uint64_t piece_count;
};

// One file's entry: its identity, sizes and tail checksum, then each piece `plan` gives (it
// calls its argument with offset, length and meant checksum, in order) with the old bytes read
// from the file itself, then the entry's checksum. `old` is a 4 KiB buffer.
template <typename Plan>
void PutEntry(JournalWriter& out, FileAt& file, const EntryHead& head, Plan plan,
              std::span<std::uint8_t> old, OldBytesKeeper& keeper) {
  const platform::FileInfo identity = file.Info();
  out.StartEntry();
  out.PutNumber(head.role, 4);
  out.PutNumber(identity.device, 8);
  out.PutNumber(identity.inode, 8);
  out.PutNumber(head.old_size, 8);
  out.PutNumber(head.new_size, 8);
  out.PutNumber(head.tail, 8);
  out.PutNumber(head.piece_count, 4);
  plan([&](std::uint64_t offset, std::uint64_t length, std::uint64_t meant) {
    out.PutNumber(offset, 8);
    out.PutNumber(length, 4);
    out.PutNumber(meant, 8);
    const std::span<std::uint8_t> bytes = old.first(static_cast<std::size_t>(length));
    file.Read(offset, bytes);
    out.Put(bytes);
    keeper.Piece(head.role, offset, bytes);
  });
  out.PutNumber(out.entry_checksum(), 8);
  keeper.FileDone(head.role, head.old_size);
}

// The end mark with the length and checksum of all before it, then everything out.
void PutEnd(JournalWriter& out) {
  const std::uint64_t length = out.position();
  const std::uint64_t whole = out.whole_checksum();
  out.Put(kEndMagic);
  out.PutNumber(length, 8);
  out.PutNumber(whole, 8);
  out.Flush();
}

// The journal's name is only safe once its directory is flushed too.
void SyncDirectoryOrThrow(platform::FileSystem& files, const std::string& path) {
  const std::string directory = platform::DirectoryOf(path);
  const int err = files.SyncDirectory(directory);
  if (err != 0) {
    platform::ThrowRuntimeError(platform::DosErrorFromErrno(err, true),
                                "flush directory " + directory, platform::FileErrorText(err));
  }
}

// Makes the journal at path: created owner-only, given like's metadata, `entries` called with
// the writer to put each file's entry, ended, flushed with its directory. A journal not made to
// its end is removed.
template <typename Entries>
void MakeJournal(platform::FileSystem& files, const std::string& path,
                 const platform::FileInfo& like, std::size_t file_count, Entries entries) {
  PartialGuard guard(files, path);
  OpenFile journal(files, path, platform::OpenCreatePrivate);
  CopyMetadataOrThrow(files, journal, like);
  JournalWriter out(journal);
  PutHead(out, file_count);
  entries(out);
  PutEnd(out);
  journal.Sync();
  journal.Close();
  SyncDirectoryOrThrow(files, path);
  guard.Done();
}

}  // namespace

void WriteJournal(platform::FileSystem& files, const std::string& path, const ChangeSet& changes,
                  const RoleFiles& roles, const platform::FileInfo& like, OldBytes* keep) {
  OldBytesKeeper keeper(keep);
  std::vector<std::uint8_t> old(kPieceSize);
  MakeJournal(files, path, like, changes.files.size(), [&](JournalWriter& out) {
    for (const FileChange& change : changes.files) {
      FileAt file = RoleFileAt(files, roles, change.role);
      const std::vector<PlannedPiece> pieces = PlanPieces(change);
      const EntryHead head{change.role, change.old_size, change.new_size, TailChecksum(change),
                           pieces.size()};
      PutEntry(
          out, file, head,
          [&](auto put) {
            for (const PlannedPiece& piece : pieces) put(piece.offset, piece.length, piece.meant);
          },
          old, keeper);
    }
  });
}

RecordHandle& RecordHandle::operator=(RecordHandle&& other) noexcept {
  if (this != &other) {
    Close();
    files_ = other.files_;
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

void RecordHandle::Close() {
  if (handle_ >= 0 && files_ != nullptr) files_->Close(handle_);
  handle_ = -1;
}

RecordTrust OpenRecord(platform::FileSystem& files, const std::string& path,
                       std::uint32_t running_uid, RecordHandle* record) {
  int handle = -1;
  // Never through a link at the name (ELOOP), never waiting on a FIFO: what opens is judged.
  const int err = files.Open(path, platform::OpenReadNoFollow, &handle);
  if (err == ENOENT) return RecordMissing;
  if (err != 0) return RecordUntrusted;
  RecordHandle opened(files, handle, path);
  platform::FileInfo info;
  if (files.Info(handle, &info) != 0 || !info.is_regular) return RecordUntrusted;
  const bool owner = info.uid == 0 || info.uid == running_uid;
  if (!owner || (info.mode & 022) != 0) return RecordUntrusted;
  *record = std::move(opened);
  return RecordTrusted;
}

namespace {

constexpr std::uint64_t kEndSize = 24;  // end mark, length, checksum
constexpr std::uint64_t kPieceHeadSize = 20;

// The first pass: the end mark, the length it gives and the checksum of everything before it.
JournalRead TakeWhole(FileAt& file) {
  const std::uint64_t size = file.Size();
  if (size < kEndSize) return JournalNoEnd;
  const std::uint64_t length = size - kEndSize;
  std::uint8_t end[kEndSize];
  file.Read(length, end);
  if (!std::equal(end, end + 8, kEndMagic)) return JournalNoEnd;
  if (common::ReadLe(end, 8, 8) != length) return JournalEndLength;
  Checksum whole;
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(length, kChunk)));
  for (std::uint64_t at = 0; at < length;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length - at, kChunk));
    file.Read(at, std::span(buffer).first(n));
    whole.Add(std::span(buffer).first(n));
    at += n;
  }
  return whole.value() == common::ReadLe(end, 16, 8) ? JournalWhole : JournalWholeChecksum;
}

JournalRead TakeHead(JournalReader& in, std::uint64_t* count) {
  std::uint8_t magic[8];
  std::uint64_t version = 0;
  if (!in.Take(magic) || !std::equal(magic, magic + 8, kMagic)) return JournalMagic;
  if (!in.TakeNumber(&version, 4) || version != kVersion) return JournalVersion;
  if (!in.TakeNumber(count, 4) || *count > kRoleCount) return JournalFileCount;
  return JournalWhole;
}

// A piece's head and old bytes, read into the 4 KiB buffer `old`.
JournalRead TakePiece(JournalReader& in, std::span<std::uint8_t> old, JournalPiece* piece) {
  std::uint64_t length = 0;
  if (!in.TakeNumber(&piece->offset, 8) || !in.TakeNumber(&length, 4)) return JournalShort;
  if (length == 0 || length > kPieceSize) return JournalPieceLength;
  piece->length = static_cast<std::uint32_t>(length);
  const std::span<std::uint8_t> bytes = old.first(piece->length);
  if (!in.TakeNumber(&piece->meant, 8) || !in.Take(bytes)) return JournalShort;
  piece->old = ChecksumOf(bytes);
  return JournalWhole;
}

// Whether the pieces of an entry name only bytes its file held: in file order, none across a
// 4 KiB boundary or the new size, all below the old size, the cut ones covering the new size to
// the old one. Fed each piece in turn, then asked once at the end.
class PieceOrder {
 public:
  explicit PieceOrder(const JournalFile& entry) : entry_(entry), cut_next_(entry.new_size) {}
  JournalRead Next(const JournalPiece& piece) {
    const std::uint64_t end = piece.offset + piece.length;
    if (piece.offset < next_) return JournalPieceOrder;
    if (end > entry_.old_size) return JournalPiecePastOldSize;
    if (piece.offset / kPieceSize != (end - 1) / kPieceSize) return JournalPieceAcross4K;
    next_ = end;
    if (piece.offset < entry_.new_size) {
      return end <= entry_.new_size ? JournalWhole : JournalPieceAcrossNewSize;
    }
    if (piece.offset != cut_next_) return JournalCutUncovered;
    cut_next_ = end;
    return JournalWhole;
  }
  JournalRead Done() const {
    return entry_.old_size <= entry_.new_size || cut_next_ == entry_.old_size ? JournalWhole
                                                                              : JournalCutUncovered;
  }

 private:
  const JournalFile& entry_;
  std::uint64_t next_ = 0;
  std::uint64_t cut_next_;
};

// One file's entry: a known role not seen before (`roles` holds those seen), pieces that fit
// in what is left (each takes at least its head) and name only what the file held, and a
// checksum that holds.
JournalRead TakeEntry(JournalReader& in, std::set<std::uint32_t>& roles,
                      std::span<std::uint8_t> old, JournalFile* entry) {
  in.StartEntry();
  std::uint64_t role = 0;
  if (!in.TakeNumber(&role, 4)) return JournalShort;
  if (role >= kRoleCount) return JournalRole;
  if (!roles.insert(role).second) return JournalRoleTwice;
  if (!in.TakeNumber(&entry->device, 8) || !in.TakeNumber(&entry->inode, 8) ||
      !in.TakeNumber(&entry->old_size, 8) || !in.TakeNumber(&entry->new_size, 8) ||
      !in.TakeNumber(&entry->tail, 8) || !in.TakeNumber(&entry->piece_count, 4)) {
    return JournalShort;
  }
  if (entry->piece_count > in.remaining() / kPieceHeadSize) return JournalPieceCount;
  entry->role = static_cast<std::uint32_t>(role);
  entry->pieces_at = in.position();
  PieceOrder order(*entry);
  for (std::uint64_t p = 0; p < entry->piece_count; ++p) {
    JournalPiece piece;
    if (const JournalRead read = TakePiece(in, old, &piece); read != JournalWhole) return read;
    if (const JournalRead read = order.Next(piece); read != JournalWhole) return read;
  }
  if (const JournalRead read = order.Done(); read != JournalWhole) return read;
  const std::uint64_t expected = in.entry_checksum();
  std::uint64_t stored = 0;
  if (!in.TakeNumber(&stored, 8)) return JournalShort;
  return stored == expected ? JournalWhole : JournalEntryChecksum;
}

// Calls visit(piece, old bytes) for each piece of an entry ReadJournal accepted, read again from
// the record in order; visit returns false to stop. A record that no longer reads as it did is
// the run-time error report.
template <typename Visit>
void ForEachPiece(FileAt& record, const JournalFile& entry, Visit visit) {
  JournalReader in(record, entry.pieces_at, record.Size());
  std::vector<std::uint8_t> old(kPieceSize);
  for (std::uint64_t p = 0; p < entry.piece_count; ++p) {
    JournalPiece piece;
    if (TakePiece(in, old, &piece) != JournalWhole) {
      platform::ThrowRuntimeError(
          platform::dos_error::kDiskRead,
          "read " + record.path() + " at byte " + std::to_string(in.position()),
          "the record changed while it was used");
    }
    if (!visit(piece, std::span<const std::uint8_t>(old).first(piece.length))) return;
  }
}

FileAt RecordAt(platform::FileSystem& files, const RecordHandle& record) {
  return FileAt(files, record.handle(), record.path());
}

// Writes runs of neighbouring pieces together, up to kChunk at a time.
class GatheredWrites {
 public:
  explicit GatheredWrites(FileAt& file) : file_(file) {}
  void Put(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (offset != at_ + buffer_.size() || buffer_.size() + bytes.size() > kChunk) {
      Flush();
      at_ = offset;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }
  void Flush() {
    if (!buffer_.empty()) file_.Write(at_, buffer_);
    at_ += buffer_.size();
    buffer_.clear();
  }

 private:
  FileAt& file_;
  std::uint64_t at_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace

bool JournalCutShort(JournalRead read) {
  return read == JournalNoEnd || read == JournalEndLength || read == JournalWholeChecksum;
}

const char* JournalReadText(JournalRead read) {
  switch (read) {
    case JournalWhole:
      return "whole";
    case JournalNoEnd:
      return "cut short: no end mark";
    case JournalEndLength:
      return "cut short: its end gives another length";
    case JournalWholeChecksum:
      return "its checksum does not hold";
    case JournalMagic:
      return "not a TALVORN record";
    case JournalVersion:
      return "a record of another format version";
    case JournalFileCount:
      return "names more files than there are";
    case JournalRole:
      return "names a file of no role";
    case JournalRoleTwice:
      return "names a file twice";
    case JournalShort:
      return "an entry runs past the record's end";
    case JournalPieceCount:
      return "an entry names more pieces than the record holds";
    case JournalPieceLength:
      return "a piece of no bytes or of more than 4 KiB";
    case JournalPieceOrder:
      return "pieces out of order or overlapping";
    case JournalPiecePastOldSize:
      return "a piece past the file's old end";
    case JournalPieceAcross4K:
      return "a piece across a 4 KiB boundary";
    case JournalPieceAcrossNewSize:
      return "a piece across the file's new end";
    case JournalCutUncovered:
      return "the bytes cut off are not all kept";
    case JournalEntryChecksum:
      return "an entry's checksum does not hold";
    case JournalTrailing:
      return "bytes after the last entry";
  }
  return "damaged";
}

JournalRead ReadJournal(platform::FileSystem& files, const RecordHandle& record, Journal* journal) {
  FileAt file = RecordAt(files, record);
  if (const JournalRead read = TakeWhole(file); read != JournalWhole) return read;
  JournalReader in(file, 0, file.Size() - kEndSize);
  std::uint64_t count = 0;
  if (const JournalRead read = TakeHead(in, &count); read != JournalWhole) return read;
  journal->clear();
  std::set<std::uint32_t> roles;
  std::vector<std::uint8_t> old(kPieceSize);
  for (std::uint64_t i = 0; i < count; ++i) {
    JournalFile entry;
    if (const JournalRead read = TakeEntry(in, roles, old, &entry); read != JournalWhole) {
      return read;
    }
    journal->push_back(entry);
  }
  return in.remaining() == 0 ? JournalWhole : JournalTrailing;
}

std::vector<std::uint32_t> MovedRoles(platform::FileSystem& files, const Journal& journal,
                                      const RoleFiles& roles) {
  std::vector<std::uint32_t> moved;
  for (const JournalFile& entry : journal) {
    if (roles[entry.role].handle < 0) continue;  // gone: the checks of the bytes say so
    const platform::FileInfo info = RoleFileAt(files, roles, entry.role).Info();
    if (info.device != entry.device || info.inode != entry.inode) moved.push_back(entry.role);
  }
  return moved;
}

std::vector<std::uint32_t> ForeignRoles(platform::FileSystem& files, const RecordHandle& record,
                                        const Journal& journal, const RoleFiles& roles) {
  FileAt source = RecordAt(files, record);
  std::vector<std::uint32_t> foreign;
  std::vector<std::uint8_t> bytes(kPieceSize);
  for (const JournalFile& entry : journal) {
    if (roles[entry.role].handle < 0) {
      foreign.push_back(entry.role);
      continue;
    }
    FileAt file = RoleFileAt(files, roles, entry.role);
    // The run's writes only grow a file from its old size, and its one cut takes it to the new
    // size: a file outside those bounds was changed by someone else (cut back, it would be
    // filled out with zeros).
    const std::uint64_t size = file.Size();
    bool sound = size <= std::max(entry.old_size, entry.new_size) &&
                 size >= std::min(entry.old_size, entry.new_size);
    if (sound) {
      ForEachPiece(source, entry, [&](const JournalPiece& piece, std::span<const std::uint8_t>) {
        const bool cut = piece.offset >= entry.new_size;
        if (cut && size <= piece.offset) return true;  // already cut off
        if (size < piece.offset + piece.length) {
          sound = false;
          return false;
        }
        const std::span<std::uint8_t> now = std::span(bytes).first(piece.length);
        file.Read(piece.offset, now);
        const std::uint64_t sum = ChecksumOf(now);
        sound = sum == piece.old || (!cut && sum == piece.meant);
        return sound;
      });
    }
    if (!sound) foreign.push_back(entry.role);
  }
  return foreign;
}

std::vector<std::uint32_t> ChangedRoles(platform::FileSystem& files, const RecordHandle& record,
                                        const Journal& journal, const RoleFiles& roles) {
  FileAt source = RecordAt(files, record);
  std::vector<std::uint32_t> changed;
  for (const JournalFile& entry : journal) {
    if (roles[entry.role].handle < 0) {
      changed.push_back(entry.role);
      continue;
    }
    FileAt file = RoleFileAt(files, roles, entry.role);
    bool same = file.Size() == entry.new_size;
    if (same) {
      ForEachPiece(source, entry, [&](const JournalPiece& piece, std::span<const std::uint8_t>) {
        if (piece.offset >= entry.new_size) return true;
        same = ChecksumAt(file, piece.offset, piece.length) == piece.meant;
        return same;
      });
    }
    if (same && entry.new_size > entry.old_size) {
      same = ChecksumAt(file, entry.old_size, entry.new_size - entry.old_size) == entry.tail;
    }
    if (!same && !Holds(changed, entry.role)) changed.push_back(entry.role);
  }
  return changed;
}

void RollBack(platform::FileSystem& files, const RecordHandle& record, const Journal& journal,
              const RoleFiles& roles) {
  FileAt source = RecordAt(files, record);
  for (const JournalFile& entry : journal) {
    FileAt file = RoleFileAt(files, roles, entry.role);
    GatheredWrites writes(file);
    ForEachPiece(source, entry, [&](const JournalPiece& piece, std::span<const std::uint8_t> old) {
      writes.Put(piece.offset, old);
      return true;
    });
    writes.Flush();
    if (file.Size() != entry.old_size) file.Truncate(entry.old_size);
    file.Sync();
  }
}

void UndoInPlace(platform::FileSystem& files, const std::string& journal_path,
                 const RecordHandle& record, const Journal& journal, const RoleFiles& roles,
                 const platform::FileInfo& like, OldBytes* keep) {
  FileAt source = RecordAt(files, record);
  OldBytesKeeper keeper(keep);
  std::vector<std::uint8_t> old(kPieceSize);
  // The undo's own journal, as WriteJournal makes one for the change that takes the run back:
  // the file goes from the run's new size to its old one, the record's old pieces are what it
  // writes, and the bytes they overwrite now (and an appended tail it cuts off) are journaled.
  MakeJournal(files, journal_path, like, journal.size(), [&](JournalWriter& out) {
    for (const JournalFile& entry : journal) {
      FileAt file = RoleFileAt(files, roles, entry.role);
      std::uint64_t overwritten = 0;
      Checksum tail;
      std::uint64_t tail_at = entry.new_size;
      ForEachPiece(source, entry,
                   [&](const JournalPiece& piece, std::span<const std::uint8_t> bytes) {
                     if (piece.offset < entry.new_size) {
                       ++overwritten;
                     } else {
                       tail.AddZeros(piece.offset - tail_at);
                       tail.Add(bytes);
                       tail_at = piece.offset + piece.length;
                     }
                     return true;
                   });
      std::uint64_t cut = 0;
      ForPieces(entry.old_size, entry.new_size, [&](std::uint64_t, std::uint64_t) { ++cut; });
      const EntryHead head{entry.role, entry.new_size, entry.old_size, tail.value(),
                           overwritten + cut};
      PutEntry(
          out, file, head,
          [&](auto put) {
            ForEachPiece(source, entry,
                         [&](const JournalPiece& piece, std::span<const std::uint8_t>) {
                           if (piece.offset < entry.new_size)
                             put(piece.offset, piece.length, piece.old);
                           return true;
                         });
            ForPieces(entry.old_size, entry.new_size,
                      [&](std::uint64_t offset, std::uint64_t length) { put(offset, length, 0); });
          },
          old, keeper);
    }
  });
  RollBack(files, record, journal, roles);
}

bool TryRollBack(platform::FileSystem& files, const std::string& path, const OldBytes& old,
                 const RoleFiles& roles) noexcept {
  if (!old.kept) return false;
  bool sound = true;
  for (const auto& [role, size] : old.old_sizes) {
    const int handle = roles[role].handle;
    if (handle < 0) {
      sound = false;
      continue;
    }
    for (const OldBytes::Piece& piece : old.pieces) {
      if (piece.role == role && files.Write(handle, piece.offset, piece.bytes) != 0) sound = false;
    }
    if (files.Truncate(handle, size) != 0 || files.Sync(handle) != 0) sound = false;
  }
  if (!sound) return false;
  return files.Remove(path) == 0 && files.SyncDirectory(platform::DirectoryOf(path)) == 0;
}

void ApplyInPlace(platform::FileSystem& files, const ChangeSet& changes, const RoleFiles& roles) {
  // No more than the largest file's writes need: a small run's few records then come from the
  // heap, not from a fresh mapping of kChunk bytes made and let go again.
  std::uint64_t most = 0;
  for (const FileChange& change : changes.files) {
    std::uint64_t total = 0;
    for (const ByteWrite& write : change.writes) total += write.size();
    most = std::max(most, std::min<std::uint64_t>(total, kChunk));
  }
  std::vector<std::uint8_t> buffer;
  buffer.reserve(static_cast<std::size_t>(most));
  for (const FileChange& change : changes.files) {
    FileAt file = RoleFileAt(files, roles, change.role);
    // Neighbouring writes (appended records, blocks) go out together.
    std::uint64_t buffer_at = 0;
    auto flush = [&] {
      if (!buffer.empty()) file.Write(buffer_at, buffer);
      buffer_at += buffer.size();
      buffer.clear();
    };
    for (const ByteWrite& write : change.writes) {
      if (write.offset != buffer_at + buffer.size()) {
        flush();
        buffer_at = write.offset;
      }
      if (write.bytes.size() >= kChunk) {
        flush();
        file.Write(write.offset, write.bytes);
        buffer_at = write.offset + write.bytes.size();
      } else {
        buffer.insert(buffer.end(), write.bytes.begin(), write.bytes.end());
      }
      for (std::uint64_t zeros = write.zeros; zeros > 0;) {
        if (buffer.size() >= kChunk) flush();
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(zeros, kChunk - buffer.size()));
        buffer.insert(buffer.end(), n, 0);
        zeros -= n;
      }
      if (buffer.size() >= kChunk) flush();
    }
    flush();
    if (file.Size() != change.new_size) file.Truncate(change.new_size);
    file.Sync();
  }
}

}  // namespace change
