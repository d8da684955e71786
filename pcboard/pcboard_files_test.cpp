// The in-memory user files: the checks made before anything changes, the bytes of an added
// user in all three kinds of file, and the delete mark.
#include "pcboard/pcboard_files.h"

#include <gtest/gtest.h>

#include "common/little_endian.h"
#include "common/textfields.h"
#include "pcboard/testing/board_bytes.h"

namespace pcboard {
namespace {

using testing::BoardBytes;
using testing::RecordAt;

// ADAM ABLE becomes record 1 and NORA NOBLE record 2. With no entry table and 40-byte blocks, the
// information file is the 16-byte header plus one block for each user: 16 + 2 * 40 = 96 bytes.
talvkit::Installation TwoUsers() {
  talvkit::Installation board;
  board.users = {{.name = "ADAM ABLE"}, {.name = "NORA NOBLE", .security = 20}};
  board.info_entries = 0;
  board.info_block_size = 40;
  return board;
}

TEST(PcboardFiles, DamagedFilesAreFoundBeforeAnyChange) {
  struct DamageCase {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing; each
    // edits the bytes it is given in place.
    void (*damage)(PcboardBytes&);
    LoadResult result;
  };
  const DamageCase cases[] = {
      {"sound board", [](PcboardBytes&) {}, LoadOk},
      {"partial USERS record", [](PcboardBytes& b) { b.users.push_back(0); }, LoadUsersPartial},
      {"info shorter than its header", [](PcboardBytes& b) { b.info.resize(15); }, LoadInfoDamaged},
      {"entry table cut", [](PcboardBytes& b) { common::WriteLe16(b.info, 10, 9); },
       LoadInfoDamaged},
      {"block smaller than a name", [](PcboardBytes& b) { common::WriteLe32(b.info, 12, 24); },
       LoadInfoDamaged},
      // Taken at its word, each added user would cost 4 GiB.
      {"block of 4 GiB", [](PcboardBytes& b) { common::WriteLe32(b.info, 12, 0xFFFFFFFF); },
       LoadInfoDamaged},
      {"fewer blocks than USERS names",
       [](PcboardBytes& b) {
         // Offset 400 is the start of the second record, so NORA NOBLE now names block 3 while the
         // information file holds only two.
         common::WriteLe32(b.users, 400 + common::users_offset::InfoRecord, 3);
       },
       LoadInfoTooShort},
      {"last block partial", [](PcboardBytes& b) { b.info.pop_back(); }, LoadInfoTooShort},
      {"partial index entry", [](PcboardBytes& b) { b.index['N' - 'A'].push_back(1); },
       LoadIndexPartial},
      // Refused from the size alone: the index cannot name record 65,536.
      {"65,536 USERS records", [](PcboardBytes& b) { b.users.resize(65536 * 400); },
       LoadUsersTooMany},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Built afresh for each case, so that one case's damage does not reach the next.
    PcboardBytes bytes = BoardBytes(TwoUsers());
    c.damage(bytes);
    // Check is called on the bytes alone: no image has been built from them yet, so damage is
    // found before there is anything that could write.
    const LoadProblem problem = PcboardImage::Check(bytes);
    EXPECT_EQ(c.result, problem.result);
    if (c.result == LoadIndexPartial) {
      EXPECT_EQ('N', problem.index_letter);
    }
  }
}

TEST(PcboardFiles, AddedUserGetsANewBlockAfterTheLastWholeOne) {
  // The board has 4 whole blocks, two of them used by the two users, and then 7 stray bytes: 16 +
  // 4 * 40 + 7 = 183 bytes before the add.
  talvkit::Installation board = TwoUsers();
  board.extra_info_blocks = 2;   // blocks 3 and 4 belong to no USERS record yet
  board.info_partial_bytes = 7;  // and a partial block at the end
  const PcboardBytes before = BoardBytes(board);
  PcboardImage image(before);
  UserRecord record{};
  // Given in lower case on purpose: the expected block, record and index entry below all hold the
  // name in capitals.
  SetUserName(record, "new guy");
  record[common::users_offset::SecurityLevel] = 33;
  ASSERT_EQ(AddDone, image.AddUser(record));

  // Every whole block stays; the new block 5 holds the name and zeros.
  std::vector<std::uint8_t> info(before.info.begin(), before.info.begin() + 16 + 4 * 40);
  std::vector<std::uint8_t> block(40, 0);
  common::TextToField("NEW GUY", std::span(block).first(25));
  info.insert(info.end(), block.begin(), block.end());
  // The expected file is 16 + 5 * 40 = 216 bytes. The 7 stray bytes are absent from it, because
  // the new block starts right after the last whole one and covers them.
  EXPECT_EQ(info, image.InfoAfter(talvkit::MakeInfo(board)));

  UserRecord expected = record;
  SetUserName(expected, "NEW GUY");
  // The new number follows the count of whole blocks, 4 + 1 = 5. Counting from the highest block a
  // USERS record names would give 3 and take over a block that already exists.
  common::WriteLe32(expected, common::users_offset::InfoRecord, 5);
  // This has to be an ASSERT: reading record 3 and the std::equal below both rely on the file
  // having grown by one record.
  ASSERT_EQ(before.users.size() + 400, image.users().size());
  EXPECT_EQ(expected, RecordAt(image.users(), 3));
  EXPECT_TRUE(std::equal(before.users.begin(), before.users.end(), image.users().begin()));

  const std::vector<std::uint8_t> n_file = image.IndexBytes('N' - 'A');
  // An entry is 27 bytes: the record number in two bytes, low byte first, then the 25-byte name.
  // The file therefore holds two entries, and the new one sits in front.
  ASSERT_EQ(2u * 27, n_file.size());  // NEW GUY before NORA NOBLE
  EXPECT_EQ(3, common::ReadLe16(n_file, 0));
  EXPECT_EQ("NEW GUY", common::FieldToText(std::span(n_file).subspan(2, 25)));
  EXPECT_TRUE(image.index_changed('N' - 'A'));
  EXPECT_FALSE(image.index_changed('A' - 'A'));
  EXPECT_EQ(std::optional<std::uint32_t>(3), image.FindUser("NEW GUY"));
}

TEST(PcboardFiles, FirstUserOfAnEmptyBoardGetsBlockOne) {
  talvkit::Installation board;
  board.info_entries = 0;
  board.info_block_size = 30;
  PcboardImage image(BoardBytes(board));
  UserRecord record{};
  SetUserName(record, "FIRST");
  ASSERT_EQ(AddDone, image.AddUser(record));
  // The header and a single block, 46 bytes: with no blocks present, numbering starts at 1 and not
  // at 0.
  EXPECT_EQ(16u + 30u, image.InfoAfter(talvkit::MakeInfo(board)).size());
  EXPECT_EQ(1u, common::ReadLe32(image.users(), common::users_offset::InfoRecord));
}

TEST(PcboardFiles, BlockSizeIsAll32BitsOfTheHeaderField) {
  talvkit::Installation board;
  board.users = {{.name = "ADAM"}};
  board.info_entries = 1;
  // The value is 65,566, which needs more than 16 bits.
  board.info_block_size = 0x10000 + 30;  // its low half alone would read as 30
  PcboardImage image(BoardBytes(board));
  UserRecord record{};
  SetUserName(record, "BERT");
  ASSERT_EQ(AddDone, image.AddUser(record));
  // The header, one 34-byte table entry, and a full-sized block each for ADAM and BERT: 16 + 34 +
  // 2 * 65,566 = 131,182 bytes.
  EXPECT_EQ(16u + 34u + 2u * (0x10000 + 30), image.InfoAfter(talvkit::MakeInfo(board)).size());
  EXPECT_EQ(2u, common::ReadLe32(image.users(), 400 + common::users_offset::InfoRecord));
}

TEST(PcboardFiles, RecordNumbersGoUpTo65535AndNoFurther) {
  PcboardBytes bytes;
  // One record short of the limit, so the first add takes number 65535 and the second would need
  // 65536, which a two-byte index entry cannot hold.
  bytes.users.assign(std::size_t{65534} * 400, 0);
  bytes.info.assign(16, 0);
  // A block of 25 bytes has room for the name and nothing more.
  common::WriteLe32(bytes.info, 12, 25);
  PcboardImage image(bytes);
  UserRecord record{};
  SetUserName(record, "LAST ONE");
  ASSERT_EQ(AddDone, image.AddUser(record));
  EXPECT_EQ(std::optional<std::uint32_t>(65535), image.FindUser("LAST ONE"));
  // Taken between the two adds, so that the refused one can be shown to have left the information
  // file as it was.
  const std::vector<std::uint8_t> info = image.InfoAfter(bytes.info);
  SetUserName(record, "ONE TOO MANY");
  EXPECT_EQ(AddUsersFull, image.AddUser(record));
  EXPECT_EQ(std::size_t{65535} * 400, image.users().size());
  EXPECT_EQ(info, image.InfoAfter(bytes.info));
  EXPECT_EQ(std::nullopt, image.FindUser("ONE TOO MANY"));
}

TEST(PcboardFiles, MarkDeletedAfterDemotionRewritesTheSameRecord) {
  PcboardImage image(BoardBytes(TwoUsers()));
  // Record 2 is NORA NOBLE, whose security level starts at 20.
  UserRecord record = image.ReadUserRecord(2);
  record[common::users_offset::SecurityLevel] = 5;
  image.WriteUserRecord(2, record);
  // No record number is passed: the mark goes to the record last read or written, here number 2.
  // Reading another record in between would move it there, which the check of record 1 below would
  // show.
  image.MarkDeleted(record);
  const UserRecord stored = RecordAt(image.users(), 2);
  EXPECT_EQ(5, stored[common::users_offset::SecurityLevel]);
  EXPECT_EQ('Y', stored[common::users_offset::DeleteFlag]);
  EXPECT_EQ('N', RecordAt(image.users(), 1)[common::users_offset::DeleteFlag]);
}

TEST(PcboardFiles, IndexEntryCountsOnlyWhenUsersHoldsItsName) {
  PcboardBytes bytes = BoardBytes(TwoUsers());
  // An alias in front of NORA NOBLE's true entry, pointing at ADAM ABLE's record.
  std::vector<std::uint8_t> alias(27, ' ');
  common::WriteLe16(alias, 0, 1);
  common::TextToField("NORA NOBLE", std::span(alias).subspan(2, 25));
  // A reference, so the insertion changes the bytes the image is built from.
  auto& n_file = bytes.index['N' - 'A'];
  n_file.insert(n_file.begin(), alias.begin(), alias.end());
  PcboardImage image(bytes);
  // Both entries carry the same name, so only the record behind each tells them apart: record 1
  // holds ADAM ABLE and is passed over, record 2 matches.
  EXPECT_EQ(std::optional<std::uint32_t>(2), image.FindUser("NORA NOBLE"));
}

}  // namespace
}  // namespace pcboard
