// Reading a record says which check refused it: one case a check, each made by damaging one
// byte or one length of a good record, its checksums made to hold again where the check is
// not theirs.
#include "change/journal.h"

#include <gtest/gtest.h>

#include "change/testing/commit_board.h"
#include "common/little_endian.h"

namespace change {
namespace {

using testing::Bytes;

// Where a record's parts start: each entry, each entry's pieces, each entry's checksum, the end.
struct Layout {
  std::vector<std::size_t> entries;
  // pieces[e][p] is where the head of a piece starts, not its old bytes; those follow 20 bytes
  // later.
  std::vector<std::vector<std::size_t>> pieces;
  std::vector<std::size_t> checksums;
  std::size_t end = 0;
};

// Field offsets of the format: the head, an entry's head, a piece's head, the end.
constexpr std::size_t kHeadSize = 16, kVersionAt = 8, kCountAt = 12;
// Role (4 bytes), device and inode (8 each) put the old size at 20; new size, appended checksum
// and a 4-byte piece count bring the head to 48.
constexpr std::size_t kEntryHeadSize = 48, kRoleAt = 0, kOldSizeAt = 20, kNewSizeAt = 28,
                      kPieceCountAt = 44;
constexpr std::size_t kPieceHeadSize = 20, kOffsetAt = 0, kLengthAt = 8;
constexpr std::size_t kEndLengthAt = 8;

// Walks the record by its own counts and lengths without any bounds check, so it is only for a
// well-formed record. For the good one, entry 0 starts at 16, its pieces at 64, 104 and 316 and
// its checksum at 1144; entry 1 starts at 1152, its piece at 1200 and its checksum at 1225; the
// end starts at 1233.
Layout LayoutOf(const Bytes& record) {
  Layout layout;
  std::size_t at = kHeadSize;
  for (std::uint32_t e = 0; e < common::ReadLe32(record, kCountAt); ++e) {
    layout.entries.push_back(at);
    const std::uint32_t count = common::ReadLe32(record, at + kPieceCountAt);
    at += kEntryHeadSize;
    // Added even for an entry without pieces, so that pieces[e] stays in step with entries[e].
    layout.pieces.emplace_back();
    for (std::uint32_t p = 0; p < count; ++p) {
      layout.pieces.back().push_back(at);
      at += kPieceHeadSize + common::ReadLe32(record, at + kLengthAt);
    }
    layout.checksums.push_back(at);
    at += 8;
  }
  layout.end = at;
  return layout;
}

// A byte of 255 wraps to 0, so the value changes whatever it was.
void IncrementByte(Bytes& record, std::size_t at) { ++record[at]; }
// The size must be the field's own width, 4 or 8 here; a wider write would spill into the next
// field.
void SetNumber(Bytes& record, std::size_t at, std::uint64_t value, int size) {
  common::WriteLe(record, at, value, size);
}
void ShrinkSize(Bytes& record, std::size_t by) { record.resize(record.size() - by); }

// The checksums made to hold again over the good record's layout: each entry's (when `entries`),
// then the whole's, and the end's length.
void FixChecksums(Bytes& record, const Layout& layout, bool entries) {
  // Entries come first because their checksums lie within the bytes that the whole checksum
  // covers. Their bounds come from the good layout, since a damaged count or length would lead a
  // fresh walk astray.
  for (std::size_t e = 0; entries && e < layout.entries.size(); ++e) {
    const std::span<const std::uint8_t> entry =
        std::span(record).subspan(layout.entries[e], layout.checksums[e] - layout.entries[e]);
    SetNumber(record, layout.checksums[e], ChecksumOf(entry), 8);
  }
  // The end takes 24 bytes: mark, length and checksum, 8 each. The whole checksum stops before it,
  // so the length can be set without disturbing the sum.
  const std::size_t end = record.size() - 24;
  SetNumber(record, end + kEndLengthAt, end, 8);
  SetNumber(record, end + 16, ChecksumOf(std::span(record).first(end)), 8);
}

// USERS cut from 9000 to 8000 bytes after 20 bytes at 100 are rewritten (pieces at 100, 8000
// and 8192), the information file's 5 bytes at 10 rewritten.
Bytes GoodRecord() {
  platform::testing::MemoryFileSystem files = testing::OldBoard();
  const Bytes users(20, 0xAA);
  const Bytes info(5, 0xBB);
  ChangeSet set;
  // Only the rewritten bytes are listed. The cut from 9000 to 8000 makes WriteJournal add the
  // pieces 8000 to 8192 and 8192 to 9000, split at the 4 KiB boundary.
  set.files.push_back({RoleUsers, 9000, 8000, {{100, users, 0}}});
  set.files.push_back({RoleInfo, 5000, 5000, {{10, info, 0}}});
  WriteJournal(files, testing::kJournal, set, testing::Roles(files), testing::Like());
  return files.FileBytes(testing::kJournal);
}

JournalRead Read(const Bytes& record) {
  platform::testing::MemoryFileSystem files;
  files.PutFile(testing::kJournal, record);
  RecordHandle handle;
  EXPECT_EQ(RecordTrusted, OpenRecord(files, testing::kJournal, 0, &handle));
  Journal journal;
  return ReadJournal(files, handle, &journal);
}

// FixNone leaves the damage to the checks of the end and the whole; FixWhole makes only the whole
// hold, so that a bad entry checksum is reached; FixAll lets the damaged field itself be judged.
enum Fix { FixNone, FixWhole, FixAll };

struct DamageCase {
  const char* what;
  // A plain function pointer, so the lambdas in the table cannot capture; they get every position
  // from the layout.
  void (*damage)(Bytes&, const Layout&);
  Fix fix;
  JournalRead read;
};

// The numbers are picked so that the expected check is the one to answer. Offset 110 overlaps the
// first piece, which covers 100 to 120; 8192 raised by one ends at 9001, past 9000; 4090 plus 20
// crosses 4096; 7990 plus 20 crosses 8000. A new size of 7999 leaves byte 7999 without a piece,
// and an old size of 9100 leaves 9000 to 9100 without one.
const DamageCase kDamage[] = {
    {"the good record", [](Bytes&, const Layout&) {}, FixNone, JournalWhole},
    {"its last byte cut off", [](Bytes& r, const Layout&) { ShrinkSize(r, 1); }, FixNone,
     JournalNoEnd},
    {"a byte after its end", [](Bytes& r, const Layout&) { r.push_back(0); }, FixNone,
     JournalNoEnd},
    {"the end mark", [](Bytes& r, const Layout& l) { IncrementByte(r, l.end); }, FixNone,
     JournalNoEnd},
    {"the end's length", [](Bytes& r, const Layout& l) { IncrementByte(r, l.end + kEndLengthAt); },
     FixNone, JournalEndLength},
    {"an old byte", [](Bytes& r, const Layout& l) { IncrementByte(r, l.pieces[0][0] + 20); },
     FixNone, JournalWholeChecksum},
    {"the magic", [](Bytes& r, const Layout&) { IncrementByte(r, 0); }, FixAll, JournalMagic},
    {"the version", [](Bytes& r, const Layout&) { IncrementByte(r, kVersionAt); }, FixAll,
     JournalVersion},
    {"a file count past the roles",
     [](Bytes& r, const Layout&) { SetNumber(r, kCountAt, kRoleCount + 1, 4); }, FixAll,
     JournalFileCount},
    {"a role past the last",
     [](Bytes& r, const Layout& l) { SetNumber(r, l.entries[0] + kRoleAt, kRoleCount, 4); }, FixAll,
     JournalRole},
    {"a role twice",
     [](Bytes& r, const Layout& l) { SetNumber(r, l.entries[1] + kRoleAt, RoleUsers, 4); }, FixAll,
     JournalRoleTwice},
    {"a file count of one more", [](Bytes& r, const Layout&) { SetNumber(r, kCountAt, 3, 4); },
     FixAll, JournalShort},
    {"more pieces than bytes",
     [](Bytes& r, const Layout& l) { SetNumber(r, l.entries[0] + kPieceCountAt, 1000000, 4); },
     FixAll, JournalPieceCount},
    {"a piece of no bytes",
     [](Bytes& r, const Layout& l) { SetNumber(r, l.pieces[0][0] + kLengthAt, 0, 4); }, FixAll,
     JournalPieceLength},
    {"a piece of 4097 bytes",
     [](Bytes& r, const Layout& l) { SetNumber(r, l.pieces[0][0] + kLengthAt, 4097, 4); }, FixAll,
     JournalPieceLength},
    {"a piece before the one ahead of it",
     [](Bytes& r, const Layout& l) { SetNumber(r, l.pieces[0][1] + kOffsetAt, 110, 8); }, FixAll,
     JournalPieceOrder},
    {"a piece past the old size",
     [](Bytes& r, const Layout& l) { IncrementByte(r, l.pieces[0][2] + kOffsetAt); }, FixAll,
     JournalPiecePastOldSize},
    {"a piece across 4 KiB",
     [](Bytes& r, const Layout& l) { SetNumber(r, l.pieces[0][0] + kOffsetAt, 4090, 8); }, FixAll,
     JournalPieceAcross4K},
    {"a piece across the new size",
     [](Bytes& r, const Layout& l) { SetNumber(r, l.pieces[0][0] + kOffsetAt, 7990, 8); }, FixAll,
     JournalPieceAcrossNewSize},
    {"a cut byte kept by no piece",
     [](Bytes& r, const Layout& l) { SetNumber(r, l.entries[0] + kNewSizeAt, 7999, 8); }, FixAll,
     JournalCutUncovered},
    {"a cut tail shorter than the old size",
     [](Bytes& r, const Layout& l) { SetNumber(r, l.entries[0] + kOldSizeAt, 9100, 8); }, FixAll,
     JournalCutUncovered},
    {"an entry's checksum", [](Bytes& r, const Layout& l) { IncrementByte(r, l.checksums[1]); },
     FixWhole, JournalEntryChecksum},
    {"a file count of one less", [](Bytes& r, const Layout&) { SetNumber(r, kCountAt, 1, 4); },
     FixAll, JournalTrailing},
};

TEST(JournalRead, EachCheckRefusesARecordDamagedInOneByteOrOneLength) {
  const Bytes good = GoodRecord();
  const Layout layout = LayoutOf(good);
  // The table indexes entries[1] and pieces[0][2] unchecked, so a record of another shape must
  // stop the test here.
  ASSERT_EQ(2u, layout.entries.size());
  ASSERT_EQ(3u, layout.pieces[0].size());
  ASSERT_EQ(good.size(), layout.end + 24);
  Bytes refixed = good;
  FixChecksums(refixed, layout, true);
  ASSERT_EQ(good, refixed);  // the helper makes the checksums the writer makes
  for (const DamageCase& c : kDamage) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that damage does not add up.
    Bytes record = good;
    c.damage(record, layout);
    if (c.fix != FixNone) FixChecksums(record, layout, c.fix == FixAll);
    const JournalRead read = Read(record);
    EXPECT_EQ(c.read, read) << JournalReadText(read);
    // Relies on the enum's order: JournalWhole comes first, then the three cut-short results, then
    // the damaged ones.
    EXPECT_EQ(c.read <= JournalWholeChecksum && c.read != JournalWhole, JournalCutShort(read));
  }
}

}  // namespace
}  // namespace change
