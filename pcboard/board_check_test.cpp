// The board check: quiet on sound boards, and each kind of damage named once with its records.
#include "pcboard/board_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/little_endian.h"
#include "pcboard/testing/board_bytes.h"

namespace pcboard {
namespace {

using testing::BoardBytes;

// The board the tests damage. Its position in the list gives a user's record number, so ADAM ABLE
// is record 1 and ZOE ZIMMER record 4, and the expected texts below rely on that. Record r also
// names information block r; with the two spare blocks the information file holds 6 blocks.
// PCBNDX.J is the one index file with two entries, JANE DOE before JOHN SMITH.
talvkit::Installation FourUsers() {
  talvkit::Installation board;
  board.users = {{.name = "ADAM ABLE"},
                 {.name = "JOHN SMITH"},
                 {.name = "JANE DOE", .delete_flag = 'Y'},
                 {.name = "ZOE ZIMMER"}};
  board.extra_info_blocks = 2;  // spare blocks are no fault
  return board;
}

// Runs the check over the board's bytes in memory. The input only borrows spans, so `bytes` must
// outlive the call; the findings are strings of their own. No index file is marked missing here.
std::vector<std::string> Check(const PcboardBytes& bytes, bool journal = false) {
  BoardCheckInput input;
  input.users = bytes.users;
  // The header span is clamped because `first` with more than the size is undefined, and one case
  // cuts the file to 10 bytes. The full size travels separately in `info_size`.
  input.info_header = std::span(bytes.info).first(std::min<std::size_t>(bytes.info.size(), 16));
  input.info_size = bytes.info.size();
  for (std::size_t i = 0; i < bytes.index.size(); ++i) input.index[i] = bytes.index[i];
  input.journal_pending = journal;
  return CheckBoard(input);
}

// The letter must be 'A' to 'Z'. The reference points into `bytes`, so changes through it damage
// the board itself.
std::vector<std::uint8_t>& File(PcboardBytes& bytes, char letter) {
  return bytes.index[static_cast<std::size_t>(letter - 'A')];
}

// Writes one index entry, record number first and then the blank-padded name. Positions count from
// 1, as in the findings. An entry already there is overwritten; past the end the file grows first,
// with zero bytes in any gap.
void SetEntry(PcboardBytes& bytes, char letter, std::size_t position, std::uint16_t record,
              const std::string& name) {
  std::vector<std::uint8_t>& file = File(bytes, letter);
  if (file.size() < position * common::kIndexEntrySize)
    file.resize(position * common::kIndexEntrySize);
  // Position 2 starts at byte 27: the record number takes bytes 27 and 28, the name bytes 29 to
  // 53.
  const std::size_t at = (position - 1) * common::kIndexEntrySize;
  common::WriteLe16(file, at, record);
  // The name may have at most 25 characters; a longer one would wrap the unsigned count of blanks.
  const std::string padded = name + std::string(common::kUserNameWidth - name.size(), ' ');
  std::copy(padded.begin(), padded.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 2));
}

// Changes only the block number stored in USERS record r, counted from 1, and leaves the
// information file alone. Record 2 starts at byte 400.
void SetBlock(PcboardBytes& bytes, std::uint32_t r, std::uint32_t block) {
  common::WriteLe32(bytes.users,
                    (r - 1) * common::kUsersRecordSize + common::users_offset::InfoRecord, block);
}

TEST(BoardCheck, SoundBoardsHaveNoFindings) {
  EXPECT_EQ(std::vector<std::string>{}, Check(BoardBytes(FourUsers())));
  talvkit::Installation empty;
  empty.info_entries = 0;
  EXPECT_EQ(std::vector<std::string>{}, Check(BoardBytes(empty)));
  talvkit::Installation lower = FourUsers();
  lower.users[1].name = "John Smith";  // the lookup upper-cases the stored name
  EXPECT_EQ(std::vector<std::string>{}, Check(BoardBytes(lower)));
}

// One way to damage a sound board, and the start of the single finding it must cause. An empty
// `poke` leaves the bytes as they are and stands for the pending journal.
struct Damage {
  const char* what;
  std::function<void(PcboardBytes&)> poke;
  const char* finding;
};

TEST(BoardCheck, EachDamageIsNamedOnceWithItsRecords) {
  const Damage damages[] = {
      {"partial USERS record", [](PcboardBytes& b) { b.users.resize(b.users.size() + 7); },
       "USERS: 4 whole 400-byte records, then 7 bytes of a partial record 5"},
      {"short header", [](PcboardBytes& b) { b.info.resize(10); },
       "user information file: 10 bytes, shorter than its 16-byte header"},
      {"cut entry table", [](PcboardBytes& b) { b.info.resize(40); },
       "user information file: 40 bytes, cut inside its table of 2 entries"},
      {"block size", [](PcboardBytes& b) { common::WriteLe32(b.info, 12, 3); },
       "user information file: its header gives a block size of 3 bytes"},
      {"partial block", [](PcboardBytes& b) { b.info.resize(b.info.size() - 100); },
       "user information file: 5 whole blocks of 128 bytes, then 28 bytes of a partial block"},
      {"short information file", [](PcboardBytes& b) { b.info.resize(b.info.size() - 3 * 128); },
       "USERS record 4 (ZOE ZIMMER) names information block 4, past the file's 3 whole blocks"},
      {"block 0", [](PcboardBytes& b) { SetBlock(b, 2, 0); },
       "USERS record 2 (JOHN SMITH) names no information block (0)"},
      {"shared block", [](PcboardBytes& b) { SetBlock(b, 4, 2); },
       "USERS record 2 (JOHN SMITH) and record 4 (ZOE ZIMMER) name the same information block 2"},
      {"entry past USERS", [](PcboardBytes& b) { SetEntry(b, 'A', 2, 9, "ADAMS"); },
       "PCBNDX.A entry 2 (ADAMS) points at record 9, outside USERS's 4 records"},
      {"alias entry", [](PcboardBytes& b) { SetEntry(b, 'A', 2, 4, "ADAMS"); },
       "PCBNDX.A entry 2 (ADAMS) points at record 4 (ZOE ZIMMER), likely an alias of that user, "
       "who is filed under the own name too"},
      {"stale entry of a renamed user",
       [](PcboardBytes& b) { SetEntry(b, 'J', 1, 3, "JANET DOE"); },
       "PCBNDX.J entry 1 (JANET DOE) points at record 3 (JANE DOE), likely a stale entry: the "
       "record is not filed under its own name"},
      {"entry of another user's name", [](PcboardBytes& b) { SetEntry(b, 'A', 2, 4, "ADAM ABLE"); },
       "PCBNDX.A entry 2 (ADAM ABLE) points at record 4 (ZOE ZIMMER), likely a stale entry: "
       "record 1 (ADAM ABLE) holds that name"},
      {"missing entry", [](PcboardBytes& b) { File(b, 'A').clear(); },
       "USERS record 1 (ADAM ABLE) is not filed in PCBNDX.A: nobody can find that user by name"},
      {"partial index entry", [](PcboardBytes& b) { File(b, 'Q').resize(5); },
       "PCBNDX.Q: 0 whole 27-byte entries, then 5 bytes of a partial entry"},
      {"unsorted index",
       [](PcboardBytes& b) {
         // Swaps the two entries of PCBNDX.J. Both users stay filed under their own letter, so the
         // order is all that is wrong.
         std::vector<std::uint8_t>& j = File(b, 'J');
         std::rotate(j.begin(), j.begin() + common::kIndexEntrySize, j.end());
       },
       "PCBNDX.J is out of order at entry 2 (JANE DOE), after entry 1 (JOHN SMITH)"},
      {"filed in the wrong file",
       [](PcboardBytes& b) {
         std::vector<std::uint8_t>& j = File(b, 'J');
         std::vector<std::uint8_t>& k = File(b, 'K');
         // The deleted record is chosen on purpose: moving a live user's entry would also bring
         // the finding that the user is not filed, as the nameless record's case further down
         // shows.
         k.assign(j.begin(), j.begin() + common::kIndexEntrySize);  // JANE DOE, deleted
         j.erase(j.begin(), j.begin() + common::kIndexEntrySize);
       },
       "PCBNDX.K entry 1 (JANE DOE) belongs in PCBNDX.J: the lookup never finds it here"},
      {"duplicate names",
       [](PcboardBytes& b) {
         // Copies the name of record 2, at byte 400, over that of record 4, at byte 1200. The
         // index must follow, or more than the duplicate would be found: record 4 gets an entry
         // after the other JOHN SMITH, which keeps the file in order, and the old ZOE ZIMMER entry
         // goes.
         std::copy_n(b.users.begin() + 400, common::kUserNameWidth, b.users.begin() + 1200);
         SetEntry(b, 'J', 3, 4, "JOHN SMITH");
         File(b, 'Z').clear();
       },
       "USERS records 2, 4 hold the same name JOHN SMITH"},
      {"pending journal", nullptr, "TALVORN.JNL is pending: a TALVORN run was interrupted"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    // A fresh board for every row, so no damage carries over to the next.
    PcboardBytes bytes = BoardBytes(FourUsers());
    if (damage.poke) damage.poke(bytes);
    const std::vector<std::string> findings = Check(bytes, damage.poke == nullptr);
    // Stops the test on any other count, which also protects the access to `findings[0]` below.
    // The message shows the first and last finding.
    ASSERT_EQ(1u, findings.size())
        << (findings.empty() ? "" : findings[0] + " | " + findings.back());
    // Only the beginning is compared, so a row may leave out the end of a long finding.
    EXPECT_TRUE(findings[0].starts_with(damage.finding)) << findings[0];
  }
}

// A live record whose name is empty or only blanks is a user nobody can log in as; filed or not,
// under which letter, and beside which other names, it is checked like any other.
TEST(BoardCheck, LiveRecordWithoutANameIsNamedAndCheckedLikeAnyOther) {
  const std::string no_name = "USERS record 2 has no name: nobody can log in as it";
  // `board` changes the users before the files are built, so the index follows; `poke` changes the
  // finished bytes, so USERS and index can disagree. `findings` is the complete list, in order.
  struct NoNameCase {
    const char* what;
    std::function<void(talvkit::Installation&)> board;
    std::function<void(PcboardBytes&)> poke;
    std::vector<std::string> findings;
  };
  const NoNameCase cases[] = {
      {"filed where it belongs", nullptr, nullptr, {no_name}},
      {"deleted", [](talvkit::Installation& b) { b.users[1].delete_flag = 'Y'; }, nullptr, {}},
      {"name of zero bytes",
       nullptr,
       [](PcboardBytes& b) {
         // Zeroes the name in USERS and in its index entry, past the two bytes of the record
         // number, so the two still agree.
         std::fill_n(b.users.begin() + 400, common::kUserNameWidth, 0);
         std::fill_n(File(b, 'A').begin() + 2, common::kUserNameWidth, 0);
       },
       {no_name}},
      {"missing from the index",
       nullptr,
       [](PcboardBytes& b) {
         std::vector<std::uint8_t>& a = File(b, 'A');
         a.erase(a.begin(), a.begin() + common::kIndexEntrySize);
       },
       {no_name,
        "USERS record 2 (no name) is not filed in PCBNDX.A: nobody can find that user by name"}},
      {"filed under the wrong letter",
       nullptr,
       [](PcboardBytes& b) {
         // The entry is copied to PCBNDX.K before it is erased. Record 2 is live, so both the
         // misplaced entry and the absence from PCBNDX.A are expected.
         std::vector<std::uint8_t>& a = File(b, 'A');
         File(b, 'K').assign(a.begin(), a.begin() + common::kIndexEntrySize);
         a.erase(a.begin(), a.begin() + common::kIndexEntrySize);
       },
       {no_name, "PCBNDX.K entry 1 (no name) belongs in PCBNDX.A: the lookup never finds it here",
        "USERS record 2 (no name) is not filed in PCBNDX.A: nobody can find that user by name"}},
      {"sharing the empty name",
       [](talvkit::Installation& b) { b.users[4].name = "    "; },
       nullptr,
       {no_name, "USERS record 5 has no name: nobody can log in as it",
        "USERS records 2, 5 hold the same empty name"}},
  };
  for (const NoNameCase& c : cases) {
    SCOPED_TRACE(c.what);
    talvkit::Installation board = FourUsers();
    // Record 2 has no name; the kit files it in PCBNDX.A, before ADAM ABLE.
    board.users.insert(board.users.begin() + 1, {.name = std::string(25, ' ')});
    // Runs after the insertion, which moves later users up by one: `users[1]` is the nameless one
    // and `users[4]` is ZOE ZIMMER, now record 5.
    if (c.board) c.board(board);
    PcboardBytes bytes = BoardBytes(board);
    if (c.poke) c.poke(bytes);
    EXPECT_EQ(c.findings, Check(bytes));
  }
}

// Block numbers far past any board's size are counted apart from the near ones; a block named
// twice there is still found.
TEST(BoardCheck, OneBlockFarPastTheFileNamedTwiceIsFound) {
  PcboardBytes bytes = BoardBytes(FourUsers());
  // The number fits in 32 unsigned bits but not in 32 signed ones.
  SetBlock(bytes, 2, 4000000000u);
  SetBlock(bytes, 4, 4000000000u);
  const std::string past = " names information block 4000000000, past the file's 6 whole blocks";
  EXPECT_EQ((std::vector<std::string>{
                "USERS record 2 (JOHN SMITH)" + past,
                "USERS record 4 (ZOE ZIMMER)" + past,
                "USERS record 2 (JOHN SMITH) and record 4 (ZOE ZIMMER) name the same information "
                "block 4000000000",
            }),
            Check(bytes));
}

TEST(BoardCheck, MissingIndexFileAndReportText) {
  // Filled in by hand because the helper above cannot mark an index file as missing.
  BoardCheckInput input;
  const PcboardBytes bytes = BoardBytes(FourUsers());
  input.users = bytes.users;
  input.info_header = std::span(bytes.info).first(16);
  input.info_size = bytes.info.size();
  for (std::size_t i = 0; i < bytes.index.size(); ++i) input.index[i] = bytes.index[i];
  // Index 2 is PCBNDX.C. None of the four users is filed under C, so no finding about an unfiled
  // user joins this one.
  input.index_missing[2] = true;
  const std::vector<std::string> findings = CheckBoard(input);
  ASSERT_EQ(1u, findings.size());
  EXPECT_EQ("PCBNDX.C is missing: TALVORN refuses the board", findings[0]);

  EXPECT_EQ(
      "TALVORN board check: read only, no lock taken (the board may be in use)\n"
      "checked: /b/USERS\nFAULT: PCBNDX.C is missing: TALVORN refuses the board\n"
      "1 fault: the board is not sound.\n",
      BoardCheckReport({"/b/USERS"}, findings));
  // With nothing found, the verdict must stand on a line of its own at the very end.
  EXPECT_TRUE(BoardCheckReport({}, {}).ends_with("\nThe board is sound.\n"));
}

}  // namespace
}  // namespace pcboard
