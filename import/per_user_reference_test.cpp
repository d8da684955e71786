// The in-memory image against the plain per-user procedure: the same transfer records applied
// to the same random boards must leave byte-identical files and counters.
#include "import/per_user_reference.h"

#include <gtest/gtest.h>

#include <random>

#include "common/dates.h"
#include "common/little_endian.h"
#include "common/textfields.h"
#include "import/merge_rules.h"
#include "import/testing/test_board.h"
#include "pcboard/pcboard_files.h"
#include "platform/testing/fake_system.h"

namespace talvorn {
namespace {

// Draws random boards and transfer records from one generator with a fixed seed, so a failing
// round can be repeated. Each round builds a board, disturbs the index in every third one, and
// feeds the same records in the same order to a PcboardImage and a ReferenceUserFiles that start
// from equal bytes. Counters and all files must then agree. The names mix spellings, prefixes of
// each other, high and control bytes, and one longer than the name field.
const char* const kNames[] = {
    "JOHN SMITH", "john smith", "John Smith  ", "MARY JONES",
    "Mary",       "ZED",        "ABE",          "0DAY KID",
    " SPACEY",    "\x84RIK",    "AL",           "ALBERTINE FITZGERALD-WORTHINGTON",
    "SMIT",       "SMITH",      "al\x01",       "Zo\xEB"};

// The board is the starting state; the records are applied to it in vector order.
struct Case {
  talvkit::Installation board;
  std::vector<talvkit::KvaUser> records;
};

// Every value comes from the shared generator, so adding, removing or reordering a draw changes
// all later cases as well.
Case RandomCase(std::mt19937& random) {
  // Gives 0 to n - 1; n must be above zero because of the modulo.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  Case c;
  const int users = pick(30);
  for (int i = 0; i < users; ++i) {
    talvkit::BoardUser user;
    // There are 16 names for up to 29 users, so larger boards are bound to hold duplicates.
    user.name = kNames[pick(std::size(kNames))];
    if (pick(5) != 0) user.name = common::UpperCase(user.name);  // PCBoard stores upper case
    user.security = static_cast<std::uint8_t>(std::array{5, 10, 20, 44}[pick(4)]);
    user.delete_flag = pick(2) ? 'N' : 'Y';
    // The number may exceed the user count or repeat one used elsewhere: with 4 users it ranges
    // from 1 to 6.
    if (pick(5) == 0) user.info_record = static_cast<std::uint32_t>(1 + pick(users + 2));
    c.board.users.push_back(user);
  }
  c.board.info_entries = static_cast<std::uint16_t>(pick(3));
  // Sizes run from 25 to 64. The smallest is just a name with no padding behind it, the lowest
  // size that Check accepts.
  c.board.info_block_size = static_cast<std::uint32_t>(25 + pick(40));
  c.board.extra_info_blocks = static_cast<std::uint32_t>(pick(2) ? 0 : pick(3));
  // At most 19 bytes, less than the smallest block, so the tail cannot pass for a whole block.
  c.board.info_partial_bytes = static_cast<std::uint32_t>(pick(2) ? 0 : pick(20));
  const int records = pick(50);
  // The day before the fake clock's date, that day itself, and one years later, to cover both
  // sides of an expiry comparison.
  const std::int32_t dates[] = {common::DateTextToPacked("03-14-2026"),
                                common::DateTextToPacked("03-15-2026"),
                                common::DateTextToPacked("12-31-2030")};
  for (int i = 0; i < records; ++i) {
    talvkit::KvaUser record;
    record.name = kNames[pick(std::size(kNames))];
    record.number = 1000000 + pick(1000);
    // A quarter of the records get a number from 2000000 up and a percent suffix. Two suffixes
    // write the configured site number 7, with and without zeros, one writes 8, and one lacks its
    // closing percent sign.
    if (pick(4) == 0) {
      record.number += 1000000;
      record.name += std::array{"%007%", "%008%", "%7%", "%X"}[pick(4)];
    }
    // Comes after the suffix is added, so an empty name can occur with either number range.
    if (pick(15) == 0) record.name.clear();
    // 300 does not fit in one byte, unlike the levels given to board users.
    record.security = static_cast<std::uint16_t>(std::array{5, 10, 20, 300}[pick(4)]);
    record.expiry = dates[pick(3)];
    // 5 is listed twice and so comes up in two of nine draws.
    record.status = static_cast<std::uint8_t>(std::array{0, 1, 2, 3, 4, 5, 5, 6, 255}[pick(9)]);
    c.records.push_back(record);
  }
  return c;
}

// Damage the index the way a maintenance program or a crash leaves it: aliases, stale entries,
// entries out of order.
void DisturbIndex(std::mt19937& random, pcboard::PcboardBytes& bytes, std::uint32_t users) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int change = pick(4); change > 0; --change) {
    // Half the changes go to the J file, where several spellings of one name meet; the rest are
    // spread over all letters.
    auto& file = bytes.index[static_cast<std::size_t>(pick(2) ? 'J' - 'A' : pick(26))];
    std::vector<std::uint8_t> entry(common::kIndexEntrySize, ' ');
    const std::string name = common::UpperCase(kNames[pick(std::size(kNames))]);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 25), entry.begin() + 2);
    // Up to three numbers past the end are possible: with 10 users, 11 to 13 name no record at
    // first, but additions later in the round can bring them into range.
    common::WriteLe16(entry, 0, static_cast<std::uint16_t>(1 + pick(static_cast<int>(users) + 3)));
    const std::size_t entries = file.size() / common::kIndexEntrySize;
    // The position ignores name order and may be the very end, which also covers an empty file.
    const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(entries) + 1));
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at * common::kIndexEntrySize),
                entry.begin(), entry.end());
  }
}

TEST(PerUserReference, ImageGivesTheSameFilesAsThePerUserProcedure) {
  std::mt19937 random(4242);
  platform::testing::FakeSystem system;
  system.now = {2026, 3, 15, 0, 10, 0, 0, 0};
  talvcfg::ConfigRecord config = talvcfg::ConfigRecord::Defaults("");
  config.SetSiteNumber(7);
  config.SetBasicSecurity(5);
  config.SetDeleteFlag('N');
  config.SetProtocol('Z');
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    const Case c = RandomCase(random);
    pcboard::PcboardBytes bytes = testing::BoardBytes(c.board);
    if (round % 3 == 0) {
      DisturbIndex(random, bytes, static_cast<std::uint32_t>(c.board.users.size()));
    }
    // Building the image requires a board that passed Check, so the round stops here if the
    // generator made one that does not.
    ASSERT_EQ(pcboard::LoadOk, pcboard::PcboardImage::Check(bytes).result);
    // Both sides work on their own copies, leaving bytes as the old state that the change set is
    // applied to later.
    pcboard::PcboardImage image(bytes);
    testing::ReferenceUserFiles reference(bytes);
    RunCounters fast;
    RunCounters plain;
    const MergeContext context{config, 777, system};
    // Changes add up over the records, so later ones also meet users added or marked earlier in
    // the round.
    for (const talvkit::KvaUser& r : c.records) {
      const std::string name = testing::Scrambled(r.name);
      const FixedBlock fixed = testing::Fixed(r.number, r.security, r.expiry, r.status);
      ApplyTransferRecord(context, image, name, fixed, fast);
      ApplyTransferRecord(context, reference, name, fixed, plain);
    }
    // Does not end the test on a mismatch, so the file comparisons below still run and can show
    // where the two parted.
    EXPECT_EQ(plain, fast);
    // The change set, written over the old bytes, gives what the plain procedure gives.
    const pcboard::PcboardBytes after = testing::Applied(bytes, image);
    ASSERT_EQ(reference.bytes().users, after.users);
    // Compares the memory itself, while the line before compares what the change set writes. A
    // rewritten record missing from the set would show only in the earlier one.
    ASSERT_EQ(reference.bytes().users, image.users());
    ASSERT_EQ(reference.bytes().info, after.info);
    for (int i = 0; i < pcboard::kIndexFileCount; ++i) {
      ASSERT_EQ(reference.bytes().index[static_cast<std::size_t>(i)],
                after.index[static_cast<std::size_t>(i)])
          << i;
    }
  }
}

}  // namespace
}  // namespace talvorn
